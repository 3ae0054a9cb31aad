// The practice reports through the app's own wiring: a charge made on
// another device reaches the store by sync, and the registered reports
// service counts it under its provider for the clinic's day; the owner opens
// Reports from the rail, then the aging report and a debtor from it, while
// a dentist is offered neither.

#include "core/di/service_registry.h"
#include "core/utils/app_date.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/text_helpers.h"
#include "data/interview/interview_starter.h"
#include "data/reports/reports_service.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/interview_repository.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/reports/appointment_outcomes_page.h"
#include "presentation/features/reports/ar_aging_report_page.h"
#include "presentation/features/reports/case_acceptance_page.h"
#include "presentation/features/reports/daily_production_page.h"
#include "presentation/features/reports/interview_usage_page.h"
#include "presentation/features/reports/inventory_usage_page.h"
#include "presentation/features/reports/patient_tags_page.h"
#include "presentation/features/reports/provider_production_page.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "presentation/features/reports/report_widgets.h"
#include "presentation/features/reports/reports_page.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/test_time.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <chrono>
#include <tuple>

namespace qiv::test {
namespace {

// The PDFs of a report saved under the home's downloads.
QStringList savedPdfs(const QString& home, const QString& stem = QStringLiteral("provider-production")) {
  // Both folders are searched, so a caller need not know which one the app saved to, and a folder
  // that doesn't exist adds nothing. Names are sorted within each folder, not by age: a new file
  // is found by comparing two calls, not by its place in the list.
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({stem + QStringLiteral("-*.pdf")}, QDir::Files, QDir::Name))
      out.append(dir.filePath(name));
  }
  return out;
}

// A report's page opened from its card on the reports hub, once it shows its
// figures; null when it does not open.
template <typename Page>
Page* openFromHub(AppHarness& app, const QString& route) {
  // Starts from the hub each time, whatever page is open. Each step waits for the one before, and
  // a failure at any of them gives null, which callers have to check before using the page.
  app.go(QStringLiteral("/reports"));
  if (!app.waitForRoute(QStringLiteral("/reports"))) return nullptr;
  auto* hub = app.pageAs<ReportsPage>();
  // The order of the conditions matters: the hub is tested before its card is asked for, and the
  // route is awaited after the click has been made.
  if (!hub || !app.click(hub->card(route)) || !app.waitForRoute(route)) return nullptr;
  auto* page = dynamic_cast<Page*>(app.page());
  // The route can be reached before the report has read its figures, so the page is handed out
  // once its body shows.
  if (!page || !AppHarness::waitUntil([&] { return page->showsBody(); })) return nullptr;
  return page;
}

// What the open report printed, read back.
struct PrintedPair {
  // Both texts start empty, and a language that failed to print stays empty.
  QString english;
  QString persian;
};

// Saves the open report's PDF in English, then in Persian, the page found
// again after each change of look, and reads both back; the app is left in
// Persian, light.
template <typename Page>
PrintedPair printInBothLanguages(AppHarness& app, const QString& stem) {
  PrintedPair out;
  // Files of this report that are already there are noted first, so that they aren't mistaken for
  // the one about to be printed.
  QStringList saved = savedPdfs(app.home(), stem);
  for (const bool persian : {false, true}) {
    app.setLook(persian, false);
    auto* page = dynamic_cast<Page*>(app.page());
    if (!page || !AppHarness::waitUntil([&] { return page->showsBody(); })) {
      // A function that returns a value can't use the ASSERT macros, so the failure is recorded
      // here and the texts gathered so far are returned. The caller goes on with its own checks.
      ADD_FAILURE() << "no report shown to print, persian: " << persian;
      return out;
    }
    runTask(page->pressPdf());
    // Waits for exactly one file more than before. Starting from none, the English pass waits for
    // one file and the Persian pass for two.
    if (!AppHarness::waitUntil([&] { return savedPdfs(app.home(), stem).size() == saved.size() + 1; })) {
      ADD_FAILURE() << "no PDF saved, persian: " << persian;
      return out;
    }
    // Taking away the names known before leaves the new file alone. In the Persian pass the list
    // holds two names, the English one is removed, and first() is the Persian file wherever it
    // sorted.
    QStringList added = savedPdfs(app.home(), stem);
    for (const QString& file : std::as_const(saved)) added.removeOne(file);
    (persian ? out.persian : out.english) = pdfTextOfFile(added.first());
    // The file just read joins the known ones, so the next language looks for the one after it.
    saved = savedPdfs(app.home(), stem);
  }
  return out;
}

