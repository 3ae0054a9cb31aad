#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>

namespace qiv {

// How many lines a text takes in one font when wrapped at word boundaries to
// a width (QTextOption::WrapAtWordBoundaryOrAnywhere), told without laying
// it out: each word is shaped once for the font and the words are fitted to
// lines at their spaces. A list sized to its rows measures every row (a
// clinic's 5,000 reminders), and its titles and detail lines repeat their
// words and digits. Where the count could differ from the layout's (a line
// within a little of its width, a word that would break inside, a character
// the font lacks, right-to-left script, a tab or a line break) there is no
// count: the caller lays the text out.
class WrappedLines {
 public:
  explicit WrappedLines(const QFont& font);
  const QFont& font() const { return font_; }
  qreal lineSpacing() const { return metrics_.lineSpacing(); }
  std::optional<int> count(QStringView text, int width);

 private:
  qreal advanceOf(QStringView word);
  // Every character of the text has its glyph in the font itself.
  bool ownGlyphs(QStringView text);

  QFont font_;
  QFontMetricsF metrics_;
  qreal space_;
  QHash<QString, qreal> words_;
  QHash<char16_t, qreal> digits_;
  QHash<char16_t, bool> inFont_;
};

}  // namespace qiv
