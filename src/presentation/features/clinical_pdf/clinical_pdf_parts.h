#pragma once

// Small pieces the clinical documents share, private to them.

#include "core/utils/text_helpers.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_element.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QPainter>
#include <QString>

namespace qiv::clinical_pdf {

inline Qt::LayoutDirection directionOf(bool fa) { return fa ? Qt::RightToLeft : Qt::LeftToRight; }
inline Qt::Alignment startOf(bool fa) { return fa ? Qt::AlignRight : Qt::AlignLeft; }

// One text in the document's direction, at the reading start unless aligned otherwise.
inline PdfElementPtr line(const QString& text, bool fa, const PdfTextStyle& style = {},
                          std::optional<Qt::Alignment> alignment = std::nullopt) {
  return std::make_shared<PdfText>(text, directionOf(fa), alignment.value_or(startOf(fa)), style);
}

inline PdfTextStyle grey(double size, const QColor& color) {
  PdfTextStyle s = PdfTextStyle::sized(size);
  s.color = color;
  return s;
}

// A line at the end of the row: right in English, left in Persian.
inline PdfElementPtr atEnd(const QString& text, bool fa, const PdfTextStyle& style = {}) {
  return std::make_shared<PdfText>(text, directionOf(fa), fa ? Qt::AlignLeft : Qt::AlignRight, style);
}

// The running header of a later page: its lines, 4 pt under them a thin grey
// rule, and 8 pt of space before the page's content.
inline PdfElementPtr runningHeader(const QList<PdfElementPtr>& lines) {
  auto column = std::make_shared<PdfColumn>(lines);
  column->add(std::make_shared<PdfSpacer>(4));
  column->add(std::make_shared<PdfRule>(0.5, QColor(189, 189, 189)));
  column->add(std::make_shared<PdfSpacer>(8));
  return column;
}

// A page footer: 8 pt of space above two small grey texts at the row's two ends.
inline PdfElementPtr twoEndedFooter(const QString& start, const QString& end, bool fa, const PdfTextStyle& style) {
  return std::make_shared<PdfColumn>(QList<PdfElementPtr>{
      std::make_shared<PdfSpacer>(8),
      std::make_shared<PdfRow>(QList<PdfRow::Child>{{line(start, fa, style), 1}, {atEnd(end, fa, style), 0}})});
}

// A block inside a border.
class PdfBoxed final : public PdfElement {
 public:
  PdfBoxed(PdfElementPtr child, double inner, double border, QColor color, std::optional<QSizeF> fixed = std::nullopt)
      : child_(std::move(child)), inner_(inner), border_(border), color_(std::move(color)), fixed_(fixed) {}
  QSizeF layout(const PdfContext& context, double width) override {
    const double w = fixed_ ? fixed_->width() : width;
    const QSizeF c = child_->layout(context, w - 2 * inner_);
    return size_ = QSizeF(w, fixed_ ? std::max(fixed_->height(), c.height() + 2 * inner_) : c.height() + 2 * inner_);
  }
  void paint(QPainter& painter, const QPointF& origin) const override {
    painter.save();
    painter.setPen(QPen(color_, border_));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(origin, size_));
    painter.restore();
    child_->paint(painter, origin + QPointF(inner_, inner_));
  }
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override {
    if (fixed_) return {fixed_->width(), fixed_->width()};
    const PdfIntrinsicWidth c = child_->intrinsicWidth(context);
    return {c.min + 2 * inner_, c.natural + 2 * inner_};
  }

 private:
  PdfElementPtr child_;
  double inner_, border_;
  QColor color_;
  std::optional<QSizeF> fixed_;
  QSizeF size_;
};

}  // namespace qiv::clinical_pdf
