// The reporting dashboard through the app's own wiring: the owner opens it
// from the command palette, reads the figures the registered service counts
// (a charge and a payment pulled by sync among them) and the six months'
// chart; a dentist holds no right to it.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"
#include "data/analytics/analytics_service.h"
#include "data/analytics/operations_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/recalls/outreach_list.h"
#include "presentation/features/reporting/dashboard_production_chart.h"
#include "presentation/features/reporting/insight_drilldown_page.h"
#include "presentation/features/reporting/reporting_dashboard_page.h"
#include "presentation/features/reports/my_production_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <chrono>

namespace qiv::test {
namespace {

// Gives an instant in the text form the rows carry: moved to UTC first, then cut to whole seconds,
// so the stamps written here don't depend on the machine's zone or on sub-second digits.
QString dashWireTime(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

// The pointer returned points into the list passed in, so that list has to outlive it; callers
// that keep the pointer hold the tiles in a local first. Labels are matched exactly and are in the
// language on screen, and a label that isn't there gives null.
const DashboardTileView* tileNamed(const QList<DashboardTileView>& tiles, const QString& label) {
  for (const DashboardTileView& t : tiles)
    if (t.label == label) return &t;
  return nullptr;
}

// A patient who was charged today and paid part of it, and owes an old charge.
void pullMoney(AppHarness& app) {
  const QString clinic = app.demoClinicId();
  // One stamp serves as created_at and updated_at for the rows below, while the ledger's own date
  // is set entry by entry.
  const QString stamp = dashWireTime(DateTime::now());
  // One second into the clinic's day, rather than the present moment, keeps the entries inside
  // today by the clinic's clock, whatever zone the machine runs in.
  const DateTime today = ClinicClock::dayStart(ClinicClock::today()).add(std::chrono::seconds(1));
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", "dash-p"},
                                                        {"clinic_id", clinic},
                                                        {"first_name", "Dana"},
                                                        {"last_name", "Figures"},
                                                        {"status", "active"},
                                                        {"created_at", stamp},
                                                        {"updated_at", stamp},
                                                        {"deleted", false}});
  // The entries differ in id, type, amount and instant alone. The amounts are positive for charge
  // and payment alike; the type says which way the money goes.
  const auto entry = [&](const char* id, const char* type, double amount, const DateTime& at) {
    app.backend().putRow(QStringLiteral("ledger_entries"), Json{{"id", id},
                                                                {"patient_id", "dash-p"},
                                                                {"type", type},
                                                                {"amount", amount},
                                                                {"date", dashWireTime(at)},
                                                                {"description", "Crown"},
                                                                {"clinic_id", clinic},
                                                                {"updated_at", stamp},
                                                                {"deleted", false}});
  };
  // Together the three leave Dana owing 843210 + 55000 - 120000 = 778210. A charge 100 days back
  // lies in an earlier calendar month whatever today is, so it adds to the debt without being one
  // of this month's charges.
  entry("dash-charge", "Charge", 843210.0, today);
  entry("dash-payment", "Payment", 120000.0, today);
  entry("dash-old", "Charge", 55000.0, DateTime::now().subtract(std::chrono::hours(24 * 100)));
  // The rows are so far on the backend alone. The pages and services read the local store, so the
  // sync has to finish before a test opens a page or asks for figures.
  runTask(app.registry().get<SyncEngine>().syncNow());
}

TEST(WholeAppDashboard, TheOwnerReadsThePracticesFiguresAndChartInBothLanguages) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  // English and light, since the labels and headings looked up below are the English ones.
  app.setLook(false, false);
  pullMoney(app);

  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Practice Dashboard")}, QStringLiteral("/reporting")));
  auto* page = app.pageAs<ReportingDashboardPage>();
  ASSERT_TRUE(page);
  // Both conditions matter: figures can be on show while a further read is still running, and the
  // tiles compared below should come from a finished one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->showsFigures() && !page->cubit()->state().loading; }));

