#include "uikit/components/dialog_end.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <coroutine>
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

class DialogEndAwaiter {
 public:
  explicit DialogEndAwaiter(QDialog* dialog) : dialog_(dialog) {}
  DialogEndAwaiter(const DialogEndAwaiter&) = delete;
  DialogEndAwaiter& operator=(const DialogEndAwaiter&) = delete;
  ~DialogEndAwaiter() { state_->forget(); }

  bool await_ready() const noexcept { return !dialog_; }
  void await_suspend(std::coroutine_handle<> flow) {
    state_->waiting = flow;
    // The application, not the dialog, receives them: the dialog's own
    // queued calls go with it.
    QObject* receiver = QCoreApplication::instance();
    const std::shared_ptr<DialogWait> state = state_;
    state->finished = QObject::connect(
        dialog_, &QDialog::finished, receiver, [state](int answer) { state->end(answer); }, Qt::QueuedConnection);
    state->destroyed = QObject::connect(
        dialog_, &QObject::destroyed, receiver, [state] { state->end(QDialog::Rejected); }, Qt::QueuedConnection);
  }
  int await_resume() const noexcept { return state_->result; }

 private:
  QPointer<QDialog> dialog_;
  std::shared_ptr<DialogWait> state_ = std::make_shared<DialogWait>();
};

class SignalWaitAwaiter {
 public:
  using Connect = std::function<QMetaObject::Connection(QObject*, std::function<void()>)>;
  SignalWaitAwaiter(QObject* sender, Connect connect) : sender_(sender), connect_(std::move(connect)) {}
  SignalWaitAwaiter(const SignalWaitAwaiter&) = delete;
  SignalWaitAwaiter& operator=(const SignalWaitAwaiter&) = delete;
  ~SignalWaitAwaiter() { state_->forget(); }

  bool await_ready() const noexcept { return !sender_; }
  void await_suspend(std::coroutine_handle<> flow) {
    state_->waiting = flow;
    QObject* receiver = QCoreApplication::instance();
    const std::shared_ptr<DialogWait> state = state_;
    state->finished = connect_(receiver, [state] { state->end(1); });
    state->destroyed = QObject::connect(
        sender_, &QObject::destroyed, receiver, [state] { state->end(0); }, Qt::QueuedConnection);
  }
  bool await_resume() const noexcept { return state_->result == 1; }

 private:
  QPointer<QObject> sender_;
  Connect connect_;
  std::shared_ptr<DialogWait> state_ = std::make_shared<DialogWait>();
};

}  // namespace

QCoro::Task<int> dialogEnd(QDialog* dialog) { co_return co_await DialogEndAwaiter(dialog); }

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
  co_return co_await SignalWaitAwaiter(sender, std::move(connect));
}

}  // namespace qiv
