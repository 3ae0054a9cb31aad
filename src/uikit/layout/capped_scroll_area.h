#pragma once

#include <QScrollArea>

namespace qiv {

// A frameless scroll area as tall as its widget, but never more than a share
// of its window's height: beyond that the widget scrolls inside it (the
// patient's safety strip above a page's own content).
class CappedScrollArea : public QScrollArea {
 public:
  explicit CappedScrollArea(double windowShare, QWidget* parent = nullptr);
  // Takes `content` and follows its size.
  void setContent(QWidget* content);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double share_;
};

}  // namespace qiv
