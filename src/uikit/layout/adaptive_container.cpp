#include "uikit/layout/adaptive_container.h"

#include <QStyle>

namespace qiv {

AdaptiveContainer::AdaptiveContainer(QWidget* child, int maxWidth, QMargins inset, Qt::Alignment alignment,
                                     QWidget* parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth), inset_(inset), alignment_(alignment) {
  if (child_) child_->setParent(this);
}

QSize AdaptiveContainer::sizeHint() const {
  if (!child_) return {};
  QSize s = child_->sizeHint();
  s.setWidth(std::min(s.width(), maxWidth_));
  return s.grownBy(inset_);
}

QSize AdaptiveContainer::minimumSizeHint() const {
  if (!child_) return {};
  return child_->minimumSizeHint().grownBy(inset_);
}

bool AdaptiveContainer::event(QEvent* event) {
  // The child's hints changed (a page remade its content): the container's
  // own follow, and the child is placed again at the size they now give.
  // Placed only on a resize, a child laid out while it was being remade kept
  // the height it had then, its cards squeezed into a few pixels (the
  // assistant's page after a second change of language).
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

void AdaptiveContainer::resizeEvent(QResizeEvent*) { place(); }

void AdaptiveContainer::place() {
  if (!child_) return;
  const QRect area = rect().marginsRemoved(inset_);
  const int w = std::min(area.width(), maxWidth_);
  const int h = child_->hasHeightForWidth() ? std::min(area.height(), child_->heightForWidth(w)) : area.height();
  const bool fillHeight =
      !(alignment_ & (Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter)) || !child_->hasHeightForWidth();
  const QSize size(w, fillHeight ? area.height() : h);
  child_->setGeometry(QStyle::alignedRect(layoutDirection(), alignment_, size, area));
}

}  // namespace qiv
