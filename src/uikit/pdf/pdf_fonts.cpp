/*
 * Prepares the PDF fonts: reads them from resources, patches their tables in memory, registers the
 * result with Qt and builds themes from the faces. The path runs from loadPatched() through the
 * three patching functions to faceFromBytes(), whose registry keeps the bytes so that glyphTexts()
 * can later derive a face's glyph texts from the very font that was registered. The patching
 * functions read the original bytes and write to a copy, and where a table they need cannot be
 * read they give the font back without their change. The registry is shared by all threads and
 * guarded by one mutex.
 */
#include "uikit/pdf/pdf_fonts.h"

#include "core/errors/app_exception.h"
#include "uikit/pdf/pdf_text_layer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFont>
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
    // Offsets are 64-bit, so adding the width to a 32-bit offset from a damaged font cannot wrap
    // around and slip past the check.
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
  // Walks the 16-byte directory records that follow the 12-byte file header. A table reaching past
  // the end of the file counts as absent, so callers may take offset + length to lie within the
  // data. Four characters of `tag` are compared; no terminator is needed.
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
  // A reference, not a copy: the array must outlive the reader.
  const QByteArray& data_;
};

// Looks one character up in a format 4 subtable, which covers 16-bit code points only. Segments
// are sorted by their end, so the first one ending at or after `c` is the only candidate; if it
// starts after `c`, the character is unmapped.
std::optional<quint32> glyphFromFormat4(const FontReader& r, qint64 sub, char32_t c) {
  if (c > 0xFFFF) return std::nullopt;
  const auto segX2 = r.u16(sub + 6);
  if (!segX2) return std::nullopt;
  const qint64 seg = *segX2 / 2;
  // Four parallel arrays of 16-bit values, with 2 padding bytes after the first. For 3 segments
  // and `sub` 0 they start at 14, 22, 28 and 34.
  const qint64 ends = sub + 14, starts = ends + seg * 2 + 2, deltas = starts + seg * 2, rangeOffsets = deltas + seg * 2;
  for (qint64 i = 0; i < seg; ++i) {
    const auto end = r.u16(ends + i * 2);
    if (!end) return std::nullopt;
    if (*end < c) continue;
    const auto start = r.u16(starts + i * 2);
    const auto delta = r.u16(deltas + i * 2);
    const auto rangeOffset = r.u16(rangeOffsets + i * 2);
    if (!start || !delta || !rangeOffset || *start > c) return std::nullopt;
    // The delta wraps at 16 bits, which is how it goes negative: 0x41 + 0xFFE3 = 0x10024, masked
    // to glyph 0x24.
    if (*rangeOffset == 0) return (c + *delta) & 0xFFFF;
    // A range offset counts from the position of its own entry. With the entry at 34, a value of 6
    // and the third character of the segment, the glyph is read at 34 + 6 + 4 = 44.
    const auto g = r.u16(rangeOffsets + i * 2 + *rangeOffset + 2 * (c - *start));
    // Zero here means no glyph and must be caught before the delta is added, which would turn it
    // into a real glyph number.
    if (!g || *g == 0) return std::nullopt;
    return (*g + *delta) & 0xFFFF;
  }
  return std::nullopt;
}

// Each 12-byte group maps a run of code points to a run of glyphs: in a group 100 to 110 starting
// at glyph 7, character 103 gives glyph 10.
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

// The Unicode subtables of "cmap", by format; none when the table cannot be read.
struct UnicodeSubtables {
  // Positions from the start of the file, not of "cmap".
  std::optional<qint64> format4, format12;
};
std::optional<UnicodeSubtables> unicodeSubtables(const FontReader& r, const FontReader::Table& cmap) {
  const auto count = r.u16(cmap.offset + 2);
  if (!count) return std::nullopt;
  UnicodeSubtables out;
  for (int i = 0; i < *count; ++i) {
    const qint64 rec = cmap.offset + 4 + qint64(i) * 8;
    const auto platform = r.u16(rec), encoding = r.u16(rec + 2);
    const auto offset = r.u32(rec + 4);
    if (!platform || !encoding || !offset) return std::nullopt;
    // Platform 0 is Unicode throughout; on platform 3 (Windows), encoding 1 is the 16-bit range
    // and 10 the full one. Other records use other character sets and would give wrong glyphs.
    const bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
    if (!unicode) continue;
    const qint64 sub = cmap.offset + *offset;
    const auto format = r.u16(sub);
    // The first subtable of each format wins; several records may point to the same one.
    if (format == 12 && !out.format12) out.format12 = sub;
    if (format == 4 && !out.format4) out.format4 = sub;
  }
  return out;
}

