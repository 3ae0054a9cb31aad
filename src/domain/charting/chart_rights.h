#pragma once

#include "core/errors/app_error_kind.h"
#include "domain/access/access_refused.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace qiv {

// Whether the dentist scope of the member could not be decided for a patient
// (not read yet, or the check failed): the write is refused for now and may
// be tried again.
inline AccessRefused scopeUndecided() {
  return AccessRefused(Capability::clinicalChartWrite, AccessRefusal::scopeUndecided);
}

enum class ChartScope { inScope, outOfScope, undecided };

// The signed-in member's right to change dental charts, as the chart asks it.
class ChartWriteRights {
 public:
  virtual ~ChartWriteRights() = default;
  // The chart write right, the dentist scope ignored.
  virtual bool canWriteCharts() const = 0;
  // The right holds only for the patients of the member's dentists.
  virtual bool narrowedByDoctorScope() const = 0;
  // Whether the patient lies in the member's dentist scope; never throws:
  // a check that cannot decide answers `undecided`.
  virtual QCoro::Task<ChartScope> scopeOf(QString patientId) = 0;
  // Whether the member may give herself the right (the owner, from Team),
  // so that a chart she cannot change says where.
  virtual bool givesHerselfTheRight() const { return false; }
};

// The chart write guard: none when the member holds the chart write right
// (the dentist scope plays no part), else the refusal.
inline std::optional<ChartWriteRefusal> chartWriteBlocker(const ChartWriteRights& rights) {
  if (rights.canWriteCharts()) return std::nullopt;
  return ChartWriteRefusal::noPermission;
}

// The guard with the dentist scope of one patient: throws ChartWriteRefused,
// DoctorScopeRefused, or the retryable AccessRefused when the scope is not known.
inline QCoro::Task<> assertMayChart(ChartWriteRights& rights, QString patientId) {
  if (!rights.canWriteCharts()) throw ChartWriteRefused(ChartWriteRefusal::noPermission);
  if (!rights.narrowedByDoctorScope() || patientId.isEmpty()) co_return;
  switch (co_await rights.scopeOf(patientId)) {
    case ChartScope::inScope: co_return;
    case ChartScope::outOfScope: throw DoctorScopeRefused();
    case ChartScope::undecided: throw scopeUndecided();
  }
}

// The guard for writers outside the chart that act on one patient: none when
// the member may chart this patient, else the refusal (ChartWriteRefused,
// DoctorScopeRefused, or the retryable AccessRefused while the scope is not
// known, so that an undecided scope never lets a write through).
inline QCoro::Task<std::optional<std::exception_ptr>> chartWriteBlockerForPatient(ChartWriteRights& rights,
                                                                                  QString patientId) {
  std::optional<std::exception_ptr> refusal;
  try {
    co_await assertMayChart(rights, std::move(patientId));
  } catch (...) {
    refusal = std::current_exception();
  }
  co_return refusal;
}

}  // namespace qiv
