/*
 * Prepares text for display, sorting and parsing, and converts colours and durations to and from
 * their written forms. The display helpers build on each other: names are stripped of bidi
 * controls, then isolated, then placed in titles or sentences. Sorting goes through one collation
 * key, which the comparisons compute afresh at each call. Joining and re-splitting a list share
 * one separator per language, so both must be given the same language flag. Nothing is remembered
 * between calls.
 */
#include "core/utils/text_helpers.h"

#include "core/utils/number_format.h"

#include <QColor>
#include <cctype>
#include <cmath>

namespace qiv {
namespace {

bool isBidiControl(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Persian alphabetical order.
constexpr char16_t kRankedLetters[] = {0x0621, 0x0622, 0x0627, 0x0628, 0x067E, 0x062A, 0x062B, 0x062C, 0x0686,
                                       0x062D, 0x062E, 0x062F, 0x0630, 0x0631, 0x0632, 0x0698, 0x0633, 0x0634,
                                       0x0635, 0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x0642, 0x06A9,
                                       0x06AF, 0x0644, 0x0645, 0x0646, 0x0648, 0x0647, 0x06CC};
// Ranked letters become private-use characters, so comparing code units gives alphabetical order.
// U+0628 has rank 3 and becomes U+E003; U+067E has rank 4 and becomes U+E004, right after it,
// though their own code points lie far apart.
constexpr char16_t kFirstRankChar = 0xE000;

// Expects a folded letter: U+0643 has no rank, while U+06A9, its folded form, has one.
int rankOf(char16_t c) {
  for (int i = 0; i < int(std::size(kRankedLetters)); ++i)
    if (kRankedLetters[i] == c) return i;
  return -1;
}

// U+0622 is left alone because it has a rank of its own, before U+0627.
char16_t foldArabicForm(char16_t c) {
  switch (c) {
    case 0x064A:
    case 0x0649:
    case 0x0626: return 0x06CC;
    case 0x0643: return 0x06A9;
    case 0x0623:
    case 0x0625:
    case 0x0671: return 0x0627;
    case 0x0624: return 0x0648;
    case 0x0629:
    case 0x06C0: return 0x0647;
    default: return c;
  }
}

bool droppedFromKey(char16_t c) {
  return c == 0x0640 || (c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x200C || c == 0x200D;
}

bool isArabicScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

QString trimmedEnd(QStringView text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end).toString();
}

QString withoutWhitespace(const QString& text) {
  QString out;
  for (QChar c : text)
    if (!c.isSpace()) out += c;
  return out;
}

}  // namespace

QString withoutBidiControls(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!isBidiControl(c.unicode())) out += c;
  // Trimmed after the removal, because a control at the edge can shield a space: U+202B followed
  // by " Sara" would otherwise keep its space.
  return out.trimmed();
}

QString isolatedText(QStringView text) {
  // Controls go first, so that a pop isolate inside the value cannot close the isolate added below
  // too early.
  const QString clean = withoutBidiControls(text);
  if (clean.isEmpty()) return {};
  return QChar(0x2068) + clean + QChar(0x2069);
}

QString titleNaming(QStringView title, QStringView name) {
  const QString kept = isolatedText(name.trimmed());
  return kept.isEmpty() ? title.toString() : title.toString() + QStringLiteral(" — ") + kept;
}

QString nameInSentence(QStringView name) {
  QString kept = isolatedText(name.trimmed());
  kept.replace(u' ', QChar(0x00A0));
  return kept;
}

QString collationKey(QStringView text) {
  const QString lower = text.trimmed().toString().toLower();
  QString key;
  key.reserve(lower.size());
  for (QChar ch : lower) {
    const char16_t c = ch.unicode();
    if (droppedFromKey(c)) continue;
    const char16_t folded = foldArabicForm(c);
    const int rank = rankOf(folded);
    key += rank >= 0 ? QChar(char16_t(kFirstRankChar + rank)) : QChar(folded);
  }
  return key;
}

// Zero means equal keys, not equal texts: two spellings that differ only in a joiner or a
// diacritic compare as equal.
int compareCollated(QStringView a, QStringView b) { return QString::compare(collationKey(a), collationKey(b)); }

QString providerDisplayName(const QString& name, const QString& title) {
  const QString n = name.trimmed();
  const QString t = title.trimmed();
  if (t.isEmpty()) return n;
  bool arabic = false;
  for (char32_t c : t.toUcs4()) arabic = arabic || isArabicScript(c);
  return n + (arabic ? QStringLiteral("، ") : QStringLiteral(", ")) + t;
}

int compareProvidersByName(const QString& displayNameA, const QString& idA, const QString& displayNameB,
                           const QString& idB) {
  // The id breaks ties between equal keys, so providers of the same name keep a definite order.
  const int byName = compareCollated(displayNameA, displayNameB);
  return byName != 0 ? byName : QString::compare(idA, idB);
}

QString listSeparator(bool isFa) { return isFa ? QStringLiteral("، ") : QStringLiteral(" · "); }

QString listComma(bool isFa) { return isFa ? QStringLiteral("، ") : QStringLiteral(", "); }

QString joinParts(const QList<std::optional<QString>>& parts, bool isFa) {
  QStringList kept;
  for (const auto& part : parts)
    if (part && !part->trimmed().isEmpty()) kept.append(*part);
  return kept.join(listSeparator(isFa));
}

QString partsKeptWhole(const QString& joined, bool isFa) {
  const QString separator = listSeparator(isFa);
  // Splitting first leaves the separator's own spaces breakable. With the wrong language the
  // separator is not found, and the whole list becomes one unbreakable part.
  QStringList parts = joined.split(separator);
  for (QString& part : parts) part.replace(u' ', QChar(0x00A0));
  return parts.join(separator);
}

QString shownAsWritten(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

QString withoutLoneLastWord(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  const qsizetype last = text.lastIndexOf(u' ', end - 1);
  // In "Call the clinic " `end` is 15 and `last` is 8, so "the" and "clinic" are tied together and
  // the trailing space is ignored. Blank text has `end` 0 and fails the second test; a single word
  // has no space to replace.
  if (last > 0 && last < end - 1) text[last] = QChar(0x00A0);
  return text;
}

std::optional<QString> extractBalancedJsonObject(QStringView text) {
  const qsizetype start = text.indexOf(u'{');
  if (start < 0) return std::nullopt;
  bool inString = false;
  bool escaped = false;
  qsizetype stringStart = -1;
  int depth = 0;
  for (qsizetype i = start; i < text.size(); ++i) {
    const QChar c = text[i];
    // Braces inside a string do not count towards the depth, and an escaped quote does not end the
    // string.
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == u'\\') {
        escaped = true;
      } else if (c == u'"') {
        inString = false;
      }
      continue;
    }
    if (c == u'"') {
      inString = true;
      stringStart = i;
    } else if (c == u'{') {
      ++depth;
    } else if (c == u'}') {
      if (depth == 1) return text.mid(start, i - start + 1).toString();
      --depth;
    }
  }
  // The answer was cut off before the object closed.
  if (depth < 1) return std::nullopt;
  QString body;
  if (inString) {
    // The half-written string is dropped, not closed, so that no shortened value passes for a
    // whole one.
    body = trimmedEnd(text.mid(start, stringStart - start));
    if (body.endsWith(u':')) {
      // The cut string was a value: its key goes too.
      body = trimmedEnd(QStringView(body).chopped(1));
      // The search starts before the key's closing quote. `{"a":1,"b":"hel` is cut to
      // `{"a":1,"b"`, the key's opening quote is found at 7, and what remains after the comma goes
      // is `{"a":1`.
      const qsizetype keyQuote = body.size() >= 2 ? body.lastIndexOf(u'"', body.size() - 2) : -1;
      if (keyQuote < 0) return std::nullopt;
      body = trimmedEnd(QStringView(body).left(keyQuote));
    }
    if (body.endsWith(u',')) body = trimmedEnd(QStringView(body).chopped(1));
    // Nothing usable came before the cut, as in `{"a":"hel`, so no empty object is made up.
    if (withoutWhitespace(body) == u"{") return std::nullopt;
  } else {
    body = trimmedEnd(text.mid(start));
  }
  // One brace for each object still open: `{"a":{"b":1` has depth 2 and gets two.
  return body + QString(depth, u'}');
}

