#include "uikit/pdf/pdf_text_layer.h"

#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_text.h"

#include <QFont>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <map>

namespace qiv {

namespace {

// Persian letters first: where a glyph is shared (the final yeh of Persian and
// Arabic, their medial forms, kaf's joined forms), the Persian letter is read.
const QString kPersianLetters = QStringLiteral("اآبپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی");
const QString kArabicLetters = QStringLiteral("ءأإؤئةيكىۀ");
const QString kPersianDigits = QStringLiteral("۰۱۲۳۴۵۶۷۸۹");
constexpr QChar kTatweel = u'\u0640';

// The glyphs each text is shaped into, those of `ignored` left out; none at
// all when the layout did not break at each text.
QList<QList<quint32>> shapedGlyphs(const QStringList& texts, const QFont& font, const QSet<quint32>& ignored) {
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  option.setWrapMode(QTextOption::NoWrap);
  // One layout with a line for each text is shaped faster than a layout for each.
  QTextLayout layout(texts.join(QChar::LineSeparator), font);
  layout.setTextOption(option);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  QList<QList<quint32>> out;
  out.reserve(texts.size());
  for (int i = 0; i < layout.lineCount(); ++i) {
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.lineAt(i).glyphRuns()) {
      // Glyphs of another font would name other glyphs of this one.
      if (run.rawFont().familyName() != font.family()) continue;
      for (const quint32 g : run.glyphIndexes())
        if (!ignored.contains(g)) glyphs.append(g);
    }
    out.append(glyphs);
  }
  if (out.size() != texts.size()) return QList<QList<quint32>>(texts.size());
  return out;
}

bool allRightToLeft(const QList<uint>& codes) {
  return std::all_of(codes.begin(), codes.end(), [](uint c) { return pdfIsRtlLetter(c); });
}

// A ligature of right-to-left letters in the order its letters are drawn.
QString inDrawnOrder(const QString& text) {
  QList<uint> codes = text.toUcs4();
  if (codes.size() < 2 || !allRightToLeft(codes)) return text;
  std::reverse(codes.begin(), codes.end());
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), codes.size());
}

// The letters that shaping turns into each glyph it reaches: the ezafe, every
// letter alone, at the start, in the middle and at the end of a word, each pair of
// Persian and Arabic letters (a form chosen by the letter that follows, a
// ligature). The first letter found for a glyph keeps it.
QHash<quint32, QString> lettersOfGlyphs(const QFont& font) {
  const QString tatweel(kTatweel);
  QSet<quint32> ignored;
  for (const QList<quint32>& glyphs : shapedGlyphs({tatweel}, font, {}))
    for (const quint32 g : glyphs) ignored.insert(g);
  ignored.insert(0);

  QHash<quint32, QString> letters;
  const auto keepFirst = [&letters](quint32 glyph, const QString& text) {
    if (!letters.contains(glyph)) letters.insert(glyph, text);
  };
  // Persian writes the ezafe as heh and hamza above, which the font draws as
  // the one glyph of heh with yeh above.
  const QString ezafe = QStringLiteral("هٔ");
  for (const QList<quint32>& glyphs : shapedGlyphs({ezafe, tatweel + ezafe}, font, ignored))
    if (glyphs.size() == 1) keepFirst(glyphs.first(), ezafe);

  QHash<QChar, QSet<quint32>> formsOf;
  const QString singles = kPersianLetters + kArabicLetters + kPersianDigits;
  QStringList texts;
  for (const QChar letter : singles)
    texts << QString(letter) << tatweel + letter << letter + tatweel << tatweel + letter + tatweel;
  const auto singleGlyphs = shapedGlyphs(texts, font, ignored);
  for (qsizetype i = 0; i < singleGlyphs.size(); ++i) {
    if (singleGlyphs[i].size() != 1) continue;
    const QChar letter = singles[i / 4];
    formsOf[letter].insert(singleGlyphs[i].first());
    keepFirst(singleGlyphs[i].first(), QString(letter));
  }

  const QString pairLetters = kPersianLetters + kArabicLetters;
  texts.clear();
  struct Pair {
    QChar first, second;
  };
  QList<Pair> pairs;
  for (const QChar a : pairLetters) {
    for (const QChar b : pairLetters) {
      const QString pair = QString(a) + b;
      texts << pair << tatweel + pair << pair + tatweel << tatweel + pair + tatweel;
      pairs.append({a, b});
    }
  }
  const auto pairGlyphs = shapedGlyphs(texts, font, ignored);
  for (qsizetype i = 0; i < pairGlyphs.size(); ++i) {
    const Pair& pair = pairs[i / 4];
    const QList<quint32>& glyphs = pairGlyphs[i];
    if (glyphs.size() == 1) {
      keepFirst(glyphs.first(), QString(pair.first) + pair.second);
      continue;
    }
    if (glyphs.size() != 2) continue;
    // One glyph is a form of one letter as it stands alone: the other is the
    // other letter's form in this pair.
    for (int k = 0; k < 2; ++k) {
      const quint32 other = glyphs[1 - k];
      if (formsOf.value(pair.second).contains(glyphs[k]) && !formsOf.value(pair.first).contains(other))
        keepFirst(other, QString(pair.first));
      else if (formsOf.value(pair.first).contains(glyphs[k]) && !formsOf.value(pair.second).contains(other))
        keepFirst(other, QString(pair.second));
    }
  }
  return letters;
}

