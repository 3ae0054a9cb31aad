/*
 * Sets up the generic figures page for one value, the recall counts of a span of days: how to read
 * it, when it counts as empty and how its five figures are worded. The figures are listed in the
 * order of the labels, so a new figure needs its label at the same position. No state is kept
 * here.
 */
#include "presentation/features/reports/recall_effectiveness_page.h"

#include "core/utils/money_context.h"

namespace qiv {

namespace {

// Zero recalls give 0 instead of a division by zero; the cast keeps the fraction, so 3 booked of 4
// recalls give 0.75.
double recallRate(const RecallEffectiveness& r) { return r.recalls == 0 ? 0.0 : double(r.booked) / r.recalls; }

ReportFiguresSpec<RecallEffectiveness> recallSpec(ReportsService* reports) {
  ReportFiguresSpec<RecallEffectiveness> s;
  s.setup.title = {QStringLiteral("Recall effectiveness"), QStringLiteral("اثربخشی یادآوری مراجعه")};
  s.setup.period = ReportPeriod::range;
  // Opened on 15 May in the Gregorian calendar, the range is 1 March to 15 May.
  s.setup.monthsBack = 2;
  s.setup.tables = {QStringLiteral("reminders"), QStringLiteral("appointments")};
  s.stem = QStringLiteral("recall-effectiveness");
  using I = AppIconKind;
  s.labels = {
      {u"Recalls", u"یادآوری مراجعه", I::repeat},
      {u"Booked", u"نوبت‌گرفته", I::checkCircle},
      {u"Pending", u"در انتظار", I::schedule},
      {u"Dismissed", u"کنارگذاشته‌شده", I::cancelCircle},
      {u"Recall rate", u"نرخ نوبت‌گیری", I::eventAvailable, true},
  };
  s.load = [reports](ReportRange range) {
    return reports->recallEffectiveness(reportStart(range.from), reportEndExclusive(range.to));
  };
  s.figures = [](const RecallEffectiveness& r, bool fa) -> QList<ReportFigure> {
    return {{reportCount(r.recalls, fa)},
            {reportCount(r.booked, fa)},
            {reportCount(r.pending, fa)},
            {reportCount(r.dismissed, fa)},
            {MoneyContext(fa).percent(recallRate(r))}};
  };
  s.isEmpty = [](const RecallEffectiveness& r) { return r.recalls == 0; };
  return s;
}

}  // namespace

RecallEffectivenessReportPage::RecallEffectivenessReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportFiguresPage<RecallEffectiveness>(recallSpec(deps.reports), std::move(deps.frame),
                                             std::move(deps.deliverPdf), parent) {
  setObjectName(QStringLiteral("recallEffectivenessReportPage"));
}

}  // namespace qiv
