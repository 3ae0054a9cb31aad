#pragma once

#include "core/security/pin_hasher.h"
#include "core/utils/date_time.h"
#include "data/app_lock/secure_app_lock_pin_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

class Preferences;
class SecureStorage;

// The window's lifecycle as the lock sees it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The answer of one unlock attempt.
struct UnlockResult {
  enum class Kind { unlocked, wrongPin, lockedOut };
  Kind kind = Kind::unlocked;
  // Wrong PINs still allowed before the sign-out (4 to 1); only for wrongPin.
  int triesLeft = 0;

  static UnlockResult unlocked() { return {}; }
  static UnlockResult wrongPin(int triesLeft) { return {Kind::wrongPin, triesLeft}; }
  static UnlockResult lockedOut() { return {Kind::lockedOut, 0}; }
  bool operator==(const UnlockResult&) const = default;
};

// The time from `since` to `now` is not negative and at least `after`: a
// clock moved back never counts as idle time.
bool idleLongEnough(Micros after, const DateTime& since, const DateTime& now);

struct AppLockServiceDeps {
  Preferences* prefs = nullptr;
  SecureStorage* secure = nullptr;
  // The signed-in user's id; empty when nobody is signed in.
  std::function<QString()> currentUserId;
  // Whether a patient is using the app in patient (kiosk) mode; none is never.
  std::function<bool()> patientModeOn;
  // Calls `onChange` (for as long as `context` lives) after every change of
  // the session: the permissions' revision.
  std::function<void(QObject* context, std::function<void()> onChange)> watchSession;
  // The derivation cost of new PIN hashes.
  int hashIterations = PinHasher::kIterations;
};

// The PIN lock of the open app, per user and per device. After the chosen
// idle minutes, when the window returns after being away that long, on
// demand, and at start for a user whose lock is on, `locked` is set until
// the user's PIN is entered; five wrong PINs in a row sign the user out and
// switch the lock off. The switch and the minutes live in the preferences
// ("app_lock_enabled.<uid>", "app_lock_minutes.<uid>"); the PIN hash and the
// wrong-try count in secure storage (SecureAppLockPinStore).
//
// When the switch is on but the hash cannot be read (the store failed or
// lost it), the lock stays on: the lock screen can then only sign out.
class AppLockService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
  Q_PROPERTY(int settingsRevision READ settingsRevision NOTIFY settingsRevisionChanged)

 public:
  static constexpr int kMaxWrongPins = 5;
  static constexpr std::chrono::seconds kIdleTick{15};
  static constexpr int kDefaultMinutes = 5;
  static inline const QString kEnabledPrefix = QStringLiteral("app_lock_enabled.");
  static inline const QString kMinutesPrefix = QStringLiteral("app_lock_minutes.");
  static inline const QString kForcedOutKey = QStringLiteral("app_lock_forced_out_v1");

  explicit AppLockService(AppLockServiceDeps deps, QObject* parent = nullptr);
  ~AppLockService() override;

  bool locked() const { return locked_; }
  int settingsRevision() const { return settingsRevision_; }
  const std::optional<QString>& activeUid() const { return activeUid_; }
  bool hasPin() const { return hasPin_; }
  // The lock is on but its PIN hash could not be read at the last refresh.
  bool pinUnreadable() const { return pinUnreadable_; }
  bool enabled() const;
  int minutes() const;
  bool idleTimerActive() const { return idleTimer_.isActive(); }

  // First call only: follows the session, refreshes, and locks when the lock is on.
  QCoro::Task<> start();
  QCoro::Task<> refresh();

  void onLifecycle(AppLifecycleState state);
  void noteActivity();
  void checkIdle();
  void lockNow();
  // 1, 2, 5, 10, 15 or 30 for the signed-in user; anything else is ignored.
  void setMinutes(int minutes);

  // A valid PIN for the signed-in user; otherwise nothing happens.
  QCoro::Task<> enable(QString pin);
  QCoro::Task<> changePin(QString pin);
  QCoro::Task<> disable();
  QCoro::Task<bool> checkPin(QString pin);
  QCoro::Task<UnlockResult> unlock(QString pin);
  // The signed-in user's PIN proved from inside the open app (before the PIN
  // is changed or the lock turned off). A wrong one counts toward the lock
  // screen's limit, so that an unattended, unlocked app cannot be used to
  // guess the PIN for later: the fifth wrong one in a row signs out. A right
  // one ends the row. Nobody signed in: lockedOut, and nothing is counted.
  QCoro::Task<UnlockResult> confirmPin(QString pin);
  // Forgets the user's lock and signs out through the registered action.
  QCoro::Task<> signOut();
  void setOnSignOut(std::function<QCoro::Task<>()> action) { onSignOut_ = std::move(action); }

 Q_SIGNALS:
  void lockedChanged(bool locked);
  void settingsRevisionChanged(int revision);

 private:
  std::optional<QString> currentUser() const;
  bool switchOn(const QString& uid) const;
  bool patientMode() const { return deps_.patientModeOn && deps_.patientModeOn(); }
  void setLocked(bool locked);
  void lock();
  void rearm();
  void bumpSettings();
  QCoro::Task<> forget(QString uid);
  // Whether `pin` is the user's; a read failure counts as no.
  QCoro::Task<bool> matches(QString uid, QString pin, std::optional<QString>* stored = nullptr);
  QCoro::Task<> clearWrong(QString uid);
  // One more wrong PIN in a row: the tries left, or the sign-out after the last.
  QCoro::Task<UnlockResult> countWrong(QString uid);
  QCoro::Task<> rehash(QString uid, QString pin);

  AppLockServiceDeps deps_;
  SecureAppLockPinStore store_;
  bool locked_ = false;
  int settingsRevision_ = 0;
  std::optional<QString> activeUid_;
  bool hasPin_ = false;
  bool pinUnreadable_ = false;
  DateTime lastActivity_;
  std::optional<DateTime> pausedAt_;
  QTimer idleTimer_;
  bool started_ = false;
  std::function<QCoro::Task<>()> onSignOut_;
};

}  // namespace qiv