bool isPresentationForm(char32_t c) { return (c >= 0xFB00 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF); }

bool isGlyphCode(char32_t c) { return c >= kPdfGlyphCodeBase && c < kPdfGlyphCodeEnd; }

}  // namespace

PdfGlyphTexts PdfGlyphTexts::of(const QByteArray& fontBytes, const QFont& font) {
  PdfGlyphTexts out;
  out.postscriptName_ = fontPostscriptName(fontBytes);
  // The code Qt's writer names each glyph by, the lowest that maps to it, and
  // the lowest that is not a glyph code.
  std::map<quint32, char32_t> codeOfGlyph, characterOfGlyph;
  for (const auto& [c, glyph] : fontCodePoints(fontBytes)) {
    codeOfGlyph.emplace(glyph, c);
    // A control character is never read: a space is a space, not a tab.
    if (!isGlyphCode(c) && QChar::category(c) != QChar::Other_Control) characterOfGlyph.emplace(glyph, c);
  }

  QFont shaping = font;
  shaping.setStyleStrategy(QFont::NoFontMerging);
  const QHash<quint32, QString> letters = lettersOfGlyphs(shaping);
  for (const auto& [glyph, code] : codeOfGlyph) {
    const QString asWritten = QString::fromUcs4(&code, 1);
    QString text;
    const auto character = characterOfGlyph.find(glyph);
    if (const auto it = letters.constFind(glyph); it != letters.cend()) {
      text = *it;
    } else if (character != characterOfGlyph.end()) {
      // A presentation form (a joined letter, "fi", "لا") reads as its letters.
      text = QString::fromUcs4(&character->second, 1);
      if (isPresentationForm(character->second)) text = text.normalized(QString::NormalizationForm_KC);
    }
    text = inDrawnOrder(text);
    if (text != asWritten) out.texts_.insert(code, text);
  }
  // The non-joiner's glyph, drawn for each half-space, reads as the
  // non-joiner even where the font gives the zero-width space the same glyph.
  for (const auto& [c, glyph] : fontCodePoints(fontBytes))
    if (c == U'\u200C')
      if (const auto code = codeOfGlyph.find(glyph); code != codeOfGlyph.end() && code->second != c)
        out.texts_.insert(code->second, QString(QChar(0x200C)));
  return out;
}

std::optional<QString> PdfGlyphTexts::textOf(char32_t code) const {
  if (const auto it = texts_.constFind(code); it != texts_.cend()) return *it;
  return std::nullopt;
}

