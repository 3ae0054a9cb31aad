#pragma once

// "/reports/appointments-by-provider": a clinic day's appointments per
// provider (booked, completed, no-shows), the most booked first, today by
// default and any day from the day button; it follows the appointments and
// the providers while open, and prints as a PDF table.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class ReportRowList;

class ProviderUtilizationReportPage : public ReportPage<QList<ProviderUtilizationRow>> {
 public:
  explicit ProviderUtilizationReportPage(ReportPageDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests.
  QString headline() const;
  ReportRowList* rows() const { return list_; }

 private:
  void showRows(const QList<ProviderUtilizationRow>& rows, const ReportRange& range);

  ThemedLabel* headline_ = nullptr;
  ReportRowList* list_ = nullptr;
};

}  // namespace qiv