  // The figures are the registered service's, the pulled money among them.
  const DashboardData d = runTask(app.registry().get<AnalyticsService>().compute(false, DateTime::now(), true));
  // These are lower bounds, because other entries the clinic has this month add to the pulled
  // ones. The exact comparison comes below, between the service's figure and the tile's text.
  EXPECT_GE(d.productionMtd, Money::fromReal(843210));
  EXPECT_GE(d.collectionsMtd, Money::fromReal(120000));
  const QList<DashboardTileView> tiles = page->tiles();
  ASSERT_EQ(tiles.size(), 10);
  const ClinicConfig& config = ClinicConfig::instance();
  const DashboardTileView* production = tileNamed(tiles, QStringLiteral("Production"));
  ASSERT_TRUE(production);
  // The expected text is built from the service's figure with the clinic's own money formatter, so
  // the check holds whatever else the clinic has booked and whatever currency it uses.
  EXPECT_EQ(production->value, config.isolatedMoney(false, d.productionMtd.toReal(), 0));
  // Production is a plain figure. The tile for money owed is different: the next test clicks it to
  // reach its list.
  EXPECT_FALSE(production->tappable);
  const DashboardTileView* collections = tileNamed(tiles, QStringLiteral("Collections"));
  ASSERT_TRUE(collections);
  EXPECT_EQ(collections->value, config.isolatedMoney(false, d.collectionsMtd.toReal(), 0));
  const DashboardTileView* owed = tileNamed(tiles, QStringLiteral("Outstanding (AR)"));
  ASSERT_TRUE(owed);
  EXPECT_GT(d.outstandingAr, Money());
  EXPECT_TRUE(owed->attention) << "money owed needs attention";
  EXPECT_EQ(owed->value, config.isolatedMoney(false, d.outstandingAr.toReal(), 0));
  EXPECT_EQ(tileNamed(tiles, QStringLiteral("Total patients"))->value, dashboardCount(d.totalPatients, false));
  // The heading names the Gregorian month in English; the Persian ending is checked after the
  // change of look.
  EXPECT_EQ(page->monthHeading(), QDate::currentDate().toString(QStringLiteral("MMMM yyyy")) + ", to date");

  // The chart: six months, the current one last and at the right in English.
  DashboardProductionChart* chart = page->chart();
  // Set 0 is production and set 1 collections. Both run over the same six slots, so last() is the
  // current month in either of them.
  ASSERT_EQ(chart->barSets().size(), 2);
  ASSERT_EQ(chart->slotLabels().size(), 6);
  EXPECT_EQ(chart->slotLabels().last(), QLocale().toString(QDate::currentDate(), QStringLiteral("MMM")));
  EXPECT_EQ(chart->barSets()[0].first, "Production");
  EXPECT_DOUBLE_EQ(chart->barSets()[0].second.last(), d.months.last().production.toReal());
  EXPECT_DOUBLE_EQ(chart->barSets()[1].second.last(), d.months.last().collections.toReal());
  // The arguments are the set and the slot: (0, 5) is production in the sixth slot, the current
  // month. The tip is the set's name and the amount on two lines.
  EXPECT_EQ(chart->hoverBar(0, 5), "Production\n" + dashboardMoney(false, d.months.last().production.toReal()));
  EXPECT_EQ(chart->hoverBar(-1, 0), QString()) << "leaving the bar takes the tip away";

  app.shootEveryLook(QStringLiteral("reporting"), QStringLiteral("dashboard_app"), 1280, 800);
  // The chart at the foot of the page, scrolled into sight.
  page->scrollToChart();
  app.shootEveryLook(QStringLiteral("reporting"), QStringLiteral("dashboard_chart_app"), 1280, 800);

  // In Persian the months are Jalali, the newest at the left.
  app.setLook(true, false);
  // The page is looked up again after the change of look instead of trusting the earlier pointer.
  page = app.pageAs<ReportingDashboardPage>();
  ASSERT_TRUE(page);
  // The change of language brings a new read with Jalali months. Waiting for the calendar flag and
  // the end of loading together keeps the old Gregorian figures from being checked.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->jalali() && !page->cubit()->state().loading; }));
  ASSERT_TRUE(page->cubit()->state().data);
  EXPECT_TRUE(page->cubit()->state().data->jalali);
  const DateTime now = DateTime::now();
  // The order of the slots is turned round: the newest month was last() in English and is first()
  // here.
  EXPECT_EQ(page->chart()->slotLabels().first(), jalaliMonthName(JalaliDate::fromDateTime(now).month));
  EXPECT_TRUE(page->monthHeading().endsWith(QString::fromUtf16(u"، تا امروز"))) << page->monthHeading().toStdString();
  // The count is the one computed before the language changed, so this shows the same number
  // written the Persian way.
  EXPECT_EQ(tileNamed(page->tiles(), QString::fromUtf16(u"کل بیماران"))->value, dashboardCount(d.totalPatients, true));
  app.setLook(false, false);
}

