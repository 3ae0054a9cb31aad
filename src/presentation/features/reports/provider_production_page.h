#pragma once

// "/reports/provider-production": what each provider charged over a range
// of days, the most first, under the grand total; it follows the ledger and
// the providers while open, and prints as a PDF.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class ReportRowList;
class ReportSummaryLine;

class ProviderProductionReportPage : public ReportPage<QList<ProviderProductionRow>> {
 public:
  explicit ProviderProductionReportPage(ReportPageDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests.
  QString totalText() const;
  ReportRowList* rows() const { return list_; }

  // The PDF job of a range's rows in the interface's language.
  static ReportPdfJob pdfJob(const QList<ProviderProductionRow>& rows, const ReportRange& range, bool persian);

 private:
  void showRows(const QList<ProviderProductionRow>& rows);

  ReportSummaryLine* total_ = nullptr;
  ReportRowList* list_ = nullptr;
};

}  // namespace qiv
