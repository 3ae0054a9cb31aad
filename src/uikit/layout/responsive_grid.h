#pragma once

#include <QLayout>
#include <QWidget>

class QScrollArea;

namespace qiv {

// Lays its widgets out in as many equal columns as the width holds (at least
// one, at most `maxColumns`); a short last row keeps empty cells so its cells
// line up with the rows above; cells align at the top.
class ResponsiveGridLayout : public QLayout {
 public:
  ResponsiveGridLayout(double minColumnWidth, int maxColumns = 4, int cellSpacing = 0, int rowSpacing = 0,
                       QWidget* parent = nullptr);
  ~ResponsiveGridLayout() override;

  static int columnsFor(double width, double minColumnWidth, int maxColumns = 4);
  int columns() const { return columnsFor(geometry().width(), minColumnWidth_, maxColumns_); }

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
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
  int doLayout(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  double minColumnWidth_;
  int maxColumns_;
  int cellSpacing_;
  int rowSpacing_;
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
