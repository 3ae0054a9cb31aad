#pragma once

// "/reports/daily-production": the end of a clinic day in figures (its
// visits and how they ended, new patients, production and collections),
// today by default and any day from the day button; it follows the
// appointments, the ledger and the patients while open, and prints as a
// PDF of summary lines.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class DailyProductionReportPage : public ReportFiguresPage<DailyProductionReport> {
 public:
  explicit DailyProductionReportPage(ReportPageDeps deps, QWidget* parent = nullptr);
};

}  // namespace qiv
