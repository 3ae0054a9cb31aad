#pragma once

// What keeps a clinic device on the patient's screens: the kiosk scope over
// a patient page (its idle curtain, plain or asking, locked after a long
// absence), the staff exit code pad with its shared lockout, and the
// in-window sheets the patient screens open, so that nothing they show
// leaves the full-screen window or escapes the curtain.

#include "domain/interview/exit_code.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace qiv {

class SyncTimer;
class SyncTimers;

// What patient mode holds beyond its screens: the count of scopes on screen,
// the window held full screen with the app's ways out shut, and the device
// held on the kiosk across a restart. The composition root provides it.
class KioskHost {
 public:
  virtual ~KioskHost() = default;
  // `location` is the route the scope stands on, held until staff leave.
  virtual void enter(QWidget* scope, const QString& location) = 0;
  // Staff let the device go (or it went back to check-in).
  virtual void exit(QWidget* scope) = 0;
  // The scope went without being let go (the app stopped): the device stays
  // held, and the next scope starts locked.
  virtual void forget(QWidget* scope) = 0;
  // True once after the app restarted with patient mode on: the first scope
  // then starts behind the locked curtain.
  virtual bool takeRestartLock() = 0;
};

struct KioskServices {
  KioskHost* host = nullptr;
  std::shared_ptr<SyncTimers> timers;
  // Shared by every pad of the process.
  ExitCodeLockout* lockout = nullptr;
  // The clinic's stored exit code; none matches nothing.
  std::function<std::optional<QString>()> exitCodeHash;
  // Keeps a new stored form in place of `older` (of a lower count), made
  // once the code was typed right; none: the form stays as it is.
  std::function<QCoro::Task<>(QString older, QString newer)> upgradeExitCodeHash;
  // The lockout's time on the kiosk's clocks.
  LockoutTime lockoutNow() const;
};

// The kiosk's timers and clock (the curtain, the return to check-in, the
// lockout's time), registered so that tests run them in virtual time.
struct KioskTimers {
  std::shared_ptr<SyncTimers> timers;
};

// A modal card laid over a kiosk scope (or any widget): the page below dims,
// a tap outside the card closes it with no value.
class KioskSheet : public QWidget {
  Q_OBJECT
 public:
  KioskSheet(QWidget* over, QWidget* content, int maxWidth = 520);
  // Shows the sheet and waits for its value; none when it was closed without
  // one or went away with its page.
  static QCoro::Task<QVariant> run(KioskSheet* sheet);
  void closeWith(const QVariant& value);
  QWidget* card() const { return card_; }

 Q_SIGNALS:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QWidget* card_;
  QVariant value_;
  bool done_ = false;
};

// The staff exit code pad: six digits, checked against the stored hash off
// the event loop; five wrong codes lock every pad (a minute, then longer),
// and the pad counts the lock down as it runs.
class ExitCodePad : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDigits = 6;
  ExitCodePad(KioskServices services, QWidget* parent = nullptr);
  ~ExitCodePad() override;
  void press(int digit);
  void backspace();
  const QString& code() const { return code_; }
  bool wrong() const { return wrong_; }
  bool checking() const { return checking_; }
  QString line() const;
  // The line as the pad shows it now.
  QString shownLine() const;
  QList<QPushButton*> keys() const { return keys_; }

 Q_SIGNALS:
  void admitted();
  void cancelled();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> check();
  void refresh();
  void countDown();
  bool fa() const;
  std::optional<qint64> lockedSeconds() const;

  KioskServices services_;
  QString code_;
  bool checking_ = false;
  bool wrong_ = false;
  QLabel* title_;
  QLabel* line_;
  QWidget* dots_;
  QWidget* progress_;
  QList<QPushButton*> keys_;
  QPushButton* cancel_;
  // Wakes the pad when the locked line's number of seconds changes.
  std::unique_ptr<SyncTimer> tick_;
};

class PatientKioskScope : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kIdle{180};
  static constexpr std::chrono::seconds kLock{1800};

  PatientKioskScope(KioskServices services, QString location, QWidget* child, QWidget* parent = nullptr);
  ~PatientKioskScope() override;

  // What staff get after the right exit code.
  void setStaffAction(std::function<QCoro::Task<>()> action);
  // The asking curtain's question and its "No"; none: the plain curtain.
  void setQuestion(std::optional<QString> question, std::function<void()> notMe);
  void setSpans(std::chrono::milliseconds idle, std::optional<std::chrono::milliseconds> lock);

  // The nearest scope above `context`: the pad, then the staff action;
  // false when there is none, the code was not given or the scope went.
  static QCoro::Task<bool> requestStaffExit(QWidget* context);
  // The pad over the nearest scope (or `context`); true only for the right code.
  static QCoro::Task<bool> showExitCodePad(QWidget* context, const KioskServices& services);
  static PatientKioskScope* of(QWidget* context);

  // Staff leave: patient mode lets go of the window now.
  void release();
  bool released() const { return released_; }
  bool curtainDown() const { return down_; }
  bool locked() const { return locked_; }
  QWidget* curtain() const { return curtain_; }
  QWidget* child() const { return child_; }
  const KioskServices& services() const { return services_; }

 Q_SIGNALS:
  void curtainChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void touched();
  void lift();
  QCoro::Task<> goOn();
  QCoro::Task<> no();
  // On a locked curtain, the exit code first: false unless it was right and
  // the scope is still there.
  QCoro::Task<bool> unlock();
  void drop(bool locked);
  void buildCurtain();

  KioskServices services_;
  QWidget* child_;
  QWidget* curtain_ = nullptr;
  std::function<QCoro::Task<>()> staffAction_;
  std::optional<QString> question_;
  std::function<void()> notMe_;
  std::chrono::milliseconds idle_ = kIdle;
  std::optional<std::chrono::milliseconds> lock_;
  std::unique_ptr<SyncTimer> idleTimer_;
  std::unique_ptr<SyncTimer> lockTimer_;
  bool down_ = false;
  bool locked_ = false;
  bool released_ = false;
  bool padOpen_ = false;
};

}  // namespace qiv
