#include "core/utils/worker_run.h"

#include "core/utils/stranded_flow.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <coroutine>
#include <utility>

namespace qiv {

namespace {

// What a wait shares with the two calls that can end it: the future's end
// and the owner's. The first ends it; the other finds nothing to do.
struct OwnedWait {
  std::coroutine_handle<> flow;
  QFutureWatcher<void>* watcher = nullptr;
  QMetaObject::Connection ownerGone;

  void end(bool ownerLives) {
    const std::coroutine_handle<> waiting = std::exchange(flow, {});
    if (!waiting) return;
    QObject::disconnect(ownerGone);
    if (watcher) watcher->deleteLater();
    if (ownerLives) waiting.resume();
    else freeStrandedFlow(waiting);
  }
};

class FinishedWhileOwnedAwaiter {
 public:
  FinishedWhileOwnedAwaiter(QObject* owner, QFuture<void> future) : owner_(owner), future_(std::move(future)) {}

  bool await_ready() const { return owner_ && future_.isFinished(); }
  void await_suspend(std::coroutine_handle<> flow) {
    auto wait = std::make_shared<OwnedWait>();
    wait->flow = flow;
    // The application, not the owner, receives the calls: the owner's own
    // queued calls go with it.
    QObject* receiver = QCoreApplication::instance();
    if (!owner_) {
      QMetaObject::invokeMethod(
          receiver, [wait] { wait->end(false); }, Qt::QueuedConnection);
      return;
    }
    wait->watcher = new QFutureWatcher<void>();
    QObject::connect(wait->watcher, &QFutureWatcherBase::finished, receiver,
                     [wait, owner = owner_] { wait->end(bool(owner)); });
    wait->ownerGone = QObject::connect(
        owner_, &QObject::destroyed, receiver, [wait] { wait->end(false); }, Qt::QueuedConnection);
    wait->watcher->setFuture(future_);
  }
  void await_resume() const noexcept {}

 private:
  QPointer<QObject> owner_;
  QFuture<void> future_;
};

}  // namespace

QCoro::Task<> finishedWhileOwned(QObject* owner, QFuture<void> future) {
  co_await FinishedWhileOwnedAwaiter(owner, std::move(future));
}

}  // namespace qiv
