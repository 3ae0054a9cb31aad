#include "uikit/components/wrapped_lines.h"

#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Letters, marks and digits (with the isolates and the half-space that sit
// among them), between which a line does not break.
bool unbreakable(QStringView word) {
  return std::all_of(word.begin(), word.end(), [](QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QChar(0x2068) || c == QChar(0x2069) || c == QChar(0x200C);
  });
}

}  // namespace

WrappedLines::WrappedLines(const QFont& font)
    : font_(font), metrics_(font), space_(metrics_.horizontalAdvance(QLatin1Char(' '))) {}

qreal WrappedLines::advanceOf(QStringView word) {
  // Digits are set at their own advances; a number is the sum of its digits.
  if (std::all_of(word.begin(), word.end(), isDigit)) {
    qreal sum = 0;
    for (const QChar c : word) {
      auto digit = digits_.constFind(c.unicode());
      if (digit == digits_.constEnd()) digit = digits_.insert(c.unicode(), metrics_.horizontalAdvance(c));
      sum += *digit;
    }
    return sum;
  }
  const QString key = word.toString();
  auto known = words_.constFind(key);
  if (known == words_.constEnd()) known = words_.insert(key, metrics_.horizontalAdvance(key));
  return *known;
}

// Right-to-left scripts: their words join and kern across what the layout
// shapes as one run (in some faces a word's advance alone is not its share
// of the line), so their texts are laid out.
static bool rightToLeftScript(char16_t u) {
  return (u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

bool WrappedLines::ownGlyphs(QStringView text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u' ' || u == 0x2068 || u == 0x2069 || u == 0x200C || u == 0x200D) continue;
    if (rightToLeftScript(u)) return false;
    if (c.isSurrogate()) return false;
    auto known = inFont_.constFind(u);
    if (known == inFont_.constEnd()) known = inFont_.insert(u, metrics_.inFont(c));
    if (!*known) return false;
  }
  return true;
}

std::optional<int> WrappedLines::count(QStringView text, int width) {
  for (const QChar c : text)
    if (c == u'\n' || c == u'\t' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029)) return std::nullopt;
  // A character drawn from another font (a Persian name in a Latin face) sets
  // its spaces and neighbours in that font too, and right-to-left words join
  // across their run: laid out instead.
  if (!ownGlyphs(text)) return std::nullopt;
  // Room for what joins words (kerning at spaces) and rounding.
  const qreal slack = 2.0 + width / 50.0;
  int lines = 1;
  qreal fill = -1;  // the current line's advance; none yet
  int gap = 0;      // the spaces since the last word
  for (qsizetype at = 0; at < text.size();) {
    if (text[at] == u' ') {
      ++gap;
      ++at;
      continue;
    }
    qsizetype end = text.indexOf(u' ', at);
    if (end < 0) end = text.size();
    const QStringView word = text.sliced(at, end - at);
    const qreal advance = advanceOf(word);
    if (advance > width - slack) return std::nullopt;  // broken inside, or nearly
    const qreal joined = (fill < 0 ? 0 : fill) + gap * space_ + advance;
    if (std::abs(joined - width) < slack) return std::nullopt;
    if (joined < width) {
      fill = joined;
    } else {
      // Leading spaces that push the first word over; a word that could break inside.
      if (fill < 0 || !unbreakable(word)) return std::nullopt;
      // The word goes to the next line; the spaces before it hang at the end of this one.
      ++lines;
      fill = advance;
    }
    gap = 0;
    at = end;
  }
  return lines;
}

}  // namespace qiv
