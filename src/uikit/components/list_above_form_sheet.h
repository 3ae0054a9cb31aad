#pragma once

#include <QWidget>

class QScrollArea;

namespace qiv {

// The body of an editor sheet: a title, a list and the form controls under
// it. From 360 px of height the form stays put and only the list scrolls
// (shrinking to its content); lower, everything scrolls as one.
class ListAboveFormSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFixedFormMinHeight = 360;

  ListAboveFormSheet(QWidget* title, const QList<QWidget*>& listItems, const QList<QWidget*>& formItems,
                     QWidget* parent = nullptr);
  // True while the form is fixed and only the list scrolls.
  bool formFixed() const { return formFixed_; }
  QScrollArea* listScroll() const { return listScroll_; }
  QScrollArea* wholeScroll() const { return wholeScroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool formFixed);
  QWidget* title_;
  QWidget* list_;
  QWidget* form_;
  QScrollArea* listScroll_;
  QScrollArea* wholeScroll_;
  QWidget* column_;
  bool formFixed_ = false;
  bool arranged_ = false;
};

}  // namespace qiv
