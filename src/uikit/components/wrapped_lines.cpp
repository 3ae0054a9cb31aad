#include "uikit/components/wrapped_lines.h"

#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

// Digits of any script and what separates a number's or a time's parts.
// (and the isolates around a name that ends in one, which take no room).
bool numeric(QChar c) {
  return c.isDigit() || c == u',' || c == u':' || c == u'.' || c == u'/' || c == QChar(0x060C) || c == QChar(0x2068) ||
         c == QChar(0x2069);
}

bool isNumber(QStringView word) { return std::all_of(word.begin(), word.end(), numeric); }

// Letters, marks and digits (with the isolates and the half-space that sit
// among them), between which a line does not break.
bool unbreakable(QStringView word) {
  return std::all_of(word.begin(), word.end(), [](QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QChar(0x2068) || c == QChar(0x2069) || c == QChar(0x200C);
  });
}

}  // namespace

WrappedLines::WrappedLines(const QFont& font)
    : font_(font),
      metrics_(font),
      face_(QRawFont::fromFont(font)),
      space_(metrics_.horizontalAdvance(QLatin1Char(' '))),
      inFont_(0x10000, 0) {}

bool WrappedLines::own(QChar c) {
  quint8& known = inFont_[c.unicode()];
  if (!known) known = face_.supportsCharacter(c) ? 1 : 2;
  return known == 1;
}

qreal WrappedLines::advanceOf(QStringView word) {
  // Digits and their separators are set at their own advances: a number, a
  // date or a time is the sum of its characters (every reminder's differs).
  if (isNumber(word)) {
    qreal sum = 0;
    for (const QChar c : word) {
      auto digit = digits_.constFind(c.unicode());
      if (digit == digits_.constEnd()) digit = digits_.insert(c.unicode(), metrics_.horizontalAdvance(c));
      sum += *digit;
    }
    return sum;
  }
  // Looked up without a copy of the word; copied once, when first measured.
  const QString key = QString::fromRawData(word.data(), word.size());
  auto known = words_.constFind(key);
  if (known == words_.constEnd()) known = words_.insert(word.toString(), metrics_.horizontalAdvance(key));
  return *known;
}

qreal WrappedLines::advanceAfter(QChar foreign, QStringView word) {
  const QString alone(foreign);
  const auto measured = [&](QStringView what, QHash<QString, qreal>& known) {
    const QString key = alone + what.toString();
    auto found = known.constFind(key);
    if (found == known.constEnd())
      found = known.insert(key, metrics_.horizontalAdvance(key) - metrics_.horizontalAdvance(alone));
    return *found;
  };
  if (!isNumber(word)) return measured(word, after_);
  // A number there is the sum of its characters there, as it is here.
  qreal sum = 0;
  for (qsizetype at = 0; at < word.size(); ++at) sum += measured(word.sliced(at, 1), digitsAfter_);
  return sum;
}

std::optional<int> WrappedLines::count(QStringView text, int width) {
  // A character the font lacks is drawn from the font the system has for its
  // script (Persian in a Latin face), and so are the digits, punctuation and
  // spaces the layout counts to that script's runs: each of those may take
  // either font's advance. The first such character stands for its script;
  // a second script of that kind is left to the layout.
  std::optional<QChar> foreign;
  for (const QChar c : text) {
    if (c == u'\n' || c == u'\t' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c.isSurrogate())
      return std::nullopt;
    // The isolates and joiners are not drawn: no font is looked up for them.
    const char16_t u = c.unicode();
    if (u == 0x2068 || u == 0x2069 || u == 0x200C || u == 0x200D || own(c)) continue;
    if (!foreign) foreign = c;
    else if (c.script() != foreign->script()) return std::nullopt;
  }
  qreal spaceLow = space_, spaceHigh = space_;
  if (foreign) {
    const qreal there = advanceAfter(*foreign, u" ");
    spaceLow = std::min(space_, there);
    spaceHigh = std::max(space_, there);
  }
  // Room for what joins words (kerning at spaces) and rounding.
  const qreal slack = 2.0 + width / 50.0;
  int lines = 1;
  // The current line's advance, as low and as high as the fonts may set it; none yet.
  qreal least = -1, most = -1;
  int gap = 0;  // the spaces since the last word
  for (qsizetype at = 0; at < text.size();) {
    if (text[at] == u' ') {
      ++gap;
      ++at;
      continue;
    }
    qsizetype end = text.indexOf(u' ', at);
    if (end < 0) end = text.size();
    const QStringView word = text.sliced(at, end - at);
    qreal low = advanceOf(word), high = low;
    // A word of no script of its own (a number, a dot) joins the run beside it.
    if (foreign && std::none_of(word.begin(), word.end(), [](QChar c) { return c.script() > QChar::Script_Common; })) {
      const qreal there = advanceAfter(*foreign, word);
      low = std::min(low, there);
      high = std::max(high, there);
    }
    if (high > width - slack) return std::nullopt;  // broken inside, or nearly
    const qreal joinedLow = std::max<qreal>(least, 0) + gap * spaceLow + low;
    const qreal joinedHigh = std::max<qreal>(most, 0) + gap * spaceHigh + high;
    if (joinedHigh < width - slack) {
      least = joinedLow;
      most = joinedHigh;
    } else if (joinedLow > width + slack) {
      // Leading spaces that push the first word over; a word that could break inside.
      if (least < 0 || !unbreakable(word)) return std::nullopt;
      // The word goes to the next line; the spaces before it hang at the end of this one.
      ++lines;
      least = low;
      most = high;
    } else {
      return std::nullopt;  // within a little of the width, or either way as the fonts fall
    }
    gap = 0;
    at = end;
  }
  return lines;
}

}  // namespace qiv
