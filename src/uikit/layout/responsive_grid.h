#pragma once

#include <QLayout>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace qiv {

// Lays its widgets out in as many columns as the width holds (at least one,
// at most `maxColumns`), read from the layout's whole width, margins
// included. The columns are equal, or in the shares set for that many
// columns; in one column a cell may stand narrower, centred. Cells follow one
// another along the rows, a short last row keeping empty cells so that its
// cells line up with the rows above, and align at the top; or down the
// columns, each under the earlier cells of the column it was added for, so
// that a window resized across a line only moves them: nothing is built
// again and the focus and the scroll position stay. Mirrored in a
// right-to-left interface.
class ResponsiveGridLayout : public QLayout {
 public:
  enum class Flow { rows, columns };
  // Flow::columns: a cell over every column, standing as it would in one.
  static constexpr int kAcross = -1;

  ResponsiveGridLayout(double minColumnWidth, int maxColumns = 4, int cellSpacing = 0, int rowSpacing = 0,
                       QWidget* parent = nullptr);
  ~ResponsiveGridLayout() override;

  static int columnsFor(double width, double minColumnWidth, int maxColumns = 4);
  int columns() const { return columnsFor(geometry().width(), minColumnWidth_, maxColumns_); }

  // Flow::columns: a hidden cell, or one of no height, takes no room and no gap.
  void setFlow(Flow flow);
  // The columns' widths in these shares whenever the layout stands in as
  // many columns as there are shares.
  void setColumnShares(QList<int> shares);
  // In one column (and across every column), cells at most this wide.
  void setOneColumnWidth(int width);
  // Told the layout's width once it has settled at another width than the
  // one last told; not during the layout pass, so the receiver may change
  // the cells.
  void onWidthChanged(std::function<void(int width)> changed) { changed_ = std::move(changed); }

  using QLayout::addWidget;
  // Flow::columns: the cell stands in `column` (the last one where fewer
  // stand), or across them all. An item added otherwise stands in the first.
  void addWidget(QWidget* widget, int column);
  void addItem(QLayoutItem* item) override;
  int count() const override { return int(cells_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void invalidate() override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

 private:
  struct Cell {
    QLayoutItem* item;
    int column;
  };
  // Where a column stands, from the leading edge of the room inside the margins.
  struct Span {
    double x;
    double width;
  };
  Span spanOf(int column, int columns, int room) const;
  QRect placed(const QRect& inner, Span span, int y, int height) const;
  int doLayout(const QRect& rect, bool apply) const;
  int layRows(const QRect& inner, int columns, bool apply) const;
  int layColumns(const QRect& inner, int columns, bool apply) const;
  QList<Cell> cells_;
  double minColumnWidth_;
  int maxColumns_;
  int cellSpacing_;
  int rowSpacing_;
  Flow flow_ = Flow::rows;
  QList<int> shares_;
  int oneColumnWidth_ = 0;
  std::function<void(int)> changed_;
  std::optional<int> told_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

// A widget holding a responsive grid of the given children.
class ResponsiveGrid : public QWidget {
  Q_OBJECT
 public:
  ResponsiveGrid(const QList<QWidget*>& children, double minColumnWidth, int maxColumns = 4, int cellSpacing = 0,
                 int rowSpacing = 0, QWidget* parent = nullptr);
  ResponsiveGridLayout* grid() const { return static_cast<ResponsiveGridLayout*>(layout()); }
};

// Form fields in pairs when the width holds two minimum columns, stacked otherwise.
class AdaptiveFieldGrid : public ResponsiveGrid {
  Q_OBJECT
 public:
  AdaptiveFieldGrid(const QList<QWidget*>& children, double minColumnWidth, int cellSpacing = 0, int rowSpacing = 0,
                    QWidget* parent = nullptr)
      : ResponsiveGrid(children, minColumnWidth, 2, cellSpacing, rowSpacing, parent) {}
};

// A page's cards in a grid (columns at least 360 px wide, up to four) in a
// frameless scroll area, 16 px in from its edges: as wide as the area up to
// 1760 px, centred beyond it.
struct CardGridScroll {
  QScrollArea* scroll = nullptr;
  QWidget* host = nullptr;
  ResponsiveGridLayout* grid = nullptr;
};
CardGridScroll cardGridScroll();

}  // namespace qiv
