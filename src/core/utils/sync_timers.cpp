#include "core/utils/sync_timers.h"

#include "core/utils/clock.h"

#include <QTimer>

namespace qiv {
namespace {

class QtSyncTimer : public SyncTimer {
 public:
  QtSyncTimer(std::chrono::milliseconds delay, bool repeating, std::function<void()> fire) : timer_(new QTimer) {
    timer_->setSingleShot(!repeating);
    timer_->setInterval(delay);
    QObject::connect(timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
    timer_->start();
  }
  // The owner may drop a timer from inside its own callback; the QTimer then
  // goes once its signal has returned.
  ~QtSyncTimer() override {
    timer_->stop();
    timer_->deleteLater();
  }
  void cancel() override { timer_->stop(); }
  bool isActive() const override { return timer_->isActive(); }

 private:
  QTimer* timer_;
};

}  // namespace

std::unique_ptr<SyncTimer> QtSyncTimers::start(std::chrono::milliseconds delay, bool repeating,
                                               std::function<void()> fire) {
  return std::make_unique<QtSyncTimer>(delay, repeating, std::move(fire));
}

DateTime QtSyncTimers::now() const { return Clock::now().toLocal(); }

Micros QtSyncTimers::monotonic() const {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace qiv
