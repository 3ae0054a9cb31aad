/*
 * Stacks, spaces and draws the blocks that make up a PDF page. In the column, the row and the
 * rule, layout records positions or sizes that paint reads later, so layout has to run first, and
 * again when the width changes. For paging, slices turns a block into strips: a column joins those
 * of its children, and a kept-together block decides by its height whether its child may be split.
 */
#include "uikit/pdf/pdf_blocks.h"

#include <QPainter>

namespace qiv {

PdfColumn::PdfColumn(QList<PdfElementPtr> children) : children_(std::move(children)) {}

QSizeF PdfColumn::layout(const PdfContext& context, double width) {
  tops_.clear();
  double y = 0;
  for (const auto& child : children_) {
    tops_.append(y);
    y += child->layout(context, width).height();
  }
  return {width, y};
}

// Children added since the last layout have no top yet and are left out until the next one.
void PdfColumn::paint(QPainter& painter, const QPointF& origin) const {
  for (int i = 0; i < children_.size() && i < tops_.size(); ++i)
    children_[i]->paint(painter, origin + QPointF(0, tops_[i]));
}

// Leaves tops_ alone, so it doesn't stand in for layout before paint.
QList<PdfSlice> PdfColumn::slices(const PdfContext& context, double width) {
  QList<PdfSlice> out;
  for (const auto& child : children_) out += child->slices(context, width);
  return out;
}

// Stacked children share one width, so the widest decides; PdfRow adds the widths up instead.
PdfIntrinsicWidth PdfColumn::intrinsicWidth(const PdfContext& context) {
  PdfIntrinsicWidth out;
  for (const auto& child : children_) {
    const auto w = child->intrinsicWidth(context);
    out.min = std::max(out.min, w.min);
    out.natural = std::max(out.natural, w.natural);
  }
  return out;
}

// Only a block strictly taller than the page is split: with a content height of 700, a block of
// 700 stays whole and one of 701 takes its child's slices. A page height of 0 or less turns the
// test off.
QList<PdfSlice> PdfKeepTogether::slices(const PdfContext& context, double width) {
  const QSizeF size = child_->layout(context, width);
  if (context.pageContentHeight() > 0 && size.height() > context.pageContentHeight())
    return child_->slices(context, width);
  return PdfElement::slices(context, width);
}

QList<PdfSlice> PdfSpacer::slices(const PdfContext&, double) {
  PdfSlice slice;
  slice.height = height_;
  slice.isSpace = true;
  // Captures nothing, so the slice doesn't depend on the spacer staying alive.
  slice.paint = [](QPainter&, const QPointF&) {};
  return {slice};
}

QSizeF PdfRule::layout(const PdfContext&, double width) {
  // Kept for paint, which is given no width.
  width_ = width;
  return {width, height_};
}

void PdfRule::paint(QPainter& painter, const QPointF& origin) const {
  painter.fillRect(QRectF(origin, QSizeF(width_, height_)), color_);
}

PdfImage::PdfImage(QImage image, double boxWidth, double boxHeight)
    : image_(std::move(image)), boxWidth_(boxWidth), boxHeight_(boxHeight) {}

// Returns null for unreadable bytes, so callers must check before adding the result to a list of
// children.
std::shared_ptr<PdfImage> PdfImage::fromBytes(const QByteArray& bytes, double boxWidth, double boxHeight) {
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) return nullptr;
  return std::make_shared<PdfImage>(std::move(image), boxWidth, boxHeight);
}

void PdfImage::paint(QPainter& painter, const QPointF& origin) const {
  if (image_.isNull() || image_.width() == 0 || image_.height() == 0) return;
  // The smaller ratio lets the whole picture fit, enlarging small ones too. A picture of 400 by
  // 200 in a box of 100 by 100 scales by 0.25 to 100 by 50 and sits 25 down.
  const double scale = std::min(boxWidth_ / image_.width(), boxHeight_ / image_.height());
  const QSizeF size(image_.width() * scale, image_.height() * scale);
  const QPointF at = origin + QPointF((boxWidth_ - size.width()) / 2, (boxHeight_ - size.height()) / 2);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(at, size), image_);
  painter.restore();
}

PdfRow::PdfRow(QList<Child> children, CrossAlign align, std::optional<Qt::LayoutDirection> direction)
    : children_(std::move(children)), align_(align), direction_(direction) {}

// Children without a flex are measured first, then the rest is shared by weight: in a width of
// 300, a fixed child of 60 leaves 240, which flexes of 1 and 2 split into 80 and 160.
QSizeF PdfRow::layout(const PdfContext& context, double width) {
  QList<double> widths(children_.size(), 0);
  double fixed = 0;
  int flexTotal = 0;
  for (int i = 0; i < children_.size(); ++i) {
    if (children_[i].flex > 0) {
      flexTotal += children_[i].flex;
      continue;
    }
    // Served in list order, so late children are squeezed first: two of natural width 200 in 300
    // get 200 and 100, and flex children then get 0.
    widths[i] = std::min(children_[i].element->intrinsicWidth(context).natural, std::max(0.0, width - fixed));
    fixed += widths[i];
  }
  const double left = std::max(0.0, width - fixed);
  for (int i = 0; i < children_.size(); ++i)
    if (children_[i].flex > 0) widths[i] = left * children_[i].flex / flexTotal;

  QList<QSizeF> sizes;
  double height = 0;
  for (int i = 0; i < children_.size(); ++i) {
    sizes.append(children_[i].element->layout(context, widths[i]));
    height = std::max(height, sizes.last().height());
  }
  // A direction given to the row wins over the document's.
  const bool rtl = direction_.value_or(context.direction()) == Qt::RightToLeft;
  boxes_.clear();
  double x = rtl ? width : 0;
  double used = 0;
  for (int i = 0; i < children_.size(); ++i) {
    const double w = widths[i];
    const double y = align_ == CrossAlign::center ? (height - sizes[i].height()) / 2 : 0;
    // x is the right edge here, so it moves before the box is placed, while left to right it moves
    // after.
    if (rtl) x -= w;
    boxes_.append(QRectF(x, y, w, sizes[i].height()));
    if (!rtl) x += w;
    used += w;
  }
  return {flexTotal > 0 ? width : used, height};
}

void PdfRow::paint(QPainter& painter, const QPointF& origin) const {
  for (int i = 0; i < children_.size() && i < boxes_.size(); ++i)
    children_[i].element->paint(painter, origin + boxes_[i].topLeft());
}

// Flex children count with their own widths here, although layout ignores these and gives them a
// share.
PdfIntrinsicWidth PdfRow::intrinsicWidth(const PdfContext& context) {
  PdfIntrinsicWidth out;
  for (const auto& child : children_) {
    const auto w = child.element->intrinsicWidth(context);
    out.min += w.min;
    out.natural += w.natural;
  }
  return out;
}

}  // namespace qiv
