/*
 * Measures and places the sections with one routine, doLayout, so the height promised for a width
 * is the height then used. heightForWidth runs it without moving anything and caches the result
 * until invalidate; setGeometry runs it again to place the items, then queues the width callback
 * if the width class changed.
 */
#include "presentation/features/interview_report/report_columns.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace qiv {

namespace {

// An item whose height doesn't depend on its width gets its size hint, held within its own minimum
// and maximum.
int heightOf(QLayoutItem* item, int width) {
  if (item->hasHeightForWidth()) return item->heightForWidth(width);
  return std::clamp(item->sizeHint().height(), item->minimumSize().height(), item->maximumSize().height());
}

}  // namespace

// Lower bounds are inclusive: 599 is narrow, 600 is one column, 1200 is two.
ReportColumnsLayout::Width ReportColumnsLayout::widthAt(int width) {
  if (width >= kTwoColumnsFrom) return Width::twoColumns;
  return width < kNarrowBelow ? Width::narrow : Width::oneColumn;
}

ReportColumnsLayout::ReportColumnsLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(14);
}

// Deletes the layout items only; a QWidgetItem doesn't own its widget, which stays with its
// parent.
ReportColumnsLayout::~ReportColumnsLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ReportColumnsLayout::add(QWidget* widget, Place place) {
  addChildWidget(widget);
  items_.append({new QWidgetItem(widget), place});
  invalidate();
}

void ReportColumnsLayout::addItem(QLayoutItem* item) {
  items_.append({item, Place::first});
  invalidate();
}

QLayoutItem* ReportColumnsLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index].item : nullptr;
}

QLayoutItem* ReportColumnsLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index).item;
  invalidate();
  return item;
}

QSize ReportColumnsLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  const int w = kColumnWidth + m.left() + m.right();
  return {w, heightForWidth(w)};
}

QSize ReportColumnsLayout::minimumSize() const {
  int w = 0;
  for (const Entry& entry : items_)
    if (!entry.item->isEmpty()) w = std::max(w, entry.item->minimumSize().width());
  const QMargins m = contentsMargins();
  // The height is left at 0 because the real one follows from the width, through heightForWidth.
  return {w + m.left() + m.right(), 0};
}

// The scroll area asks for the same width several times a pass.
int ReportColumnsLayout::heightForWidth(int width) const {
  if (width != cachedWidth_) {
    cachedHeight_ = doLayout(QRect(0, 0, width, 0), false);
    cachedWidth_ = width;
  }
  return cachedHeight_;
}

void ReportColumnsLayout::invalidate() {
  // No real width equals -1, so the next heightForWidth measures afresh.
  cachedWidth_ = -1;
  QLayout::invalidate();
}

void ReportColumnsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
  const Width now = widthAt(rect.width());
  // told_ starts empty, so the first pass with a callback set also reports. Without a callback it
  // stays empty, and one registered later hears at the next pass.
  if (!changed_ || told_ == now) return;
  told_ = now;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Reads told_ when the call runs, not when it was queued: after two quick crossings both
        // calls report the latest class.
        if (told_) changed_(*told_);
      },
      Qt::QueuedConnection);
}

int ReportColumnsLayout::doLayout(const QRect& rect, bool apply) const {
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  const int gap = std::max(0, spacing());
  // A column of sections from `top`, each as wide as the column; one that is
  // hidden or has no height takes no gap either.
  struct Column {
    int x;
    int width;
    int bottom;
    bool empty = true;
  };
  const auto stack = [&](Column& column, QLayoutItem* item) {
    if (item->isEmpty()) return;
    const int h = heightOf(item, column.width);
    // Leaving before the gap is added keeps a section without height from doubling the space
    // between its neighbours.
    if (h <= 0) return;
    if (!column.empty) column.bottom += gap;
    column.empty = false;
    // Columns are computed left to right and mirrored only here, within the inner rectangle.
    if (apply) item->setGeometry(QStyle::visualRect(direction, inner, QRect(column.x, column.bottom, column.width, h)));
    column.bottom += h;
  };
  const int single = std::min(kColumnWidth, inner.width());
  Column centred{inner.x() + (inner.width() - single) / 2, single, inner.y()};
  int bottom = inner.y();
  if (widthAt(rect.width()) != Width::twoColumns) {
    for (const Entry& entry : items_) stack(centred, entry.item);
    bottom = centred.bottom;
  } else {
    for (const Entry& entry : items_)
      if (entry.place == Place::above) stack(centred, entry.item);
    const int top = centred.empty ? inner.y() : centred.bottom + gap;
    const int firstWidth = (inner.width() - kColumnGap) * 3 / 5;
    Column first{inner.x(), firstWidth, top};
    // Takes what the rounded-down first column leaves: 1200 without margins gives 705, a gap of
    // 24, then 471.
    Column second{inner.x() + firstWidth + kColumnGap, inner.width() - kColumnGap - firstWidth, top};
    for (const Entry& entry : items_)
      if (entry.place != Place::above) stack(entry.place == Place::second ? second : first, entry.item);
    bottom = std::max({centred.bottom, first.bottom, second.bottom});
  }
  // Subtracting the top makes the height independent of position, so measuring at 0 matches
  // placing further down.
  return bottom - rect.y() + contentsMargins().bottom();
}

}  // namespace qiv
