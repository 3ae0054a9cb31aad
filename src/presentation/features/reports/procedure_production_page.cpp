/*
 * Lists what each procedure earned in a range of days, under a grand total. The service's rows go
 * to showRows for the screen and to the static pdfJob for paper, and both name a row through
 * reportProcedureName, so a procedure has the same title in each. The total is added up here from
 * the rows on screen, not read separately.
 */
#include "presentation/features/reports/procedure_production_page.h"

#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "presentation/features/reports/report_widgets.h"
#include "uikit/pdf/pdf_text.h"

namespace qiv {

namespace {

using ProcedureRows = QList<ProcedureProductionRow>;

ReportFrameSetup procedureSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Production by procedure"), QStringLiteral("کارکرد به تفکیک خدمت")};
  s.period = ReportPeriod::range;
  s.tables = {QStringLiteral("ledger_entries"), QStringLiteral("treatment_plan_items")};
  return s;
}

}  // namespace

// The catalog is tried first, and just for a row with a code. A row without a code, or with one
// the catalog does not know, keeps its own name and is marked stored, which tells callers that the
// text may not be in the interface's language.
ReportProcedureName reportProcedureName(const ProcedureProductionRow& row, bool persian) {
  if (!row.code.isEmpty())
    if (const std::optional<DentalProcedure> p = ClinicConfig::instance().procedureCatalog.byCode(row.code))
      return {p->name(persian), false};
  return {row.name, true};
}

// Static, so it can be handed to the export as a plain function and called without a page.
ReportPdfJob ProductionByProcedureReportPage::pdfJob(const ProcedureRows& rows, const ReportRange& range,
                                                     bool persian) {
  ReportPdfJob job;
  // A stored name goes through pdfRun before it enters the table; a catalog name is already in the
  // interface's language and goes in as it is.
  job.table = procedureProductionPdfTable(rows, persian, [persian](const ProcedureProductionRow& r) {
    const ReportProcedureName n = reportProcedureName(r, persian);
    return n.stored ? pdfRun(n.name, persian) : n.name;
  });
  job.title = pick(persian, u"Production by procedure", u"کارکرد به تفکیک خدمت");
  job.subtitle = reportPdfRange(range.from, range.to, persian);
  job.rtl = persian;
  job.fontSize = 9;
  return job;
}

ProductionByProcedureReportPage::ProductionByProcedureReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportPage<ProcedureRows>(
          procedureSetup(), deps.frame,
          [&] {
            Config c;
            ReportsService* reports = deps.reports;
            c.load = [reports](ReportRange range) {
              return reports->productionByProcedure(reportStart(range.from), reportEndExclusive(range.to));
            };
            c.isEmpty = [](const ProcedureRows& rows) { return rows.isEmpty(); };
            c.exportPdf =
                reportPdfExport<ProcedureRows>(deps.deliverPdf, QStringLiteral("production-by-procedure"), &pdfJob);
            c.show = [this](const ProcedureRows& rows, const ReportRange&) { showRows(rows); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("productionByProcedureReportPage"));
  const ReportTotalRows body = addReportTotalRows(bodyColumn(), QStringLiteral("productionByProcedure:rows"));
  total_ = body.total;
  list_ = body.list;
}

void ProductionByProcedureReportPage::showRows(const ProcedureRows& rows) {
  const bool fa = persian();
  Money total;
  QList<ReportRowItem> items;
  for (const ProcedureProductionRow& r : rows) {
    total += r.production;
    const ReportProcedureName name = reportProcedureName(r, fa);
    // The prefixes in the id keep the two kinds of row apart: a code "X1" becomes "code:X1" and a
    // row without a code but named "X1" becomes "name:X1", so they never share an id.
    ReportRowItem item;
    // Rows group by code, or by name without one.
    item.id = r.code.isEmpty() ? QStringLiteral("name:") + r.name : QStringLiteral("code:") + r.code;
    item.title = name.name;
    // False for a catalog title, which is the app's own wording, and true for stored text.
    item.titleIsName = name.stored;
    item.subtitle = reportChargesText(r.chargeCount, fa);
    item.amount = r.production;
    items << item;
  }
  total_->setTotal(pick(fa, u"Grand total", u"جمع کل"), total, fa);
  list_->setRows(items, fa);
}

QString ProductionByProcedureReportPage::totalText() const { return total_->text(); }

}  // namespace qiv
