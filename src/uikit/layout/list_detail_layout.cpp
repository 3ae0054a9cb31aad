/*
 * Shows a list alone or a list beside a detail, depending on the widget's own width. Resizing and
 * setDetail both end in arrange, which sets the geometry and visibility of the panes afresh, so no
 * state about the current mode is kept.
 */
#include "uikit/layout/list_detail_layout.h"
#include "uikit/components/divider_line.h"

#include "uikit/layout/window_size_class.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QStyle>

namespace qiv {

ListDetailLayout::ListDetailLayout(QWidget* list, QWidget* placeholder, QWidget* detail, QWidget* parent)
    : QWidget(parent), list_(list), placeholder_(placeholder), divider_(dividerLine(Qt::Vertical, this)) {
  list_->setParent(this);
  placeholder_->setParent(this);
  setDetail(detail);
}

bool ListDetailLayout::showsTwoPanes(double width) { return windowSizeClassFor(width) >= WindowSizeClass::expanded; }

// The old detail is hidden but not deleted and stays a child of this widget. Passing null brings
// the placeholder back when two panes show.
void ListDetailLayout::setDetail(QWidget* detail) {
  if (detail_ && detail_ != detail) detail_->hide();
  detail_ = detail;
  if (detail_) detail_->setParent(this);
  arrange();
}

void ListDetailLayout::resizeEvent(QResizeEvent*) { arrange(); }

void ListDetailLayout::arrange() {
  const bool two = showsTwoPanes(width());
  if (!two) {
    list_->setGeometry(rect());
    list_->show();
    divider_->hide();
    placeholder_->hide();
    if (detail_) detail_->hide();
    return;
  }
  // Takes x as if reading left to right and mirrors it for right-to-left. At 1000 px wide the list
  // sits at 0, or at 640 when mirrored. The show is needed because setParent hides a widget.
  const auto place = [this](QWidget* w, int x, int width) {
    w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(x, 0, width, height())));
    w->show();
  };
  place(list_, 0, kListWidth);
  place(divider_, kListWidth, 1);
  // The guarded pointer turns null if the detail is deleted elsewhere, so the next arrange falls
  // back to the placeholder.
  QWidget* right = detail_ ? detail_.data() : placeholder_;
  placeholder_->setVisible(right == placeholder_);
  place(right, kListWidth + 1, std::max(0, width() - kListWidth - 1));
}

}  // namespace qiv
