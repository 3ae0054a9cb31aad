/*
 * Gives a scroll area a height that follows its content up to a share of the window's height.
 * setContent watches the content, eventFilter passes on each change of its layout, and sizeHint
 * works out the new height when the layout above asks again.
 */
#include "uikit/layout/capped_scroll_area.h"

#include <QEvent>
#include <algorithm>

namespace qiv {

CappedScrollArea::CappedScrollArea(double windowShare, QWidget* parent) : QScrollArea(parent), share_(windowShare) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Fixed makes a layout use the hint's height as it is, neither stretching nor squeezing it.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CappedScrollArea::setContent(QWidget* content) {
  setWidget(content);
  if (content) content->installEventFilter(this);
  updateGeometry();
}

QSize CappedScrollArea::sizeHint() const {
  const QWidget* content = widget();
  const int wanted = content ? content->sizeHint().height() : 0;
  // In a window 800 high with a share of 0.4 the cap is 320: content wanting 500 gets 320 and
  // scrolls, content wanting 200 gets 200.
  const int cap = window() ? int(window()->height() * share_) : wanted;
  return {QScrollArea::sizeHint().width(), std::min(wanted, std::max(cap, 0))};
}

bool CappedScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  // The base class must see the event too, since it watches its widget for resizes itself.
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace qiv
