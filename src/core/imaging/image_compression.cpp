#include "core/imaging/image_compression.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrentRun>
#include <cmath>

namespace qiv {

namespace {

// From this size on the re-encoding runs off the event loop.
constexpr qsizetype kWorkerFrom = 262144;

bool decoderKnows(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  return QImageReader(&buffer).canRead();
}

}  // namespace

std::optional<QByteArray> reencodeForUpload(const QByteArray& bytes, int maxDimension) {
  QBuffer in;
  in.setData(bytes);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&in);
  // The EXIF orientation turns the pixels; the metadata itself is not kept.
  reader.setAutoTransform(true);
  const QImage decoded = reader.read();
  if (decoded.isNull()) return std::nullopt;
  QImage image = decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int w = image.width();
  const int h = image.height();
  if (maxDimension > 0 && std::max(w, h) > maxDimension) {
    const QSize size = h > w ? QSize(std::max(1, int(std::lround(double(w) * maxDimension / h))), maxDimension)
                             : QSize(maxDimension, std::max(1, int(std::lround(double(h) * maxDimension / w))));
    image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Pixels only: the reader's texts (comments, descriptions) would be written back.
  QImage bare(image.width(), image.height(), QImage::Format_RGB32);
  bare.fill(Qt::white);
  for (int y = 0; y < image.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(bare.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = from[x];
      const int a = qAlpha(p);
      // A transparent picture lies on white, as a JPEG has no alpha.
      to[x] = a == 255 ? p
                       : qRgb((qRed(p) * a + 255 * (255 - a)) / 255, (qGreen(p) * a + 255 * (255 - a)) / 255,
                              (qBlue(p) * a + 255 * (255 - a)) / 255);
    }
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(85);
  if (!writer.write(bare)) return std::nullopt;
  return QByteArray(out.constData(), out.size());
}

QCoro::Task<QByteArray> compressImageForUpload(QByteArray bytes, int maxDimension) {
  // No native compressor on this platform: the re-encoding below is the behaviour.
  if (!decoderKnows(bytes)) co_return bytes;
  std::optional<QByteArray> encoded;
  if (bytes.size() >= kWorkerFrom)
    encoded = co_await QtConcurrent::run([bytes, maxDimension] { return reencodeForUpload(bytes, maxDimension); });
  else encoded = reencodeForUpload(bytes, maxDimension);
  co_return encoded && !encoded->isEmpty() ? *encoded : bytes;
}

}  // namespace qiv
