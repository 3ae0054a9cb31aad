#include "uikit/layout/responsive_grid.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace qiv {

ResponsiveGridLayout::ResponsiveGridLayout(double minColumnWidth, int maxColumns, int cellSpacing, int rowSpacing,
                                           QWidget* parent)
    : QLayout(parent),
      minColumnWidth_(minColumnWidth),
      maxColumns_(maxColumns),
      cellSpacing_(cellSpacing),
      rowSpacing_(rowSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

ResponsiveGridLayout::~ResponsiveGridLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

int ResponsiveGridLayout::columnsFor(double width, double minColumnWidth, int maxColumns) {
  if (!std::isfinite(width) || !(width > 0)) return 1;
  const double n = std::floor(width / minColumnWidth);
  return int(std::clamp(n, 1.0, double(std::max(1, maxColumns))));
}

// Both tell the layouts above that the grid's height changed, as Qt's own layouts do.
void ResponsiveGridLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

QLayoutItem* ResponsiveGridLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* ResponsiveGridLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

QSize ResponsiveGridLayout::sizeHint() const {
  if (items_.isEmpty()) return {0, 0};
  int w = 0;
  for (QLayoutItem* item : items_) w = std::max(w, item->sizeHint().width());
  return {w, heightForWidth(w)};
}

QSize ResponsiveGridLayout::minimumSize() const {
  if (items_.isEmpty()) return {0, 0};
  int w = 0;
  for (QLayoutItem* item : items_) w = std::max(w, item->minimumSize().width());
  return {w, 0};
}

// The layouts above ask for the same width several times a pass; a grid of
// many cells measures them once per width until it changes.
int ResponsiveGridLayout::heightForWidth(int width) const {
  if (width != cachedWidth_) {
    cachedHeight_ = doLayout(QRect(0, 0, width, 0), false);
    cachedWidth_ = width;
  }
  return cachedHeight_;
}

void ResponsiveGridLayout::invalidate() {
  cachedWidth_ = -1;
  QLayout::invalidate();
}

void ResponsiveGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
}

int ResponsiveGridLayout::doLayout(const QRect& rect, bool apply) const {
  if (items_.isEmpty()) return 0;
  const int cols = columnsFor(rect.width(), minColumnWidth_, maxColumns_);
  const double cellWidth = cols > 1 ? (rect.width() - double(cellSpacing_) * (cols - 1)) / cols : rect.width();
  const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int y = rect.y();
  for (int start = 0; start < items_.size(); start += cols) {
    if (start > 0) y += rowSpacing_;
    int rowHeight = 0;
    for (int c = 0; c < cols && start + c < items_.size(); ++c) {
      QLayoutItem* item = items_[start + c];
      const int w = int(std::round(cellWidth));
      const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
      rowHeight = std::max(rowHeight, h);
      if (apply) {
        const double x0 = c * (cellWidth + cellSpacing_);
        const int x = rtl ? int(std::round(rect.right() + 1 - x0 - cellWidth)) : int(std::round(rect.x() + x0));
        item->setGeometry(QRect(x, y, w, h));
      }
    }
    y += rowHeight;
  }
  return y - rect.y();
}

ResponsiveGrid::ResponsiveGrid(const QList<QWidget*>& children, double minColumnWidth, int maxColumns, int cellSpacing,
                               int rowSpacing, QWidget* parent)
    : QWidget(parent) {
  auto* grid = new ResponsiveGridLayout(minColumnWidth, maxColumns, cellSpacing, rowSpacing, this);
  for (QWidget* child : children) grid->addWidget(child);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

CardGridScroll cardGridScroll() {
  CardGridScroll out;
  auto* content = new QWidget;
  content->setMaximumWidth(1760);
  out.host = new QWidget(content);
  out.grid = new ResponsiveGridLayout(360, 4, 14, 14, out.host);
  out.grid->setContentsMargins(0, 0, 0, 0);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(16, 16, 16, 16);
  list->addWidget(out.host);
  list->addStretch(1);
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->addStretch(0);
  centring->addWidget(content, 1);
  centring->addStretch(0);
  out.scroll = new QScrollArea;
  out.scroll->setWidgetResizable(true);
  out.scroll->setFrameShape(QFrame::NoFrame);
  out.scroll->setWidget(centre);
  return out;
}

}  // namespace qiv