TEST(WholeAppDashboard, TheOwnerDrillsFromWhatIsOwedToThePatientsRowAndItsRecord) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  pullMoney(app);

  app.go(QStringLiteral("/reporting"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reporting")));
  auto* dashboard = app.pageAs<ReportingDashboardPage>();
  ASSERT_TRUE(dashboard);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return dashboard->showsFigures() && !dashboard->cubit()->state().loading; }));
  // Taken before leaving the page, so that the read made on coming back can be told from the
  // earlier ones at the end of the test.
  const int readsBefore = dashboard->cubit()->readsStarted();
  ASSERT_TRUE(app.click(dashboard->tileWidget(QStringLiteral("Outstanding (AR)"))));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/insights/outstanding-ar")));
  auto* drill = app.pageAs<InsightDrilldownPage>();
  ASSERT_TRUE(drill);
  // The view has other states besides the list, and cards can be looked up once the list itself is
  // showing.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return drill->list()->shown() == OutreachListView::Shown::list; }));
  WorklistCard* card = drill->list()->cardOf(QStringLiteral("dash-p"));
  ASSERT_TRUE(card) << "the pulled debt is listed";
  EXPECT_EQ(card->titleText(), "Dana Figures");
  // The same balances are read straight from the service, to hold the card's amount against them.
  const QList<BalanceDue> owed = runTask(app.registry().get<OperationsService>().overdueBalances());
  const auto mine =
      std::find_if(owed.begin(), owed.end(), [](const BalanceDue& b) { return b.patientId == u"dash-p"; });
  ASSERT_NE(mine, owed.end());
  EXPECT_EQ(card->subtitleText(), ClinicConfig::instance().isolatedMoney(false, mine->amount.toReal()));
  // 778210 in all: today's charge, the old charge and the payment are netted into one balance for
  // the patient, not just the part that is 100 days old.
  EXPECT_EQ(mine->amount, Money::fromReal(843210 + 55000 - 120000));
  app.shootEveryLook(QStringLiteral("reporting"), QStringLiteral("insight_outstanding_app"), 1280, 800);

  // The patient's record and back: the list is read again.
  drill = app.pageAs<InsightDrilldownPage>();
  ASSERT_TRUE(drill);
  // Nothing changes the patient's money while the record is open, so the list read again on the
  // way back must have the same number of rows.
  const int shownRows = int(drill->rows().size());
  ASSERT_TRUE(app.click(drill->list()->cardOf(QStringLiteral("dash-p"))->surface()));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/dash-p")));
  ASSERT_TRUE(app.router().pop());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/insights/outstanding-ar")));
  drill = app.pageAs<InsightDrilldownPage>();
  ASSERT_TRUE(drill);
  // Waits for the second read to end; counting rows during it could compare a list that is not
  // filled yet.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !drill->loading(); }));
  EXPECT_EQ(int(drill->rows().size()), shownRows);

  // Back on the dashboard, it reads once to catch up.
  ASSERT_TRUE(app.router().pop());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reporting")));
  dashboard = app.pageAs<ReportingDashboardPage>();
  ASSERT_TRUE(dashboard);
  // The counter is compared with the value from before the drill-down. More than that value is
  // enough, so the check doesn't depend on how many reads the return causes.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return dashboard->cubit()->readsStarted() > readsBefore; }));

  // A slug spelled any other way names no insight.
  app.go(QStringLiteral("/insights/Past-Due"));
  // The dashboard was the page before this, so a drill-down page found here could come from
  // nothing but the misspelt slug. The lower-case spelling just below does open one, which shows
  // that the case made the difference.
  EXPECT_FALSE(app.pageAs<InsightDrilldownPage>());
  app.go(QStringLiteral("/insights/past-due"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/insights/past-due")));
  drill = app.pageAs<InsightDrilldownPage>();
  ASSERT_TRUE(drill);
  EXPECT_EQ(drill->insight(), DashboardInsight::pastDue);
}

// The routes are entered directly, not through a link, so the test covers the right to the page
// itself and not just whether a button is offered. The drill-down is tried as well as the
// dashboard, since it shows the same kind of figures.
TEST(WholeAppDashboard, ADentistHoldsNoRightToThePracticesFigures) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.go(QStringLiteral("/reporting"));
  EXPECT_FALSE(app.pageAs<ReportingDashboardPage>());
  app.go(QStringLiteral("/insights/outstanding-ar"));
  EXPECT_FALSE(app.pageAs<InsightDrilldownPage>());
}

