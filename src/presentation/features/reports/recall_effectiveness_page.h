#pragma once

// "/reports/recall-effectiveness": how the recall reminders due over a range
// of days (from the first of the month two months back, by default) turned
// into visits; it follows the reminders and the appointments while open,
// and prints as a PDF of summary lines.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class RecallEffectivenessReportPage : public ReportFiguresPage<RecallEffectiveness> {
 public:
  explicit RecallEffectivenessReportPage(ReportPageDeps deps, QWidget* parent = nullptr);
};

}  // namespace qiv
