/*
 * Shows one day's appointments for each provider: the booked count as the row's value, with
 * completed and missed visits under the name. Unlike a page over a range, it heads the list with
 * the day itself, so its show callback passes the range on to showRows along with the rows. Reads
 * also depend on the present time, which load hands to the service.
 */
#include "presentation/features/reports/provider_utilization_page.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_widgets.h"
#include "uikit/components/themed_label.h"

namespace qiv {

namespace {

using UtilizationRows = QList<ProviderUtilizationRow>;

// One day is chosen at a time. The headline and the PDF subtitle both count on this: the headline
// shows just the first day of the range.
ReportFrameSetup utilizationSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Appointments by provider"), QStringLiteral("نوبت‌های درمانگران")};
  s.period = ReportPeriod::day;
  s.tables = {QStringLiteral("appointments"), QStringLiteral("providers")};
  return s;
}

}  // namespace

ProviderUtilizationReportPage::ProviderUtilizationReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportPage<UtilizationRows>(
          utilizationSetup(), deps.frame,
          [&] {
            Config c;
            ReportsService* reports = deps.reports;
            // Tests or the frame may supply the clock; otherwise the system's is used. It is
            // called at every load, so a later read of the same day is made with the later time.
            auto now = deps.frame.now ? deps.frame.now : [] { return DateTime::now(); };
            c.load = [reports, now](ReportRange range) {
              // Even a single day is passed as a span, from its start to an exclusive end, because
              // the service's method takes a range.
              return reports->providerUtilizationRange(reportStart(range.from), reportEndExclusive(range.to), now());
            };
            c.isEmpty = [](const UtilizationRows& rows) { return rows.isEmpty(); };
            c.exportPdf = reportPdfExport<UtilizationRows>(
                deps.deliverPdf, QStringLiteral("appointments-by-provider"),
                [](const UtilizationRows& rows, const ReportRange& range, bool fa) {
                  ReportPdfJob job;
                  job.table = providerUtilizationPdfTable(rows, fa);
                  job.title = pick(fa, u"Appointments by provider", u"نوبت‌های درمانگران");
                  job.subtitle = reportPdfSubtitle(range, ReportPeriod::day, fa);
                  job.rtl = fa;
                  job.fontSize = 9;
                  return job;
                });
            c.show = [this](const UtilizationRows& rows, const ReportRange& range) { showRows(rows, range); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("providerUtilizationReportPage"));
  // Asking for the headline kind of head is what provides the headline label kept below; no total
  // line is kept, as this page shows none.
  const ReportTotalRows body =
      addReportTotalRows(bodyColumn(), QStringLiteral("providerUtilization:rows"), ReportRowsHead::headline);
  headline_ = body.headline;
  list_ = body.list;
}

void ProviderUtilizationReportPage::showRows(const UtilizationRows& rows, const ReportRange& range) {
  const bool fa = persian();
  // Written at every show, since both the day and the interface's language may have changed since
  // the last one.
  headline_->setText(localizeReportDigits(reportDayText(range.from, fa), fa));
  QList<ReportRowItem> items;
  for (const ProviderUtilizationRow& r : rows) {
    ReportRowItem item;
    item.id = r.providerId;
    item.title =
        reportProviderName(r.providerId, r.name, r.removed, fa, [](const QString& text) { return isolatedText(text); });
    item.titleIsName = reportProviderNameIsStored(r.providerId, r.removed);
    // With 8 booked, 5 completed and 1 missed, the row shows 8 as its value and "Completed: 5" and
    // "No-shows: 1" beneath. The two need not add up to the booked count, as other visits may
    // still lie ahead.
    item.subtitle =
        joinParts({pick(fa, u"Completed", u"انجام‌شده") + QStringLiteral(": ") + reportCount(r.completed, fa),
                   pick(fa, u"No-shows", u"نوبت‌های ازدست‌رفته") + QStringLiteral(": ") +
                       reportCount(r.noShows, fa)},
                  fa);
    item.value = reportCount(r.booked, fa);
    items << item;
  }
  list_->setRows(items, fa);
}

QString ProviderUtilizationReportPage::headline() const { return headline_->text(); }

}  // namespace qiv
