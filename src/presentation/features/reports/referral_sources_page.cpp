/*
 * Counts new patients by source over a range of days. The constructor hands the frame a set of
 * callbacks, then builds the total line and the list; once a read succeeds the frame calls
 * showRows, which refills both from the same rows. The widgets are built once and updated in
 * place, so showRows can run again when the language changes.
 */
#include "presentation/features/reports/referral_sources_page.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/reports/report_widgets.h"

namespace qiv {

namespace {

using SourceRows = QList<ReferralSourceRow>;

ReportFrameSetup sourcesSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Referral sources"), QStringLiteral("نحوهٔ آشنایی بیماران")};
  s.tables = {QStringLiteral("patients"), QStringLiteral("appointments")};
  return s;
}

}  // namespace

ReferralSourcesReportPage::ReferralSourcesReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportPage<SourceRows>(
          sourcesSetup(), deps.frame,
          [&] {
            Config c;
            ReportsService* reports = deps.reports;
            // The service pointer is copied into the callback because deps is gone once the
            // constructor returns, while reads go on for the page's life.
            c.load = [reports](ReportRange range) {
              return reports->referralSources(reportStart(range.from), reportEndExclusive(range.to));
            };
            c.isEmpty = [](const SourceRows& rows) { return rows.isEmpty(); };
            c.exportPdf =
                reportPdfExport<SourceRows>(deps.deliverPdf, QStringLiteral("referral-sources"),
                                            [](const SourceRows& rows, const ReportRange& range, bool fa) {
                                              ReportPdfJob job;
                                              job.table = referralSourcesPdfTable(rows, fa);
                                              job.title = pick(fa, u"Referral sources", u"نحوهٔ آشنایی بیماران");
                                              job.subtitle = reportPdfSubtitle(range, ReportPeriod::range, fa);
                                              job.rtl = fa;
                                              job.fontSize = 10;
                                              return job;
                                            });
            // The page is not built yet when this is captured; that works because the frame first
            // reads when shown, after the constructor body has set total_ and list_.
            c.show = [this](const SourceRows& rows, const ReportRange&) { showRows(rows); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("referralSourcesReportPage"));
  const ReportTotalRows body = addReportTotalRows(bodyColumn(), QStringLiteral("referralSources:rows"));
  total_ = body.total;
  list_ = body.list;
}

void ReferralSourcesReportPage::showRows(const SourceRows& rows) {
  const bool fa = persian();
  qint64 total = 0;
  QList<ReportRowItem> items;
  for (const ReferralSourceRow& r : rows) {
    total += r.newPatients;
    ReportRowItem item;
    item.id = r.source;
    item.title = referralSourceLabel(r.source, fa);
    // Patients without a source still count towards the total, but their row's label isn't marked
    // as a name.
    item.titleIsName = !r.source.isEmpty();
    item.value = reportCount(r.newPatients, fa);
    items << item;
  }
  total_->setText(pick(fa, u"New patients", u"بیماران جدید") + QStringLiteral(": ") + reportCount(total, fa), fa);
  list_->setRows(items, fa);
}

QString ReferralSourcesReportPage::totalText() const { return total_->text(); }

}  // namespace qiv
