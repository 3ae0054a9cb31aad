#pragma once

#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <optional>

namespace qiv {

// The writing direction of a text by its letters: more right-to-left letters
// (Hebrew, Arabic and the other right-to-left blocks, and their presentation
// forms) give right-to-left, more of the others left-to-right, a tie the
// direction of the first letter; digits, spaces and punctuation never count.
// An isolated run (a name set into a sentence, nameInSentence) counts only in
// a text that is nothing else: a long Persian name does not turn the English
// sentence around it. Nothing for a text without letters.
std::optional<Qt::LayoutDirection> ownTextDirection(QStringView text);

// The one way a line of text is cut to a width: its end gives way to an
// ellipsis that stays at the text's own end, whatever the direction of the
// line it is drawn in ("Sara A…" on a Persian screen, «سارا احم…» on an
// English one): a mark of the text's direction follows the ellipsis, which
// would otherwise take the line's.
QString elidedAtItsEnd(const QFontMetrics& metrics, const QString& text, int width);
QString elidedAtItsEnd(const QFontMetricsF& metrics, const QString& text, qreal width);

// A piece of text (typically a name) laid out in its own writing direction and
// aligned to the reading side of the interface: right in a right-to-left
// interface, left otherwise.
class DirectedText : public QWidget {
  Q_OBJECT
 public:
  explicit DirectedText(const QString& text = {}, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  // A role's font and colour; the body style in ink unless set.
  void setFontAndColor(const QFont& font, const QColor& color);
  void setMaxLines(std::optional<int> lines);
  void setElide(bool elide) {
    elide_ = elide;
    update();
  }
  // Lays the text out in the interface's direction instead of its own (for
  // labels that are not names).
  void setLayoutDirectionOverride(bool follow) {
    followInterface_ = follow;
    update();
  }

  // The direction the text is laid out in, and the edge it is aligned to.
  Qt::LayoutDirection textDirection() const;
  Qt::Alignment horizontalAlignment() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // How many lines the text takes at that width (after the line limit).
  int lineCount(int width) const { return int(lines(width).size()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Line {
    QString text;
    double width;
  };
  QList<Line> lines(double width) const;
  QString text_;
  std::optional<QColor> color_;
  std::optional<int> maxLines_;
  bool elide_ = true;
  bool followInterface_ = false;
};

}  // namespace qiv
