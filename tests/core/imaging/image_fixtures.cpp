/*
 * Builds small picture files with known metadata for the imaging tests. The JPEG makers let Qt
 * encode the pixels, let libexif write an EXIF block, and splice that block in as an APP1 segment
 * behind the first two bytes. The TIFF maker goes through a temporary file, because its EXIF
 * directory can be linked only once its offset is known. The GIF is a fixed byte table.
 */
#include "image_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <libexif/exif-data.h>
#include <tiffio.h>
#include <cstdlib>
#include <cstring>

namespace qiv {

namespace {

// A null text adds no entry, which differs from an empty text: the entry then exists but holds
// blanks, as some cameras write an unset date.
void addDate(ExifData* data, ExifIfd ifd, ExifTag tag, const char* text) {
  if (!text) return;
  ExifEntry* entry = exif_entry_new();
  // The entry must join its directory before it is initialised, since libexif needs the parent to
  // allocate the data and leaves an entry without one untouched.
  exif_content_add_entry(data->ifd[ifd], entry);
  exif_entry_initialize(entry, tag);
  // Dates are 19 characters and a NUL; an empty text is written as blanks.
  std::memset(entry->data, ' ', entry->size);
  // At most size - 1 bytes are copied, so a longer text is cut and the last byte stays free for
  // the NUL.
  std::memcpy(entry->data, text, std::min<std::size_t>(std::strlen(text), entry->size - 1));
  entry->data[entry->size - 1] = 0;
  // The directory holds its own reference, so this releases just the one from exif_entry_new.
  exif_entry_unref(entry);
}

}  // namespace

QByteArray jpegWithExif(const char* original, const char* digitized, const char* dateTime) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");

  ExifData* data = exif_data_new();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  addDate(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, original);
  addDate(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, digitized);
  addDate(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME, dateTime);
  unsigned char* block = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &block, &size);
  exif_data_unref(data);

  // APP1 right after the start-of-image marker.
  QByteArray app1("\xff\xe1", 2);
  // A segment's length counts its own two bytes but not the marker, and is big-endian even though
  // the EXIF data inside is little-endian. A block of 300 bytes gives 302, written as 0x01 0x2e.
  // Two bytes limit the block to 65533.
  const int length = int(size) + 2;
  app1.append(char(length >> 8)).append(char(length & 0xff));
  app1.append(reinterpret_cast<const char*>(block), int(size));
  std::free(block);
  // The first two bytes are the start-of-image marker. The rest of Qt's JPEG follows the new
  // segment unchanged.
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

QByteArray cameraJpeg(int width, int height, int orientation) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(0, 0, 0));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);

  ExifData* data = exif_data_new();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  ExifEntry* turn = exif_entry_new();
  exif_content_add_entry(data->ifd[EXIF_IFD_0], turn);
  exif_entry_initialize(turn, EXIF_TAG_ORIENTATION);
  // The value must be stored in the byte order set for the whole block, or readers would see
  // orientation 6 as 0x0600.
  exif_set_short(turn->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
  exif_entry_unref(turn);
  addDate(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2026:05:01 10:20:30");
  // Text entries are written by hand: libexif initialises none of them.
  const auto addText = [data](ExifIfd ifd, ExifTag tag, const char* text) {
    ExifEntry* entry = exif_entry_new();
    // The NUL counts as part of an EXIF text, so "QivCam" takes 7 bytes and 7 components.
    const auto size = unsigned(std::strlen(text) + 1);
    // Allocated with malloc because the entry takes over this memory and libexif frees it along
    // with the entry.
    entry->data = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(entry->data, text, size);
    entry->size = size;
    entry->components = size;
    entry->format = EXIF_FORMAT_ASCII;
    entry->tag = tag;
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_unref(entry);
  };
  addText(EXIF_IFD_0, EXIF_TAG_MAKE, "QivCam");
  addText(EXIF_IFD_GPS, ExifTag(EXIF_TAG_GPS_LATITUDE_REF), "N");
  unsigned char* block = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &block, &size);
  exif_data_unref(data);
  QByteArray app1("\xff\xe1", 2);
  const int length = int(size) + 2;
  app1.append(char(length >> 8)).append(char(length & 0xff));
  app1.append(reinterpret_cast<const char*>(block), int(size));
  std::free(block);
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

QByteArray tiffWithDates(const char* dateTime, const char* original) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath(QStringLiteral("f.tif")).toLocal8Bit();
  TIFF* tif = TIFFOpen(path.constData(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  if (dateTime) TIFFSetField(tif, TIFFTAG_DATETIME, dateTime);
  // Reserves the tag with offset 0 while the main directory is written. The real offset is filled
  // in below.
  if (original) TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t(0));
  unsigned char row[4] = {10, 80, 160, 240};
  TIFFWriteScanline(tif, row, 0, 0);
  TIFFWriteScanline(tif, row, 1, 0);
  TIFFWriteDirectory(tif);
  if (original) {
    // The order matters: the EXIF directory is started after the main one is written, writing it
    // yields its offset, and the main directory must be current again before the offset is set and
    // the directory rewritten.
    TIFFCreateEXIFDirectory(tif);
    TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, original);
    uint64_t offset = 0;
    TIFFWriteCustomDirectory(tif, &offset);
    TIFFSetDirectory(tif, 0);
    TIFFSetField(tif, TIFFTAG_EXIFIFD, offset);
    TIFFRewriteDirectory(tif);
  }
  // Closing flushes the file, so it has to happen before the bytes are read back. The temporary
  // directory is removed on return.
  TIFFClose(tif);
  QFile file(QString::fromLocal8Bit(path));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

QByteArray twoFrameGif() {
  // 1 x 1, a two-colour table (white, black), two frames of colour 0 and 1.
  static const unsigned char bytes[] = {
      'G',  'I', 'F', '8',  '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,    0xff, 0xff, 0xff, 0,    0, 0,   0x21,
      0xf9, 4,   0,   10,   0,   0,   0,  // graphic control
      0x2c, 0,   0,   0,    0,   1,   0, 1, 0, 0, 2,    2, 0x44, 0x01, 0,    0x21, 0xf9, 4, 0,   10,
      0,    0,   0,   0x2c, 0,   0,   0, 0, 1, 0, 1,    0, 0,    2,    2,    0x4c, 0x01, 0, 0x3b};
  // The length is passed because the table holds zero bytes and has no terminator.
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace qiv