// The glyph of a character through the Unicode subtables of "cmap"; nothing
// for an unmapped character (glyph 0 included).
std::optional<quint32> glyphOf(const FontReader& r, const FontReader::Table& cmap, char32_t c) {
  const auto subtables = unicodeSubtables(r, cmap);
  if (!subtables) return std::nullopt;
  std::optional<quint32> glyph;
  if (subtables->format12) glyph = glyphFromFormat12(r, *subtables->format12, c);
  // Format 4 is asked only when format 12 has no entry. An explicit glyph 0 from format 12 counts
  // as an entry and ends as unmapped below.
  if (!glyph && subtables->format4) glyph = glyphFromFormat4(r, *subtables->format4, c);
  if (glyph && *glyph == 0) return std::nullopt;
  return glyph;
}

// Every mapping of a format 4 subtable, in code point order.
std::optional<FontCodePoints> format4Mappings(const FontReader& r, qint64 sub) {
  const auto segX2 = r.u16(sub + 6);
  if (!segX2) return std::nullopt;
  const qint64 seg = *segX2 / 2;
  const qint64 ends = sub + 14, starts = ends + seg * 2 + 2, deltas = starts + seg * 2, rangeOffsets = deltas + seg * 2;
  FontCodePoints out;
  for (qint64 i = 0; i < seg; ++i) {
    const auto end = r.u16(ends + i * 2), start = r.u16(starts + i * 2);
    const auto delta = r.u16(deltas + i * 2), rangeOffset = r.u16(rangeOffsets + i * 2);
    if (!end || !start || !delta || !rangeOffset) return std::nullopt;
    // 0xFFFF is skipped because it belongs to the segment that closes the table and is not a
    // character.
    for (quint32 c = *start; c <= *end && c != 0xFFFF; ++c) {
      quint32 glyph = 0;
      if (*rangeOffset == 0) {
        glyph = (c + *delta) & 0xFFFF;
      } else {
        const auto g = r.u16(rangeOffsets + i * 2 + *rangeOffset + 2 * (c - *start));
        if (!g) return std::nullopt;
        glyph = *g == 0 ? 0 : (*g + *delta) & 0xFFFF;
      }
      if (glyph != 0) out.append({char32_t(c), glyph});
    }
  }
  return out;
}

// Every mapping of a format 12 subtable, in code point order.
std::optional<FontCodePoints> format12Mappings(const FontReader& r, qint64 sub) {
  const auto groups = r.u32(sub + 12);
  if (!groups) return std::nullopt;
  FontCodePoints out;
  for (quint32 i = 0; i < *groups; ++i) {
    const qint64 g = sub + 16 + qint64(i) * 12;
    const auto first = r.u32(g), last = r.u32(g + 4), glyph = r.u32(g + 8);
    // Reversed groups and code points beyond Unicode's last are refused before the loop, which
    // also bounds how much one group can append.
    if (!first || !last || !glyph || *last < *first || *last > 0x10FFFF) return std::nullopt;
    for (quint32 c = *first; c <= *last; ++c)
      if (*glyph + (c - *first) != 0) out.append({char32_t(c), *glyph + (c - *first)});
  }
  return out;
}

// Sums big-endian 32-bit words, wrapping at 32 bits. The last word is read in full even if
// `length` ends inside it, so callers pass ranges padded to a multiple of 4.
quint32 tableChecksum(const QByteArray& bytes, qint64 offset, qint64 length) {
  const FontReader r(bytes);
  quint32 sum = 0;
  for (qint64 at = offset; at < offset + length; at += 4) sum += r.u32(at).value_or(0);
  return sum;
}

