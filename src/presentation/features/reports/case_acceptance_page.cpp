/*
 * Describes the case acceptance report as a spec of labels, loader and formatter for the shared
 * figures page. The one sum it makes itself, the proposed amount, serves both as a tile and as the
 * test for whether there is anything to export.
 */
#include "presentation/features/reports/case_acceptance_page.h"

#include "core/utils/money_context.h"

namespace qiv {

namespace {

// Every proposed amount is in exactly one of three states, so their sum is the whole: 600
// accepted, 100 declined and 300 undecided make 1000 proposed.
Money proposedOf(const ItemAcceptanceSummary& s) { return s.accepted + s.declined + s.undecided; }

ReportFiguresSpec<CaseAcceptanceReport> acceptanceSpec(ReportsService* reports) {
  ReportFiguresSpec<CaseAcceptanceReport> s;
  s.setup.title = {QStringLiteral("Case acceptance"), QStringLiteral("پذیرش طرح درمان")};
  s.setup.tables = {QStringLiteral("treatment_plans"), QStringLiteral("treatment_plan_items")};
  s.stem = QStringLiteral("case-acceptance");
  using I = AppIconKind;
  s.labels = {
      {u"Treatment Plans", u"طرح‌های درمان", I::checklist},
      {u"Proposed", u"پیشنهادشده", I::receipt},
      {u"Accepted", u"پذیرفته‌شده", I::thumbUp, true},
      {u"Declined", u"ردشده", I::thumbDown},
      {u"Undecided", u"در انتظار تصمیم", I::helpOutline},
      {u"Acceptance rate", u"نرخ پذیرش", I::checkCircle, true},
  };
  s.load = [reports](ReportRange range) {
    return reports->caseAcceptance(reportStart(range.from), reportEndExclusive(range.to));
  };
  // Listed in the order of s.labels. Counts and the rate come as finished text; the amounts leave
  // the text empty and pass the Money itself.
  s.figures = [](const CaseAcceptanceReport& r, bool fa) -> QList<ReportFigure> {
    const ItemAcceptanceSummary& v = r.summary;
    return {{reportCount(r.plans, fa)}, {{}, proposedOf(v)}, {{}, v.accepted},
            {{}, v.declined},           {{}, v.undecided},   {MoneyContext(fa).percent(v.acceptanceRate())}};
  };
  // Emptiness goes by the number of plans and not by money, so a range with 2 plans worth nothing
  // still shows its tiles although canExport refuses it.
  s.isEmpty = [](const CaseAcceptanceReport& r) { return r.plans == 0; };
  // Plans of nothing but free lines show, but there is nothing to print.
  s.canExport = [](const CaseAcceptanceReport& r) { return proposedOf(r.summary) > Money(); };
  return s;
}

}  // namespace

CaseAcceptanceReportPage::CaseAcceptanceReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportFiguresPage<CaseAcceptanceReport>(acceptanceSpec(deps.reports), std::move(deps.frame),
                                              std::move(deps.deliverPdf), parent) {
  setObjectName(QStringLiteral("caseAcceptanceReportPage"));
}

}  // namespace qiv
