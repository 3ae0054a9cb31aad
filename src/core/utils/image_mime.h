#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qiv {

// The MIME type of image bytes from their signature; JPEG when none matches,
// the form the radiograph reading takes by default.
QString imageMimeFor(const QByteArray& bytes);
// The MIME type the bytes' signature names (PNG, JPEG, GIF, WebP, BMP, TIFF,
// HEIC/HEIF); none when no image signature matches.
std::optional<QString> imageMimeOfSignature(const QByteArray& bytes);

}  // namespace qiv
