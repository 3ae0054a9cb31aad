/*
 * Decides when the open app is locked and what a typed PIN leads to. The switch in the preferences
 * and the hash in secure storage are brought together by refresh(), which caches for activeUid_
 * whether a PIN was found or could not be read. enabled() judges from that cache, and the idle
 * timer, the lifecycle events and lockNow() lock only when it holds. Work that awaits the store or
 * a hash can outlive the service or the user's session, so the coroutines watch themselves through
 * a QPointer and several compare the user again.
 */
#include "data/app_lock/app_lock_service.h"

#include "core/security/secure_storage.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"

#include <QPointer>
#include <algorithm>

namespace qiv {

namespace {

const QString kAppLockServiceTag = QStringLiteral("AppLock");

bool allowedMinutes(qint64 minutes) {
  for (int m : {1, 2, 5, 10, 15, 30}) {
    if (m == minutes) return true;
  }
  return false;
}

}  // namespace

// Reaching the limit exactly counts: with 5 minutes, 10:00 to 10:05 is long enough, while a clock
// set back to 09:58 gives minus 2 minutes and is not.
bool idleLongEnough(Micros after, const DateTime& since, const DateTime& now) {
  const Micros idle = now.difference(since);
  return idle >= Micros(0) && idle >= after;
}

// The store is built from deps_.secure, which must therefore not be null, and deps_ must stay
// declared before store_. The timer is only set up here; rearm() starts it.
AppLockService::AppLockService(AppLockServiceDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), store_(*deps_.secure), lastActivity_(Clock::now()) {
  idleTimer_.setInterval(kIdleTick);
  connect(&idleTimer_, &QTimer::timeout, this, &AppLockService::checkIdle);
}

AppLockService::~AppLockService() = default;

std::optional<QString> AppLockService::currentUser() const {
  const QString uid = deps_.currentUserId ? deps_.currentUserId() : QString();
  if (uid.isEmpty()) return std::nullopt;
  return uid;
}

bool AppLockService::switchOn(const QString& uid) const {
  try {
    return deps_.prefs && deps_.prefs->getBool(kEnabledPrefix + uid).value_or(false);
  } catch (const std::exception& e) {
    AppLogger::error(kAppLockServiceTag, QStringLiteral("reading the lock switch failed"), &e);
    return false;
  }
}

// The cached PIN flags belong to activeUid_. Comparing it with the signed-in user keeps one user's
// flags from being applied to another before refresh() has caught up.
bool AppLockService::enabled() const {
  const auto uid = currentUser();
  return uid && uid == activeUid_ && (hasPin_ || pinUnreadable_) && switchOn(*uid);
}

// A stored value outside the allowed list, such as 7, gives the default of 5, as does a failed
// read.
int AppLockService::minutes() const {
  const auto uid = currentUser();
  if (!uid || !deps_.prefs) return kDefaultMinutes;
  try {
    const auto stored = deps_.prefs->getInt(kMinutesPrefix + *uid);
    return stored && allowedMinutes(*stored) ? int(*stored) : kDefaultMinutes;
  } catch (const std::exception&) {
    return kDefaultMinutes;
  }
}

// Emits only on a real change and leaves the idle timer alone; rearm() brings the timer in line.
void AppLockService::setLocked(bool locked) {
  if (locked_ == locked) return;
  locked_ = locked;
  Q_EMIT lockedChanged(locked_);
}

void AppLockService::lock() {
  if (locked_) return;
  setLocked(true);
  rearm();
}

// The timer runs only while a lock could still happen. It ticks every 15 seconds, so an idle lock
// can come about that much later than the chosen minutes.
void AppLockService::rearm() {
  idleTimer_.stop();
  if (enabled() && !locked_) idleTimer_.start();
}

void AppLockService::bumpSettings() {
  ++settingsRevision_;
  Q_EMIT settingsRevisionChanged(settingsRevision_);
}

QCoro::Task<> AppLockService::start() {
  if (started_) co_return;
  started_ = true;
  QPointer<AppLockService> self(this);
  // A user whose lock is on is locked out at once, before the secret store
  // answers, so that nothing of the app shows meanwhile. With the switch on
  // the refresh keeps the lock: a PIN is found, or it is unreadable.
  if (const auto uid = currentUser(); uid && switchOn(*uid)) {
    // Taken over before refresh() runs; otherwise refresh() would see a new user and open the lock
    // just set.
    activeUid_ = uid;
    setLocked(true);
  }
  if (deps_.watchSession) {
    deps_.watchSession(this, [this] { startDetached(refresh(), kAppLockServiceTag, QStringLiteral("refresh")); });
  }
  co_await refresh();
  if (!self) co_return;
  if (enabled()) lock();
}

QCoro::Task<> AppLockService::refresh() {
  QPointer<AppLockService> self(this);
  const std::optional<QString> uid = currentUser();
  if (uid != activeUid_) {
    // A different user, or a sign-out, never inherits the lock screen.
    activeUid_ = uid;
    hasPin_ = false;
    pinUnreadable_ = false;
    setLocked(false);
  }
  bool found = false;
  bool unreadable = false;
  // With the switch off the store is not asked and both flags end up false, which turns enabled()
  // off.
  if (uid && switchOn(*uid)) {
    try {
      found = (co_await store_.read(*uid)).has_value();
      unreadable = !found;
      if (unreadable) AppLogger::warning(kAppLockServiceTag, QStringLiteral("the lock is on but no PIN is stored"));
    } catch (const std::exception& e) {
      AppLogger::error(kAppLockServiceTag, QStringLiteral("reading the PIN failed"), &e);
      unreadable = true;
    }
    if (!self) co_return;
  }
  // Another refresh may have taken a newer user meanwhile; only its own user's answer counts.
  if (activeUid_ == uid) {
    hasPin_ = found;
    pinUnreadable_ = unreadable;
  }
  lastActivity_ = Clock::now();
  rearm();
  bumpSettings();
}

void AppLockService::noteActivity() { lastActivity_ = Clock::now(); }

void AppLockService::checkIdle() {
  if (!enabled() || locked_) return;
  // A patient filling in a kiosk interview never causes a lock; the idle
  // time starts afresh when patient mode ends.
  if (patientMode()) {
    lastActivity_ = Clock::now();
    return;
  }
  if (idleLongEnough(std::chrono::minutes(minutes()), lastActivity_, Clock::now())) lock();
}

void AppLockService::onLifecycle(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
      // Keeps the first moment away: hidden at 10:00 and paused at 10:01 count from 10:00.
      if (!pausedAt_) pausedAt_ = Clock::now();
      return;
    case AppLifecycleState::resumed: {
      // Cleared before the early return below, so that a later return cannot measure from an old
      // absence.
      const std::optional<DateTime> away = std::exchange(pausedAt_, std::nullopt);
      if (!enabled() || locked_ || patientMode()) return;
      const Micros after = std::chrono::minutes(minutes());
      const DateTime now = Clock::now();
      // Idle time before leaving counts as well. With 5 minutes, last activity at 10:00, hidden at
      // 10:03 and back at 10:05, the absence is only 2 minutes, but the 5 since the last activity
      // lock the app.
      if ((away && idleLongEnough(after, *away, now)) || idleLongEnough(after, lastActivity_, now)) lock();
      return;
    }
    default: return;
  }
}

