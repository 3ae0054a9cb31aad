#pragma once

// How the report's sections stand by the width the page's body has: one
// column, centred and at most 680 wide, in the order they were added; or,
// from 1200 wide, two columns side by side in the ratio 3 : 2, each section
// in the column it was added for, mirrored in a right-to-left interface.
// Every section stays one child of one widget at every width: a window
// resized across the line only moves them, so nothing is built again and
// the focus and the scroll position stay.

#include <QLayout>
#include <functional>
#include <optional>

namespace qiv {

class ReportColumnsLayout : public QLayout {
 public:
  static constexpr int kTwoColumnsFrom = 1200;
  static constexpr int kColumnWidth = 680;
  static constexpr int kNarrowBelow = 600;
  static constexpr int kColumnGap = 24;

  // Above: over both columns, centred as the one column is (what stands
  // alone, such as the erased view). First and second: the two columns.
  enum class Place { above, first, second };
  // How the width reads: below 600, one column, or two.
  enum class Width { narrow, oneColumn, twoColumns };
  static Width widthAt(int width);

  explicit ReportColumnsLayout(QWidget* parent);
  ~ReportColumnsLayout() override;
  void add(QWidget* widget, Place place);
  Width width() const { return widthAt(geometry().width()); }
  // Told once the layout has settled after the width crossed a line (600 or
  // 1200); not during the layout pass, so the caller may change the sections.
  void onWidthChanged(std::function<void(Width)> changed) { changed_ = std::move(changed); }

  // An item added without a place stands in the first column.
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
  struct Entry {
    QLayoutItem* item;
    Place place;
  };
  int doLayout(const QRect& rect, bool apply) const;
  QList<Entry> items_;
  std::function<void(Width)> changed_;
  std::optional<Width> told_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

}  // namespace qiv
