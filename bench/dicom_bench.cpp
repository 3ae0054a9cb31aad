// A DICOM film's first display and its PNG: the app's own reader and decoder
// against DCMTK decoding the same file, interleaved in one process, on one
// core. The film is a 16-bit 3000 x 2000 sensor image (12 bits stored),
// native explicit little endian (12 MB) and the same in RLE.
// When written, DCMTK took about 24 ms (native) and 57 ms (RLE); Qt's default
// PNG compression of such a film about 2 s.
#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <random>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dcmimage.h>

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

std::vector<Uint16> filmSamples() {
  std::mt19937 random(17);
  std::vector<Uint16> v(std::size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Smooth anatomy with sensor noise: RLE finds runs only in the flat parts.
      const int base = (x / 40) * 20 + (y / 50) * 10;
      v[std::size_t(y) * kWidth + x] = Uint16(std::min(4095, base + int(random() % 8)));
    }
  }
  return v;
}

bool writeFilm(const QString& path, E_TransferSyntax syntax) {
  DcmFileFormat file;
  DcmDataset* set = file.getDataset();
  set->putAndInsertString(DCM_SOPClassUID, UID_DigitalIntraOralXRayImageStorageForPresentation);
  set->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.10.1341.9.1");
  set->putAndInsertString(DCM_Modality, "IO");
  set->putAndInsertUint16(DCM_Rows, kHeight);
  set->putAndInsertUint16(DCM_Columns, kWidth);
  set->putAndInsertUint16(DCM_BitsAllocated, 16);
  set->putAndInsertUint16(DCM_BitsStored, 12);
  set->putAndInsertUint16(DCM_HighBit, 11);
  set->putAndInsertUint16(DCM_PixelRepresentation, 0);
  set->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  set->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  const auto samples = filmSamples();
  set->putAndInsertUint16Array(DCM_PixelData, samples.data(), static_cast<unsigned long>(samples.size()));
  if (syntax != EXS_LittleEndianExplicit && set->chooseRepresentation(syntax, nullptr).bad()) return false;
  return file.saveFile(path.toLocal8Bit().constData(), syntax).good();
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

qiv::RasterPtr firstDisplay(const QString& path) {
  const auto set = qiv::DicomDataset::parse(readAll(path));
  if (!set) return nullptr;
  const auto image = qiv::decodeDicomImage(*set);
  return image ? image->toRaster() : nullptr;
}

void dcmtkDisplay(const QString& path) {
  DicomImage image(path.toLocal8Bit().constData());
  image.setWindow(2048, 4000);
  benchmark::DoNotOptimize(image.getOutputData(8));
}

void firstDisplays() {
  DcmRLEDecoderRegistration::registerCodecs();
  DcmRLEEncoderRegistration::registerCodecs();
  QTemporaryDir dir;
  const QString native = dir.filePath(QStringLiteral("native.dcm"));
  const QString rle = dir.filePath(QStringLiteral("rle.dcm"));
  const bool made = writeFilm(native, EXS_LittleEndianExplicit) && writeFilm(rle, EXS_RLELossless);
  qiv::RasterPtr shown;
  const auto nativePair = qiv::bench::interleave(
      9, [&] { shown = firstDisplay(native); }, [&] { dcmtkDisplay(native); });
  const bool nativeOk = made && shown && shown->width() == kWidth;
  qiv::bench::report({QStringLiteral("DICOM film's first display, 6 Mpx 16-bit native"),
                      qiv::bench::millis(nativePair.subject), qiv::bench::millis(nativePair.baseline),
                      qiv::bench::ratioText(nativePair.ratio), QStringLiteral("<= 100 ms and <= 4x DCMTK"),
                      nativeOk && nativePair.subject.median <= 0.100 && nativePair.ratio.median <= 4.0});

  qiv::RasterPtr shownRle;
  const auto rlePair = qiv::bench::interleave(
      9, [&] { shownRle = firstDisplay(rle); }, [&] { dcmtkDisplay(rle); });
  const bool rleOk = made && shownRle && shownRle->rgba() == shown->rgba();
  qiv::bench::report({QStringLiteral("DICOM film's first display, 6 Mpx 16-bit RLE"),
                      qiv::bench::millis(rlePair.subject), qiv::bench::millis(rlePair.baseline),
                      qiv::bench::ratioText(rlePair.ratio), QStringLiteral("<= 1.2x DCMTK"),
                      rleOk && rlePair.ratio.median <= 1.2});

  // The film's PNG, made once per film for its later openings, against the
  // image library's default compression of the same picture.
  const auto image = qiv::decodeDicomImage(*qiv::DicomDataset::parse(readAll(native)));
  QImage same(kWidth, kHeight, QImage::Format_Grayscale16);
  for (int y = 0; y < kHeight; ++y)
    memcpy(same.scanLine(y), image->gray16->data() + std::size_t(y) * kWidth, kWidth * 2);
  QByteArray png;
  const auto encodePair = qiv::bench::interleave(
      3, [&] { png = image->toPng(); },
      [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(same);
        benchmark::DoNotOptimize(bytes.data());
      });
  qiv::bench::report({QStringLiteral("DICOM film's PNG, 6 Mpx 16-bit"), qiv::bench::millis(encodePair.subject),
                      qiv::bench::millis(encodePair.baseline), qiv::bench::ratioText(encodePair.ratio),
                      QStringLiteral("<= 150 ms and <= 0.1x default compression"),
                      !png.isEmpty() && encodePair.subject.median <= 0.150 && encodePair.ratio.median <= 0.1});
  qiv::RasterPtr decoded;
  const auto decode = qiv::bench::timeEach(9, [&] { decoded = qiv::decodeRaster(png); });
  const auto* grey = dynamic_cast<const qiv::Gray16Raster*>(decoded.get());
  qiv::bench::report({QStringLiteral("DICOM film's PNG decoded, 6 Mpx 16-bit"), qiv::bench::millis(decode),
                      QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("<= 30 ms"),
                      grey && grey->values() == *image->gray16 && decode.median <= 0.030});
}
QIV_BENCH_GOAL(firstDisplays);

}  // namespace
