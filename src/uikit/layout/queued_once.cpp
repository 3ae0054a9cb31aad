#include "uikit/layout/queued_once.h"

#include <QMetaObject>
#include <QObject>

namespace qiv {

QueuedOnce::QueuedOnce(QObject* owner, std::function<void()> run) : owner_(owner), run_(std::move(run)) {}

void QueuedOnce::request() {
  if (pending_) return;
  pending_ = true;
  // Posted to the owner: its going takes the call with it.
  QMetaObject::invokeMethod(
      owner_,
      [this] {
        pending_ = false;
        run_();
      },
      Qt::QueuedConnection);
}

}  // namespace qiv