// Appends the low `width` bytes of the value, highest first: 258 in two bytes becomes 01 02.
void appendBigEndian(QByteArray& out, quint32 value, int width) {
  for (int i = width - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
}

// Overwrites bytes in place; the range must already exist in `out`.
void putBigEndian(QByteArray& out, qint64 at, quint32 value, int width) {
  for (int i = 0; i < width; ++i) out[at + i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
}

// A copy of the font with the table `tag` replaced by `table`, which goes at the
// end of the file; its record and the file's checksum are made anew.
QByteArray withTable(const QByteArray& bytes, const char tag[4], QByteArray table) {
  const FontReader r(bytes);
  const auto head = r.table("head");
  // Without "head" the file checksum could not be made anew, and without a record for `tag` there
  // is nothing to redirect.
  if (!head || !r.table(tag)) return bytes;
  // Taken before padding, because the record states the true length while the checksum covers the
  // padded table: 10 bytes get 2 zeros, the record says 10 and the sum runs over 12.
  const qint64 length = table.size();
  table.append(QByteArray((4 - length % 4) % 4, '\0'));
  // The old table's bytes stay where they are, unreferenced, so the offsets of all other tables
  // remain valid.
  QByteArray out = bytes;
  out.append(QByteArray((4 - out.size() % 4) % 4, '\0'));
  const qint64 at = out.size();
  out += table;
  const auto tables = r.u16(4).value_or(0);
  for (int i = 0; i < tables; ++i) {
    const qint64 record = 12 + qint64(i) * 16;
    if (bytes.mid(record, 4) != QByteArray(tag, 4)) continue;
    putBigEndian(out, record + 4, tableChecksum(out, at, table.size()), 4);
    putBigEndian(out, record + 8, quint32(at), 4);
    putBigEndian(out, record + 12, quint32(length), 4);
  }
  // The file checksum is defined with this field counted as zero, so it is cleared before summing.
  // This has to come last: the sum includes the directory record changed above.
  putBigEndian(out, head->offset + 8, 0, 4);
  putBigEndian(out, head->offset + 8, 0xB1B0AFBA - tableChecksum(out, 0, out.size()), 4);
  return out;
}

QByteArray loadPatched(const char* resource) {
  QFile file(QString::fromLatin1(resource));
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("PDF font missing: %1").arg(QString::fromLatin1(resource)));
  // Blanking comes first, so the file checksum computed by the later steps covers its edits. The
  // suffix gives the patched copy a family name of its own, so a request for it does not select an
  // unpatched font of the original name.
  return withGlyphCodes(withFamilySuffix(blankControlGlyphs(file.readAll()), QStringLiteral(" PDF")));
}

int weightClassOf(const QByteArray& bytes) {
  const FontReader r(bytes);
  const auto os2 = r.table("OS/2");
  if (!os2) return 400;
  // The weight class lies 4 bytes into "OS/2"; 400, the regular weight, stands in when it cannot
  // be read.
  return r.u16(os2->offset + 4).value_or(400);
}

}  // namespace

// Empties the outlines of the zero width space, non-joiner and joiner. Character mapping and
// advance widths are left alone, so the characters still find their glyphs but draw nothing.
QByteArray blankControlGlyphs(const QByteArray& bytes) {
  QByteArray out = bytes;
  out.detach();
  const FontReader r(bytes);
  const auto glyf = r.table("glyf");
  const auto loca = r.table("loca");
  const auto head = r.table("head");
  const auto cmap = r.table("cmap");
  if (!glyf || !loca || !head || !cmap) return out;
  // This field of "head" tells how "loca" stores its offsets: 1 for 4-byte values, otherwise
  // 2-byte values that hold half the offset.
  const auto format = r.u16(head->offset + 50);
  if (!format) return out;
  const bool longOffsets = *format == 1;
  const qint64 entry = longOffsets ? 4 : 2;
  const qint64 offsets = loca->length / entry;
  const qint64 glyfLength = glyf->length;
  // Where a glyph's outline starts within "glyf". A short entry of 150 means byte 300.
  auto offsetOf = [&](qint64 g) -> std::optional<qint64> {
    if (longOffsets) {
      const auto v = r.u32(loca->offset + g * 4);
      return v ? std::optional<qint64>(*v) : std::nullopt;
    }
    const auto v = r.u16(loca->offset + g * 2);
    return v ? std::optional<qint64>(qint64(*v) * 2) : std::nullopt;
  };

  // Lookups go to the untouched `bytes`, so characters sharing one glyph are each judged by its
  // original state.
  for (const char32_t c : {U'\u200B', U'\u200C', U'\u200D'}) {
    const auto glyph = glyphOf(r, *cmap, c);
    if (!glyph) continue;
    const qint64 g = *glyph;
    // A glyph's data ends where the next one's starts, so entry g + 1 must exist as well.
    if (g + 1 >= offsets) continue;
    const auto start = offsetOf(g), next = offsetOf(g + 1);
    if (!start || !next || *start >= glyfLength) continue;
    if (*start == *next) {
      // No outline data: point the glyph at the end of "glyf" so it stays empty.
      if (longOffsets) {
        putBigEndian(out, loca->offset + g * 4, quint32(glyfLength), 4);
      } else if (glyfLength / 2 <= 65535) {
        // A short entry reaches byte 131070 at most (65535 * 2); in a larger table the entry keeps
        // its old value.
        putBigEndian(out, loca->offset + g * 2, quint32(glyfLength / 2), 2);
      }
    } else if (*start + 12 <= glyfLength) {
      // Contour count, bounding box and instruction length all zero: no contours.
      for (qint64 i = 0; i < 12; ++i) out[glyf->offset + *start + i] = 0;
    }
  }
  return out;
}

