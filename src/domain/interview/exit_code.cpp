#include "domain/interview/exit_code.h"

#include "core/security/pin_hasher.h"
#include "core/settings/preferences.h"
#include "core/utils/digits.h"

#include <QStringList>
#include <algorithm>

namespace qiv {

namespace {

// What the derivation is fed: the code as typed, trimmed, in Latin digits.
QString foldedCode(const QString& code) { return latinDigits(code.trimmed()); }

}  // namespace

bool isValidExitCode(const QString& code) {
  const QString folded = foldedCode(code);
  return folded.size() == 6 &&
         std::all_of(folded.begin(), folded.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QCoro::Task<QString> hashExitCode(QString code) {
  co_return co_await PinHasher::hash(foldedCode(code), kExitCodeIterations);
}

QCoro::Task<bool> verifyExitCode(QString code, std::optional<QString> stored) {
  // The PIN hasher reads the same stored form and refuses counts above its cap.
  co_return co_await PinHasher::verify(foldedCode(code), stored.value_or(QString()));
}

bool exitCodeNeedsRehash(const QString& stored) { return PinHasher::needsRehash(stored, kExitCodeIterations); }

ExitCodeLockout::ExitCodeLockout(Preferences& store) : ExitCodeLockout(store, QStringLiteral("exitCode")) {}

ExitCodeLockout::ExitCodeLockout(Preferences& store, const QString& name, qint64 longestSeconds)
    : store_(&store),
      failuresKey_(QStringLiteral("kiosk/") + name + QStringLiteral("Failures")),
      lockedUntilKey_(QStringLiteral("kiosk/") + name + QStringLiteral("LockedUntil")),
      locksKey_(QStringLiteral("kiosk/") + name + QStringLiteral("Locks")),
      longestSeconds_(std::max(longestSeconds, kLockSeconds)) {
  try {
    failures_ = int(std::clamp<qint64>(store.getInt(failuresKey_).value_or(0), 0, kMaxTries - 1));
    locks_ = int(std::clamp<qint64>(store.getInt(locksKey_).value_or(0), 0, 32));
    if (auto until = store.getInt(lockedUntilKey_)) {
      lockedUntil_ = DateTime::fromMicrosecondsSinceEpoch(*until);
      // A lock kept by an earlier build had no count of its own.
      locks_ = std::max(locks_, 1);
    }
  } catch (const PreferencesException&) {
    // An unreadable store starts the count afresh; the code itself still guards the exit.
  }
}

Micros ExitCodeLockout::lockLength() const {
  qint64 seconds = kLockSeconds;
  for (int i = 1; i < locks_ && seconds < longestSeconds_; ++i) seconds *= 2;
  return Micros(std::chrono::seconds(std::min(seconds, longestSeconds_)));
}

void ExitCodeLockout::succeed() {
  failures_ = 0;
  locks_ = 0;
  lockedUntil_.reset();
  steadyUntil_.reset();
  save();
}

void ExitCodeLockout::fail(const LockoutTime& now) {
  if (++failures_ >= kMaxTries) {
    failures_ = 0;
    ++locks_;
    const Micros length = lockLength();
    lockedUntil_ = now.wall.add(length);
    steadyUntil_ = now.steady + length;
  }
  save();
}

std::optional<Micros> ExitCodeLockout::remaining(const LockoutTime& now) const {
  if (!lockedUntil_) return std::nullopt;
  if (!steadyUntil_) {
    // Kept from an earlier run: what the wall clock leaves of it, never more
    // than its length.
    const Micros left = now.wall.isBefore(*lockedUntil_) ? lockedUntil_->difference(now.wall) : Micros(0);
    steadyUntil_ = now.steady + std::min(left, lockLength());
  }
  if (*steadyUntil_ <= now.steady) return std::nullopt;
  return *steadyUntil_ - now.steady;
}

void ExitCodeLockout::save() {
  if (!store_) return;
  store_->setInt(failuresKey_, failures_);
  store_->setInt(locksKey_, locks_);
  if (lockedUntil_) store_->setInt(lockedUntilKey_, lockedUntil_->microsecondsSinceEpoch());
  else store_->remove(lockedUntilKey_);
}

}  // namespace qiv
