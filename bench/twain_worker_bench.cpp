// A sensor capture in the scanner worker: the memory transfer of a 16-bit
// 3000 x 2000 image in 64 KiB strips from the scripted DSM, and the worker's
// own PNG writer, against Qt's PNG writer with compression off writing the
// same raster; the app's decoding of that PNG against its decoding of Qt's;
// and the peak memory of a 6000 x 4000 capture, which the writer keeps near
// the image and its PNG by writing stored blocks straight from the rows.
#include "bench_goal.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <optional>

#include "fake_dsm.h"
#include "png_writer.h"
#include "twain_session.h"

using namespace qiv;

namespace {

class NoEncoder final : public twain_worker::DibEncoder {
 public:
  std::vector<std::uint8_t> encode(const void*, const void*) override { return {}; }
};

twain_worker::FakeScenario sensor(int width, int height) {
  twain_worker::FakeScenario scenario;
  auto& image = scenario.sources.front().image;
  image.width = width;
  image.height = height;
  image.bitsPerPixel = 16;
  image.preferredBuffer = 64 * 1024;
  return scenario;
}

struct Rig {
  explicit Rig(const twain_worker::FakeScenario& scenario) : world(scenario, memory, messages) {}
  twain_worker::AcquireResult capture() {
    return twain_worker::acquire_image(twain_worker::SessionPlatform{&world, &memory, &messages, &encoder, 0}, {});
  }
  twain_worker::HeapGlobalMem memory;
  twain_worker::CondvarMessages messages;
  NoEncoder encoder;
  twain_worker::FakeDsmWorld world;
};

QByteArray qtPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(100);  // deflate level 0: no compression
  writer.write(image);
  return bytes;
}

void captureToPng() {
  constexpr int kWidth = 3000, kHeight = 2000;
  Rig rig(sensor(kWidth, kHeight));
  rig.capture();  // the scripted source makes its image once
  // Qt's writer gets the same samples as the worker's.
  QImage raster(kWidth, kHeight, QImage::Format_Grayscale16);
  const twain_worker::FakeImage& source = sensor(kWidth, kHeight).sources.front().image;
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<quint16*>(raster.scanLine(y));
    for (int x = 0; x < kWidth; ++x) row[x] = static_cast<quint16>(source.sample(x, y));
  }
  std::size_t pngBytes = 0;
  QByteArray qtBytes;
  const auto paired = bench::interleave(
      15, [&] { pngBytes = rig.capture().png.size(); }, [&] { qtBytes = qtPng(raster); });
  const bool written = pngBytes > std::size_t(kWidth) * kHeight * 2 && !qtBytes.isEmpty();
  bench::report({QStringLiteral("sensor capture to PNG, 16-bit 3000 x 2000 (64 KiB strips)"),
                 bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" Qt PNG, no compression"),
                 bench::ratioText(paired.ratio), QStringLiteral("<= 150 ms and <= 1.0x"),
                 written && paired.subject.median <= 0.150 && paired.ratio.median <= 1.0});

  // The app reads the worker's PNG: as fast as it reads Qt's own.
  const auto png = rig.capture().png;
  const QByteArray ours(reinterpret_cast<const char*>(png.data()), int(png.size()));
  QImage decoded;
  const auto reading = bench::interleave(
      15, [&] { decoded = QImage::fromData(ours, "PNG"); }, [&] { decoded = QImage::fromData(qtBytes, "PNG"); });
  bench::report({QStringLiteral("the app decoding the worker's PNG, 16-bit 3000 x 2000"),
                 bench::millis(reading.subject), bench::millis(reading.baseline) + QStringLiteral(" Qt's PNG"),
                 bench::ratioText(reading.ratio), QStringLiteral("<= 30 ms"),
                 reading.subject.median <= 0.030 && !decoded.isNull()});
}
QIV_BENCH_GOAL(captureToPng);

// In a child process, so that the peak is this capture's alone: the peak
// resident size is reset after the source made its image, then read after
// the capture.
void largeCapturePeak() {
  constexpr int kWidth = 6000, kHeight = 4000;
  constexpr long kRaw = long(kWidth) * kHeight * 2;
  constexpr long kBuffer = 64 * 1024;
  std::optional<Rig> rig;
  const bench::PeakMemory peak = bench::peakMemoryOf(
      [&] {
        rig.emplace(sensor(kWidth, kHeight));
        auto warm = rig->capture();
      },
      [&] { return qint64(rig->capture().png.size()); });
  const long figures[2] = {long(peak.grownBytes), long(peak.result)};
  // Two times the raw image and the buffer, with a mebibyte for the PNG's
  // framing, the allocator and page rounding.
  const long limit = 2 * kRaw + kBuffer + (1 << 20);
  bench::report({QStringLiteral("peak memory of a 16-bit 6000 x 4000 capture"),
                 QString::number(figures[0] / 1e6, 'f', 1) + QStringLiteral(" MB"),
                 QString::number(kRaw / 1e6, 'f', 1) + QStringLiteral(" MB raw"),
                 QString::number(double(figures[0]) / kRaw, 'f', 2) + QStringLiteral("x raw"),
                 QStringLiteral("<= 2x raw + transfer buffer (+1 MiB)"),
                 figures[0] > 0 && figures[1] > kRaw && figures[0] <= limit});
}
QIV_BENCH_GOAL(largeCapturePeak);

}  // namespace
