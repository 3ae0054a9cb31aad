#include "core/utils/image_mime.h"

namespace qiv {

QString imageMimeFor(const QByteArray& bytes) {
  const auto at = [&](qsizetype offset, QByteArrayView signature) {
    return bytes.size() >= offset + signature.size() &&
           QByteArrayView(bytes).sliced(offset, signature.size()) == signature;
  };
  if (at(0, QByteArrayView("\x89PNG\r\n\x1a\n", 8))) return QStringLiteral("image/png");
  if (at(0, QByteArrayView("\xff\xd8\xff", 3))) return QStringLiteral("image/jpeg");
  if (at(0, "GIF8")) return QStringLiteral("image/gif");
  if (at(0, "RIFF") && at(8, "WEBP")) return QStringLiteral("image/webp");
  if (at(0, "BM")) return QStringLiteral("image/bmp");
  if (at(0, QByteArrayView("II\x2a\x00", 4))) return QStringLiteral("image/tiff");
  if (at(0, QByteArrayView("MM\x00\x2a", 4))) return QStringLiteral("image/tiff");
  return QStringLiteral("image/jpeg");
}

}  // namespace qiv