// When a format 12 subtable exists it decides alone, even if it turns out unreadable. An empty
// list therefore stands for an unreadable font as well as for one without mappings.
FontCodePoints fontCodePoints(const QByteArray& bytes) {
  const FontReader r(bytes);
  const auto cmap = r.table("cmap");
  const auto subtables = cmap ? unicodeSubtables(r, *cmap) : std::nullopt;
  if (!subtables) return {};
  if (subtables->format12) return format12Mappings(r, *subtables->format12).value_or(FontCodePoints{});
  if (subtables->format4) return format4Mappings(r, *subtables->format4).value_or(FontCodePoints{});
  return {};
}

QString fontPostscriptName(const QByteArray& bytes) {
  const FontReader r(bytes);
  const auto name = r.table("name");
  if (!name) return {};
  const auto count = r.u16(name->offset + 2), strings = r.u16(name->offset + 4);
  if (!count || !strings) return {};
  QString latin;
  for (int i = 0; i < *count; ++i) {
    const qint64 rec = name->offset + 6 + qint64(i) * 12;
    const auto platform = r.u16(rec), id = r.u16(rec + 6), length = r.u16(rec + 8), offset = r.u16(rec + 10);
    if (!platform || !id || !length || !offset) return {};
    // Name 6 is the PostScript name.
    if (*id != 6) continue;
    const qint64 at = name->offset + *strings + *offset;
    if (at + *length > name->offset + name->length) return {};
    // These platforms store UTF-16, so the first such record is returned at once. A single-byte
    // platform 1 name is only remembered, for fonts that have no other.
    if (*platform == 3 || *platform == 0) {
      QString out;
      for (qint64 c = 0; c + 1 < *length; c += 2) out += QChar(r.u16(at + c).value_or(0));
      return out;
    }
    if (*platform == 1 && latin.isEmpty()) latin = QString::fromLatin1(bytes.constData() + at, *length);
  }
  return latin;
}

