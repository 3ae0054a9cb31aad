#include "data/charting/permissions_chart_rights.h"

#include "data/access/doctor_scope.h"
#include "data/access/permissions.h"

namespace qiv {

bool PermissionsChartRights::canWriteCharts() const {
  return permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true});
}

bool PermissionsChartRights::narrowedByDoctorScope() const { return permissions_.narrowedByDoctorScope(); }

// Only the owner holds the owner-only rights, and only she treats patients by her own step.
bool PermissionsChartRights::givesHerselfTheRight() const {
  return permissions_.can(Capability::transferOwnership, {.ignoreScope = true});
}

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
