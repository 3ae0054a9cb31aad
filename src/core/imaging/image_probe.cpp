/*
 * Decides from a picture's bytes whether it can be imported, under which extension, and when it
 * was taken. inspectImageBytes sorts out HEIF containers first, then lets Qt name the format and
 * read the size. For JPEG and TIFF it fetches a date text through libexif or libtiff, which
 * parseExifDate turns into a time. A missing or unusable date leaves the verdict as it is.
 */
#include "core/imaging/image_probe.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <mutex>

#include <libexif/exif-data.h>
#include <tiffio.h>

namespace qiv {

// The pattern is tied to the start of the text but not to its end: a fraction of a second is
// skipped, and other text after the seconds is ignored. Group 7 is the optional "Z" or offset.
std::optional<DateTime> parseExifDate(const QString& text, const DateTime& now) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})[:\-](\d{2})[:\-](\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:[.,]\d+)?\s*([zZ]|[-+]\d\d(?::?\d\d)?)?)"));
  const auto m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  int f[6];
  for (int i = 0; i < 6; ++i) f[i] = m.captured(i + 1).toInt();
  const auto [year, month, day, hour, minute, second] = f;
  if (year < 1990) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // A "Z" or an offset places the time; without one it is local time.
  const auto offset = m.captured(7).isEmpty() ? std::nullopt : DateTime::parseUtcOffset(m.captured(7));
  // The calendar rolls an impossible day over into the next month; a time in
  // a daylight-saving gap moves forward but keeps its day.
  const auto fields =
      (offset ? DateTime::utc(year, month, day) : DateTime::local(year, month, day, hour, minute, second)).fields();
  // "2024:04:31" passes the range checks above but comes back as 1 May, so the month differs and
  // the date is refused. With an offset the written day is checked in UTC, free of local clock
  // changes.
  if (fields.year != year || fields.month != month || fields.day != day) return std::nullopt;
  const DateTime value = offset ? DateTime::atUtcOffset(*offset, year, month, day, hour, minute, second)
                                : DateTime::local(year, month, day, hour, minute, second);
  // A camera clock may run ahead by up to 86400 seconds, that value included.
  if (value.secondsSinceEpoch() - now.secondsSinceEpoch() > 86400) return std::nullopt;
  return value;
}

namespace {

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

// The value may fill its field with no closing NUL, so the scan is bounded by size as well.
QString asciiValue(const char* data, std::size_t size) {
  std::size_t n = 0;
  while (n < size && data[n] != '\0') ++n;
  return QString::fromLatin1(data, qsizetype(n)).trimmed();
}

// The entry belongs to data; the text returned is a copy and outlives exif_data_unref.
QString exifEntryText(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
  if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data) return {};
  return asciiValue(reinterpret_cast<const char*>(entry->data), entry->size);
}

// The JPEG's EXIF block, read by libexif from the bytes in memory.
std::optional<QString> jpegExifDate(const QByteArray& bytes) {
  // libexif takes the length as an unsigned int, hence the cap before the cast.
  ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           unsigned(std::min<qsizetype>(bytes.size(), 0x7fffffff)));
  if (!data) return std::nullopt;
  std::optional<QString> found;
  // Each date with the tag of its offset from UTC (EXIF 2.31: OffsetTimeOriginal,
  // OffsetTimeDigitized, OffsetTime), which a camera may write beside it.
  const struct {
    ExifIfd ifd;
    ExifTag date;
    ExifTag offset;
  } dates[] = {{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, ExifTag(0x9011)},
               {EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, ExifTag(0x9012)},
               {EXIF_IFD_0, EXIF_TAG_DATE_TIME, ExifTag(0x9010)}};
  // The first date that is not blank wins, in the order taken, digitized, file changed; later ones
  // are not consulted even if parseExifDate then refuses it.
  for (const auto& d : dates) {
    const QString text = exifEntryText(data, d.ifd, d.date);
    if (!isBlank(text)) {
      // The offset tags sit in the EXIF directory, also the one that belongs to the date in IFD 0.
      const QString offset = exifEntryText(data, EXIF_IFD_EXIF, d.offset);
      // "2024:03:05 14:22:10" with "+02:00" becomes one text that parseExifDate splits again; an
      // offset that does not parse is dropped, and the date counts as local time.
      found = DateTime::parseUtcOffset(offset) ? text + u' ' + offset : text;
      break;
    }
  }
  exif_data_unref(data);
  return found;
}

// libtiff over a buffer: the file is never named by a path.
struct TiffMemory {
  // Borrowed: the bytes must outlive the TIFF handle that reads through this struct.
  const char* data;
  toff_t size;
  // May lie beyond size after a seek; tiffRead then delivers 0 bytes.
  toff_t at = 0;
};