std::optional<QColor> colorFromHex(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString hex = text->trimmed();
  const qsizetype hash = hex.indexOf(u'#');
  if (hash >= 0) hex.remove(hash, 1);
  if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
  if (hex.size() != 8) return std::nullopt;
  // Checked by character because toUInt in base 16 also accepts a "0x" prefix. Characters outside
  // Latin-1, such as Persian digits, become 0 here and are refused.
  for (QChar c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1()))) return std::nullopt;
  const uint argb = hex.toUInt(nullptr, 16);
  // The text has alpha first, but fromRgb takes it last: "#1A2B3C" became FF1A2B3C above, giving
  // red 1A, green 2B, blue 3C and alpha FF.
  return QColor::fromRgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

QString colorToHex(const QColor& colour) {
  // Rounds to the nearest step and pads to two digits: 0.5 gives 127.5, then 128, then "80". The
  // clamp keeps channels of extended-range colours, which may lie outside 0 to 1, within two
  // digits.
  auto channel = [](float value) {
    const long rounded = std::lround(double(value) * 255.0);
    return QStringLiteral("%1").arg(std::clamp(rounded, 0L, 255L), 2, 16, QLatin1Char('0'));
  };
  return (u'#' + channel(colour.redF()) + channel(colour.greenF()) + channel(colour.blueF())).toUpper();
}

QString durationLabel(bool isFa, int minutes) {
  const int total = std::max(minutes, 0);
  const int h = total / 60;
  const int m = total % 60;
  const NumberFormat numbers = decimalFormatFor(isFa);
  const QString hs = numbers.format(h);
  const QString ms = numbers.format(m);
  if (isFa) {
    if (h > 0 && m > 0) return hs + QStringLiteral(" ساعت و ") + ms + QStringLiteral(" دقیقه");
    if (h > 0) return hs + QStringLiteral(" ساعت");
    return ms + QStringLiteral(" دقیقه");
  }
  if (h > 0 && m > 0) return hs + QStringLiteral(" h ") + ms + QStringLiteral(" min");
  if (h > 0) return hs + QStringLiteral(" h");
  // Reached below one hour, zero included: 0 and -5 both give "0 min", while 60 gives "1 h" above.
  return ms + QStringLiteral(" min");
}

}  // namespace qiv
