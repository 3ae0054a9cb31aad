/*
 * Lays cells out in as many equal or shared-width columns as the width allows, either row by row
 * or as independent column stacks. Measuring and placing run through the same doLayout pass, told
 * apart by its apply flag, so the height reported to the layouts above matches what is then laid
 * out. The measured height is cached until invalidate drops it, which is why the setters and cell
 * changes call it. ResponsiveGrid wraps the layout in a widget, and cardGridScroll builds a
 * scrolling page around one.
 */
#include "uikit/layout/responsive_grid.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qiv {

namespace {

// An item whose height does not depend on its width gets its hint, kept within its own minimum and
// maximum.
int heightOf(QLayoutItem* item, int width) {
  if (item->hasHeightForWidth()) return item->heightForWidth(width);
  return std::clamp(item->sizeHint().height(), item->minimumSize().height(), item->maximumSize().height());
}

}  // namespace

ResponsiveGridLayout::ResponsiveGridLayout(double minColumnWidth, int maxColumns, int cellSpacing, int rowSpacing,
                                           QWidget* parent)
    : QLayout(parent),
      minColumnWidth_(minColumnWidth),
      maxColumns_(maxColumns),
      cellSpacing_(cellSpacing),
      rowSpacing_(rowSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and must delete them; deleting a widget's item leaves the widget to
// its parent.
ResponsiveGridLayout::~ResponsiveGridLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

// A width of 1000 with a minimum of 360 gives 2 columns. Gaps are not counted here. A width that
// is zero, negative or not finite gives one column, and the upper limit is raised to at least 1 so
// that the clamp's bounds stay in order.
int ResponsiveGridLayout::columnsFor(double width, double minColumnWidth, int maxColumns) {
  if (!std::isfinite(width) || !(width > 0)) return 1;
  const double n = std::floor(width / minColumnWidth);
  return int(std::clamp(n, 1.0, double(std::max(1, maxColumns))));
}

void ResponsiveGridLayout::setFlow(Flow flow) {
  flow_ = flow;
  invalidate();
}

void ResponsiveGridLayout::setColumnShares(QList<int> shares) {
  shares_ = std::move(shares);
  invalidate();
}

void ResponsiveGridLayout::setOneColumnWidth(int width) {
  oneColumnWidth_ = std::max(0, width);
  invalidate();
}

// Each tells the layouts above that the grid's height changed, as Qt's own layouts do.
void ResponsiveGridLayout::addWidget(QWidget* widget, int column) {
  addChildWidget(widget);
  // The column matters only when the flow is by columns; rows are filled in the order of adding.
  cells_.append({new QWidgetItem(widget), column});
  invalidate();
}

void ResponsiveGridLayout::addItem(QLayoutItem* item) {
  cells_.append({item, 0});
  invalidate();
}

QLayoutItem* ResponsiveGridLayout::itemAt(int index) const {
  return index >= 0 && index < cells_.size() ? cells_[index].item : nullptr;
}

// Ownership of the item passes to the caller. Null for an index out of range is what ends the
// destructor's loop.
QLayoutItem* ResponsiveGridLayout::takeAt(int index) {
  if (index < 0 || index >= cells_.size()) return nullptr;
  QLayoutItem* item = cells_.takeAt(index).item;
  invalidate();
  return item;
}

// The width is the fixed single-column width if one is set, otherwise the widest cell's hint. The
// height is then measured at that same width, so the two belong together.
QSize ResponsiveGridLayout::sizeHint() const {
  if (cells_.isEmpty() && oneColumnWidth_ == 0) return {0, 0};
  int w = oneColumnWidth_;
  if (w == 0)
    for (const Cell& cell : cells_) w = std::max(w, cell.item->sizeHint().width());
  const QMargins m = contentsMargins();
  w += m.left() + m.right();
  return {w, heightForWidth(w)};
}

QSize ResponsiveGridLayout::minimumSize() const {
  if (cells_.isEmpty()) return {0, 0};
  int w = 0;
  for (const Cell& cell : cells_)
    if (!cell.item->isEmpty()) w = std::max(w, cell.item->minimumSize().width());
  const QMargins m = contentsMargins();
  // No minimum height is claimed, because the height needed depends on the width and is given by
  // heightForWidth.
  return {w + m.left() + m.right(), 0};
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
  // No real width is -1, so the next heightForWidth measures again.
  cachedWidth_ = -1;
  QLayout::invalidate();
}

void ResponsiveGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
  // The listener hears of a width once, not on each pass at the same width.
  if (!changed_ || told_ == rect.width()) return;
  told_ = rect.width();
  // Queued so that the listener runs after the layout pass and may change the cells. The width is
  // read when the call runs, so after two quick resizes both calls report the latest.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (told_) changed_(*told_);
      },
      Qt::QueuedConnection);
}

