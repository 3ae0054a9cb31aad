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
// synced value would freeze the pad, one below the hasher's floor falls to
// an offline search at once), matches nothing.
QCoro::Task<bool> verifyExitCode(QString code, std::optional<QString> stored);

// A well-formed stored form of a lower count than new ones get: replaced
// with a new one (hashExitCode) once its code has been typed right.
bool exitCodeNeedsRehash(const QString& stored);

class Preferences;

// The time a lockout is measured in: a steady reading that setting the
// device's clock does not move (only differences mean something), and the
// wall clock a lock is kept by across a restart.
struct LockoutTime {
  DateTime wall;
  Micros steady{0};
};

// Counts wrong exit codes and locks entry after the fifth in a row: for a
// minute, then twice as long after each lock that follows without a right
// code, up to an hour. Times come from the caller, so tests move them at
// will. Given a store, the count, the locks in a row and the lock's end are
// kept there, so restarting the app does not hand a guesser five fresh tries;
// a kept end further away than its lock's length (the clock set back) counts
// as that length.
class ExitCodeLockout {
 public:
  static constexpr int kMaxTries = 5;
  static constexpr qint64 kLockSeconds = 60;
  static constexpr qint64 kLongestLockSeconds = 3600;

  ExitCodeLockout() = default;
  explicit ExitCodeLockout(Preferences& store);
  // Kept under keys of its own name: another entry guarded the same way
  // (the check-in tablet's look-ups) never shares the exit code's count.
  // `longestSeconds` caps the growth (kLockSeconds: every lock a minute).
  ExitCodeLockout(Preferences& store, const QString& name, qint64 longestSeconds = kLongestLockSeconds);

  void succeed();
  void fail(const LockoutTime& now);
  // Time left of the current lock; none when entry is open (an expired lock
  // simply answers none).
  std::optional<Micros> remaining(const LockoutTime& now) const;

  int failures() const { return failures_; }
  // Locks since the last right code.
  int locksInARow() const { return locks_; }
  std::optional<DateTime> lockedUntil() const { return lockedUntil_; }
  // The length of the lock that the locks so far have earned.
  Micros lockLength() const;

 private:
  void save();

  Preferences* store_ = nullptr;
  QString failuresKey_;
  QString lockedUntilKey_;
  QString locksKey_;
  qint64 longestSeconds_ = kLongestLockSeconds;
  int failures_ = 0;
  int locks_ = 0;
  std::optional<DateTime> lockedUntil_;
  // The steady end of the lock, once known in this run: a kept lock is
  // placed on the steady clock the first time it is asked about.
  mutable std::optional<Micros> steadyUntil_;
};

}  // namespace qiv
