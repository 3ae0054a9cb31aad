#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace qiv {

// How many lines a text takes in one font when wrapped at word boundaries to
// a width (QTextOption::WrapAtWordBoundaryOrAnywhere), told without laying
// it out: each word is shaped once for the font and the words are fitted to
// lines at their spaces. A list sized to its rows measures every row (a
// clinic's 5,000 reminders), and its titles and detail lines repeat their
// words and digits. Where the count could differ from the layout's (a line
// within a little of its width, a word that would break inside, a tab or a
// line break) there is no count: the caller lays the text out. Right-to-left
// words are counted alike (a space breaks their joining, and the layout
// shapes each word as it is measured here), and so are characters drawn from
// a fallback font, with room for the spaces and digits beside them to be set
// in that font too.
class WrappedLines {
 public:
  explicit WrappedLines(const QFont& font);
  const QFont& font() const { return font_; }
  qreal lineSpacing() const { return metrics_.lineSpacing(); }
  std::optional<int> count(QStringView text, int width);

 private:
  qreal advanceOf(QStringView word);
  // The advance of `word` set right after `foreign`, in the run of its script.
  qreal advanceAfter(QChar foreign, QStringView word);
  // Whether the font itself has the character, not one of its fallbacks
  // (QFontMetricsF::inFont counts those too).
  bool own(QChar c);

  QFont font_;
  QFontMetricsF metrics_;
  QRawFont face_;  // the font's own face, without its fallbacks
  qreal space_;
  QHash<QString, qreal> words_;
  QHash<QString, qreal> after_;
  QHash<QString, qreal> digitsAfter_;
  QHash<char16_t, qreal> digits_;
  // By UTF-16 unit: 0 not looked up yet, 1 in the font itself, 2 not.
  std::vector<quint8> inFont_;
};

}  // namespace qiv