// Gives every glyph except 0 a private-use code, kPdfGlyphCodeBase plus its number, through an
// added format 12 subtable that also repeats the font's own mappings. Repeating them matters
// because a reader that prefers format 12 may not look at format 4 any more.
QByteArray withGlyphCodes(const QByteArray& bytes) {
  const FontReader r(bytes);
  const auto cmap = r.table("cmap");
  const auto maxp = r.table("maxp");
  const auto head = r.table("head");
  if (!cmap || !maxp || !head) return bytes;
  const auto subtables = unicodeSubtables(r, *cmap);
  const auto glyphCount = r.u16(maxp->offset + 4);
  const auto recordCount = r.u16(cmap->offset + 2);
  // A font that already has format 12 is returned as it is, so applying this twice changes nothing
  // further.
  if (!subtables || subtables->format12 || !subtables->format4 || !glyphCount || !recordCount) return bytes;
  // All codes must fit below kPdfGlyphCodeEnd, or they would run into the code points after the
  // range.
  if (*glyphCount > kPdfGlyphCodeEnd - kPdfGlyphCodeBase) return bytes;
  const auto mappings = format4Mappings(r, *subtables->format4);
  if (!mappings) return bytes;
  for (const auto& [c, glyph] : *mappings)
    if (c >= kPdfGlyphCodeBase && c < kPdfGlyphCodeEnd) return bytes;  // the font draws private-use characters itself

  // Groups of consecutive code points on consecutive glyphs, in code point
  // order: the font's own mappings, with one group for the glyph codes.
  struct Group {
    quint32 first, last, glyph;
  };
  QList<Group> groups;
  // With 5 glyphs, codes base + 1 to base + 4 lead to glyphs 1 to 4.
  const Group glyphCodes{kPdfGlyphCodeBase + 1, kPdfGlyphCodeBase + *glyphCount - 1, 1};
  bool codesPlaced = false;
  for (const auto& [c, glyph] : *mappings) {
    // Format 12 groups must ascend, so the codes go in just before the first mapping beyond their
    // range, or at the end if there is none.
    if (!codesPlaced && c >= kPdfGlyphCodeEnd) {
      groups.append(glyphCodes);
      codesPlaced = true;
    }
    // A group grows only while code point and glyph advance together: 65 to 36 and 66 to 37 share
    // a group, then 67 to 50 opens a new one.
    if (!groups.isEmpty() && groups.last().last + 1 == c && groups.last().glyph + (c - groups.last().first) == glyph)
      groups.last().last = c;
    else groups.append({quint32(c), quint32(c), glyph});
  }
  if (!codesPlaced) groups.append(glyphCodes);

  // The new "cmap": the old records with their subtables moved along by the
  // one record added, then a (3, 10) record for the format 12 subtable at the end.
  const qint64 oldHeader = 4 + qint64(*recordCount) * 8;
  if (oldHeader > cmap->length) return bytes;
  const QByteArray oldSubtables = bytes.mid(cmap->offset + oldHeader, cmap->length - oldHeader);
  QByteArray table;
  appendBigEndian(table, 0, 2);
  appendBigEndian(table, *recordCount + 1, 2);
  const qint64 newHeader = oldHeader + 8;
  // Rounded up to a multiple of 4. With 2 old records and 50 bytes of subtables, the header grows
  // from 20 to 28 and the new subtable starts at 28 + 50 + 2 = 80.
  const qint64 format12At = newHeader + oldSubtables.size() + (4 - oldSubtables.size() % 4) % 4;
  bool placed = false;
  auto appendFormat12Record = [&] {
    appendBigEndian(table, 3, 2);
    appendBigEndian(table, 10, 2);
    appendBigEndian(table, quint32(format12At), 4);
    placed = true;
  };
  for (int i = 0; i < *recordCount; ++i) {
    const qint64 rec = cmap->offset + 4 + qint64(i) * 8;
    const quint16 platform = r.u16(rec).value_or(0), encoding = r.u16(rec + 2).value_or(0);
    // Records are sorted by platform, then encoding, so the new one goes ahead of the first that
    // sorts after (3, 10).
    if (!placed && (platform > 3 || (platform == 3 && encoding > 10))) appendFormat12Record();
    appendBigEndian(table, platform, 2);
    appendBigEndian(table, encoding, 2);
    // Offsets count from the start of "cmap", and the header before the subtables is one 8-byte
    // record longer.
    appendBigEndian(table, r.u32(rec + 4).value_or(0) + 8, 4);
  }
  if (!placed) appendFormat12Record();
  table += oldSubtables;
  // Fills up to exactly the offset already written into the new record.
  table.append(QByteArray(format12At - table.size(), '\0'));
  appendBigEndian(table, 12, 2);
  appendBigEndian(table, 0, 2);
  // A 16-byte header and 12 bytes for each group: 52 for 3 groups.
  appendBigEndian(table, quint32(16 + groups.size() * 12), 4);
  appendBigEndian(table, 0, 4);
  appendBigEndian(table, quint32(groups.size()), 4);
  for (const Group& g : groups) {
    appendBigEndian(table, g.first, 4);
    appendBigEndian(table, g.last, 4);
    appendBigEndian(table, g.glyph, 4);
  }
  return withTable(bytes, "cmap", table);
}

