#pragma once

#include "domain/charting/chart_rights.h"

namespace qiv {

class Database;
class Permissions;

// The chart's questions about the member's rights, answered by the access rules.
class PermissionsChartRights : public ChartWriteRights {
 public:
  PermissionsChartRights(Database& db, Permissions& permissions) : db_(db), permissions_(permissions) {}

  bool canWriteCharts() const override;
  bool narrowedByDoctorScope() const override;
  bool givesHerselfTheRight() const override;
  QCoro::Task<ChartScope> scopeOf(QString patientId) override;

 private:
  Database& db_;
  Permissions& permissions_;
};

}  // namespace qiv