TEST(WholeAppOwnProduction, ADentistFollowsTheHomesLinkToTheirOwnProduction) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  // The charge below is booked under this id. Without it the amount would not count as the
  // signed-in dentist's own, so a missing id stops the test here.
  const std::optional<QString> provider = app.registry().get<ClinicSession>().providerId;
  ASSERT_TRUE(provider && !provider->isEmpty()) << "the demo dentist is a provider";
  const QString stamp = dashWireTime(DateTime::now());
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", "own-p"},
                                                        {"clinic_id", app.demoClinicId()},
                                                        {"first_name", "Own"},
                                                        {"last_name", "Work"},
                                                        {"status", "active"},
                                                        {"created_at", stamp},
                                                        {"updated_at", stamp},
                                                        {"deleted", false}});
  app.backend().putRow(
      QStringLiteral("ledger_entries"),
      Json{{"id", "own-charge"},
           {"patient_id", "own-p"},
           {"type", "Charge"},
           {"amount", 432100.0},
           {"date", dashWireTime(ClinicClock::dayStart(ClinicClock::today()).add(std::chrono::seconds(1)))},
           {"description", "Filling"},
           {"provider_id", *provider},
           {"clinic_id", app.demoClinicId()},
           {"updated_at", stamp},
           {"deleted", false}});
  runTask(app.registry().get<SyncEngine>().syncNow());
  app.go(QStringLiteral("/home"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  auto* home = app.pageAs<OrvaneHomePage>();
  ASSERT_TRUE(home);
  QWidget* link = nullptr;
  // Captures the pointer by reference, so each call reads the label of whichever link was found
  // last. With no link, or a link without a label, it gives an empty string and the waits simply
  // go on.
  const auto words = [&link] {
    QLabel* text = link ? link->findChild<QLabel*>() : nullptr;
    return text ? text->text() : QString();
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Cleared on every poll, so that a link found in an earlier round isn't kept after the home
    // has taken it away or hidden it. The home can hold several widgets of this name, and the one
    // visible within it is taken.
    link = nullptr;
    for (auto* b : home->findChildren<QWidget*>(QStringLiteral("home:ownProduction")))
      if (b->isVisibleTo(home)) link = b;
    // Waiting for the amount as well as the link covers the time when the link is there but the
    // pulled charge is not yet counted in it.
    return link && words().contains(QStringLiteral("432,100"));
  })) << "the home offers the dentist's own production today";
  EXPECT_TRUE(words().startsWith(QStringLiteral("Your production today: "))) << words().toStdString();
  // Whole on the home at 1280 by 800, in either language: its words wrap
  // onto a second line before they are cut.
  for (const bool fa : {false, true}) {
    app.root()->window()->resize(1280, 800);
    app.setLook(fa, false);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return link->isVisible(); }));
    QLabel* text = link->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    // heightForWidth is the height the wrapped words need at the label's present width; a label
    // lower than that would cut off its last line.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << (fa ? "fa " : "en ") << words().toStdString();
    // A widget's geometry is in its parent's coordinates, so the right edge can be held against
    // the parent's width directly.
    EXPECT_LE(link->geometry().right(), link->parentWidget()->width()) << words().toStdString();
  }
  app.setLook(false, false);
  app.shootEveryLook(QStringLiteral("reporting"), QStringLiteral("dentist_home_app"), 1280, 800);
  // The words have to be English again before the click, which shows that the home has settled
  // after the looks were shot.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return words().startsWith(QStringLiteral("Your production")); }));
  ASSERT_TRUE(app.click(link));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reports/mine")));
  auto* mine = dynamic_cast<MyProductionPage*>(app.page());
  ASSERT_TRUE(mine);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->showsBody(); }));
  // The same 432,100 the link promised must head the report, so the home and the page agree on the
  // dentist's production.
  EXPECT_TRUE(mine->headline().contains(QStringLiteral("432,100"))) << mine->headline().toStdString();
}

}  // namespace
}  // namespace qiv::test
