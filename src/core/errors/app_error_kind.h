#pragma once

#include "core/errors/app_exception.h"

namespace qiv {

// Why a save failed, in the few plain sentences the screens show.
enum class AppErrorKind { writeBlocked, settingsNotReady, deviceBlocked, offline, unknown };

AppErrorKind classifyError(const std::exception* error);
AppErrorKind classifyError(const std::exception_ptr& error);

// The clinic settings row has not reached this device yet. It will arrive
// with the next sync, so this is an expected failure of kind offline.
class SettingsNotReadyException : public AppException, public KnownFailure {
 public:
  SettingsNotReadyException();
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::offline; }
};

// Why a change of the dental chart or of a clinical record is refused.
// findingRemoved: the finding edited was taken off the chart meanwhile (on
// another device), so there is nothing left to change.
enum class ChartWriteRefusal { history, noPermission, toothGone, chargedCompletion, findingRemoved };
QString chartWriteRefusalName(ChartWriteRefusal reason);

class ChartWriteRefused : public AppException, public KnownFailure {
 public:
  explicit ChartWriteRefused(ChartWriteRefusal reason);
  ChartWriteRefusal reason() const { return reason_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }
  friend bool operator==(const ChartWriteRefused& a, const ChartWriteRefused& b) { return a.reason_ == b.reason_; }

 protected:
  ChartWriteRefused(ChartWriteRefusal reason, const QString& text);

 private:
  ChartWriteRefusal reason_;
};

// The patient lies outside the signed-in member's doctor scope.
class DoctorScopeRefused : public ChartWriteRefused {
 public:
  DoctorScopeRefused();
};

}  // namespace qiv
