#pragma once

#include <QByteArray>
#include <QString>

namespace qiv {

// A small JPEG whose EXIF block (written by libexif) carries the three dates,
// each left out when null and written as blanks when empty.
QByteArray jpegWithExif(const char* original, const char* digitized, const char* dateTime);
// A JPEG of width x height pixels as the camera stored them (the left half
// black, the right half white), whose EXIF block says how to turn it
// (`orientation`, 1-8) and where and when it was taken (GPS latitude, the
// original date, the camera's make).
QByteArray cameraJpeg(int width, int height, int orientation);
// A small TIFF (written by libtiff) with DateTime in its first directory and
// DateTimeOriginal in an EXIF directory, each left out when null.
QByteArray tiffWithDates(const char* dateTime, const char* original);
// A GIF of two 1 x 1 frames, white then black.
QByteArray twoFrameGif();

}  // namespace qiv