tsize_t tiffRead(thandle_t h, tdata_t out, tsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  if (n <= 0 || m->at >= m->size) return 0;
  // Near the end a read is cut short: with 10 bytes left, a request for 64 gives 10.
  const toff_t take = std::min<toff_t>(toff_t(n), m->size - m->at);
  std::memcpy(out, m->data + m->at, take);
  m->at += take;
  return tsize_t(take);
}
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  qint64 base = whence == SEEK_CUR ? qint64(m->at) : whence == SEEK_END ? qint64(m->size) : 0;
  // toff_t is unsigned, so a step backwards arrives as a huge number; the signed cast restores it.
  // A target before the start returns -1 and leaves the position alone.
  const qint64 to = base + qint64(off);
  if (to < 0) return toff_t(-1);
  m->at = toff_t(to);
  return m->at;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
// 0 tells libtiff that there is no mapping, so it goes through tiffRead.
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

// The pointer libtiff hands out is its own memory, so the text is copied before TIFFClose.
QString tiffText(TIFF* tif, ttag_t tag) {
  const char* value = nullptr;
  if (TIFFGetField(tif, tag, &value) != 1 || !value) return {};
  return QString::fromLatin1(value).trimmed();
}

std::optional<QString> tiffExifDate(const QByteArray& bytes) {
  static std::once_flag quiet;
  // Outside files make libtiff talk; nobody reads it.
  std::call_once(quiet, [] {
    // The handlers are global to the process, so they are set once, whichever thread gets here
    // first.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
  });
  TiffMemory memory{bytes.constData(), toff_t(bytes.size())};
  TIFF* tif =
      TIFFClientOpen("memory", "rm", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap);
  if (!tif) return std::nullopt;
  // Must come before TIFFReadEXIFDirectory, which replaces the current directory and its tags.
  const QString dateTime = tiffText(tif, TIFFTAG_DATETIME);
  QString original, digitized;
  toff_t exifOffset = 0;
  if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) == 1 && exifOffset > 0 &&
      TIFFReadEXIFDirectory(tif, exifOffset)) {
    original = tiffText(tif, EXIFTAG_DATETIMEORIGINAL);
    digitized = tiffText(tif, EXIFTAG_DATETIMEDIGITIZED);
  }
  TIFFClose(tif);
  // Same preference as for JPEG, but no offset tags are read here.
  for (const QString& text : {original, digitized, dateTime}) {
    if (!isBlank(text)) return text;
  }
  return std::nullopt;
}

bool isHeifBrand(const QByteArray& brand) {
  static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"};
  return std::any_of(std::begin(brands), std::end(brands), [&](const char* b) { return brand == b; });
}

}  // namespace

ImageInspection inspectImageBytes(const QByteArray& bytes, const DateTime& now) {
  ImageInspection result;
  if (bytes.isEmpty()) return result;
  // An ISO media file has its box size in bytes 0 to 3, "ftyp" in 4 to 7 and its main brand in 8
  // to 11. Brands outside the HEIF list end here as unreadable.
  if (bytes.size() >= 12 && bytes.mid(4, 4) == "ftyp") {
    if (isHeifBrand(bytes.mid(8, 4))) result.verdict = ImageVerdict::heic;
    return result;
  }
  try {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    // Both the list of accepted formats and the extension stored for each: "tiff" and "tif" both
    // give "tif".
    static const std::pair<const char*, const char*> extensions[] = {{"jpeg", "jpg"}, {"jpg", "jpg"},  {"png", "png"},
                                                                     {"bmp", "bmp"},  {"tiff", "tif"}, {"tif", "tif"},
                                                                     {"gif", "gif"},  {"webp", "webp"}};
    const auto known =
        std::find_if(std::begin(extensions), std::end(extensions), [&](const auto& e) { return format == e.first; });
    if (known == std::end(extensions)) return result;
    // The reader starts at the buffer's current position, so the buffer is rewound after the
    // format test.
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return result;
    result.verdict = ImageVerdict::ok;
    result.extension = QString::fromLatin1(known->second);
    std::optional<QString> exif;
    if (result.extension == QLatin1String("jpg")) exif = jpegExifDate(bytes);
    else if (result.extension == QLatin1String("tif")) exif = tiffExifDate(bytes);
    if (exif) result.takenAt = parseExifDate(*exif, now);
    return result;
  } catch (...) {
    // A fresh result, as the verdict may already have been set to ok when the exception came.
    return ImageInspection{};
  }
}

}  // namespace qiv