// Rebuilds the whole "name" table, because longer strings shift the ones stored behind them. The
// PostScript name is copied unchanged, and a single unreadable record leaves the font as it was.
QByteArray withFamilySuffix(const QByteArray& bytes, const QString& suffix) {
  const FontReader r(bytes);
  const auto name = r.table("name");
  if (!name || !r.table("head")) return bytes;
  const auto format = r.u16(name->offset), count = r.u16(name->offset + 2), strings = r.u16(name->offset + 4);
  // Only format 0 is rebuilt; format 1 carries language-tag records that this layout has no place
  // for.
  if (!format || *format != 0 || !count || !strings) return bytes;
  QByteArray records, storage;
  for (int i = 0; i < *count; ++i) {
    const qint64 rec = name->offset + 6 + qint64(i) * 12;
    const auto platform = r.u16(rec), encoding = r.u16(rec + 2), language = r.u16(rec + 4), id = r.u16(rec + 6);
    const auto length = r.u16(rec + 8), offset = r.u16(rec + 10);
    if (!platform || !encoding || !language || !id || !length || !offset) return bytes;
    const qint64 at = name->offset + *strings + *offset;
    if (at + *length > name->offset + name->length) return bytes;
    QByteArray text = bytes.mid(at, *length);
    // The family, the full name and the typographic family.
    if (*id == 1 || *id == 4 || *id == 16) {
      // The suffix must match each record's encoding: two bytes a character here, one on platform
      // 1. Names on other platforms stay unchanged.
      if (*platform == 0 || *platform == 3) {
        for (const QChar c : suffix) appendBigEndian(text, c.unicode(), 2);
      } else if (*platform == 1) {
        text += suffix.toLatin1();
      }
    }
    // String offsets and lengths are 16-bit fields, so larger storage could not be addressed.
    if (storage.size() + text.size() > 0xFFFF) return bytes;
    for (const quint16 v : {*platform, *encoding, *language, *id}) appendBigEndian(records, v, 2);
    appendBigEndian(records, quint32(text.size()), 2);
    // The offset is the storage size before this text is appended. Strings that old records shared
    // are stored once for each record.
    appendBigEndian(records, quint32(storage.size()), 2);
    storage += text;
  }
  QByteArray table;
  appendBigEndian(table, 0, 2);
  appendBigEndian(table, *count, 2);
  // Strings begin after the 6-byte header and the 12-byte records: at 42 for 3 records.
  appendBigEndian(table, quint32(6 + records.size()), 2);
  table += records + storage;
  return withTable(bytes, "name", table);
}

// With no italic faces given, italic text uses the upright ones.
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
  // Patched once, on the first call, even when threads race for it. If loading throws, the static
  // stays unset and the next call tries again.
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

// Sets no fallback, so PdfContext::font() lists a single family and italic faces stay at their
// defaults.
PdfTheme PdfFonts::baseOnlyTheme() {
  PdfTheme theme;
  theme.base = regular();
  theme.bold = bold();
  return theme;
}

namespace {

struct RegisteredFace {
  PdfFontFace face;
  QByteArray bytes;
  std::shared_ptr<const PdfGlyphTexts> glyphTexts;  // made when first asked for
};

// Must be held for every access to registry(), including use of the references and iterators it
// gives.
QMutex& registryMutex() {
  static QMutex mutex;
  return mutex;
}
// By the SHA-256 of the font's bytes.
QHash<QByteArray, RegisteredFace>& registry() {
  static QHash<QByteArray, RegisteredFace> faces;
  return faces;
}

}  // namespace

// Registers each distinct font once and answers later calls with the same face. The lock is held
// through the load, so two threads cannot register the same bytes twice; a failed load stores
// nothing and is tried again next time.
PdfFontFace PdfFonts::faceFromBytes(const QByteArray& bytes) {
  const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  QMutexLocker lock(&registryMutex());
  if (const auto it = registry().constFind(key); it != registry().cend()) return it->face;
  const int id = QFontDatabase::addApplicationFontFromData(bytes);
  const QStringList families = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) throw AppException(QStringLiteral("PDF font could not be loaded"));
  const PdfFontFace face{families.first(), weightClassOf(bytes)};
  registry().insert(key, RegisteredFace{face, bytes, nullptr});
  return face;
}

// Gives null for an invalid face and for one that never went through faceFromBytes().
std::shared_ptr<const PdfGlyphTexts> PdfFonts::glyphTexts(const PdfFontFace& face) {
  if (!face.isValid()) return nullptr;
  QMutexLocker lock(&registryMutex());
  // By reference, so the glyph texts made below are kept in the registry.
  for (RegisteredFace& registered : registry()) {
    if (registered.face != face) continue;
    if (!registered.glyphTexts) {
      QFont font;
      font.setFamilies({face.family});
      font.setWeight(QFont::Weight(face.weight));
      font.setPixelSize(100);
      registered.glyphTexts = std::make_shared<const PdfGlyphTexts>(PdfGlyphTexts::of(registered.bytes, font));
    }
    // Callers share one object for a face, so PdfDocument::render() can drop repeats by comparing
    // pointers.
    return registered.glyphTexts;
  }
  return nullptr;
}

}  // namespace qiv
