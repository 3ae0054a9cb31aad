/*
 * Shows what each provider charged in a range of days, with a grand total above the rows. The base
 * page calls load for the chosen range and passes the rows to showRows or, for an export, to
 * pdfJob. The total line and the list are made in the constructor's body, after the base has been
 * given a callback that uses them, so that callback must not run before the constructor ends.
 */
#include "presentation/features/reports/provider_production_page.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "presentation/features/reports/report_widgets.h"

namespace qiv {

namespace {

using ProductionRows = QList<ProviderProductionRow>;

ReportFrameSetup productionSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Provider production"), QStringLiteral("کارکرد درمانگران")};
  s.period = ReportPeriod::range;
  s.tables = {QStringLiteral("ledger_entries"), QStringLiteral("providers")};
  return s;
}

}  // namespace

// Needs nothing from the page, so it can be passed to the export as a plain function. The language
// comes in as an argument for the same reason.
ReportPdfJob ProviderProductionReportPage::pdfJob(const ProductionRows& rows, const ReportRange& range, bool persian) {
  ReportPdfJob job;
  job.table = providerProductionPdfTable(rows, persian);
  job.title = pick(persian, u"Provider production", u"کارکرد درمانگران");
  job.subtitle = reportPdfRange(range.from, range.to, persian);
  job.rtl = persian;
  job.fontSize = 9;
  return job;
}

ProviderProductionReportPage::ProviderProductionReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportPage<ProductionRows>(
          productionSetup(), deps.frame,
          [&] {
            Config c;
            ReportsService* reports = deps.reports;
            c.load = [reports](ReportRange range) {
              // The service gets the start of the first day and an exclusive end, so the last
              // chosen day is counted in full.
              return reports->providerProduction(reportStart(range.from), reportEndExclusive(range.to));
            };
            c.isEmpty = [](const ProductionRows& rows) { return rows.isEmpty(); };
            c.exportPdf =
                reportPdfExport<ProductionRows>(deps.deliverPdf, QStringLiteral("provider-production"), &pdfJob);
            c.show = [this](const ProductionRows& rows, const ReportRange&) { showRows(rows); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("providerProductionReportPage"));
  const ReportTotalRows body = addReportTotalRows(bodyColumn(), QStringLiteral("providerProduction:rows"));
  total_ = body.total;
  list_ = body.list;
}

// The total is the sum of the rows listed, so the two agree on screen: rows of 300 and 200 give
// 500. No row is skipped, and a removed provider's charges count too.
void ProviderProductionReportPage::showRows(const ProductionRows& rows) {
  const bool fa = persian();
  Money total;
  QList<ReportRowItem> items;
  for (const ProviderProductionRow& r : rows) {
    total += r.production;
    ReportRowItem item;
    item.id = r.providerId;
    item.title =
        reportProviderName(r.providerId, r.name, r.removed, fa, [](const QString& text) { return isolatedText(text); });
    // Decided from the same id and removed flag as the title above, so the flag matches the kind
    // of text shown; change the two calls together.
    item.titleIsName = reportProviderNameIsStored(r.providerId, r.removed);
    item.subtitle = reportChargesText(r.chargeCount, fa);
    item.amount = r.production;
    items << item;
  }
  total_->setTotal(pick(fa, u"Grand total", u"جمع کل"), total, fa);
  list_->setRows(items, fa);
}

QString ProviderProductionReportPage::totalText() const { return total_->text(); }

}  // namespace qiv
