/*
 * Shows one member's own figures, or a note when the account has no provider link. Each load takes
 * the link from the session and runs readOwn, which reads the charges and visits of all providers
 * and lets ownProduction pick the member's. The result goes to showReport for the screen and to
 * minePdf for paper. Both rely on one order of six figures, shared by the label table, the value
 * lists and the metric icons. A change of the session's revision schedules another read, so a new
 * link shows without reopening the page.
 */
#include "presentation/features/reports/my_production_page.h"

#include "core/utils/text_helpers.h"
#include "data/reports/reports_service.h"
#include "data/session/clinic_session.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "presentation/features/reports/report_widgets.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"

#include <QLocale>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

ReportFrameSetup mineSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("My production"), QStringLiteral("کارکرد من")};
  s.period = ReportPeriod::range;
  s.tables = {QStringLiteral("ledger_entries"), QStringLiteral("appointments"), QStringLiteral("providers")};
  return s;
}

// Takes a fraction, not a percentage, and rounds to no decimals: 5 of 6 is 0.8333, times 100 is
// 83.33, shown as "83%". The locale supplies the digits, and the sign is chosen to match them.
QString minePercent(bool fa, double fraction) {
  const QLocale locale =
      fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  return locale.toString(fraction * 100, 'f', 0) + (fa ? QStringLiteral("٪") : QStringLiteral("%"));
}

// Each pair is English, then Persian. The order is a contract with mineValues, with the values in
// showReport and with the icons given to the metric grid: moving a row here alone would put a
// label on another figure.
const char16_t* const kMineLabels[][2] = {
    {u"Charges", u"خدمات ثبت‌شده"},
    {u"Average charge", u"میانگین هر خدمت"},
    {u"Appointments", u"نوبت‌ها"},
    {u"Completed", u"انجام‌شده"},
    {u"No-shows", u"نوبت‌های ازدست‌رفته"},
    {u"Completion rate", u"نرخ انجام"},
};

// The arguments are the coroutine's own copies: the page may close while it reads.
QCoro::Task<OwnProductionReport> readOwn(ReportsService* reports, std::optional<QString> link, ReportRange range,
                                         DateTime now) {
  // A missing or blank link ends here with a default report, before either query runs.
  if (link.value_or(QString()).trimmed().isEmpty()) co_return OwnProductionReport{};
  // Both queries get the same bounds, so charges and visits cover the same days.
  const DateTime from = reportStart(range.from), to = reportEndExclusive(range.to);
  const QList<ProviderProductionRow> charges = co_await reports->providerProduction(from, to);
  const QList<ProviderUtilizationRow> visits = co_await reports->providerUtilizationRange(from, to, now);
  QHash<QString, ProviderCharges> production;
  const QString mine = link->trimmed();
  QString name;
  // The rows of all providers are collected, keyed by id. An insert replaces an earlier entry with
  // the same key, so this counts on one row per provider.
  for (const ProviderProductionRow& r : charges) {
    production.insert(r.providerId, {r.chargeCount, r.production});
    if (r.providerId == mine && !r.name.isEmpty()) name = r.name;
  }
  QHash<QString, ProviderVisits> booked;
  QHash<QString, int> due;
  // The name from the charges wins. A member with visits but no charges in the range is named from
  // here instead.
  for (const ProviderUtilizationRow& r : visits) {
    booked.insert(r.providerId, {r.booked, r.completed, r.noShows});
    due.insert(r.providerId, r.due);
    if (r.providerId == mine && name.isEmpty()) name = r.name;
  }
  OwnProductionReport report = ownProduction(production, link, booked, due);
  report.providerName = name;
  co_return report;
}

// The six figures' values, as the page and its PDF show them.
QList<QString> mineValues(const OwnProductionReport& r, bool fa) {
  // The completion rate is measured against the visits due when that count is known, else against
  // all booked. With 10 booked, 8 due and 6 completed it is 6 / 8 = 75%, not 60%. A zero divisor
  // gives 0% and zero charges give an average of 0, so neither divides by zero.
  const int divisor = r.due.value_or(r.booked);
  return {
      reportCount(r.chargeCount, fa), reportMoney(fa, r.chargeCount == 0 ? 0.0 : r.production.toReal() / r.chargeCount),
      reportCount(r.booked, fa),      reportCount(r.completed, fa),
      reportCount(r.noShows, fa),     minePercent(fa, divisor == 0 ? 0.0 : double(r.completed) / divisor)};
}