// Gives a cell's offset and width within the room, before any mirroring. With one column, or for a
// cell across, that is the whole room, or the fixed single-column width centred in it.
ResponsiveGridLayout::Span ResponsiveGridLayout::spanOf(int column, int columns, int room) const {
  if (columns <= 1 || column == kAcross) {
    const int single = oneColumnWidth_ > 0 ? std::min(oneColumnWidth_, room) : room;
    return {double((room - single) / 2), double(single)};
  }
  const double shared = room - double(cellSpacing_) * (columns - 1);
  // Shares count only when there is one for each column shown; otherwise the columns are equal. A
  // room of 1000 with 3 columns and gaps of 14 leaves 972, so each is 324 wide and the second
  // starts at 338.
  if (shares_.size() != columns) {
    const double width = shared / columns;
    return {column * (width + cellSpacing_), width};
  }
  // Whole pixels, the rest of the room going to the last column.
  const int total = std::accumulate(shares_.begin(), shares_.end(), 0);
  // Widths are differences between rounded-down edges, so they add up exactly. Three equal shares
  // of 100 px have edges at 33, 66 and 100, giving widths of 33, 33 and 34.
  const auto edge = [&](int upTo) {
    return double(int(shared) * std::accumulate(shares_.begin(), shares_.begin() + upTo, 0) / std::max(1, total));
  };
  return {column * double(cellSpacing_) + edge(column), edge(column + 1) - edge(column)};
}

QRect ResponsiveGridLayout::placed(const QRect& inner, Span span, int y, int height) const {
  const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  // QRect's right() is the last pixel inside, hence the + 1 to get the outer edge.
  const int x = rtl ? int(std::round(inner.right() + 1 - span.x - span.width)) : int(std::round(inner.x() + span.x));
  return {x, y, int(std::round(span.width)), height};
}

int ResponsiveGridLayout::doLayout(const QRect& rect, bool apply) const {
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const int columns = columnsFor(rect.width(), minColumnWidth_, maxColumns_);
  const int bottom = flow_ == Flow::rows ? layRows(inner, columns, apply) : layColumns(inner, columns, apply);
  // Taken relative to the rect's top, so a measuring pass at 0 and a placing pass further down
  // give the same height.
  return bottom - rect.y() + contentsMargins().bottom();
}

int ResponsiveGridLayout::layRows(const QRect& inner, int columns, bool apply) const {
  int y = inner.y();
  for (int start = 0; start < cells_.size(); start += columns) {
    if (start > 0) y += rowSpacing_;
    int rowHeight = 0;
    for (int c = 0; c < columns && start + c < cells_.size(); ++c) {
      QLayoutItem* item = cells_[start + c].item;
      const Span span = spanOf(c, columns, inner.width());
      const int h = heightOf(item, int(std::round(span.width)));
      rowHeight = std::max(rowHeight, h);
      // Each cell keeps its own height at the top of the row; only the next row's start depends on
      // the tallest. Hidden cells are not skipped in this flow and keep their slot.
      if (apply) item->setGeometry(placed(inner, span, y, h));
    }
    y += rowHeight;
  }
  return y;
}

int ResponsiveGridLayout::layColumns(const QRect& inner, int columns, bool apply) const {
  // Where each column's next cell goes; a column that has no cell yet (since
  // the last cell across) puts no gap above its first.
  struct Stack {
    int bottom;
    bool empty = true;
  };
  QList<Stack> stacks(columns, Stack{inner.y()});
  for (const Cell& cell : cells_) {
    if (cell.item->isEmpty()) continue;
    const bool across = cell.column == kAcross && columns > 1;
    // A cell meant for a column that no longer fits moves to the last one: column 2 becomes column
    // 1 when two fit. With one column, cells stack in the order they were added.
    const int column = across ? kAcross : std::clamp(cell.column, 0, columns - 1);
    const Span span = spanOf(column, columns, inner.width());
    const int h = heightOf(cell.item, int(std::round(span.width)));
    int y = inner.y();
    if (across) {
      // A cell across starts below the longest column. With bottoms at 100 and 160 and a gap of 14
      // it starts at 174; if it is 50 high, the columns go on at 238.
      for (const Stack& stack : stacks) y = std::max(y, stack.bottom + (stack.empty ? 0 : rowSpacing_));
    } else {
      Stack& stack = stacks[column];
      y = stack.bottom + (stack.empty ? 0 : rowSpacing_);
    }
    if (h <= 0) {
      // No room and no gap, yet placed all the same: a shown cell left where
      // it stood (a new widget at the top corner, 640 by 480) lies unseen
      // over the cells laid under it and takes their clicks.
      if (apply) cell.item->setGeometry(placed(inner, span, y, 0));
      continue;
    }
    if (apply) cell.item->setGeometry(placed(inner, span, y, h));
    if (across) {
      // The columns go on below it.
      for (Stack& stack : stacks) stack = {y + h + rowSpacing_, true};
    } else {
      stacks[column] = {y + h, false};
    }
  }
  int bottom = inner.y();
  for (const Stack& stack : stacks) bottom = std::max(bottom, stack.bottom);
  return bottom;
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

// The scroll area comes back without a parent, and owns the host and grid through its widget.
CardGridScroll cardGridScroll() {
  CardGridScroll out;
  auto* content = new QWidget;
  // At this maximum the 16 px margins leave the grid 1728, enough for its limit of 4 columns, each
  // 421.5 wide before rounding.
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
  // The content takes all the width up to its maximum; only beyond that do the stretches beside it
  // grow and centre it.
  centring->addWidget(content, 1);
  centring->addStretch(0);
  out.scroll = new QScrollArea;
  out.scroll->setWidgetResizable(true);
  out.scroll->setFrameShape(QFrame::NoFrame);
  out.scroll->setWidget(centre);
  return out;
}

}  // namespace qiv
