/*
 * Flows items into rows by their size hints. heightForWidth runs place without applying it to
 * learn the height, and setGeometry runs it again to position the items, so both break rows by the
 * same rule. The layout owns its items and deletes them with itself.
 */
#include "uikit/layout/wrap_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace qiv {

WrapLayout::WrapLayout(QWidget* parent, int gap, int rowGap, bool spread)
    : QLayout(parent), gap_(gap), rowGap_(rowGap), spread_(spread) {
  setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

// Null for an index out of range is what ends the destructor's loop.
QLayoutItem* WrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

// The widest item: the layout takes whatever width it is given and grows in
// height (heightForWidth) instead of asking for one long row.
QSize WrapLayout::sizeHint() const { return minimumSize(); }

QSize WrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  return size;
}

int WrapLayout::place(const QRect& rect, bool apply) const {
  struct Placed {
    QLayoutItem* item;
    int x;
    int width;
  };
  const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  QList<Placed> row;
  int y = 0;
  int rowHeight = 0;
  int x = 0;
  const auto finishRow = [&] {
    if (row.isEmpty()) return;
    // The free width of the row, shared between its items.
    const int free = rect.width() - (row.back().x + row.back().width);
    // In 300 px, three 80 px items with a gap of 6 end at 252; the 48 px left give a share of 24,
    // so they start at 0, 110 and 220.
    const int share = spread_ && row.size() > 1 ? free / int(row.size() - 1) : 0;
    if (apply) {
      for (int i = 0; i < row.size(); ++i) {
        const Placed& p = row[i];
        const int h = p.item->sizeHint().height();
        const QRect logical(rect.x() + p.x + share * i, rect.y() + y + (rowHeight - h) / 2, p.width, h);
        p.item->setGeometry(QStyle::visualRect(direction, rect, logical));
      }
    }
    y += rowHeight + rowGap_;
    row.clear();
    rowHeight = 0;
    x = 0;
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    const int w = std::min(hint.width(), rect.width());
    // A row's first item never wraps, whatever its width; x already includes the gap.
    if (!row.isEmpty() && x + w > rect.width()) finishRow();
    row.append({item, x, w});
    x += w + gap_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // Read before finishRow empties the row. Two rows of 20 with a gap of 6 bring y to 52, and
  // taking off the last gap gives 46.
  const bool any = !row.isEmpty() || y > 0;
  finishRow();
  return any ? y - rowGap_ : 0;
}

}  // namespace qiv