// The owner's clinic in the whole app, and the rows another device of the
// clinic synced that the tests put on its server.
class WholeAppReports : public ::testing::Test {
 protected:
  // The owner signed in past the splash, the app in English and light.
  bool startAsOwner() {
    // Gives false at the first step that fails instead of asserting, so that the test calling it
    // can stop itself with ASSERT_TRUE. The rows are put on the server after this, which is why
    // the tests sync once more.
    if (!app.start() || !app.signIn(QStringLiteral("owner")) || !app.waitForSplashDone()) return false;
    app.setLook(false, false);
    return true;
  }
  // Puts the row on the backend alone; the app sees it after the next sync. Ledger entries and
  // tags refer to the patient by this id.
  void putPatient(const char* id, const char* first, const char* last) {
    app.backend().putRow(QStringLiteral("patients"), Json{{"id", id},
                                                          {"clinic_id", clinic},
                                                          {"first_name", first},
                                                          {"last_name", last},
                                                          {"status", "active"},
                                                          {"created_at", stamp},
                                                          {"updated_at", stamp},
                                                          {"deleted", false}});
  }
  // The name given here is what the provider report shows, so tests use one they can recognise
  // among the clinic's other providers.
  void putProvider(const char* id, const char* name) {
    app.backend().putRow(QStringLiteral("providers"), Json{{"id", id},
                                                           {"clinic_id", clinic},
                                                           {"name", name},
                                                           {"active", true},
                                                           {"updated_at", stamp},
                                                           {"deleted", false}});
  }
  // A charge, under a provider when one is given.
  void putCharge(const char* id, const char* patient, double amount, const DateTime& date, const char* description,
                 const char* provider = nullptr) {
    // The instant is the caller's to choose, as the reports sort charges by day and by age. The
    // amount is in the clinic's currency and may have a fraction.
    Json row{{"id", id},         {"patient_id", patient},        {"type", "Charge"},
             {"amount", amount}, {"date", backendInstant(date)}, {"description", description}};
    // Without a provider the key is left out of the row altogether, rather than sent as an empty
    // string.
    if (provider) row["provider_id"] = provider;
    row["clinic_id"] = clinic;
    row["updated_at"] = stamp;
    row["deleted"] = false;
    app.backend().putRow(QStringLiteral("ledger_entries"), row);
  }

  // The app has to be declared before the clinic id: members are initialised in the order they are
  // declared, and the id is asked of the app.
  AppHarness app;
  const QString clinic = app.demoClinicId();
  // Taken once for each test, so all its rows share one updated_at, however long it takes to put
  // them.
  const QString stamp = backendInstant(DateTime::now());
};

TEST_F(WholeAppReports, APulledChargeCountsUnderItsProviderForTheClinicsDay) {
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  // The day is the clinic's, not the machine's. Its end is found as the start of the next calendar
  // date instead of by adding 24 hours, which would be an hour off on a day when the clocks
  // change.
  const DateTime today = ClinicClock::today();
  const DateTime from = ClinicClock::dayStart(today);
  const QDate next = calendarDate(today).addDays(1);
  const DateTime to = ClinicClock::dayStart(DateTime::local(next.year(), next.month(), next.day()));

  putPatient("rep-p1", "Report", "Patient");
  putProvider("rep-dr", "Reza Reporter");
  // The description carries a tooth after the procedure's name. The check by procedure below
  // expects plain "Filling", so the report has to group without the part after the dot.
  putCharge("rep-charge", "rep-p1", 1250.5, from.add(std::chrono::seconds(1)), "Filling · #14", "rep-dr");
  runTask(app.registry().get<SyncEngine>().syncNow());

  ReportsService& reports = app.registry().get<ReportsService>();
  const QList<ProviderProductionRow> byProvider = runTask(reports.providerProduction(from, to));
  const auto row = std::find_if(byProvider.begin(), byProvider.end(),
                                [](const ProviderProductionRow& r) { return r.providerId == u"rep-dr"; });
  ASSERT_NE(row, byProvider.end());
  // The provider is new to the clinic, so its row can be checked whole: one charge, and 1250.5
  // with its fraction kept.
  EXPECT_EQ(*row, (ProviderProductionRow{"rep-dr", "Reza Reporter", Money::fromReal(1250.5), 1, false}));
  const QList<ProcedureProductionRow> byProcedure = runTask(reports.productionByProcedure(from, to));
  // Other fillings of the day may fall in the same group, so here the amount is at least the
  // pulled charge and not exactly it.
  EXPECT_TRUE(std::any_of(byProcedure.begin(), byProcedure.end(), [](const ProcedureProductionRow& r) {
    return r.name == u"Filling" && r.production >= Money::fromReal(1250.5);
  }));
}

