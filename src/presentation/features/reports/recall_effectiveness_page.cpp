#include "presentation/features/reports/recall_effectiveness_page.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "presentation/features/reports/report_widgets.h"

#include <QVBoxLayout>

namespace qiv {

namespace {

ReportFrameSetup recallSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Recall effectiveness"), QStringLiteral("اثربخشی یادآوری مراجعه")};
  s.period = ReportPeriod::range;
  s.monthsBack = 2;
  s.tables = {QStringLiteral("reminders"), QStringLiteral("appointments")};
  return s;
}

const char16_t* const kRecallLabels[][2] = {
    {u"Recalls", u"یادآوری مراجعه"},
    {u"Booked", u"نوبت‌گرفته"},
    {u"Pending", u"در انتظار"},
    {u"Dismissed", u"کنارگذاشته‌شده"},
    {u"Recall rate", u"نرخ نوبت‌گیری"},
};

double recallRate(const RecallEffectiveness& r) { return r.recalls == 0 ? 0.0 : double(r.booked) / r.recalls; }

// The five figures, as the screen and the PDF write them.
QStringList recallFigures(const RecallEffectiveness& r, bool persian) {
  return {reportCount(r.recalls, persian), reportCount(r.booked, persian), reportCount(r.pending, persian),
          reportCount(r.dismissed, persian), MoneyContext(persian).percent(recallRate(r))};
}

}  // namespace

ReportPdfJob RecallEffectivenessReportPage::pdfJob(const RecallEffectiveness& report, const ReportRange& range,
                                                   bool persian) {
  const QStringList figures = recallFigures(report, persian);
  ReportPdfJob job;
  job.title = pick(persian, u"Recall effectiveness", u"اثربخشی یادآوری مراجعه");
  job.subtitle = reportPdfRange(range.from, range.to, persian);
  for (int i = 0; i < 5; ++i) {
    if (i == 4) job.summary << std::nullopt;
    job.summary << ReportSummaryEntry{pick(persian, kRecallLabels[i][0], kRecallLabels[i][1]), figures[i]};
  }
  job.rtl = persian;
  return job;
}

RecallEffectivenessReportPage::RecallEffectivenessReportPage(RecallEffectivenessPageDeps deps, QWidget* parent)
    : ReportPage<RecallEffectiveness>(
          recallSetup(), deps.frame,
          [&] {
            Config c;
            ReportsService* reports = deps.reports;
            c.load = [reports](ReportRange range) {
              return reports->recallEffectiveness(reportStart(range.from), reportEndExclusive(range.to));
            };
            c.isEmpty = [](const RecallEffectiveness& r) { return r.recalls == 0; };
            auto deliver = deps.deliverPdf ? deps.deliverPdf : presentReportPdf;
            c.exportPdf = [deliver](QWidget* page, std::shared_ptr<const RecallEffectiveness> report,
                                    ReportRange range) -> QCoro::Task<> {
              const bool fa = AppDate::isFa(page);
              co_await deliver(pdfJob(*report, range, fa),
                               reportPdfFileName(QStringLiteral("recall-effectiveness"), fa, range.from, range.to));
            };
            c.show = [this](const RecallEffectiveness& r, const ReportRange&) { showReport(r); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("recallEffectivenessReportPage"));
  QVBoxLayout* column = addReportContent(bodyColumn());
  column->setContentsMargins(16, 16, 16, 16);
  metrics_ = new ReportMetricGrid({AppIconKind::repeat, AppIconKind::checkCircle, AppIconKind::schedule,
                                   AppIconKind::cancelCircle, AppIconKind::eventAvailable},
                                  180);
  column->addWidget(metrics_);
  column->addStretch(1);
}

void RecallEffectivenessReportPage::showReport(const RecallEffectiveness& r) {
  const bool fa = persian();
  const QStringList figures = recallFigures(r, fa);
  QList<ReportMetric> metrics;
  for (int i = 0; i < 5; ++i) {
    ReportMetric m;
    m.label = pick(fa, kRecallLabels[i][0], kRecallLabels[i][1]);
    m.value = figures[i];
    metrics << m;
  }
  metrics_->setMetrics(metrics, fa);
}

QStringList RecallEffectivenessReportPage::metricTexts() const { return metrics_->texts(); }

}  // namespace qiv
