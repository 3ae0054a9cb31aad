#pragma once

#include "uikit/pdf/pdf_element.h"

namespace qiv {

struct PdfTableStyle {
  double borderWidth = 0.5;
  QColor borderColor = QColor(Qt::black);
  double padding = 5;
  // Fills the header row's cells (a grey band) when set.
  std::optional<QColor> headerFill;
};

// A grid of cells drawn left to right (a right-to-left table is handed over
// with its columns already mirrored). Column widths follow the content and fill
// the width; rows are where pages break, and the header row is drawn again at
// the top of every page the table continues on.
class PdfTable : public PdfElement {
 public:
  struct Cell {
    PdfElementPtr content;
    // Where the content's box sits in the cell: horizontal (absolute) and vertical.
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  };
  using Style = PdfTableStyle;

  PdfTable(QList<Cell> header, QList<QList<Cell>> rows, Style style = {});

  const QList<Cell>& header() const { return header_; }
  const QList<QList<Cell>>& rows() const { return rows_; }
  // The widths of the last layout, left to right.
  const QList<double>& columnWidths() const { return widths_; }

  QSizeF layout(const PdfContext& context, double width) override;
  void paint(QPainter& painter, const QPointF& origin) const override;
  QList<PdfSlice> slices(const PdfContext& context, double width) override;
  PdfIntrinsicWidth intrinsicWidth(const PdfContext& context) override;

 private:
  struct LaidRow {
    const QList<Cell>* cells = nullptr;
    double height = 0;
    QList<QRectF> boxes;  // content boxes relative to the row's top-left
  };
  int columnCount() const;
  // Each column's narrowest and natural content width, before padding.
  struct ColumnExtents {
    QList<double> mins, naturals;
  };
  ColumnExtents columnExtents(const PdfContext& context);
  QList<double> columnWidthsFor(const PdfContext& context, double width);
  LaidRow layRow(const PdfContext& context, const QList<Cell>& cells) const;
  void paintRow(QPainter& painter, const LaidRow& row, const QPointF& at) const;

  QList<Cell> header_;
  QList<QList<Cell>> rows_;
  Style style_;
  QList<double> widths_;
  std::shared_ptr<LaidRow> laidHeader_;
  QList<LaidRow> laidRows_;
  double laidWidth_ = -1;
};

}  // namespace qiv
