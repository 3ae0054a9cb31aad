#pragma once

// Draws one row of the import review from ImportReviewModel's roles: its
// status icon, title and trailing row number, its status, the lines under it
// in their tones, and the "Add anyway" chip where a duplicate may be added;
// a click on the chip asks for the other choice. Rows are laid out only as
// they come into view.

#include <QStyledItemDelegate>
#include <memory>

namespace qiv {

class OrvaneTheme;

class ImportReviewDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ImportReviewDelegate(QWidget* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Where the row's chip is drawn; empty when it has none.
  QRect anywayChipRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

 Q_SIGNALS:
  // The user toggled the chip of the file row `row`.
  void anywayToggled(int row, bool on);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  struct LineHeights {
    std::shared_ptr<const OrvaneTheme> theme;  // what they were measured in
    int body = 0;
    int small = 0;
  };
  const LineHeights& lineHeights() const;
  QString chipLabel() const;
  QWidget* view_;
  mutable LineHeights heights_;
};

}  // namespace qiv
