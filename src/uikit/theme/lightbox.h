#pragma once

#include <QWidget>

namespace qiv {

// Shows its child under the lightbox theme (black grounds) for the locale of
// the surrounding screen and the clinic's brand colour; image viewers wrap
// themselves in it.
class Lightbox : public QWidget {
  Q_OBJECT
 public:
  explicit Lightbox(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  QWidget* child_;
};

}  // namespace qiv
