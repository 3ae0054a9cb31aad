#pragma once

#include "uikit/pdf/pdf_element.h"

#include <QString>
#include <QTextLayout>

namespace qiv {

// One line of text that a PDF element paints itself (a caption under a
// picture), set in the middle of `box` and aligned within it by `option`, as
// PdfText paints its lines: each half-space kept in the PDF's text layer.
// Every text painted into a PDF goes through PdfText or here, never through
// QPainter::drawText, which draws nothing for a half-space.
void paintPdfLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                  const QTextOption& option);

// Plain text in one direction: paragraphs at line feeds, words wrapped to the
// width, each line a place where a page may break. Qt shapes and orders the
// characters; `direction` sets the paragraph direction (the document's when unset).
class PdfText : public PdfElement {
 public:
  PdfText(QString text, std::optional<Qt::LayoutDirection> direction, Qt::Alignment alignment, PdfTextStyle style = {});

  const QString& text() const { return text_; }
  std::optional<Qt::LayoutDirection> direction() const { return direction_; }
  // Horizontal, absolute: Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
  Qt::Alignment alignment() const { return alignment_; }
  const PdfTextStyle& style() const { return style_; }

  QSizeF layout(const PdfContext& context, double width) override;
  void paint(QPainter& painter, const QPointF& origin) const override;
  QList<PdfSlice> slices(const PdfContext& context, double width) override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override;

 private:
  struct Laid {
    std::shared_ptr<QTextLayout> layout;
    int line = 0;
  };
  QString text_;
  std::optional<Qt::LayoutDirection> direction_;
  Qt::Alignment alignment_;
  PdfTextStyle style_;
  std::optional<PdfIntrinsicWidth> intrinsic_;
  double laidWidth_ = -1;
  QSizeF size_;
  QList<std::shared_ptr<QTextLayout>> paragraphs_;
  QList<Laid> lines_;
  QColor color_;
};

}  // namespace qiv
