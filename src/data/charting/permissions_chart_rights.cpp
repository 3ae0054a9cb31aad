#include "data/charting/permissions_chart_rights.h"

#include "data/access/doctor_scope.h"
#include "data/access/permissions.h"

namespace qiv {

bool PermissionsChartRights::canWriteCharts() const {
  return permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true});
}

bool PermissionsChartRights::narrowedByDoctorScope() const { return permissions_.narrowedByDoctorScope(); }

QCoro::Task<ChartScope> PermissionsChartRights::scopeOf(QString patientId) {
  try {
    const auto refusal = co_await clinicalScopeRefusal(db_, permissions_, patientId);
    co_return refusal ? ChartScope::outOfScope : ChartScope::inScope;
  } catch (const std::exception&) {
    // Logged by the scope check; a question not answered never lets a write through.
    co_return ChartScope::undecided;
  }
}

}  // namespace qiv
