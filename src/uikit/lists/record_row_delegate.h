#pragma once

#include <QFont>
#include <QSize>
#include <QStyledItemDelegate>

namespace qiv {

// Paints a row of a RecordListModel in the look of ListRow: the leading icon,
// the title (a name in its own writing direction) with the subtitle under it,
// the trailing text at the end, 16 around; the hovered row tinted, the
// selected one in the brand's tint. Mirrored in a right-to-left interface.
// Colours and fonts come from the view's theme when painted, so a theme
// change needs nothing but a repaint.
class RecordRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kInset = 16;
  static constexpr int kIconSize = 24;
  // A row's coloured dot: 8 px of radius.
  static constexpr int kMarkSize = 16;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The width a row needs for its texts whole, its trailing text just past
  // the longer of its title and subtitle.
  int contentWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  // A row that keeps room for a chip of `chip`'s size at the end of its
  // subtitle's line: the subtitle stops short of it, and `chipBox` is where
  // the chip goes, for its painter and its tap area alike (empty for a row
  // without a subtitle). A row without a chip is painted as `paint` does.
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, QSize chip) const;
  static QRect chipBox(const QStyleOptionViewItem& option, const QModelIndex& index, QSize chip);

 private:
  // The line heights of the last fonts asked for: a long list asks every row
  // for its size, and measuring a font is the dear part of that.
  struct LineHeights {
    QFont title, small;
    int titleHeight = 0, smallHeight = 0;
  };
  const LineHeights& lineHeights(const QWidget* view) const;
  mutable LineHeights heights_;
};

}  // namespace qiv
