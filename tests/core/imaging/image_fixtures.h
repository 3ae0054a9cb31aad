#pragma once

#include <QByteArray>
#include <QString>

namespace qiv {

// A small JPEG whose EXIF block (written by libexif) carries the three dates,
// each left out when null and written as blanks when empty.
QByteArray jpegWithExif(const char* original, const char* digitized, const char* dateTime);
// A small TIFF (written by libtiff) with DateTime in its first directory and
// DateTimeOriginal in an EXIF directory, each left out when null.
QByteArray tiffWithDates(const char* dateTime, const char* original);
// A GIF of two 1 x 1 frames, white then black.
QByteArray twoFrameGif();

}  // namespace qiv
