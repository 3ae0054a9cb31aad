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

void AdaptiveContainer::resizeEvent(QResizeEvent*) {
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
