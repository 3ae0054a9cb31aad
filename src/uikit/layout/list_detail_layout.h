#pragma once

#include <QPointer>
#include <QWidget>

namespace qiv {

// The list alone below 840 px; from 840 px the list 360 px wide, a 1 px
// divider and the detail (or the placeholder while there is none).
class ListDetailLayout : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kListWidth = 360;

  ListDetailLayout(QWidget* list, QWidget* placeholder, QWidget* detail = nullptr, QWidget* parent = nullptr);
  static bool showsTwoPanes(double width);
  void setDetail(QWidget* detail);
  QWidget* list() const { return list_; }
  QWidget* detail() const { return detail_; }
  QWidget* placeholder() const { return placeholder_; }
  QWidget* divider() const { return divider_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();
  QWidget* list_;
  QWidget* placeholder_;
  QPointer<QWidget> detail_;
  QWidget* divider_;
};

}  // namespace qiv