// This report has no table: everything goes into the summary lines. An unlinked member's PDF
// carries the one line saying so and no figures, since zeros would read as a real result.
ReportPdfJob minePdf(const OwnProductionReport& r, const ReportRange& range, bool fa) {
  ReportPdfJob job;
  job.title = pick(fa, u"My production", u"کارکرد من");
  job.subtitle = reportPdfSubtitle(range, ReportPeriod::range, fa);
  // On paper it says whose figures they are.
  if (!r.providerName.trimmed().isEmpty())
    job.subtitle =
        isolatedText(r.providerName.trimmed()) + (fa ? QStringLiteral("، ") : QStringLiteral(" · ")) + job.subtitle;
  job.rtl = fa;
  if (!r.linked) {
    job.summary << ReportSummaryEntry{pick(fa, u"Not linked to a provider", u"به درمانگری متصل نیست"), QString()};
    return job;
  }
  job.summary << ReportSummaryEntry{pick(fa, u"Production", u"کارکرد"), reportMoney(fa, r.production.toReal())};
  // The entry without a value sets the production apart from the six figures below it.
  job.summary << std::nullopt;
  const QList<QString> values = mineValues(r, fa);
  for (int i = 0; i < 6; ++i)
    job.summary << ReportSummaryEntry{pick(fa, kMineLabels[i][0], kMineLabels[i][1]), values[i]};
  return job;
}

}  // namespace

