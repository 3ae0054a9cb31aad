#include "uikit/components/dialog_end.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <coroutine>
#include <functional>
#include <memory>

namespace qiv {

namespace {

// What a wait on a dialog (or a signal) shares with the calls that end it. Those are
// queued, so that the flow never resumes inside the dialog's answer or its
// destruction; one that comes after the first is dropped.
struct DialogWait {
  std::coroutine_handle<> waiting;
  int result = QDialog::Rejected;
  QMetaObject::Connection finished;
  QMetaObject::Connection destroyed;

  void forget() {
    waiting = {};
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
  }
  void end(int answer) {
    if (!waiting) return;
    const std::coroutine_handle<> flow = waiting;
    forget();
    result = answer;
    flow.resume();
  }
};

// Waits until `connect`'s call ends the wait with a value, or `sender` is
// destroyed (the wait then ends with `gone`); at once with `gone` when the
// sender is already destroyed.
class EndOrGoneAwaiter {
 public:
  using Connect = std::function<QMetaObject::Connection(QObject* receiver, std::function<void(int)> end)>;
  EndOrGoneAwaiter(QObject* sender, Connect connect, int gone)
      : sender_(sender), connect_(std::move(connect)), gone_(gone) {
    state_->result = gone;
  }
  EndOrGoneAwaiter(const EndOrGoneAwaiter&) = delete;
  EndOrGoneAwaiter& operator=(const EndOrGoneAwaiter&) = delete;
  ~EndOrGoneAwaiter() { state_->forget(); }

  bool await_ready() const noexcept { return !sender_; }
  void await_suspend(std::coroutine_handle<> flow) {
    state_->waiting = flow;
    // The application, not the sender, receives them: the sender's own
    // queued calls go with it.
    QObject* receiver = QCoreApplication::instance();
    const std::shared_ptr<DialogWait> state = state_;
    state->finished = connect_(receiver, [state](int value) { state->end(value); });
    state->destroyed = QObject::connect(
        sender_, &QObject::destroyed, receiver, [state, gone = gone_] { state->end(gone); }, Qt::QueuedConnection);
  }
  int await_resume() const noexcept { return state_->result; }

 private:
  QPointer<QObject> sender_;
  Connect connect_;
  int gone_;
  std::shared_ptr<DialogWait> state_ = std::make_shared<DialogWait>();
};

}  // namespace

QCoro::Task<int> dialogEnd(QDialog* dialog) {
  co_return co_await EndOrGoneAwaiter(
      dialog,
      [dialog](QObject* receiver, std::function<void(int)> end) {
        return QObject::connect(dialog, &QDialog::finished, receiver, std::move(end), Qt::QueuedConnection);
      },
      QDialog::Rejected);
}

QCoro::Task<int> runDialog(QDialog* dialog) {
  QPointer<QDialog> guard(dialog);
  if (guard) guard->open();
  const int result = co_await dialogEnd(dialog);
  if (guard) guard->deleteLater();
  co_return result;
}

QCoro::Task<bool> runMessageBox(QMessageBox* box, QAbstractButton* button) {
  QPointer<QMessageBox> guard(box);
  if (guard) guard->open();
  co_await dialogEnd(box);
  if (!guard) co_return false;
  const bool pressed = button && guard->clickedButton() == button;
  guard->deleteLater();
  co_return pressed;
}

void closeWithPage(QDialog* dialog, QObject* page) {
  if (!dialog || !page) return;
  // The dialog is the connection's context: a dialog gone first takes the
  // tie with it. Not deleteLater: a click already queued for the dialog
  // would be delivered before it.
  QObject::connect(page, &QObject::destroyed, dialog, [dialog] { delete dialog; });
}

QCoro::Task<bool> signalOrGone(QObject* sender,
                               std::function<QMetaObject::Connection(QObject*, std::function<void()>)> connect) {
  co_return co_await EndOrGoneAwaiter(
      sender,
      [connect = std::move(connect)](QObject* receiver, std::function<void(int)> end) {
        return connect(receiver, [end = std::move(end)] { end(1); });
      },
      0) == 1;
}

}  // namespace qiv