void AppLockService::lockNow() {
  if (enabled()) lock();
}

// The timer needs no restart, because checkIdle() reads the minutes at each tick. The idle time
// starts afresh, so a shorter choice is not measured against time already passed.
void AppLockService::setMinutes(int value) {
  const auto uid = currentUser();
  if (!uid || !allowedMinutes(value) || !deps_.prefs) return;
  deps_.prefs->setInt(kMinutesPrefix + *uid, value);
  lastActivity_ = Clock::now();
  bumpSettings();
}

QCoro::Task<> AppLockService::enable(QString pin) {
  const auto uid = currentUser();
  if (!uid || pinProblem(pin)) co_return;
  QPointer<AppLockService> self(this);
  const QString hash = co_await PinHasher::hash(pin, deps_.hashIterations);
  if (!self) co_return;
  // The hash is stored before the switch goes on. If this write throws, the switch is left as it
  // was.
  co_await store_.write(*uid, hash);
  if (!self) co_return;
  deps_.prefs->setBool(kEnabledPrefix + *uid, true);
  co_await store_.clearWrongCount(*uid);
  if (!self) co_return;
  co_await refresh();
}

// Replaces the hash only; the switch and the count of wrong tries stay as they are.
QCoro::Task<> AppLockService::changePin(QString pin) {
  const auto uid = currentUser();
  if (!uid || pinProblem(pin)) co_return;
  QPointer<AppLockService> self(this);
  const QString hash = co_await PinHasher::hash(pin, deps_.hashIterations);
  if (!self) co_return;
  co_await store_.write(*uid, hash);
  if (!self) co_return;
  co_await refresh();
}

