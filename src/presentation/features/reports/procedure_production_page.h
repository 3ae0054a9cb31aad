#pragma once

// "/reports/production-by-procedure": which procedures earned the most over
// a range of days, under the grand total; it follows the ledger and the plan
// lines while open, and prints as a PDF.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class ReportRowList;
class ReportSummaryLine;

// A procedure row's title: the catalog's name of its code in the
// interface's language, else the stored description (then a name).
struct ReportProcedureName {
  QString name;
  bool stored = false;
};
ReportProcedureName reportProcedureName(const ProcedureProductionRow& row, bool persian);

class ProductionByProcedureReportPage : public ReportPage<QList<ProcedureProductionRow>> {
 public:
  explicit ProductionByProcedureReportPage(ReportPageDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests.
  QString totalText() const;
  ReportRowList* rows() const { return list_; }

  static ReportPdfJob pdfJob(const QList<ProcedureProductionRow>& rows, const ReportRange& range, bool persian);

 private:
  void showRows(const QList<ProcedureProductionRow>& rows);

  ReportSummaryLine* total_ = nullptr;
  ReportRowList* list_ = nullptr;
};

}  // namespace qiv
