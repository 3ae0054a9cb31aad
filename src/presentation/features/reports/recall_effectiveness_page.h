#pragma once

// "/reports/recall-effectiveness": how the recall reminders due over a range
// of days (from the first of the month two months back, by default) turned
// into visits; it follows the reminders and the appointments while open,
// and prints as a PDF of summary lines.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page.h"
#include "uikit/pdf/report_pdf.h"

namespace qiv {

class ReportMetricGrid;

struct RecallEffectivenessPageDeps {
  ReportsService* reports = nullptr;
  ReportFrameDeps frame;
  // Renders the job and delivers the file (the PDF export by default).
  std::function<QCoro::Task<>(ReportPdfJob job, QString fileStem)> deliverPdf;
};

class RecallEffectivenessReportPage : public ReportPage<RecallEffectiveness> {
 public:
  explicit RecallEffectivenessReportPage(RecallEffectivenessPageDeps deps, QWidget* parent = nullptr);

  // "label figure" of each tile, for tests.
  QStringList metricTexts() const;

  static ReportPdfJob pdfJob(const RecallEffectiveness& report, const ReportRange& range, bool persian);

 private:
  void showReport(const RecallEffectiveness& report);

  ReportMetricGrid* metrics_ = nullptr;
};

}  // namespace qiv
