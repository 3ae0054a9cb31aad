/*
 * Tells an image's type from its leading bytes, trying one signature after another until one fits.
 */
#include "core/utils/image_mime.h"

namespace qiv {

QString imageMimeFor(const QByteArray& bytes) {
  return imageMimeOfSignature(bytes).value_or(QStringLiteral("image/jpeg"));
}

std::optional<QString> imageMimeOfSignature(const QByteArray& bytes) {
  const auto at = [&](qsizetype offset, QByteArrayView signature) {
    // The length test must come first, since slicing past the end is undefined; short input simply
    // matches nothing.
    return bytes.size() >= offset + signature.size() &&
           QByteArrayView(bytes).sliced(offset, signature.size()) == signature;
  };
  if (at(0, QByteArrayView("\x89PNG\r\n\x1a\n", 8))) return QStringLiteral("image/png");
  if (at(0, QByteArrayView("\xff\xd8\xff", 3))) return QStringLiteral("image/jpeg");
  if (at(0, "GIF8")) return QStringLiteral("image/gif");
  if (at(0, "RIFF") && at(8, "WEBP")) return QStringLiteral("image/webp");
  if (at(0, "BM")) return QStringLiteral("image/bmp");
  // The explicit length is needed because the signature holds a zero byte, at which a plain C
  // string would end.
  if (at(0, QByteArrayView("II\x2a\x00", 4))) return QStringLiteral("image/tiff");
  if (at(0, QByteArrayView("MM\x00\x2a", 4))) return QStringLiteral("image/tiff");
  // An ISO box file whose brand is a picture's.
  if (at(4, "ftyp")) {
    // The brand follows four size bytes and "ftyp", hence offset 8. Other brands fall through to
    // none.
    for (const char* brand : {"heic", "heix", "heim", "heis"})
      if (at(8, brand)) return QStringLiteral("image/heic");
    for (const char* brand : {"mif1", "msf1", "heif"})
      if (at(8, brand)) return QStringLiteral("image/heif");
  }
  return std::nullopt;
}

}  // namespace qiv
