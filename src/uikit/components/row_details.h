#pragma once

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace qiv {

// One inline part of a detail line, as rich text.
struct DetailPart {
  QString html;
};

// The two parts that lead an AI-written detail line: the AI mark (size the
// style's font size plus one, 13 without a style) with the label as tooltip,
// then ": " and the text.
struct AiReadingSpans {
  int markSize;
  std::optional<QColor> markColor;
  QString label;
  QList<DetailPart> parts;
};
AiReadingSpans aiReadingSpans(const QString& text, const QString& label, std::optional<double> styleFontSize,
                              std::optional<QColor> markColor);

// Wraps a row in a tooltip that lists its details one per line, at most 380 px
// wide, after the pointer rests 400 ms (and on a tap when asked). Without
// parts the row is shown unchanged, with no tooltip.
class RowDetails : public QWidget {
  Q_OBJECT
 public:
  RowDetails(QList<DetailPart> parts, QWidget* child, bool showOnTap = false, QWidget* parent = nullptr);
  bool hasTooltip() const { return !parts_.isEmpty(); }
  // The rich text the tooltip shows.
  QString tooltipHtml() const;
  static constexpr int kHoverDelayMs = 400;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show(const QPoint& globalPos);
  QList<DetailPart> parts_;
  QWidget* child_;
  bool showOnTap_;
  QTimer hover_;
  QPoint lastPos_;
};

}  // namespace qiv
