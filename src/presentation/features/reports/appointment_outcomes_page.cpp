/*
 * Fills a ReportFiguresSpec with labels, a loader and a formatter, and hands it to the shared
 * figures page, which the page class only configures and names.
 */
#include "presentation/features/reports/appointment_outcomes_page.h"

#include "core/utils/money_context.h"

namespace qiv {

namespace {

ReportFiguresSpec<AppointmentOutcomes> outcomesSpec(ReportsService* reports, std::function<DateTime()> now) {
  ReportFiguresSpec<AppointmentOutcomes> s;
  s.setup.title = {QStringLiteral("Appointment outcomes"), QStringLiteral("نتایج نوبت‌ها")};
  s.setup.tables = {QStringLiteral("appointments")};
  s.stem = QStringLiteral("appointment-outcomes");
  using I = AppIconKind;
  s.labels = {
      {u"Appointments", u"نوبت‌ها", I::eventAvailable},
      {u"Completed", u"انجام‌شده", I::checkCircle},
      {u"No-shows", u"نوبت‌های ازدست‌رفته", I::personOff},
      {u"Cancelled", u"لغوشده", I::cancelCircle},
      {u"No-show rate", u"نرخ نوبت‌های ازدست‌رفته", I::warningAmber, true},
      {u"Cancellation rate", u"نرخ لغو", I::close},
  };
  // An empty clock falls back to the system's here, before the loader copies it, so now() in the
  // loader always has something to call.
  if (!now) now = [] { return DateTime::now(); };
  s.load = [reports, now](ReportRange range) {
    return reports->appointmentOutcomes(reportStart(range.from), reportEndExclusive(range.to), now());
  };
  // The figures carry no label, so their order must stay that of s.labels. Booked includes the
  // cancelled: with 20 booked and 5 cancelled the first tile reads 15, while the cancellation rate
  // still divides by all 20, giving 0.25. The check for zero booked keeps that division from 0 /
  // 0.
  s.figures = [](const AppointmentOutcomes& r, bool fa) -> QList<ReportFigure> {
    const MoneyContext m(fa);
    return {{reportCount(r.booked - r.cancelled, fa)},
            {reportCount(r.completed, fa)},
            {reportCount(r.noShows, fa)},
            {reportCount(r.cancelled, fa)},
            {m.percent(r.noShowRate())},
            {m.percent(r.booked == 0 ? 0.0 : double(r.cancelled) / r.booked)}};
  };
  s.isEmpty = [](const AppointmentOutcomes& r) { return r.booked == 0; };
  return s;
}

}  // namespace

AppointmentOutcomesReportPage::AppointmentOutcomesReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportFiguresPage<AppointmentOutcomes>(outcomesSpec(deps.reports, deps.frame.now), std::move(deps.frame),
                                             std::move(deps.deliverPdf), parent) {
  setObjectName(QStringLiteral("appointmentOutcomesReportPage"));
}

}  // namespace qiv
