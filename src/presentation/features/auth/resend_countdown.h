#pragma once

#include "core/utils/date_time.h"

#include <QObject>
#include <QTimer>

namespace qiv {

// Seconds until another SMS code may be asked for. The seconds come from the
// app's clock (Clock::now), so tests move time instead of waiting; a 1 s
// timer only reads the clock again.
class ResendCountdown : public QObject {
  Q_OBJECT
 public:
  explicit ResendCountdown(QObject* parent = nullptr);

  void start(int seconds);
  void stop();
  int secondsLeft() const { return left_; }
  // Reads the clock now (the timer calls it every second).
  void tick();

 Q_SIGNALS:
  void changed(int secondsLeft);

 private:
  QTimer timer_;
  DateTime end_;
  int left_ = 0;
};

}  // namespace qiv
