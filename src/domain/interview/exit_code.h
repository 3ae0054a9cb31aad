#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

// The code staff type to take a device back from patient mode: six digits,
// Persian and Arabic-Indic digits accepted, surrounding blanks ignored.
bool isValidExitCode(const QString& code);

// Cost of a new exit-code hash. Lower than the app-lock PIN's: the pad
// checks the code on every try, and the lockout slows a guesser at the device.
inline constexpr int kExitCodeIterations = 60000;

// A new salted stored form ("pbkdf2-sha256$60000$<salt>$<key>") of the code,
// derived on a worker thread. Callers validate the code first.
QCoro::Task<QString> hashExitCode(QString code);

// Whether a typed code matches a stored form. A missing, malformed or
// unreadable form, or one whose stored count is out of bounds (a corrupt
// synced value would freeze the pad), matches nothing.
QCoro::Task<bool> verifyExitCode(QString code, std::optional<QString> stored);

class Preferences;

// Counts wrong exit codes and locks entry for a minute after the fifth.
// Times come from the caller, so tests move them at will. Given a store, the
// count and the lock are kept there, so restarting the app does not hand a
// guesser five fresh tries.
class ExitCodeLockout {
 public:
  static constexpr int kMaxTries = 5;
  static constexpr qint64 kLockSeconds = 60;

  ExitCodeLockout() = default;
  explicit ExitCodeLockout(Preferences& store);
  // Kept under keys of its own name: another entry guarded the same way
  // (the check-in tablet's look-ups) never shares the exit code's count.
  ExitCodeLockout(Preferences& store, const QString& name);

  void succeed();
  void fail(const DateTime& now);
  // Time left of the current lock; none when entry is open (an expired lock
  // simply answers none).
  std::optional<Micros> remaining(const DateTime& now) const;

  int failures() const { return failures_; }
  std::optional<DateTime> lockedUntil() const { return lockedUntil_; }

 private:
  void save();

  Preferences* store_ = nullptr;
  QString failuresKey_;
  QString lockedUntilKey_;
  int failures_ = 0;
  std::optional<DateTime> lockedUntil_;
};

}  // namespace qiv
