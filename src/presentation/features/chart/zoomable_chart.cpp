/*
 * Fits an arch chart into a sideways scroll view and keeps its size, the view's height and the
 * button states in step with the width on offer. Pinches, Ctrl + wheel and both buttons end in
 * zoomTo(), which stores a clamped scale, has apply() resize the chart, then scrolls so the focal
 * point stays put. Resizes and layout changes go straight to apply(). The limits come from zoom(),
 * rebuilt from the current width and chart layout at each call.
 */
#include "presentation/features/chart/zoomable_chart.h"

#include "uikit/components/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qiv {

namespace {
// Unscaled strip on each side of the arches: apply() adds it twice to the width and zoomTo() takes
// it off before scaling, so both must use the same value.
constexpr double kSideSpace = 8;
}

ZoomableChart::ZoomableChart(ArchChart* chart, QWidget* parent) : QWidget(parent), chart_(chart) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* hintRow = new QHBoxLayout;
  hintRow->setContentsMargins(16, 0, 16, 0);
  hint_ = new QLabel(this);
  whole_ = new IconButton(
      AppIconKind::zoomOutMap, [this] { zoomTo(zoom().fitScale(), width() / 2.0); }, QString(), this);
  whole_->setObjectName(QStringLiteral("chartWholeMouth"));
  whole_->setIconPixelSize(20);
  zoomIn_ = new IconButton(
      AppIconKind::zoomIn, [this] { zoomTo(zoom().stepIn(scale()), width() / 2.0); }, QString(), this);
  zoomIn_->setObjectName(QStringLiteral("chartZoomIn"));
  zoomIn_->setIconPixelSize(20);
  hintRow->addWidget(hint_, 1);
  hintRow->addWidget(whole_);
  hintRow->addWidget(zoomIn_);
  col->addLayout(hintRow);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setLayoutDirection(Qt::LeftToRight);  // a picture of the mouth, in every language
  scroll_->setWidget(chart_);
  scroll_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  col->addWidget(scroll_);
  chart_->installEventFilter(this);
  // The view's own width decides the fit, and it is known only once the view
  // itself is laid out.
  scroll_->viewport()->installEventFilter(this);
  retranslate(false);
}

void ZoomableChart::retranslate(bool fa) {
  hint_->setText(fa ? QStringLiteral("برای بزرگ‌نمایی دو انگشت را باز کنید")
                    : QStringLiteral("Pinch to zoom"));
  whole_->setTip(fa ? QStringLiteral("نمایش کل دهان") : QStringLiteral("Show the whole mouth"));
  zoomIn_->setTip(fa ? QStringLiteral("بزرگ‌نمایی") : QStringLiteral("Zoom in"));
}

void ZoomableChart::setLayoutSize(ArchLayout::Size size) {
  size_ = size;
  chart_->setLayoutSize(size);
  const bool zoomable = size != ArchLayout::Size::wide;
  hint_->setVisible(zoomable);
  whole_->setVisible(zoomable);
  zoomIn_->setVisible(zoomable);
  scroll_->setHorizontalScrollBarPolicy(zoomable ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  apply();
}

ChartZoom ZoomableChart::zoom() const {
  // Both the upper limit and the answer for a layout without slots: slots 60 and 38 wide give 38,
  // slots all wider than 46 give 46.
  double narrowest = 46;
  for (const auto& slot : chart_->layout().slots) narrowest = std::min(narrowest, slot.box.width());
  return ChartZoom::forWidth(width(), chart_->layout().naturalSize.width(), narrowest,
                             size_ == ArchLayout::Size::compact);
}

double ZoomableChart::scale() const {
  const ChartZoom z = zoom();
  // Clamped on reading while scale_ keeps the user's choice, so a window narrowed and widened
  // again gets that choice back.
  return z.clamp(scale_.value_or(z.initial()));
}

double ZoomableChart::offset() const { return scroll_->horizontalScrollBar()->value(); }

void ZoomableChart::apply() {
  const QSizeF natural = chart_->layout().naturalSize;
  if (size_ == ArchLayout::Size::wide) {
    // Fitted to the width offered, at most 1100, keeping the proportions.
    const double w = std::max(1, scroll_->viewport()->width());
    // A viewport 1400 wide and a chart of 1000 by 400 give s = 1.1: the widget takes all 1400 but
    // is 440 tall. The 1 avoids dividing by an empty size.
    const double s = natural.isEmpty() ? 1 : std::min(w, 1100.0) / natural.width();
    chart_->setFixedSize(QSizeF(w, natural.height() * s).toSize());
    scroll_->setFixedHeight(chart_->height());
    return;
  }
  const double s = scale();
  const ChartZoom z = zoom();
  chart_->setScale(s);
  chart_->setFixedSize(QSizeF(natural.width() * s + 2 * kSideSpace, natural.height() * s).toSize());
  // Room for the scroll bar is kept even while it is hidden, so its appearing does not cover the
  // chart.
  scroll_->setFixedHeight(chart_->height() + scroll_->horizontalScrollBar()->sizeHint().height());
  whole_->setEnabled(z.isZoomed(s));
  zoomIn_->setEnabled(z.canZoomIn(s));
}

void ZoomableChart::zoomTo(double target, double focalX) {
  const ChartZoom z = zoom();
  const double current = scale();
  const double next = z.clamp(target);
  if (std::abs(next - current) < 0.0001) return;
  // Read before apply(), which resizes the chart and may move the scroll bar.
  const double o = offset();
  scale_ = next;
  apply();
  // Offset 100, focal point 208 and scale 1 mean chart point 300; at scale 1.5 it lies at 450, so
  // the view must scroll to 450 - 200 = 250.
  const int to = qRound(((o + focalX - kSideSpace) / current) * next - (focalX - kSideSpace));
  // The scroll range follows the new size once it is laid out.
  QTimer::singleShot(0, this, [this, to] {
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(std::clamp(to, bar->minimum(), bar->maximum()));
  });
}

void ZoomableChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  apply();
}

bool ZoomableChart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize && size_ == ArchLayout::Size::wide) {
    // Put off until the viewport's resize is finished, since apply() sets sizes that can resize
    // the viewport again.
    QTimer::singleShot(0, this, [this] { apply(); });
    return false;
  }
  if (watched != chart_) return false;
  if (event->type() == QEvent::NativeGesture) {
    auto* g = static_cast<QNativeGestureEvent*>(event);
    if (g->gestureType() != Qt::ZoomNativeGesture) return false;
    // Positions on the chart are in its own coordinates; the focal point is
    // wanted from the view's left edge.
    zoomTo(scale() * (1 + g->value()), g->position().x() - offset());
    return true;
  }
  if (event->type() == QEvent::Wheel) {
    auto* w = static_cast<QWheelEvent*>(event);
    if (!(w->modifiers() & Qt::ControlModifier)) return false;
    // The two factors are inverses, so one step in and one step out return to the same scale
    // unless a limit cuts one short.
    const double factor = w->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
    zoomTo(scale() * factor, w->position().x() - offset());
    return true;
  }
  return false;
}

}  // namespace qiv
