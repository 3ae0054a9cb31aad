#pragma once

// "/reports/case-acceptance": the treatment plans dated in a range of days
// and how much of what they proposed was accepted, declined or is still
// undecided; it follows the plans and their lines while open, and prints as
// a PDF of summary lines once something was proposed.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class CaseAcceptanceReportPage : public ReportFiguresPage<CaseAcceptanceReport> {
 public:
  explicit CaseAcceptanceReportPage(ReportPageDeps deps, QWidget* parent = nullptr);
};

}  // namespace qiv
