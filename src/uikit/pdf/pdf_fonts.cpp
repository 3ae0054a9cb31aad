#include "uikit/pdf/pdf_fonts.h"

#include "core/errors/app_exception.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <optional>

namespace qiv {

namespace {

// Bounds-checked big-endian reads over a font file.
class FontReader {
 public:
  explicit FontReader(const QByteArray& bytes) : data_(bytes) {}

  std::optional<quint32> u32(qint64 at) const {
    if (at < 0 || at + 4 > data_.size()) return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(data_.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
  }
  std::optional<quint16> u16(qint64 at) const {
    if (at < 0 || at + 2 > data_.size()) return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(data_.constData() + at);
    return quint16((p[0] << 8) | p[1]);
  }

  struct Table {
    qint64 offset = 0;
    qint64 length = 0;
  };
  std::optional<Table> table(const char tag[4]) const {
    const auto count = u16(4);
    if (!count) return std::nullopt;
    for (int i = 0; i < *count; ++i) {
      const qint64 record = 12 + qint64(i) * 16;
      if (record + 16 > data_.size()) return std::nullopt;
      if (std::equal(tag, tag + 4, data_.constData() + record)) {
        const auto offset = u32(record + 8);
        const auto length = u32(record + 12);
        if (!offset || !length || qint64(*offset) + qint64(*length) > data_.size()) return std::nullopt;
        return Table{qint64(*offset), qint64(*length)};
      }
    }
    return std::nullopt;
  }

 private:
  const QByteArray& data_;
};

std::optional<quint32> glyphFromFormat4(const FontReader& r, qint64 sub, char32_t c) {
  if (c > 0xFFFF) return std::nullopt;
  const auto segX2 = r.u16(sub + 6);
  if (!segX2) return std::nullopt;
  const qint64 seg = *segX2 / 2;
  const qint64 ends = sub + 14, starts = ends + seg * 2 + 2, deltas = starts + seg * 2, rangeOffsets = deltas + seg * 2;
  for (qint64 i = 0; i < seg; ++i) {
    const auto end = r.u16(ends + i * 2);
    if (!end) return std::nullopt;
    if (*end < c) continue;
    const auto start = r.u16(starts + i * 2);
    const auto delta = r.u16(deltas + i * 2);
    const auto rangeOffset = r.u16(rangeOffsets + i * 2);
    if (!start || !delta || !rangeOffset || *start > c) return std::nullopt;
    if (*rangeOffset == 0) return (c + *delta) & 0xFFFF;
    const auto g = r.u16(rangeOffsets + i * 2 + *rangeOffset + 2 * (c - *start));
    if (!g || *g == 0) return std::nullopt;
    return (*g + *delta) & 0xFFFF;
  }
  return std::nullopt;
}

std::optional<quint32> glyphFromFormat12(const FontReader& r, qint64 sub, char32_t c) {
  const auto groups = r.u32(sub + 12);
  if (!groups) return std::nullopt;
  for (quint32 i = 0; i < *groups; ++i) {
    const qint64 g = sub + 16 + qint64(i) * 12;
    const auto first = r.u32(g), last = r.u32(g + 4), glyph = r.u32(g + 8);
    if (!first || !last || !glyph) return std::nullopt;
    if (c >= *first && c <= *last) return *glyph + (c - *first);
  }
  return std::nullopt;
}

// The glyph of a character through the Unicode subtables of "cmap"; nothing
// for an unmapped character (glyph 0 included).
std::optional<quint32> glyphOf(const FontReader& r, const FontReader::Table& cmap, char32_t c) {
  const auto count = r.u16(cmap.offset + 2);
  if (!count) return std::nullopt;
  std::optional<qint64> format4, format12;
  for (int i = 0; i < *count; ++i) {
    const qint64 rec = cmap.offset + 4 + qint64(i) * 8;
    const auto platform = r.u16(rec), encoding = r.u16(rec + 2);
    const auto offset = r.u32(rec + 4);
    if (!platform || !encoding || !offset) return std::nullopt;
    const bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
    if (!unicode) continue;
    const qint64 sub = cmap.offset + *offset;
    const auto format = r.u16(sub);
    if (format == 12 && !format12) format12 = sub;
    if (format == 4 && !format4) format4 = sub;
  }
  std::optional<quint32> glyph;
  if (format12) glyph = glyphFromFormat12(r, *format12, c);
  if (!glyph && format4) glyph = glyphFromFormat4(r, *format4, c);
  if (glyph && *glyph == 0) return std::nullopt;
  return glyph;
}

void putBigEndian(QByteArray& out, qint64 at, quint32 value, int width) {
  for (int i = 0; i < width; ++i) out[at + i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
}

QByteArray loadPatched(const char* resource) {
  QFile file(QString::fromLatin1(resource));
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("PDF font missing: %1").arg(QString::fromLatin1(resource)));
  return blankControlGlyphs(file.readAll());
}

int weightClassOf(const QByteArray& bytes) {
  const FontReader r(bytes);
  const auto os2 = r.table("OS/2");
  if (!os2) return 400;
  return r.u16(os2->offset + 4).value_or(400);
}

}  // namespace

QByteArray blankControlGlyphs(const QByteArray& bytes) {
  QByteArray out = bytes;
  out.detach();
  const FontReader r(bytes);
  const auto glyf = r.table("glyf");
  const auto loca = r.table("loca");
  const auto head = r.table("head");
  const auto cmap = r.table("cmap");
  if (!glyf || !loca || !head || !cmap) return out;
  const auto format = r.u16(head->offset + 50);
  if (!format) return out;
  const bool longOffsets = *format == 1;
  const qint64 entry = longOffsets ? 4 : 2;
  const qint64 offsets = loca->length / entry;
  const qint64 glyfLength = glyf->length;
  auto offsetOf = [&](qint64 g) -> std::optional<qint64> {
    if (longOffsets) {
      const auto v = r.u32(loca->offset + g * 4);
      return v ? std::optional<qint64>(*v) : std::nullopt;
    }
    const auto v = r.u16(loca->offset + g * 2);
    return v ? std::optional<qint64>(qint64(*v) * 2) : std::nullopt;
  };

  for (const char32_t c : {U'\u200B', U'\u200C', U'\u200D'}) {
    const auto glyph = glyphOf(r, *cmap, c);
    if (!glyph) continue;
    const qint64 g = *glyph;
    if (g + 1 >= offsets) continue;
    const auto start = offsetOf(g), next = offsetOf(g + 1);
    if (!start || !next || *start >= glyfLength) continue;
    if (*start == *next) {
      // No outline data: point the glyph at the end of "glyf" so it stays empty.
      if (longOffsets) {
        putBigEndian(out, loca->offset + g * 4, quint32(glyfLength), 4);
      } else if (glyfLength / 2 <= 65535) {
        putBigEndian(out, loca->offset + g * 2, quint32(glyfLength / 2), 2);
      }
    } else if (*start + 12 <= glyfLength) {
      // Contour count, bounding box and instruction length all zero: no contours.
      for (qint64 i = 0; i < 12; ++i) out[glyf->offset + *start + i] = 0;
    }
  }
  return out;
}

PdfTheme PdfTheme::of(const PdfFontFace& regular, const PdfFontFace& bold) {
  PdfTheme theme;
  theme.base = regular;
  theme.bold = bold;
  theme.italic = regular;
  theme.boldItalic = bold;
  theme.fallback = {regular, bold};
  return theme;
}

QByteArray PdfFonts::regularBytes() {
  static const QByteArray bytes = loadPatched(kRegularResource);
  return bytes;
}

QByteArray PdfFonts::boldBytes() {
  static const QByteArray bytes = loadPatched(kBoldResource);
  return bytes;
}

PdfFontFace PdfFonts::regular() {
  static const PdfFontFace face = faceFromBytes(regularBytes());
  return face;
}

PdfFontFace PdfFonts::bold() {
  static const PdfFontFace face = faceFromBytes(boldBytes());
  return face;
}

PdfTheme PdfFonts::theme() { return PdfTheme::of(regular(), bold()); }

PdfTheme PdfFonts::baseOnlyTheme() {
  PdfTheme theme;
  theme.base = regular();
  theme.bold = bold();
  return theme;
}

PdfFontFace PdfFonts::faceFromBytes(const QByteArray& bytes) {
  static QMutex mutex;
  static QHash<QByteArray, PdfFontFace> registered;
  const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  QMutexLocker lock(&mutex);
  if (const auto it = registered.constFind(key); it != registered.cend()) return *it;
  const int id = QFontDatabase::addApplicationFontFromData(bytes);
  const QStringList families = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) throw AppException(QStringLiteral("PDF font could not be loaded"));
  const PdfFontFace face{families.first(), weightClassOf(bytes)};
  registered.insert(key, face);
  return face;
}

}  // namespace qiv
