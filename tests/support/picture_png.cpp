/*
 * Encodes an image as a PNG in memory and writes it to disk in one go. The pixels are first
 * brought to one of two layouts, joined into a single buffer of rows, compressed, and then wrapped
 * with the header into checksummed chunks. Any step that fails gives false, and the file is not
 * opened until the encoding is done.
 */
#include "support/picture_png.h"

#include <libdeflate.h>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>
#include <memory>

namespace qiv::test {
namespace {

void appendU32(QByteArray& out, quint32 value) {
  uchar bytes[4];
  qToBigEndian<quint32>(value, bytes);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

// The length counts the data alone, while the checksum covers type and data but not the length. An
// empty chunk such as IEND is thus 12 bytes: 4 of length, 4 of type, 4 of checksum.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
  appendU32(out, quint32(data.size()));
  const qsizetype typeAt = out.size();
  out.append(type, 4);
  out.append(data);
  appendU32(out, quint32(libdeflate_crc32(0, out.constData() + typeAt, size_t(out.size() - typeAt))));
}

}  // namespace

bool writePicturePng(const QImage& picture, const QString& path) {
  if (picture.isNull()) return false;
  const bool alpha = picture.hasAlphaChannel();
  const QImage image = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  const qsizetype rowBytes = qsizetype(image.width()) * (alpha ? 4 : 3);
  QByteArray rows;
  rows.reserve((rowBytes + 1) * image.height());
  for (int y = 0; y < image.height(); ++y) {
    rows.append('\0');  // the row's filter: none
    // Only the pixel bytes are copied, since QImage pads its scan lines to 4 bytes: an RGB row 3
    // pixels wide has 9 bytes of pixels in a line of 12.
    rows.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
  }
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(1), libdeflate_free_compressor);
  if (!compressor) return false;
  QByteArray packed(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), size_t(rows.size()))),
                    Qt::Uninitialized);
  const size_t packedSize = libdeflate_zlib_compress(compressor.get(), rows.constData(), size_t(rows.size()),
                                                     packed.data(), size_t(packed.size()));
  if (packedSize == 0) return false;
  packed.truncate(qsizetype(packedSize));

  QByteArray header;
  appendU32(header, quint32(image.width()));
  appendU32(header, quint32(image.height()));
  header.append(char(8));              // bits a sample
  header.append(char(alpha ? 6 : 2));  // RGBA or RGB
  header.append(3, '\0');              // deflate, adaptive filtering, no interlace
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(png) == png.size();
}

}  // namespace qiv::test
