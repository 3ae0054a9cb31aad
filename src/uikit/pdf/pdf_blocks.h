#pragma once

#include "uikit/pdf/pdf_element.h"

#include <QImage>

namespace qiv {

// Children one under the other, each given the full width. Pages may break
// between and inside the children.
class PdfColumn : public PdfElement {
 public:
  explicit PdfColumn(QList<PdfElementPtr> children = {});
  void add(PdfElementPtr child) { children_.append(std::move(child)); }
  const QList<PdfElementPtr>& children() const { return children_; }

  QSizeF layout(const PdfContext& context, double width) override;
  void paint(QPainter& painter, const QPointF& origin) const override;
  QList<PdfSlice> slices(const PdfContext& context, double width) override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override;

 private:
  QList<PdfElementPtr> children_;
  QList<double> tops_;
};

// A block a page never breaks: it moves whole to the next page. A block taller
// than a page breaks as its content would.
class PdfKeepTogether : public PdfElement {
 public:
  explicit PdfKeepTogether(PdfElementPtr child) : child_(std::move(child)) {}
  QSizeF layout(const PdfContext& context, double width) override { return child_->layout(context, width); }
  void paint(QPainter& painter, const QPointF& origin) const override { child_->paint(painter, origin); }
  QList<PdfSlice> slices(const PdfContext& context, double width) override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override { return child_->intrinsicWidth(context); }

 private:
  PdfElementPtr child_;
};

// Blank space: a height in a column, a width in a row.
class PdfSpacer : public PdfElement {
 public:
  explicit PdfSpacer(double height, double width = 0) : height_(height), width_(width) {}
  QSizeF layout(const PdfContext&, double) override { return {width_, height_}; }
  void paint(QPainter&, const QPointF&) const override {}
  QList<PdfSlice> slices(const PdfContext& context, double width) override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext&) override { return {width_, width_}; }

 private:
  double height_;
  double width_;
};

// A filled bar across the full width.
class PdfRule : public PdfElement {
 public:
  PdfRule(double height, QColor color) : height_(height), color_(std::move(color)) {}
  const QColor& color() const { return color_; }
  double height() const { return height_; }
  QSizeF layout(const PdfContext&, double width) override;
  void paint(QPainter& painter, const QPointF& origin) const override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext&) override { return {}; }

 private:
  double height_;
  QColor color_;
  double width_ = 0;
};

// A picture in a fixed box, scaled to fit and centred.
class PdfImage : public PdfElement {
 public:
  PdfImage(QImage image, double boxWidth, double boxHeight);
  // Nothing when the bytes are not a picture Qt can read.
  static std::shared_ptr<PdfImage> fromBytes(const QByteArray& bytes, double boxWidth, double boxHeight);

  QSizeF layout(const PdfContext&, double) override { return {boxWidth_, boxHeight_}; }
  void paint(QPainter& painter, const QPointF& origin) const override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext&) override { return {boxWidth_, boxWidth_}; }

 private:
  QImage image_;
  double boxWidth_;
  double boxHeight_;
};

// Children side by side in the document's reading direction (the first child at
// the right in a right-to-left document). A child with a flex shares the width
// the others leave; the others take their natural width.
class PdfRow : public PdfElement {
 public:
  enum class CrossAlign { top, center };
  struct Child {
    PdfElementPtr element;
    int flex = 0;
  };
  explicit PdfRow(QList<Child> children, CrossAlign align = CrossAlign::top,
                  std::optional<Qt::LayoutDirection> direction = std::nullopt);

  QSizeF layout(const PdfContext& context, double width) override;
  void paint(QPainter& painter, const QPointF& origin) const override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override;
  const QList<Child>& children() const { return children_; }

 private:
  QList<Child> children_;
  CrossAlign align_;
  std::optional<Qt::LayoutDirection> direction_;
  QList<QRectF> boxes_;
};

}  // namespace qiv
