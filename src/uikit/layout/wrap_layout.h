#pragma once

#include <QLayout>
#include <QList>

namespace qiv {

// Places its items in rows that wrap when the next one no longer fits, in the
// layout direction. An item wider than the whole row gets the row's width (a
// label that elides then shows its ellipsis). With `spread`, each row's free
// width goes between its items, pushing them to the two ends.
class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent, int gap = 6, int rowGap = 6, bool spread = false);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;

 private:
  int place(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int gap_;
  int rowGap_;
  bool spread_;
};

}  // namespace qiv
