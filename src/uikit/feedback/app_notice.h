#pragma once

#include <QColor>
#include <QPointer>
#include <QQueue>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace qiv {

class SyncTimer;
class SyncTimers;

// Where notices take their countdowns: Qt's timers, or for its lifetime the
// ones given (a test's virtual time).
class NoticeTimersOverride {
 public:
  explicit NoticeTimersOverride(std::shared_ptr<SyncTimers> timers);
  ~NoticeTimersOverride();
  NoticeTimersOverride(const NoticeTimersOverride&) = delete;
  NoticeTimersOverride& operator=(const NoticeTimersOverride&) = delete;

 private:
  std::shared_ptr<SyncTimers> previous_;
};

struct NoticeAction {
  QString label;
  std::function<void()> onPressed;
};

struct NoticeRequest {
  QString message;
  std::optional<NoticeAction> action;
  std::optional<QColor> background;
  int durationMs = 4000;
  bool persist = false;
  // A second choice beside the first (a saved file: "Open" and "Show in folder").
  std::optional<NoticeAction> secondAction;
  // Set by BoundNotice: the one notice its owners may take down (0: none).
  quint64 ticket = 0;
};

// Whether the platform asks for accessible navigation (a screen reader is on).
class AccessibleNavigation {
 public:
  static bool active();
  static void overrideForTesting(std::optional<bool> value);
};

// Tells the user what happened: over a dialog, sheet or menu as a floating
// card at the top of that window; elsewhere as a snack bar at the bottom of
// the window (above a bar of actions kept clear, see keepClearOfNotices),
// queued behind the ones already showing.
void showAppNotice(QWidget* context, const QString& message, std::optional<NoticeAction> action = std::nullopt,
                   std::optional<QColor> background = std::nullopt, int durationMs = 4000, bool persist = false);

// The same notice with every field given.
void showAppNotice(QWidget* context, const NoticeRequest& request);

// A bar of actions at a page's foot that snack bars stand above while it
// shows, so that a click on it right after a notice lands on the bar.
void keepClearOfNotices(QWidget* bar);

// For code that shows a snack bar itself: it stays until dismissed only when
// it has an action, its host is still there and accessible navigation is on.
bool snackPersists(const QWidget* messenger, bool hasAction);

// The card shape both notice forms share.
class NoticeCard : public QWidget {
  Q_OBJECT
 public:
  NoticeCard(const NoticeRequest& request, QWidget* parent);
  ~NoticeCard() override;
  const NoticeRequest& request() const { return request_; }
  QWidget* actionButton() const { return action_; }
  QWidget* secondActionButton() const { return secondAction_; }
  bool persists() const { return persist_; }
  // Starts closing: fades out, then reports `closed`.
  void close(bool fade = true);
  bool closing() const { return closing_; }
  // Counting down to closing by itself, and over how long.
  bool countingDown() const;
  int countdownMs() const { return countdownMs_; }

 Q_SIGNALS:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void startCountdown(int ms);
  void countdownEnded();
  bool pointerOnIt() const;
  // Back from the fade of a countdown's end that a pointer came to.
  void stayAfterAll();
  NoticeRequest request_;
  bool persist_;
  QWidget* action_ = nullptr;
  QWidget* secondAction_ = nullptr;
  QGraphicsOpacityEffect* opacity_;
  QPropertyAnimation* fade_;
  std::unique_ptr<SyncTimer> countdown_;
  int countdownMs_ = 0;
  bool closing_ = false;
  // Fading because its countdown ended (not because it was answered).
  bool timedOut_ = false;
  // The fade's end, on the countdowns' time.
  std::unique_ptr<SyncTimer> fadeEnd_;
};

// The floating card in a dialog's window; at most one exists at a time.
class OverlayNotice {
 public:
  static NoticeCard* current();
  static void show(QWidget* window, const NoticeRequest& request);
  // Closes the card when it is the one of that ticket.
  static bool withdraw(quint64 ticket);
};

// The snack bars of one window, one at a time, in the order asked for.
class SnackBarHost : public QWidget {
  Q_OBJECT
 public:
  static SnackBarHost* of(QWidget* window);
  void enqueue(const NoticeRequest& request);
  NoticeCard* current() const { return current_; }
  int queued() const { return int(queue_.size()); }
  // Takes the notice of that ticket off the queue, or closes it when it is
  // the one showing; any other notice stays. True when it was found.
  bool withdraw(quint64 ticket);
  // Empties the queue and closes the notice showing.
  void clear();
  // Takes off the notices that offer an action (an Undo), showing or waiting;
  // the others stay.
  void withdrawActions();

 Q_SIGNALS:
  // A notice with a ticket left: closed, or taken off the queue.
  void ticketGone(quint64 ticket);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit SnackBarHost(QWidget* window);
  void showNext();
  void place();
  QQueue<NoticeRequest> queue_;
  QPointer<NoticeCard> current_;
};

// Removes the notices of the context's window: the one showing and those waiting.
void clearAppNotices(QWidget* context);
// Removes the notices of the context's window that offer an action (an
// "Undo" of a change the clinic's record did not keep), showing or waiting.
void withdrawNoticeActions(QWidget* context);

// A notice that goes with its owners (an "Undo" that must not outlive the
// page that offered it): when an owner is destroyed, a widget owner is hidden
// (not by the system, as a minimised window is) or takeDown() is called, the
// notice leaves the screen or its window's queue, but only while it is still
// that notice; a later notice, of this screen or another, is never touched.
class BoundNotice : public QObject {
  Q_OBJECT
 public:
  // Shows `request` as showAppNotice does; the handle lives until the notice
  // has gone and is deleted then (or with the window).
  static QPointer<BoundNotice> show(QWidget* context, NoticeRequest request, const QList<QObject*>& owners);
  void takeDown();
  quint64 ticket() const { return ticket_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BoundNotice(QWidget* window, quint64 ticket);
  QPointer<QWidget> window_;
  quint64 ticket_;
  bool overlay_ = false;
};

}  // namespace qiv
