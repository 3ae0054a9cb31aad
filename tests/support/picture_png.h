#pragma once

class QImage;
class QString;

namespace qiv::test {

// A picture as a PNG file for a person to look at: 8-bit RGB (RGBA when it
// has an alpha channel), unfiltered rows, deflate's fastest level. Qt's
// writer tries five filters on every row to pick one, which made saving the
// screenshots about a fifth of a screen test's time; unfiltered, the files
// of flat screens come out smaller still. False when it could not be written.
bool writePicturePng(const QImage& picture, const QString& path);

}  // namespace qiv::test
