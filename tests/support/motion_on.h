#pragma once

#include <QApplication>

namespace qiv::test {

// Turns the interface's motion on for its lifetime, as on a desktop that
// animates (the offscreen platform of the tests has it off).
class MotionOn {
 public:
  MotionOn() : before_(QApplication::isEffectEnabled(Qt::UI_General)) {
    QApplication::setEffectEnabled(Qt::UI_General, true);
  }
  ~MotionOn() { QApplication::setEffectEnabled(Qt::UI_General, before_); }
  MotionOn(const MotionOn&) = delete;
  MotionOn& operator=(const MotionOn&) = delete;

 private:
  bool before_;
};

}  // namespace qiv::test