MyProductionPage::MyProductionPage(MyProductionDeps deps, QWidget* parent)
    : ReportPage<OwnProductionReport>(
          mineSetup(), deps.frame,
          [&] {
            // This lambda runs while the base is being built, before deps_ takes over deps by
            // move. Here deps is still whole; the constructor's body has to use deps_ instead.
            Config c;
            ReportsService* reports = deps.reports;
            ClinicSession* session = deps.session;
            auto now = deps.frame.now ? deps.frame.now : [] { return DateTime::now(); };
            // The link and the clock are read at each load, not captured once, so a reread sees
            // the present link and time. Without a session the member counts as unlinked.
            c.load = [reports, session, now](ReportRange range) {
              return readOwn(reports, session ? session->providerId : std::nullopt, range, now());
            };
            // A member linked to no provider is never "no data": the note shows.
            c.isEmpty = [](const OwnProductionReport& r) {
              // One figure other than zero is enough to show the report: a member with booked
              // visits and no charges still sees them.
              return r.linked && r.chargeCount == 0 && r.booked == 0 && r.production == Money();
            };
            c.exportPdf =
                reportPdfExport<OwnProductionReport>(deps.deliverPdf, QStringLiteral("my-production"), minePdf);
            c.show = [this](const OwnProductionReport& r, const ReportRange&) { showReport(r); };
            return c;
          }(),
          parent),
      deps_(std::move(deps)) {
  setObjectName(QStringLiteral("myProductionPage"));
  auto* host = new QWidget;
  stack_ = new QStackedLayout(host);
  note_ = new QWidget;
  auto* noteColumn = new QVBoxLayout(note_);
  // One part of the free height goes above the note and two parts below, so it sits somewhat
  // higher than the middle.
  noteColumn->addStretch(1);
  noteColumn->addWidget(new ThemedIcon(AppIconKind::person, 40, &OrvaneColors::inkMuted), 0, Qt::AlignHCenter);
  noteText_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  noteText_->setWordWrap(true);
  noteText_->setAlignment(Qt::AlignCenter);
  noteText_->setMaximumWidth(520);
  noteColumn->addWidget(noteText_, 0, Qt::AlignHCenter);
  noteColumn->addStretch(2);
  figures_ = new QWidget;
  figures_->setMaximumWidth(kReportMaxWidth);
  auto* column = new QVBoxLayout(figures_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  headline_ = new ThemedLabel(QString(), &OrvaneText::display, &OrvaneColors::ink);
  // At the reading start in either language, the amount in its own direction.
  headline_->setElided(true);
  own_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  own_->setWordWrap(true);
  column->addWidget(headline_);
  column->addWidget(own_);
  metrics_ = new ReportMetricGrid({AppIconKind::receipt, AppIconKind::currency, AppIconKind::schedule,
                                   AppIconKind::checklist, AppIconKind::personOff, AppIconKind::checkCircle},
                                  180);
  column->addSpacing(8);
  column->addWidget(metrics_);
  column->addStretch(1);
  auto* centred = new QWidget;
  auto* centre = new QHBoxLayout(centred);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(1);
  // The large stretch gives the figures nearly all the width until they reach their maximum; past
  // that the two side stretches share the rest and keep them centred.
  centre->addWidget(figures_, 1000);
  centre->addStretch(1);
  // The order matters: the note is page 0 and the figures' wrapper page 1, the index showReport
  // switches to. The wrapper is the stack's page, not figures_, so figures_ could not be passed to
  // setCurrentWidget.
  stack_->addWidget(note_);
  stack_->addWidget(centred);
  bodyColumn()->addWidget(host, 1);
  // A change of the member's provider link reads the page again.
  if (deps_.session)
    QObject::connect(deps_.session, &ClinicSession::revisionChanged, this, [this] { scheduleReread(); });
}

// Fills just the side of the stack it is about to show. For an unlinked member it returns early
// and leaves the old figures in place behind the note.
void MyProductionPage::showReport(const OwnProductionReport& r) {
  const bool fa = persian();
  if (!r.linked) {
    noteText_->setText(pick(
        fa,
        u"Your account is not linked to a provider yet, so the app cannot tell which work is yours. "
        u"An administrator can link it on the team screen.",
        u"حساب شما هنوز به هیچ درمانگری متصل نشده است، پس برنامه نمی‌داند کدام کارها از شماست. "
        u"مدیر می‌تواند در صفحهٔ تیم آن را متصل کند."));
    stack_->setCurrentWidget(note_);
    return;
  }
  headline_->setText(reportMoney(fa, r.production.toReal()));
  own_->setText(pick(
      fa,
      u"Your own figures only. Practice-wide totals and other providers' numbers are a separate "
      u"permission.",
      u"فقط ارقام خودتان. جمع کل مطب و ارقام درمانگران دیگر دسترسی جداگانه‌ای دارد."));
  // The same divisor rule as in mineValues; the two must change together or the page and its PDF
  // would show different rates.
  const int divisor = r.due.value_or(r.booked);
  // The second value stays empty because the average charge is set below as an amount, not as
  // text.
  const QString values[] = {
      reportCount(r.chargeCount, fa), QString(),
      reportCount(r.booked, fa),      reportCount(r.completed, fa),
      reportCount(r.noShows, fa),     minePercent(fa, divisor == 0 ? 0.0 : double(r.completed) / divisor),
  };
  QList<ReportMetric> metrics;
  for (int i = 0; i < 6; ++i) {
    ReportMetric m;
    m.label = pick(fa, kMineLabels[i][0], kMineLabels[i][1]);
    m.value = values[i];
    metrics << m;
  }
  // Index 1 is the average charge in the label table. A production of 900 over 4 charges gives
  // 225; no charges gives a zero amount.
  metrics[1].amount = r.chargeCount == 0 ? Money() : Money::fromReal(r.production.toReal() / r.chargeCount);
  metrics_->setMetrics(metrics, fa);
  stack_->setCurrentIndex(1);
}

// The first page added to a stacked layout becomes its current one, so the note is current even
// before a report arrives. Asking showsBody() as well keeps that from counting as a note on
// screen.
bool MyProductionPage::showsNote() const { return stack_->currentWidget() == note_ && showsBody(); }
QString MyProductionPage::headline() const { return headline_->text(); }

QStringList MyProductionPage::metricTexts() const { return metrics_->texts(); }

}  // namespace qiv
