#pragma once

// "/reports/referral-sources": where the new patients of a range of days
// came from, the most first, under their total; it follows the patients and
// the appointments while open, and prints as a PDF table.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class ReportRowList;
class ReportSummaryLine;

class ReferralSourcesReportPage : public ReportPage<QList<ReferralSourceRow>> {
 public:
  explicit ReferralSourcesReportPage(ReportPageDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests.
  QString totalText() const;
  ReportRowList* rows() const { return list_; }

 private:
  void showRows(const QList<ReferralSourceRow>& rows);

  ReportSummaryLine* total_ = nullptr;
  ReportRowList* list_ = nullptr;
};

}  // namespace qiv
