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

ExitCodeLockout::ExitCodeLockout(Preferences& store) : ExitCodeLockout(store, QStringLiteral("exitCode")) {}

ExitCodeLockout::ExitCodeLockout(Preferences& store, const QString& name)
    : store_(&store),
      failuresKey_(QStringLiteral("kiosk/") + name + QStringLiteral("Failures")),
      lockedUntilKey_(QStringLiteral("kiosk/") + name + QStringLiteral("LockedUntil")) {
  try {
    failures_ = int(std::clamp<qint64>(store.getInt(failuresKey_).value_or(0), 0, kMaxTries - 1));
    if (auto until = store.getInt(lockedUntilKey_)) lockedUntil_ = DateTime::fromMicrosecondsSinceEpoch(*until);
  } catch (const PreferencesException&) {
    // An unreadable store starts the count afresh; the code itself still guards the exit.
  }
}

void ExitCodeLockout::succeed() {
  failures_ = 0;
  lockedUntil_.reset();
  save();
}

void ExitCodeLockout::fail(const DateTime& now) {
  if (++failures_ >= kMaxTries) {
    failures_ = 0;
    lockedUntil_ = now.add(std::chrono::seconds(kLockSeconds));
  }
  save();
}

std::optional<Micros> ExitCodeLockout::remaining(const DateTime& now) const {
  if (!lockedUntil_ || !now.isBefore(*lockedUntil_)) return std::nullopt;
  return lockedUntil_->difference(now);
}

void ExitCodeLockout::save() {
  if (!store_) return;
  store_->setInt(failuresKey_, failures_);
  if (lockedUntil_) store_->setInt(lockedUntilKey_, lockedUntil_->microsecondsSinceEpoch());
  else store_->remove(lockedUntilKey_);
}

}  // namespace qiv