namespace {

struct CrossReference {
  qint64 at = 0;              // where "xref" starts
  QList<qint64> offsets;      // by object number; -1 for a free entry
  QList<QByteArray> entries;  // as written, by object number
  QByteArray trailer;         // "trailer" up to "startxref"
};

std::optional<CrossReference> readCrossReference(const QByteArray& pdf) {
  const qint64 start = pdf.lastIndexOf("startxref");
  if (start < 0) return std::nullopt;
  bool ok = false;
  const qint64 at = pdf.mid(start + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
  if (!ok || at <= 0 || at >= start || !pdf.mid(at).startsWith("xref")) return std::nullopt;
  static const QRegularExpression head(QStringLiteral("^xref\\s+0\\s+(\\d+)\\s*\\n"));
  const auto match = head.match(QString::fromLatin1(pdf.mid(at, 40)));
  if (!match.hasMatch()) return std::nullopt;
  CrossReference out;
  out.at = at;
  const qint64 count = match.captured(1).toLongLong();
  const qint64 entries = at + match.capturedLength(0);
  if (entries + count * 20 > start) return std::nullopt;
  for (qint64 i = 0; i < count; ++i) {
    const QByteArray entry = pdf.mid(entries + i * 20, 20);
    if (entry.size() != 20 || (entry[17] != 'n' && entry[17] != 'f')) return std::nullopt;
    const qint64 offset = entry.left(10).toLongLong(&ok);
    if (!ok) return std::nullopt;
    out.offsets.append(entry[17] == 'n' ? offset : -1);
    out.entries.append(entry);
  }
  const qint64 trailer = pdf.indexOf("trailer", entries + count * 20);
  if (trailer < 0 || trailer > start) return std::nullopt;
  out.trailer = pdf.mid(trailer, start - trailer);
  return out;
}

// A UTF-16 hex string of a CMap ("<0627>", "<06440627>").
std::optional<QString> fromHex(const QByteArray& hex) {
  if (hex.size() % 4 != 0) return std::nullopt;
  QString out;
  for (qint64 i = 0; i < hex.size(); i += 4) {
    bool ok = false;
    out += QChar(char16_t(hex.mid(i, 4).toUInt(&ok, 16)));
    if (!ok) return std::nullopt;
  }
  return out;
}

QByteArray toHex(const QString& text) {
  QByteArray out;
  for (const QChar c : text) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
  return out;
}

// The CIDs and texts of a ToUnicode map as Qt writes it: ranges, with a start
// code or a list of codes, and single entries.
std::optional<std::map<quint32, QString>> readToUnicode(const QByteArray& cmap) {
  std::map<quint32, QString> out;
  static const QRegularExpression section(QStringLiteral("begin(bfrange|bfchar)(.*?)end\\1"),
                                          QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression range(
      QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(?:<([0-9A-Fa-f]+)>|\\[([^\\]]*)\\])"));
  static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
  static const QRegularExpression code(QStringLiteral("<([0-9A-Fa-f]+)>"));
  const QString text = QString::fromLatin1(cmap);
  for (auto it = section.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const bool isRange = m.captured(1) == QLatin1String("bfrange");
    const QString body = m.captured(2);
    if (!isRange) {
      for (auto e = single.globalMatch(body); e.hasNext();) {
        const auto entry = e.next();
        const auto value = fromHex(entry.captured(2).toLatin1());
        if (!value) return std::nullopt;
        out[entry.captured(1).toUInt(nullptr, 16)] = *value;
      }
      continue;
    }
    for (auto e = range.globalMatch(body); e.hasNext();) {
      const auto entry = e.next();
      const quint32 first = entry.captured(1).toUInt(nullptr, 16), last = entry.captured(2).toUInt(nullptr, 16);
      if (last < first || last - first > 0xFFFF) return std::nullopt;
      if (entry.hasCaptured(3)) {
        const auto value = fromHex(entry.captured(3).toLatin1());
        if (!value || value->isEmpty()) return std::nullopt;
        for (quint32 cid = first; cid <= last; ++cid) {
          QString v = *value;
          v.back() = QChar(char16_t(v.back().unicode() + (cid - first)));
          out[cid] = v;
        }
        continue;
      }
      quint32 cid = first;
      const QString list = entry.captured(4);
      for (auto c = code.globalMatch(list); c.hasNext() && cid <= last; ++cid) {
        const auto value = fromHex(c.next().captured(1).toLatin1());
        if (!value) return std::nullopt;
        out[cid] = *value;
      }
    }
  }
  return out;
}

QByteArray writeToUnicode(const std::map<quint32, QString>& texts) {
  QByteArray out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A section holds at most 100 entries.
  auto it = texts.begin();
  while (it != texts.end()) {
    QByteArray entries;
    int count = 0;
    for (; it != texts.end() && count < 100; ++it, ++count)
      entries +=
          '<' + QByteArray::number(it->first, 16).rightJustified(4, '0').toUpper() + "> <" + toHex(it->second) + ">\n";
    out += QByteArray::number(count) + " beginbfchar\n" + entries + "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// The map made anew: each CID's code replaced by what the font's glyph texts
// say of it, an entry dropped where nothing is known of its glyph.
std::map<quint32, QString> remapped(const std::map<quint32, QString>& texts, const PdfGlyphTexts& glyphs,
                                    Qt::LayoutDirection direction) {
  std::map<quint32, QString> out;
  for (const auto& [cid, text] : texts) {
    const QList<uint> codes = text.toUcs4();
    const auto better = codes.size() == 1 ? glyphs.textOf(codes.first()) : std::nullopt;
    if (!better) out[cid] = text;
    else if (!better->isEmpty()) out[cid] = *better;
  }
  // In right-to-left text shaping draws each guillemet as its mirror image,
  // and a reader turns the run around without mirroring it back: «پرسش»
  // read back »پرسش«. A right-to-left document's guillemets read as the mark
  // they were written as.
  if (direction == Qt::RightToLeft)
    for (auto& [cid, text] : out) {
      if (text == u"\u00AB") text = QStringLiteral("\u00BB");
      else if (text == u"\u00BB") text = QStringLiteral("\u00AB");
    }
  return out;
}

}  // namespace

QByteArray pdfWithTextLayer(const QByteArray& pdf, const QList<std::shared_ptr<const PdfGlyphTexts>>& fonts,
                            Qt::LayoutDirection direction) {
  if (fonts.isEmpty()) return pdf;
  const auto xref = readCrossReference(pdf);
  if (!xref) return pdf;

  // Where each object ends: where the next one starts, or the table.
  std::map<qint64, qsizetype> byOffset;
  for (qsizetype n = 0; n < xref->offsets.size(); ++n)
    if (xref->offsets[n] >= 0) byOffset[xref->offsets[n]] = n;
  if (byOffset.empty() || byOffset.rbegin()->first >= xref->at) return pdf;
  auto extentOf = [&](qsizetype n) -> std::pair<qint64, qint64> {
    const qint64 start = xref->offsets[n];
    const auto next = byOffset.upper_bound(start);
    return {start, next == byOffset.end() ? xref->at : next->first};
  };
  auto objectText = [&](qsizetype n) {
    const auto [start, end] = extentOf(n);
    return pdf.mid(start, end - start);
  };

  static const QRegularExpression type0(QStringLiteral("/Subtype\\s*/Type0\\b"));
  static const QRegularExpression baseFont(QStringLiteral("/BaseFont\\s*/([^\\s/<>\\[\\]()]+)"));
  static const QRegularExpression toUnicode(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
  static const QRegularExpression streamHead(
      QStringLiteral("^\\s*(\\d+)\\s+0\\s+obj\\s*<<\\s*/Length\\s+(\\d+)\\s*>>\\s*stream\\r?\\n"));
  QHash<qsizetype, QByteArray> replaced;
  for (qsizetype n = 0; n < xref->offsets.size(); ++n) {
    if (xref->offsets[n] < 0) continue;
    const QByteArray object = objectText(n);
    const qint64 dictionaryEnd = object.indexOf("stream");
    const QString dictionary = QString::fromLatin1(dictionaryEnd < 0 ? object : object.left(dictionaryEnd));
    if (!dictionary.contains(type0)) continue;
    const auto name = baseFont.match(dictionary);
    const auto map = toUnicode.match(dictionary);
    if (!name.hasMatch() || !map.hasMatch()) continue;
    const auto font = std::find_if(fonts.begin(), fonts.end(),
                                   [&](const auto& f) { return f && f->postscriptName() == name.captured(1); });
    const qsizetype mapObject = map.captured(1).toLongLong();
    if (font == fonts.end() || mapObject <= 0 || mapObject >= xref->offsets.size() || xref->offsets[mapObject] < 0)
      continue;
    const QByteArray stream = objectText(mapObject);
    const auto headMatch = streamHead.match(QString::fromLatin1(stream.left(200)));
    if (!headMatch.hasMatch() || headMatch.captured(1).toLongLong() != mapObject) continue;
    const qint64 length = headMatch.captured(2).toLongLong();
    const qint64 dataAt = headMatch.capturedLength(0);
    if (dataAt + length > stream.size()) continue;
    const auto texts = readToUnicode(stream.mid(dataAt, length));
    if (!texts) continue;
    const QByteArray cmap = writeToUnicode(remapped(*texts, **font, direction));
    replaced.insert(mapObject, QByteArray::number(mapObject) + " 0 obj\n<< /Length " + QByteArray::number(cmap.size()) +
                                   " >>\nstream\n" + cmap + "\nendstream\nendobj\n");
  }
  if (replaced.isEmpty()) return pdf;

  QByteArray out;
  out.reserve(pdf.size() + 4096);
  out += pdf.left(byOffset.begin()->first);
  QList<qint64> offsets = xref->offsets;
  for (const auto& [start, n] : byOffset) {
    offsets[n] = out.size();
    if (const auto it = replaced.constFind(n); it != replaced.cend()) {
      out += *it;
    } else {
      const auto [from, to] = extentOf(n);
      out += pdf.mid(from, to - from);
    }
  }
  const qint64 xrefAt = out.size();
  out += "xref\n0 " + QByteArray::number(offsets.size()) + '\n';
  for (qsizetype n = 0; n < offsets.size(); ++n) {
    if (offsets[n] < 0) out += xref->entries[n];
    else out += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n";
  }
  out += xref->trailer + "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
  return out;
}

}  // namespace qiv