TEST_F(WholeAppReports, TheOwnerOpensTheAgingReportFromTheRailAndADebtorFromIt) {
  ASSERT_TRUE(startAsOwner());
  putPatient("rep-owes", "Owes", "Longtime");
  // 120 days old, well past the 90-day line that the warning below stands for.
  putCharge("rep-old-charge", "rep-owes", 987654.5, DateTime::now().subtract(std::chrono::hours(24 * 120)), "Crown");
  runTask(app.registry().get<SyncEngine>().syncNow());

  // The rail's buttons are found by object name, which is "rail:" followed by the route, so the
  // lookup doesn't depend on the language of the label.
  auto* rail = app.frame()->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/reports"));
  ASSERT_TRUE(rail) << "the rail offers Reports";
  ASSERT_TRUE(app.click(rail));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reports")));
  auto* hub = app.pageAs<ReportsPage>();
  ASSERT_TRUE(hub);
  // Every report this build has that the owner may open, in the catalogue's
  // order; the aging report among them.
  QStringList shown = hub->shownRoutes();
  // The dentist's own report is left out of the comparison, which is made against the catalogue of
  // practice reports.
  shown.removeAll(QStringLiteral("/reports/mine"));
  EXPECT_TRUE(shown.contains(QStringLiteral("/reports/ar-aging")));
  // Walks the catalogue once and moves on in the shown list at each match, so gaps are allowed but
  // a changed order is not. With A, B, C in the catalogue, a hub showing A, C ends at 2, its full
  // size; one showing C, A stops at 1 and fails.
  qsizetype at = 0;
  for (const PracticeReportInfo& r : practiceReports())
    if (at < shown.size() && shown[at] == QStringLiteral("/reports/") + QString::fromLatin1(r.slug)) ++at;
  EXPECT_EQ(at, shown.size()) << "in the catalogue's order: " << shown.join(u' ').toStdString();
  app.shootEveryLook(QStringLiteral("reports"), QStringLiteral("hub_app"), 1280, 800);
  // Looked up again because the looks were changed for the pictures, and the pointer from before
  // them may be out of date.
  hub = app.pageAs<ReportsPage>();
  ASSERT_TRUE(hub);

  ASSERT_TRUE(app.click(hub->card(QStringLiteral("/reports/ar-aging"))));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reports/ar-aging")));
  auto* aging = dynamic_cast<ArAgingReportPage*>(app.page());
  ASSERT_TRUE(aging);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return aging->showsBody(); }));
  const auto* model = aging->rows()->model();
  // Stays -1 when the patient is not listed, and the check after the loop stops the test before
  // the model is asked for such a row.
  int row = -1;
  for (int i = 0; i < model->rowCount(); ++i)
    if (model->index(i, 0).data().toString() == u"Owes Longtime") row = i;
  ASSERT_GE(row, 0) << "the pulled debt is listed";
  // The warning is read from the model's role, so the test doesn't depend on the colour it is
  // painted in.
  EXPECT_TRUE(model->index(row, 0).data(RecordListModelBase::TrailingWarnsRole).toBool()) << "over 90 days old";
  EXPECT_TRUE(aging->pdfEnabled());
  app.shootEveryLook(QStringLiteral("reports"), QStringLiteral("ar_aging_app"), 1280, 800);
  aging = dynamic_cast<ArAgingReportPage*>(app.page());
  ASSERT_TRUE(aging);
  // Sends the list's own signal with the record's id, as if the row had been opened, so the row
  // need not be scrolled into sight for a click.
  Q_EMIT aging->rows()->recordActivated(QStringLiteral("rep-owes"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/rep-owes")));
  // Going back must lead to the aging report the record was opened from, not to the hub.
  ASSERT_TRUE(app.router().pop());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reports/ar-aging")));
}

TEST_F(WholeAppReports, TheOwnerPrintsProviderProductionFromTheHubInBothLanguages) {
  ASSERT_TRUE(startAsOwner());
  putPatient("rep-p2", "Paid", "Visit");
  putProvider("rep-dr2", "Parisa Printer");
  putCharge("rep-charge2", "rep-p2", 765432.25,
            ClinicClock::dayStart(ClinicClock::today()).add(std::chrono::seconds(1)), "Crown", "rep-dr2");
  runTask(app.registry().get<SyncEngine>().syncNow());

  auto* page = openFromHub<ProviderProductionReportPage>(app, QStringLiteral("/reports/provider-production"));
  ASSERT_TRUE(page) << "/reports/provider-production";
  const QList<RecordRow> rows = page->rows()->shownRows();
  const auto printer =
      std::find_if(rows.begin(), rows.end(), [](const RecordRow& r) { return r.title == u"Parisa Printer"; });
  // The page opens on its own default range, and a charge of today has to fall within it.
  ASSERT_NE(printer, rows.end()) << "the pulled charge counts under its provider this month";
  // The single charge also checks the singular wording.
  EXPECT_EQ(printer->subtitle, "1 charge");
  // Keeps what follows the first colon and space, which is the amount without its label, for
  // comparison with the printed total. It is read now, while the page is still in English.
  const QString total = page->totalText().section(QStringLiteral(": "), 1);
  app.shootEveryLook(QStringLiteral("reports"), QStringLiteral("provider_production_app"), 1280, 800);
  // The moments before and after printing are both kept, because the paper carries the time it was
  // made and the test can't know that time exactly.
  const DateTime printStarted = DateTime::now();
  const PrintedPair printed =
      printInBothLanguages<ProviderProductionReportPage>(app, QStringLiteral("provider-production"));
  const DateTime printEnded = DateTime::now();
  const QString& english = printed.english;
  EXPECT_TRUE(english.contains(QStringLiteral("Parisa Printer"))) << english.toStdString();
  // Whose report the paper is and when it was printed (the
  // clinic's day, either side of a midnight the print may have crossed).
  const QString clinicName = ClinicConfig::instance().documentClinicName();
  // An empty name would be found in any text, and the check that the paper names the clinic would
  // then prove nothing.
  ASSERT_FALSE(clinicName.isEmpty());
  for (const bool fa : {false, true}) {
    const QString& text = fa ? printed.persian : printed.english;
    EXPECT_TRUE(text.contains(plainPdfText(clinicName))) << text.toStdString();
    EXPECT_TRUE(text.contains(pick(fa, u"Printed ", u"چاپ"))) << text.toStdString();
    if (fa) {
      // pdftotext gives the Persian line's runs in its own order: the words.
      EXPECT_TRUE(text.contains(QString::fromUtf16(u"ساعت"))) << text.toStdString();
      continue;
    }
    // Runs of spaces and line breaks become single spaces, as the text read back from a PDF may
    // split the line anywhere between its words.
    const QString flat = text.simplified();
    const auto printedOn = [&](const DateTime& at) {
      return flat.contains(QStringLiteral("Printed ") + plainPdfText(AppDate::formatAtFor(at, false)).simplified());
    };
    EXPECT_TRUE(printedOn(printStarted) || printedOn(printEnded)) << text.toStdString();
  }
  QString shownTotal = total;
  // The amount on screen is wrapped in invisible direction marks (U+2066 to U+2069) that keep it
  // in order within Persian text. They are taken out here so that the visible characters alone are
  // compared.
  shownTotal.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
  // Takes the rest of the total's line, evens out its spaces and drops the first word, which is
  // the column before the amount. A line reading "Grand total  3  900" would become "3 900" and
  // then "900".
  EXPECT_EQ(english.section(QStringLiteral("Grand total"), 1).section(u'\n', 0, 0).simplified().section(u' ', 1),
            shownTotal)
      << "the PDF's grand total is the screen's\n"
      << english.toStdString();
  const QString& persian = printed.persian;
  // NFKC folds the joined letter shapes a PDF may hold back into plain letters, so the title is
  // looked for in that form.
  EXPECT_TRUE(persian.contains(QString::fromUtf16(u"کارکرد درمانگران").normalized(QString::NormalizationForm_KC)))
      << persian.toStdString();
  // Either thousands mark is accepted, the Persian one or the Latin comma. The amount is
  // 765432.25, and its fraction is left out of the search.
  EXPECT_TRUE(persian.contains(QString::fromUtf16(u"۷۶۵٬۴۳۲")) || persian.contains(QString::fromUtf16(u"۷۶۵,۴۳۲")))
      << "the amount in Persian digits\n"
      << persian.toStdString();
  // Printing leaves the app in Persian, so English is set again here.
  app.setLook(false, false);
}

TEST_F(WholeAppReports, TheOwnerReadsTheDaysFiguresFromTheHubAndPrintsThemInBothLanguages) {
  ASSERT_TRUE(startAsOwner());
  putPatient("day-p", "Day", "Sheet");
  putCharge("day-charge", "day-p", 654321.5, ClinicClock::dayStart(ClinicClock::today()).add(std::chrono::seconds(1)),
            "Bridge");
  runTask(app.registry().get<SyncEngine>().syncNow());

  auto* page = openFromHub<DailyProductionReportPage>(app, QStringLiteral("/reports/daily-production"));
  ASSERT_TRUE(page) << "/reports/daily-production";
  // The figures are the registered service's for the clinic's day, the
  // pulled charge among them.
  const QDate today = page->range().from;
  const DailyProductionReport day = runTask(app.registry().get<ReportsService>().dailyProduction(
      DateTime::local(today.year(), today.month(), today.day()), reportStart(today), reportEndExclusive(today)));
  // A lower bound, since the day may hold other charges. The screen and the paper are then held to
  // the service's exact figure.
  EXPECT_GE(day.production, Money::fromReal(654321.5));
  // Metric 5 is the production. Its label is cut away, leaving the bare amount, which is compared
  // with the service here and with the paper below.
  const QString production = plainPdfText(page->metricTexts()[5]).remove(QStringLiteral("Production")).simplified();
  EXPECT_EQ(production, plainPdfText(reportMoney(false, day.production.toReal())));
  app.shootEveryLook(QStringLiteral("reports"), QStringLiteral("daily_production_app"), 1280, 800);
  const PrintedPair printed = printInBothLanguages<DailyProductionReportPage>(app, QStringLiteral("daily-production"));
  const QString& english = printed.english;
  EXPECT_EQ(printedBeside(english, QStringLiteral("Production")), production) << english.toStdString();
  EXPECT_EQ(printedBeside(english, QStringLiteral("Appointments")), reportCount(day.visits, false));

  const QString& persian = printed.persian;
  // The print changed the look twice, so the page is found again. It is in Persian now, and its
  // metrics can be compared with the Persian paper.
  page = dynamic_cast<DailyProductionReportPage*>(app.page());
  ASSERT_TRUE(page);
  const QString persianProduction =
      plainPdfText(page->metricTexts()[5]).remove(plainPdfText(QStringLiteral("کارکرد"))).simplified();
  // The first three digits are enough: the check is for Persian digits, and it doesn't hang on the
  // thousands mark or on how the half in 654321.5 is rounded.
  EXPECT_TRUE(persianProduction.contains(QString::fromUtf16(u"۶۵۴"))) << persianProduction.toStdString();
  // pdftotext may close the gap before the clinic's Persian currency word.
  EXPECT_EQ(printedBeside(persian, QStringLiteral("کارکرد")).remove(u' '), QString(persianProduction).remove(u' '))
      << persian.toStdString();

  // The range reports of figures open from the hub too.
  app.setLook(false, false);
  // openFromHub needs one page type at compile time. These two are checked through the frame they
  // share, so the steps are written out in a loop.
  for (const char* slug : {"appointment-outcomes", "case-acceptance"}) {
    const QString route = QStringLiteral("/reports/") + QString::fromLatin1(slug);
    app.go(QStringLiteral("/reports"));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reports")));
    auto* hub = app.pageAs<ReportsPage>();
    ASSERT_TRUE(hub && app.click(hub->card(route))) << slug;
    ASSERT_TRUE(app.waitForRoute(route));
    auto* frame = dynamic_cast<ReportPageFrame*>(app.page());
    ASSERT_TRUE(frame) << slug;
    // The end of loading alone could also mean a failed read, which is why the error state is
    // checked right after it.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !frame->showsLoading(); })) << slug;
    EXPECT_FALSE(frame->showsError()) << slug;
  }
  // The loop ends on case acceptance, so that is the page still open here.
  EXPECT_TRUE(dynamic_cast<CaseAcceptanceReportPage*>(app.page()));
}

TEST_F(WholeAppReports, TheOwnerReadsWhatTheStockUsedUpFromTheHubAndPrintsItInBothLanguages) {
  ASSERT_TRUE(startAsOwner());
  // One second into the clinic's day, so that both uses fall in the period the report opens on.
  const QString today = backendInstant(ClinicClock::dayStart(ClinicClock::today()).add(std::chrono::seconds(1)));
  // A named item counted in boxes, and one whose name and unit are blank.
  for (const auto& [id, name, unit] : {std::tuple("use-gauze", "Gauze Pads", "box"), std::tuple("use-blank", "", "")})
    app.backend().putRow(QStringLiteral("inventory_items"), Json{{"id", id},
                                                                 {"clinic_id", clinic},
                                                                 {"name", name},
                                                                 {"quantity", 40},
                                                                 {"reorder_level", 5},
                                                                 {"unit", unit},
                                                                 {"updated_at", stamp},
                                                                 {"deleted", false}});
  // Stock going out has a negative delta. The two differ in size so that the order of the rows can
  // be checked: 7 used comes before 3.
  for (const auto& [id, item, delta] : {std::tuple("use-1", "use-gauze", -7), std::tuple("use-2", "use-blank", -3)})
    app.backend().putRow(QStringLiteral("inventory_transactions"), Json{{"id", id},
                                                                        {"clinic_id", clinic},
                                                                        {"item_id", item},
                                                                        {"delta", delta},
                                                                        {"resulting_qty", 40},
                                                                        {"reason", "used"},
                                                                        {"at", today},
                                                                        {"updated_at", stamp},
                                                                        {"deleted", false}});
  runTask(app.registry().get<SyncEngine>().syncNow());

  auto* page = openFromHub<InventoryUsageReportPage>(app, QStringLiteral("/reports/inventory-usage"));
  ASSERT_TRUE(page) << "/reports/inventory-usage";
  QStringList shown;
  // The three texts of a row are joined with bars, so that one comparison covers title, subtitle
  // and trailing text, and a stray space at the end of any of them would show.
  for (const RecordRow& r : page->rows()->shownRows())
    shown << plainPdfText(r.title + u'|' + r.subtitle + u'|' + r.trailing);
  // The most used first; a use reads as a stock change down; no unit, no trailing space.
  const QStringList expected{QStringLiteral("Gauze Pads|On hand: 40 box|-7 box"),
                             QStringLiteral("Unknown item|On hand: 40|-3")};
  // The first two rows are compared and any after them are left alone. The item with a blank name
  // must appear as "Unknown item", and its blank unit must leave nothing behind.
  EXPECT_EQ(shown.mid(0, 2), expected);
  app.shootEveryLook(QStringLiteral("reports"), QStringLiteral("inventory_usage_app"), 1280, 800);

  const PrintedPair printed = printInBothLanguages<InventoryUsageReportPage>(app, QStringLiteral("inventory-usage"));
  const QString english = plainPdfText(printed.english);
  for (const char* heading : {"Item name", "Consumed", "On hand", "Unit"})
    EXPECT_TRUE(english.contains(QLatin1String(heading))) << english.toStdString();
  // Printed without the minus sign.
  EXPECT_EQ(english.section(QStringLiteral("Gauze Pads"), 1).section(u'\n', 0, 0).simplified(),
            QStringLiteral("7 40 box"))
      << english.toStdString();
  // With no unit the line ends after the stock on hand.
  EXPECT_EQ(english.section(QStringLiteral("Unknown item"), 1).section(u'\n', 0, 0).simplified(),
            QStringLiteral("3 40"))
      << english.toStdString();
  const QString persian = plainPdfText(printed.persian);
  EXPECT_TRUE(persian.contains(plainPdfText(QStringLiteral("مصرف انبار")))) << persian.toStdString();
  EXPECT_TRUE(persian.contains(plainPdfText(QStringLiteral("کالای نامشخص")))) << persian.toStdString();
  EXPECT_TRUE(persian.contains(QString::fromUtf16(u"۷"))) << persian.toStdString();
  app.setLook(false, false);
}

TEST_F(WholeAppReports, TheOwnerCountsPatientsByTagFromTheHubAndPrintsItOnTheDayInBothLanguages) {
  ASSERT_TRUE(startAsOwner());
  // The id doubles as the last name, which keeps the two patients apart.
  for (const char* id : {"tag-p1", "tag-p2"}) putPatient(id, "Tagged", id);
  // One tag in a stored colour on both, one without a colour on one.
  for (const auto& [id, patient, label, color] :
       {std::tuple("tag-1", "tag-p1", "Bench VIP", "#2E7D32"), std::tuple("tag-2", "tag-p2", "Bench VIP", "#2E7D32"),
        std::tuple("tag-3", "tag-p2", "Bench calm", "")}) {
    Json row{{"id", id},        {"clinic_id", clinic}, {"patient_id", patient},
             {"label", label},  {"created_at", stamp}, {"updated_at", stamp},
             {"deleted", false}};
    // An empty colour is sent as null, not as an empty string, so that the row has no colour at
    // all.
    row["color"] = *color ? Json(color) : Json(nullptr);
    app.backend().putRow(QStringLiteral("patient_tags"), row);
  }
  runTask(app.registry().get<SyncEngine>().syncNow());

  auto* page = openFromHub<PatientTagsReportPage>(app, QStringLiteral("/reports/patient-tags"));
  ASSERT_TRUE(page) << "/reports/patient-tags";
  // The number of tagged patients comes from the service, as the clinic may have tagged others.
  // The patient with both tags makes the sum over the tags differ from the number of patients.
  const PatientTagReport report = runTask(app.registry().get<ReportsService>().patientTagBreakdown());
  EXPECT_EQ(plainPdfText(page->totalText()),
            QStringLiteral("Tagged patients: ") + reportCount(report.taggedPatients, false));
  // Keyed by the plain label, so the rows can be checked without relying on their order or on the
  // direction marks around the text.
  QHash<QString, RecordRow> byLabel;
  for (const RecordRow& r : page->rows()->shownRows()) byLabel.insert(plainPdfText(r.title), r);
  // Stops here if the tag is missing, since value() would otherwise hand back an empty row and the
  // failures below would say less.
  ASSERT_TRUE(byLabel.contains(QStringLiteral("Bench VIP"))) << byLabel.keys().join(u',').toStdString();
  // Two patients have this tag, one row each on the server, and the report makes them one line
  // with a count of 2.
  EXPECT_EQ(byLabel.value(QStringLiteral("Bench VIP")).trailing, QStringLiteral("2"));
  EXPECT_EQ(byLabel.value(QStringLiteral("Bench VIP")).mark, QColor(QStringLiteral("#2E7D32")));
  EXPECT_TRUE(byLabel.value(QStringLiteral("Bench calm")).mark.isValid()) << "a tag without a colour gets its label's";
  app.shootEveryLook(QStringLiteral("reports"), QStringLiteral("patient_tags_app"), 1280, 800);

  // No day is chosen: the file carries the day it is printed.
  const PrintedPair printed = printInBothLanguages<PatientTagsReportPage>(app, QStringLiteral("patient-tags"));
  const QStringList files = savedPdfs(app.home(), QStringLiteral("patient-tags"));
  // One file for each language, so neither print has overwritten the other.
  ASSERT_EQ(files.size(), 2);
  // The day is the report's own idea of today, written as year, month and day between the report's
  // name and the rest of the file's name.
  const QString printedName =
      QStringLiteral("/patient-tags-%1-").arg(reportToday(DateTime::now()).toString(QStringLiteral("yyyy-MM-dd")));
  EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const QString& f) { return f.contains(printedName); }))
      << files.join(u' ').toStdString();
  const QString& english = printed.english;
  EXPECT_EQ(english.section(QStringLiteral("Bench VIP"), 1).section(u'\n', 0, 0).simplified(), QStringLiteral("2"))
      << english.toStdString();
  EXPECT_TRUE(english.contains(QStringLiteral("Tagged patients: ") + reportCount(report.taggedPatients, false)))
      << english.toStdString();
  const QString& persian = printed.persian;
  EXPECT_TRUE(persian.contains(plainPdfText(QStringLiteral("بیماران بر اساس برچسب")))) << persian.toStdString();
  EXPECT_TRUE(persian.contains(QStringLiteral("Bench VIP"))) << persian.toStdString();
  app.setLook(false, false);
}

