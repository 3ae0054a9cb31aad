/*
 * Settles whether the data on the device is adopted, kept or wiped for a clinic, and remembers the
 * answer. ensureFor lets one resolve run at a time; resolve takes the owner from the preference,
 * the hint or the reader, asks decide, and ends a decided case in settled or failed, which set the
 * state ensureFor tests first. The object can be destroyed during an await, so a QPointer taken at
 * the start is tested before members are used again.
 */
#include "data/lifecycle/local_data_owner.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/signal_or_gone.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kLocalDataOwnerTag = QStringLiteral("LocalData");

QString exceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}
}  // namespace

// The resolution now running.
struct LocalDataOwner::Resolution {
  // Waiters share ownership of this flag, so it can be read after inFlight_ has been reset or
  // replaced.
  bool done = false;
};

LocalDataOwner::LocalDataOwner(Preferences& prefs, UnclaimedOwnerReader readUnclaimedOwner, WipeAction wipeAction,
                               QObject* parent)
    : QObject(parent),
      prefs_(prefs),
      readUnclaimedOwner_(std::move(readUnclaimedOwner)),
      wipeAction_(std::move(wipeAction)) {}

LocalDataOwner::~LocalDataOwner() = default;

// Absent, empty and placeholder ids are not real: c1 passes, pending:7 does not.
bool LocalDataOwner::isRealClinicId(const std::optional<QString>& id) {
  return id && !id->isEmpty() && !id->startsWith(QLatin1String("pending:"));
}

LocalDataVerdict LocalDataOwner::decide(const QString& clinicId, const std::optional<QString>& owner) {
  // Tested first, so a placeholder clinic can neither claim nor wipe data. With a real clinic c2,
  // owner pending:7 gives adopt, c2 gives keep and c1 gives wipe.
  if (!isRealClinicId(clinicId)) return LocalDataVerdict::undecided;
  if (!isRealClinicId(owner)) return LocalDataVerdict::adopt;
  if (*owner == clinicId) return LocalDataVerdict::keep;
  return LocalDataVerdict::wipe;
}

std::optional<QString> LocalDataOwner::owner() const {
  try {
    return prefs_.getString(kOwnerKey);
  } catch (...) {
    return std::nullopt;
  }
}

QCoro::Task<LocalDataVerdict> LocalDataOwner::ensureFor(QString clinicId, std::optional<QString> previousOwnerHint,
                                                        bool retryFailed) {
  QPointer<LocalDataOwner> self(this);
  // Tested again after each wait. A caller that waited while the same clinic was settled leaves
  // the loop and gets keep, even if the first caller got adopt.
  while (settledFor_ != clinicId) {
    if (inFlight_) {
      // Wait for the running resolution, then look at the state again.
      std::shared_ptr<Resolution> running = inFlight_;
      while (!running->done) {
        co_await signalOrGone(this, &LocalDataOwner::resolutionEnded);
        if (!self) co_return LocalDataVerdict::wipeFailed;
      }
      if (!self) co_return LocalDataVerdict::wipeFailed;
      continue;
    }
    // Comes after the wait, so callers queued behind a failed wipe get wipeFailed instead of each
    // starting another one, unless they ask for a retry.
    if (!retryFailed && lastFailedClinic_ == clinicId) co_return LocalDataVerdict::wipeFailed;
    auto mine = std::make_shared<Resolution>();
    // Nothing suspends between the test of inFlight_ and this line, which is what keeps
    // resolutions from overlapping.
    inFlight_ = mine;
    std::exception_ptr error;
    LocalDataVerdict verdict = LocalDataVerdict::wipeFailed;
    try {
      verdict = co_await resolve(clinicId, previousOwnerHint);
    } catch (...) {
      error = std::current_exception();
    }
    // The flag and the slot are updated before the signal, so woken waiters find the resolution
    // finished and the slot free.
    mine->done = true;
    if (self && inFlight_ == mine) inFlight_.reset();
    if (self) Q_EMIT resolutionEnded();
    if (error) std::rethrow_exception(error);
    co_return verdict;
  }
  co_return LocalDataVerdict::keep;
}

QCoro::Task<LocalDataVerdict> LocalDataOwner::resolve(QString clinicId, std::optional<QString> hint) {
  QPointer<LocalDataOwner> self(this);
  std::optional<QString> stored = owner();
  if (!isRealClinicId(stored) && isRealClinicId(clinicId)) {
    // Only a hint naming another clinic is taken as the owner, which leads to wipe. A hint equal
    // to clinicId does not show whose rows are stored, so the reader is asked.
    if (isRealClinicId(hint) && *hint != clinicId) {
      stored = hint;
    } else {
      try {
        stored = co_await readUnclaimedOwner_(clinicId);
      } catch (const std::exception& e) {
        AppLogger::error(kLocalDataOwnerTag,
                         QStringLiteral("could not read who the unclaimed local data belongs to; not claiming it"), &e);
        // Adopting here could hand another clinic's rows to this one, so an unreadable owner
        // counts as a failure.
        co_return self ? failed(clinicId) : LocalDataVerdict::wipeFailed;
      }
      if (!self) co_return LocalDataVerdict::wipeFailed;
    }
  }
  const LocalDataVerdict verdict = decide(clinicId, stored);
  switch (verdict) {
    case LocalDataVerdict::adopt:
      try {
        prefs_.setString(kOwnerKey, clinicId);  // a refused write is decided again next run
      } catch (...) {
      }
      co_return settled(clinicId, verdict);
    case LocalDataVerdict::keep: co_return settled(clinicId, verdict);
    case LocalDataVerdict::wipe: {
      std::exception_ptr error;
      try {
        co_await wipeAction_(*stored, clinicId);
      } catch (...) {
        error = std::current_exception();
      }
      // Comes before the error handling because failed changes members.
      if (!self) co_return LocalDataVerdict::wipeFailed;
      if (error) {
        const QString message =
            QStringLiteral("clinic changed %1 \u2192 %2 but the local wipe failed").arg(*stored, clinicId);
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          AppLogger::error(kLocalDataOwnerTag, message, &e);
        } catch (...) {
          AppLogger::error(kLocalDataOwnerTag, message + QStringLiteral(": ") + exceptionText(error));
        }
        co_return failed(clinicId);
      }
      try {
        // Written only after the wipe succeeded; after a failed wipe the stored owner is unchanged
        // and a retry decides from it again.
        prefs_.setString(kOwnerKey, clinicId);
      } catch (...) {
      }
      co_return settled(clinicId, verdict);
    }
    default: co_return verdict;
  }
}

LocalDataVerdict LocalDataOwner::settled(const QString& clinicId, LocalDataVerdict verdict) {
  settledFor_ = clinicId;
  // Listeners are told only when an earlier failure for this clinic is cleared, not on each
  // settlement.
  if (lastFailedClinic_ == clinicId) {
    lastFailedClinic_.reset();
    bumpChanges();
  }
  return verdict;
}

LocalDataVerdict LocalDataOwner::failed(const QString& clinicId) {
  // settledFor_ is not set, so a later ensureFor for this clinic reaches the retryFailed test.
  lastFailedClinic_ = clinicId;
  bumpChanges();
  return LocalDataVerdict::wipeFailed;
}

void LocalDataOwner::bumpChanges() {
  ++changes_;
  Q_EMIT changesChanged(changes_);
}

}  // namespace qiv