QCoro::Task<> AppLockService::disable() {
  const auto uid = currentUser();
  if (!uid) co_return;
  QPointer<AppLockService> self(this);
  co_await forget(*uid);
  if (!self) co_return;
  co_await refresh();
}

// Only compares: unlike unlock() and confirmPin(), a wrong PIN here is not counted.
QCoro::Task<bool> AppLockService::checkPin(QString pin) {
  const auto uid = currentUser();
  if (!uid) co_return false;
  co_return co_await matches(*uid, pin);
}

QCoro::Task<bool> AppLockService::matches(QString uid, QString pin, std::optional<QString>* storedOut) {
  std::optional<QString> stored;
  try {
    stored = co_await store_.read(uid);
  } catch (const std::exception& e) {
    AppLogger::error(kAppLockServiceTag, QStringLiteral("reading the PIN failed"), &e);
  }
  // Filled before the result is known, so the caller gets an empty value when nothing was read.
  // The pointer has to stay valid until the task ends.
  if (storedOut) *storedOut = stored;
  if (!stored) co_return false;
  co_return co_await PinHasher::verify(pin, *stored, std::min(PinHasher::kMinIterations, deps_.hashIterations));
}

// A failure is only logged, so that a right PIN is still accepted when the count cannot be
// cleared.
QCoro::Task<> AppLockService::clearWrong(QString uid) {
  try {
    co_await store_.clearWrongCount(uid);
  } catch (const std::exception& e) {
    AppLogger::error(kAppLockServiceTag, QStringLiteral("clearing the wrong PINs failed"), &e);
  }
}

QCoro::Task<UnlockResult> AppLockService::countWrong(QString uid) {
  QPointer<AppLockService> self(this);
  // A count that cannot be read or kept would hand out endless tries: it
  // counts as the last one.
  int count = kMaxWrongPins;
  try {
    // With a limit of 5, a stored 0 becomes 1 and leaves 4 tries, and a stored 3 becomes 4 and
    // leaves 1. A stored 4 becomes 5, which is not written back but ends in the sign-out.
    count = co_await store_.wrongCount(uid, kMaxWrongPins) + 1;
    if (count < kMaxWrongPins) co_await store_.setWrongCount(uid, count);
  } catch (const std::exception& e) {
    AppLogger::error(kAppLockServiceTag, QStringLiteral("counting the wrong PIN failed"), &e);
    count = kMaxWrongPins;
  }
  if (!self) co_return UnlockResult::lockedOut();
  if (count < kMaxWrongPins) co_return UnlockResult::wrongPin(kMaxWrongPins - count);
  // Kept before signing out, so the mark is already there when the sign-out action runs. forget()
  // does not remove it.
  if (deps_.prefs) deps_.prefs->setBool(kForcedOutKey, true);
  co_await signOut();
  co_return UnlockResult::lockedOut();
}