TEST_F(WholeAppReports, TheOwnerReadsHowThePreVisitInterviewsWentAndPrintsItInBothLanguages) {
  ASSERT_TRUE(startAsOwner());
  ServiceRegistry& r = app.registry();
  // The visits are set on the clinic's day, so the interviews started below belong to the period
  // the report covers.
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  // Two patients start the interview at their visits today: one finishes,
  // one is flagged to be seen today and is still running.
  InterviewRepository& interviews = r.get<InterviewRepository>();
  for (const char* id : {"iu-1", "iu-2"}) {
    const QString patient = QStringLiteral("%1-p").arg(QLatin1String(id));
    // Noon of the clinic's day, turned into an instant: far from midnight on either side, so the
    // visit stays on that date in the clinic's zone.
    const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
    app.backend().putRow(QStringLiteral("patients"),
                         backendPatientRow(patient, clinic, QStringLiteral("Usage"), QString::fromLatin1(id),
                                           QStringLiteral("0912123000%1").arg(id[3]), QDate(1980, 1, 1)));
    app.backend().putRow(QStringLiteral("appointments"),
                         backendVisitRow(QStringLiteral("%1-v").arg(QLatin1String(id)), clinic, patient, visitAt,
                                         QStringLiteral("arrived"), QStringLiteral("Chair 1")));
    // Done for each patient in turn, because the patient and the visit have to be in the local
    // store before the interview is prepared for them.
    runTask(r.get<SyncEngine>().syncNow());
    // Built by hand with the same id, patient, start and status as the row just pulled, to be
    // passed to the starter.
    Appointment appointment;
    appointment.id = QStringLiteral("%1-v").arg(QLatin1String(id));
    appointment.patientId = patient;
    appointment.startTime = visitAt;
    appointment.endTime = visitAt.add(std::chrono::minutes(30));
    appointment.visitStatus = QStringLiteral("arrived");
    InterviewStarter& starter = r.get<InterviewStarter>();
    const std::optional<InterviewStartPlan> plan = runTask(starter.prepare(appointment, patient));
    // There may be no plan for a visit, and the plan is dereferenced on the next line, so the test
    // has to stop here without one.
    ASSERT_TRUE(plan.has_value());
    const Interview started = runTask(starter.start(*plan, false, plan->kind, false));
    // The same digit picks the ending. The first interview is closed as covered; the second is
    // read back, marked for today and saved without being ended, so it still counts as running.
    if (id[3] == '1') {
      ASSERT_TRUE(runTask(interviews.endInterview(started.id, {}, InterviewEndReason::covered)));
    } else {
      Interview urgent = *runTask(interviews.getInterview(started.id));
      urgent.urgency = UrgencyTier::today;
      runTask(interviews.saveInterview(urgent));
    }
  }

  auto* page = openFromHub<InterviewUsageReportPage>(app, QStringLiteral("/reports/interview-usage"));
  ASSERT_TRUE(page) << "/reports/interview-usage";
  // The figures are the interviews' own, counted once, over the range shown.
  const InterviewMetrics m = runTask(InterviewMetricsRules::loadInterviewMetrics(
      interviews, reportStart(page->range().from), DateTime::now(), reportEndExclusive(page->range().to)));
  // Two started, one finished and one still in progress. The urgent one counts under "see today"
  // as well, so that figure overlaps the others and is not a further part of the total.
  EXPECT_EQ(m.started, 2);
  EXPECT_EQ(m.finished, 1);
  EXPECT_EQ(m.inProgress, 1);
  EXPECT_EQ(m.seeToday, 1);
  const QStringList shown = page->shownTexts();
  // value() gives an empty string past the end of the list, so a page with too few texts fails the
  // comparison instead of crashing the test.
  EXPECT_EQ(shown.value(0), "In this period");
  EXPECT_EQ(shown.value(1), "Started 2");
  // One finished out of two started gives 50%.
  EXPECT_EQ(shown.value(2), "Finished 1 · 50%");
  EXPECT_TRUE(shown.contains(QStringLiteral("See today 1"))) << shown.join(u'|').toStdString();
  app.shootEveryLook(QStringLiteral("reports"), QStringLiteral("interview_usage_app"), 1280, 800);
  const PrintedPair printed = printInBothLanguages<InterviewUsageReportPage>(app, QStringLiteral("interview-usage"));
  // The paper is read by the label beside the number, so the layout of the page can change without
  // breaking the check.
  EXPECT_EQ(printedBeside(printed.english, QStringLiteral("Started")), "2") << printed.english.toStdString();
  EXPECT_EQ(printedBeside(printed.english, QStringLiteral("See today")), "1") << printed.english.toStdString();
  EXPECT_EQ(printedBeside(printed.persian, QString::fromUtf16(u"شروع‌شده")), QString::fromUtf16(u"۲"))
      << printed.persian.toStdString();
  app.setLook(false, false);
}

TEST_F(WholeAppReports, ADentistIsOfferedNoPracticeReports) {
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  auto* dentistRail = app.frame()->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/reports"));
  // The button may be missing or merely hidden; either way the dentist isn't offered the reports.
  EXPECT_TRUE(!dentistRail || !dentistRail->isVisible()) << "a dentist holds no right to the practice reports";
  // Entering the route directly shows that the page is refused even without the rail's button.
  app.go(QStringLiteral("/reports/ar-aging"));
  EXPECT_FALSE(dynamic_cast<ArAgingReportPage*>(app.page()));
  app.go(QStringLiteral("/reports/daily-production"));
  // Tested against the frame the report pages share, so another framed report opened in its place
  // would fail too.
  EXPECT_FALSE(dynamic_cast<ReportPageFrame*>(app.page()));
}

}  // namespace
}  // namespace qiv::test
