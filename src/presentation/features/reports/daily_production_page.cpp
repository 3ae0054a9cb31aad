/*
 * Describes a single day's figures as a spec for the shared figures page. The period is a day, so
 * the loader works from the start of the range alone, and both the emptiness test and the export
 * test are constant.
 */
#include "presentation/features/reports/daily_production_page.h"

namespace qiv {

namespace {

ReportFiguresSpec<DailyProductionReport> dailySpec(ReportsService* reports) {
  ReportFiguresSpec<DailyProductionReport> s;
  s.setup.title = {QStringLiteral("Daily production"), QStringLiteral("کارکرد روزانه")};
  s.setup.period = ReportPeriod::day;
  s.setup.tables = {QStringLiteral("appointments"), QStringLiteral("ledger_entries"), QStringLiteral("patients")};
  s.stem = QStringLiteral("daily-production");
  s.minTileWidth = 200;
  using I = AppIconKind;
  // Seven labels, matched by position with the seven figures below; adding or moving one means
  // changing both lists.
  s.labels = {
      {u"Appointments", u"نوبت‌ها", I::eventAvailable},
      {u"Completed", u"انجام‌شده", I::checkCircle},
      {u"No-shows", u"نوبت‌های ازدست‌رفته", I::personOff},
      {u"Cancelled", u"لغوشده", I::cancelCircle},
      // Counted by the day of their first visit, not by when their file was opened.
      {u"New patients (first visit)", u"بیماران جدید (نخستین ویزیت)", I::person},
      {u"Production", u"کارکرد", I::currency, true},
      {u"Collections", u"وصولی‌ها", I::receipt},
  };
  // Only range.from is read. The service gets the day as local midnight along with the bounds of
  // that same day, the end being exclusive, so an entry made at the next midnight belongs to the
  // next day.
  s.load = [reports](ReportRange range) {
    const QDate d = range.from;
    return reports->dailyProduction(DateTime::local(d.year(), d.month(), d.day()), reportStart(d),
                                    reportEndExclusive(d));
  };
  // Five counts come as finished text, then two amounts as Money with the text left empty.
  s.figures = [](const DailyProductionReport& r, bool fa) -> QList<ReportFigure> {
    return {{reportCount(r.visits, fa)},
            {reportCount(r.completed, fa)},
            {reportCount(r.noShows, fa)},
            {reportCount(r.cancelled, fa)},
            {reportCount(r.newPatients, fa)},
            {{}, r.production},
            {{}, r.collections}};
  };
  // A quiet day is still a day: its zeros show and print.
  s.isEmpty = [](const DailyProductionReport&) { return false; };
  // Stated outright so that a day of zeros can be exported too, in line with isEmpty.
  s.canExport = [](const DailyProductionReport&) { return true; };
  return s;
}

}  // namespace

DailyProductionReportPage::DailyProductionReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportFiguresPage<DailyProductionReport>(dailySpec(deps.reports), std::move(deps.frame),
                                               std::move(deps.deliverPdf), parent) {
  setObjectName(QStringLiteral("dailyProductionReportPage"));
}

}  // namespace qiv
