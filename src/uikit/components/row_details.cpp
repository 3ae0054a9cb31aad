/*
 * Shows a row's details as a tooltip on a delay of its own. Each mouse move over the widget or its
 * child stores the position and restarts a single-shot timer; when the timer runs out the tooltip
 * opens at the last position, and leaving stops it. aiReadingSpans prepares parts that fit such a
 * tooltip.
 */
#include "uikit/components/row_details.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace qiv {

AiReadingSpans aiReadingSpans(const QString& text, const QString& label, std::optional<double> styleFontSize,
                              std::optional<QColor> markColor) {
  AiReadingSpans s;
  // Rounded to the nearest whole number, halves up: a style size of 13.5 gives 14.5 and so 15.
  s.markSize = int(std::lround(styleFontSize.value_or(12) + 1));
  s.markColor = markColor;
  s.label = label;
  const QString color = markColor ? markColor->name(QColor::HexRgb) : QString();
  // Escaping also covers double quotes, so a label cannot end the title attribute early. Both
  // values go in through one arg() call, so a "%2" inside the label stays as it is.
  const QString mark =
      QStringLiteral("<span title=\"%1\"%2>✦</span>")
          .arg(label.toHtmlEscaped(), color.isEmpty() ? QString() : QStringLiteral(" style=\"color:%1\"").arg(color));
  s.parts = {DetailPart{mark}, DetailPart{QStringLiteral(": ") + text.toHtmlEscaped()}};
  return s;
}

RowDetails::RowDetails(QList<DetailPart> parts, QWidget* child, bool showOnTap, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), child_(child), showOnTap_(showOnTap) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) layout->addWidget(child_);
  hover_.setSingleShot(true);
  hover_.setInterval(kHoverDelayMs);
  connect(&hover_, &QTimer::timeout, this, [this] { show(lastPos_); });
  if (!parts_.isEmpty()) {
    // Without tracking, moves arrive only while a button is held and resting the pointer would
    // never start the timer.
    setMouseTracking(true);
    installEventFilter(this);
    if (child_) {
      child_->setMouseTracking(true);
      child_->installEventFilter(this);
    }
  }
}

QString RowDetails::tooltipHtml() const {
  QStringList html;
  // The parts are joined as they are, so whoever builds a DetailPart must have escaped its plain
  // text.
  for (const DetailPart& p : parts_) html << p.html;
  return QStringLiteral("<div style=\"max-width:380px; margin:8px 12px\">%1</div>")
      .arg(html.join(QStringLiteral("<br>")));
}

void RowDetails::show(const QPoint& globalPos) { QToolTip::showText(globalPos, tooltipHtml(), this, QRect(), -1); }

bool RowDetails::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: return true;  // the delay is ours, not the platform's
    case QEvent::MouseMove:
      lastPos_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      hover_.start();
      break;
    case QEvent::Leave: hover_.stop(); break;
    case QEvent::MouseButtonPress:
      if (showOnTap_) show(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      break;
    default: break;
  }
  // Moves and presses are only observed: the row and its child still handle them.
  return false;
}

}  // namespace qiv
