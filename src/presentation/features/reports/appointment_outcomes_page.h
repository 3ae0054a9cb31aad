#pragma once

// "/reports/appointment-outcomes": how the appointments of a range of days
// turned out (completed, no-shows, cancelled) and the no-show and
// cancellation rates; it follows the appointments while open, and prints as
// a PDF of summary lines.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class AppointmentOutcomesReportPage : public ReportFiguresPage<AppointmentOutcomes> {
 public:
  explicit AppointmentOutcomesReportPage(ReportPageDeps deps, QWidget* parent = nullptr);
};

}  // namespace qiv
