#pragma once

#include <QByteArray>
#include <QString>

namespace qiv {

// The MIME type of image bytes from their signature; JPEG when none matches,
// the form the radiograph reading takes by default.
QString imageMimeFor(const QByteArray& bytes);

}  // namespace qiv
