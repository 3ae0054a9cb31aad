/*
 * Sizes columns from their content, lays rows out at those widths and paints them with their grid.
 * layout does the measuring once per width and keeps the result, which paint and the painters made
 * by slices then read, so layout or slices must run before painting. Laid rows point back to the
 * cells in the header and row lists, so those lists must stay unchanged while a layout is in use.
 * slices offers the same rows one by one, each carrying the header.
 */
#include "uikit/pdf/pdf_table.h"

#include <QPainter>
#include <numeric>

namespace qiv {

PdfTable::PdfTable(QList<Cell> header, QList<QList<Cell>> rows, Style style)
    : header_(std::move(header)), rows_(std::move(rows)), style_(std::move(style)) {}

// The longest row counts, header included, so rows may be shorter than others and columnExtents
// can index by cell without going out of range.
int PdfTable::columnCount() const {
  qsizetype count = header_.size();
  for (const auto& row : rows_) count = std::max(count, row.size());
  return int(count);
}

// Widths here are without padding; columnWidthsFor and intrinsicWidth both add it. A column with
// no content stays at 0.
PdfTable::ColumnExtents PdfTable::columnExtents(const PdfContext& context) {
  const int count = columnCount();
  ColumnExtents out{QList<double>(count, 0), QList<double>(count, 0)};
  auto measure = [&](const QList<Cell>& cells) {
    for (int c = 0; c < cells.size(); ++c) {
      if (!cells[c].content) continue;
      const auto w = cells[c].content->intrinsicWidth(context);
      out.mins[c] = std::max(out.mins[c], w.min);
      out.naturals[c] = std::max(out.naturals[c], w.natural);
    }
  };
  measure(header_);
  for (const auto& row : rows_) measure(row);
  return out;
}

// Padding is added before the cases are compared, because layRow takes it off again. The widths
// add up to `width` in each case. With room to spare, naturals of 30 and 50 in a width of 160
// become 60 and 100.
QList<double> PdfTable::columnWidthsFor(const PdfContext& context, double width) {
  const int count = columnCount();
  auto [mins, naturals] = columnExtents(context);
  const double pad = 2 * style_.padding;
  for (int c = 0; c < count; ++c) {
    mins[c] += pad;
    naturals[c] += pad;
  }
  const double naturalSum = std::accumulate(naturals.begin(), naturals.end(), 0.0);
  const double minSum = std::accumulate(mins.begin(), mins.end(), 0.0);
  QList<double> out(count, 0);
  if (count == 0) return out;
  if (naturalSum <= width) {
    // Room for everything: widen each column in proportion to its content.
    for (int c = 0; c < count; ++c) out[c] = naturals[c] * width / naturalSum;
  } else if (minSum <= width) {
    // Every column keeps its longest word; the rest is shared by how much each wants.
    const double spare = width - minSum;
    const double wanted = naturalSum - minSum;
    // The divisor is above zero here, since naturalSum > width >= minSum. Minimums 20 and 30 with
    // naturals 40 and 110 in a width of 100 leave 50 spare for 100 wanted, so each column gets
    // half of what it lacks: 30 and 70.
    for (int c = 0; c < count; ++c) out[c] = mins[c] + (naturals[c] - mins[c]) * spare / wanted;
  } else {
    // Even the longest words do not fit, so all columns shrink by the same factor: minimums 60 and
    // 140 in a width of 100 become 30 and 70.
    for (int c = 0; c < count; ++c) out[c] = mins[c] * width / minSum;
  }
  return out;
}

// Works in two passes, because vertical alignment needs the height of the tallest cell, known only
// once all cells are laid out. Boxes are relative to the row's top left corner.
PdfTable::LaidRow PdfTable::layRow(const PdfContext& context, const QList<Cell>& cells) const {
  LaidRow row;
  // A pointer, not a copy: paintRow reads the content through it and recognises the header by its
  // address. The argument must therefore be an element of the table's own lists.
  row.cells = &cells;
  const double pad = style_.padding;
  QList<QSizeF> sizes;
  double inner = 0;
  for (int c = 0; c < cells.size() && c < widths_.size(); ++c) {
    const double cellInner = std::max(0.0, widths_[c] - 2 * pad);
    // A default QSizeF is -1 by -1, so a cell without content adds nothing to the row height. It
    // still gets an entry, which keeps sizes and boxes in step with the cells.
    QSizeF size;
    if (cells[c].content) {
      // The content takes its natural width when it fits, so the cell's
      // alignment decides where it stands; otherwise it wraps in the cell.
      const double natural = cells[c].content->intrinsicWidth(context).natural;
      size = cells[c].content->layout(context, std::min(natural, cellInner));
    }
    sizes.append(size);
    inner = std::max(inner, size.height());
  }
  row.height = inner + 2 * pad;
  double x = 0;
  for (int c = 0; c < sizes.size(); ++c) {
    const double cellInner = std::max(0.0, widths_[c] - 2 * pad);
    const Qt::Alignment a = cells[c].alignment;
    double dx = 0;
    if (a & Qt::AlignRight) dx = cellInner - sizes[c].width();
    else if (a & Qt::AlignHCenter) dx = (cellInner - sizes[c].width()) / 2;
    double dy = 0;
    if (a & Qt::AlignVCenter) dy = (inner - sizes[c].height()) / 2;
    else if (a & Qt::AlignBottom) dy = inner - sizes[c].height();
    // Content wider than its cell starts at the left padding instead of moving out to the left. In
    // a column 100 wide with padding 4, right-aligned content 30 wide gets dx = 92 - 30 = 62 and
    // spans 66 to 96.
    row.boxes.append(QRectF(x + pad + std::max(0.0, dx), pad + dy, sizes[c].width(), sizes[c].height()));
    x += widths_[c];
  }
  return row;
}

QSizeF PdfTable::layout(const PdfContext& context, double width) {
  // Only the width is compared, so the kept rows belong to the context they were laid out with.
  if (width != laidWidth_) {
    widths_ = columnWidthsFor(context, width);
    laidHeader_ = header_.isEmpty() ? nullptr : std::make_shared<LaidRow>(layRow(context, header_));
    laidRows_.clear();
    laidRows_.reserve(rows_.size());
    for (const auto& row : rows_) laidRows_.append(layRow(context, row));
    laidWidth_ = width;
  }
  double height = laidHeader_ ? laidHeader_->height : 0;
  for (const auto& row : laidRows_) height += row.height;
  return {width, height};
}

// The fill goes first, then the content, then the grid, so the fill covers neither.
void PdfTable::paintRow(QPainter& painter, const LaidRow& row, const QPointF& at) const {
  if (style_.headerFill && row.cells == &header_)
    painter.fillRect(QRectF(at, QSizeF(std::accumulate(widths_.begin(), widths_.end(), 0.0), row.height)),
                     *style_.headerFill);
  for (int c = 0; c < row.boxes.size(); ++c)
    if ((*row.cells)[c].content) (*row.cells)[c].content->paint(painter, at + row.boxes[c].topLeft());
  // Every row draws its own grid, so a row alone at the top of a page is closed.
  painter.save();
  QPen pen(style_.borderColor, style_.borderWidth);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  double x = at.x();
  const double total = std::accumulate(widths_.begin(), widths_.end(), 0.0);
  painter.drawRect(QRectF(at, QSizeF(total, row.height)));
  // Stops before the last column, whose right edge is already part of the rectangle. The lines
  // follow the column widths, not the cells, so a short row still shows the full grid.
  for (int c = 0; c + 1 < widths_.size(); ++c) {
    x += widths_[c];
    painter.drawLine(QPointF(x, at.y()), QPointF(x, at.y() + row.height));
  }
  painter.restore();
}

void PdfTable::paint(QPainter& painter, const QPointF& origin) const {
  QPointF at = origin;
  if (laidHeader_) {
    paintRow(painter, *laidHeader_, at);
    at.ry() += laidHeader_->height;
  }
  for (const auto& row : laidRows_) {
    paintRow(painter, row, at);
    at.ry() += row.height;
  }
}

QList<PdfSlice> PdfTable::slices(const PdfContext& context, double width) {
  layout(context, width);
  QList<PdfSlice> out;
  out.reserve(laidRows_.size() + 1);
  std::shared_ptr<PdfSlice> header;
  if (laidHeader_) {
    header = std::make_shared<PdfSlice>();
    header->height = laidHeader_->height;
    // Set before the header is copied into the list below, so the copy carries it too. A header
    // without rows has nothing to stay with.
    header->keepWithNext = !laidRows_.isEmpty();
    header->paint = [this, row = laidHeader_](QPainter& painter, const QPointF& at) { paintRow(painter, *row, at); };
    out.append(*header);
  }
  for (qsizetype i = 0; i < laidRows_.size(); ++i) {
    PdfSlice slice;
    slice.height = laidRows_[i].height;
    slice.header = header;
    // The painter holds the table and a row index, not the row itself. The table must outlive its
    // slices and must not be laid out at another width before they are painted.
    slice.paint = [this, i](QPainter& painter, const QPointF& at) { paintRow(painter, laidRows_[i], at); };
    out.append(slice);
  }
  return out;
}

// Adds the same padding as columnWidthsFor, so a table given exactly its natural width gives each
// column its natural width.
PdfIntrinsicWidth PdfTable::intrinsicWidth(const PdfContext& context) {
  PdfIntrinsicWidth out;
  const int count = columnCount();
  auto [mins, naturals] = columnExtents(context);
  for (int c = 0; c < count; ++c) {
    out.min += mins[c] + 2 * style_.padding;
    out.natural += naturals[c] + 2 * style_.padding;
  }
  return out;
}

}  // namespace qiv