QCoro::Task<UnlockResult> AppLockService::unlock(QString pin) {
  QPointer<AppLockService> self(this);
  const auto uid = currentUser();
  if (!uid) {
    setLocked(false);
    co_return UnlockResult::unlocked();
  }
  std::optional<QString> stored;
  const bool accepted = co_await matches(*uid, pin, &stored);
  if (!self) co_return UnlockResult::unlocked();
  if (!accepted) co_return co_await countWrong(*uid);
  co_await clearWrong(*uid);
  if (!self) co_return UnlockResult::unlocked();
  // A hash of an older, cheaper cost is replaced now that the PIN is known;
  // the user does not wait for it.
  if (PinHasher::needsRehash(*stored, deps_.hashIterations))
    startDetached(rehash(*uid, pin), kAppLockServiceTag, QStringLiteral("re-hashing the PIN"));
  // The hash was just read and matched, so an earlier failure to read it no longer applies.
  if (activeUid_ == uid) {
    hasPin_ = true;
    pinUnreadable_ = false;
  }
  setLocked(false);
  lastActivity_ = Clock::now();
  rearm();
  co_return UnlockResult::unlocked();
}

// Leaves the lock state and the idle time alone when the PIN is right.
QCoro::Task<UnlockResult> AppLockService::confirmPin(QString pin) {
  QPointer<AppLockService> self(this);
  const auto uid = currentUser();
  if (!uid) co_return UnlockResult::lockedOut();
  const bool accepted = co_await matches(*uid, pin);
  if (!self) co_return UnlockResult::lockedOut();
  // The user may have changed meanwhile; the answer is only the asker's.
  if (currentUser() != uid) co_return UnlockResult::lockedOut();
  if (!accepted) co_return co_await countWrong(*uid);
  co_await clearWrong(*uid);
  co_return UnlockResult::unlocked();
}

QCoro::Task<> AppLockService::rehash(QString uid, QString pin) {
  QPointer<AppLockService> self(this);
  const QString hash = co_await PinHasher::hash(pin, deps_.hashIterations);
  // Hashing takes time. A user who signed out meanwhile has had the hash deleted, and writing it
  // now would bring it back.
  if (!self || currentUser() != uid) co_return;
  co_await store_.write(uid, hash);
}

// The switch goes first: without it enabled() is false, even if the hash cannot be deleted. The
// two deletions are caught separately, so a failure of one does not prevent the other.
QCoro::Task<> AppLockService::forget(QString uid) {
  QPointer<AppLockService> self(this);
  if (deps_.prefs) deps_.prefs->remove(kEnabledPrefix + uid);
  try {
    co_await store_.clearWrongCount(uid);
  } catch (const std::exception& e) {
    AppLogger::error(kAppLockServiceTag, QStringLiteral("deleting the wrong PINs failed"), &e);
  }
  try {
    co_await store_.remove(uid);
  } catch (const std::exception& e) {
    AppLogger::error(kAppLockServiceTag, QStringLiteral("deleting the PIN failed"), &e);
  }
  if (!self) co_return;
  hasPin_ = false;
  pinUnreadable_ = false;
}

QCoro::Task<> AppLockService::signOut() {
  QPointer<AppLockService> self(this);
  // Done before the sign-out action, while the user's id is still known.
  if (const auto uid = currentUser()) co_await forget(*uid);
  if (!self) co_return;
  setLocked(false);
  rearm();
  if (onSignOut_) {
    // The copy keeps the action and its captures alive while it is awaited, even if the service is
    // deleted or another action is registered.
    auto action = onSignOut_;
    co_await action();
  }
}

}  // namespace qiv
