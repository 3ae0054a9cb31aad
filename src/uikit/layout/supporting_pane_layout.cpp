/*
 * Puts two widgets in one box that is either a column or a row. The constructor starts stacked;
 * each resize then sorts the widget's own width, not the window's, and arrange refills the box
 * only when the answer changes. A second, separate widget keeps its child above the system's
 * bottom inset through a layout margin and fills its whole rectangle when it has a colour.
 */
#include "uikit/layout/supporting_pane_layout.h"

#include "uikit/layout/window_size_class.h"

#include <QBoxLayout>
#include <QPainter>

namespace qiv {

SupportingPaneLayout::SupportingPaneLayout(QWidget* main, QWidget* pane, bool paneFirst, int spacing, int paneWidth,
                                           QWidget* parent)
    : QWidget(parent),
      main_(main),
      pane_(pane),
      paneFirst_(paneFirst),
      spacing_(spacing),
      paneWidth_(paneWidth),
      box_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
  box_->setContentsMargins(0, 0, 0, 0);
  box_->setSpacing(spacing_);
  arrange(false);
}

void SupportingPaneLayout::resizeEvent(QResizeEvent* event) {
  const bool wide = windowSizeClassFor(width()) >= WindowSizeClass::expanded;
  if (wide != sideBySide_) arrange(wide);
  QWidget::resizeEvent(event);
}

void SupportingPaneLayout::arrange(bool sideBySide) {
  sideBySide_ = sideBySide;
  // The box places its items in the order they were added, so both leave and are added again
  // below. On the constructor's call neither is in it yet.
  box_->removeWidget(main_);
  box_->removeWidget(pane_);
  // QBoxLayout::LeftToRight already mirrors under a right-to-left direction.
  box_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (sideBySide) {
    pane_->setFixedWidth(paneWidth_);
    pane_->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    // setFixedWidth set both the minimum and the maximum, so both are undone; otherwise the
    // stacked pane would keep its side-by-side width.
    pane_->setMinimumWidth(0);
    pane_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  // Stacked, the main content takes the remaining height; the pane keeps its own.
  if (paneFirst_) {
    box_->addWidget(pane_, 0);
    box_->addWidget(main_, 1);
  } else {
    box_->addWidget(main_, 1);
    box_->addWidget(pane_, 0);
  }
  box_->activate();
}

BottomSafeBar::BottomSafeBar(QWidget* child, std::optional<QColor> background, QWidget* parent)
    : QWidget(parent), background_(background) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, systemBottomInset(this));
  if (child) layout->addWidget(child);
}

void BottomSafeBar::paintEvent(QPaintEvent*) {
  if (!background_) return;
  QPainter(this).fillRect(rect(), *background_);
}

}  // namespace qiv
