// Ways through the app as a member meets them, through the app's own view
// and wiring: a patient opens with one click, the rail leads back from a
// patient's page, the chart and Family pages have a way back, the not-found
// page leads to a page that exists, and the chart exports the clinic's chart
// report.

#include "app/session/session_services.h"
#include "app/startup/app_view.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/session/clinic_config.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/family/family_page.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/not_found_screen.h"
#include "support/qstring_printer.h"
#include "support/test_time.h"
#include "uikit/components/orvane_button.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace qiv::test {
namespace {

// Serves as the stored id and as the last part of the patient's location. Locations are compared
// as plain text, so it holds no character that would need encoding.
const QString kSara = QStringLiteral("patient-sara");

// Starts each test with a signed-in member, one stored patient and the app's view on screen. The
// order in SetUp matters: the session must be up before the patient is saved, and both must be
// there before the view picks its first location.
class AppNavigationTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    // A fatal failure in SetUp skips the test's body but still runs TearDown, which therefore has
    // to cope with a view that was never built.
    ASSERT_EQ(boot(), nullptr);
    runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
    SessionServices& services = registry().get<SessionServices>();
    // The sign-in task can end before the session has taken over the clinic, so both the clinic
    // and the end of the start are awaited.
    ASSERT_TRUE(waitUntil([&] { return services.sessionClinic() == clinicA_.clinicId && !services.isStarting(); }))
        << AppLogger::recentLines().join(u'\n').toStdString();
    Patient sara;
    sara.id = kSara;
    sara.firstName = QStringLiteral("Sara");
    sara.lastName = QStringLiteral("Karimi");
    sara.fileNumber = QStringLiteral("1203");
    sara.createdAt = DateTime::now();
    runTask(registry().get<PatientRepository>().savePatient(sara, false));

    view_.reset(buildAppView(registry()));
    view_->resize(1024, 720);
    view_->show();
    // Qt fires a window's shortcuts only while that window is active, and one test below leaves
    // pages by Esc and Alt+Left.
    QApplication::setActiveWindow(view_.get());
    ASSERT_TRUE(waitUntil([&] { return !router().location().isEmpty() && !router().isNavigating(); }));
  }
  void TearDown() override {
    // The widgets go before the base fixture takes down what they were built on.
    view_.reset();
    // The clinic's configuration is one instance for the whole process; without this the tooth
    // numbering set by the export test would reach the tests after it.
    ClinicConfig::instance().clear();
    StartupFixture::TearDown();
  }

  // The cast is unchecked: it relies on buildAppView() returning an AppRoot and on view_ being
  // set, so it holds only between SetUp and TearDown.
  Router& router() { return static_cast<AppRoot*>(view_.get())->router(); }
  QWidget* page() { return static_cast<AppRoot*>(view_.get())->currentPage(); }
  template <typename Page>
  Page* goTo(const QString& location) {
    // Waits first for the exact location, then for a page of the wanted type, since the page may
    // change later than the location. It returns a value, so it can only use EXPECT; on failure
    // the result is null and the caller has to check it. A location that redirects elsewhere fails
    // the first wait.
    router().go(location);
    EXPECT_TRUE(waitUntil([&] { return router().location() == location && !router().isNavigating(); }))
        << router().location().toStdString();
    Page* shown = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (shown = qobject_cast<Page*>(page())) != nullptr; }))
        << location.toStdString() << " shows " << (page() ? page()->metaObject()->className() : "nothing");
    return shown;
  }
  // Reports no failure itself, so that each caller can choose between ASSERT and EXPECT.
  bool landsOn(const QString& location) {
    return waitUntil([&] { return router().location() == location && !router().isNavigating(); });
  }

  std::unique_ptr<QWidget> view_;
};

TEST_F(AppNavigationTest, OneClickOnAPatientRowOpensThePatientAndTheRailLeadsBackToPatients) {
  auto* list = goTo<PatientListPage>(QStringLiteral("/patients"));
  ASSERT_TRUE(list);
  RecordListView* rows = nullptr;
  // The rows arrive some time after the page, and the page may hold lists that are hidden or
  // empty, so the search is repeated until a visible list has a row.
  ASSERT_TRUE(waitUntil([&] {
    for (RecordListView* v : list->findChildren<RecordListView*>())
      if (v->isVisible() && v->model() && v->model()->rowCount() > 0) rows = v;
    return rows != nullptr;
  }));
  // visualRect() answers in the viewport's coordinates, so the click has to go to the viewport and
  // not to the list itself.
  const QRect first = rows->visualRect(rows->model()->index(0, 0));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, first.center());
  ASSERT_TRUE(landsOn(QStringLiteral("/patients/") + kSara)) << router().location().toStdString();
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<PatientProfilePage*>(page()) != nullptr; }));

  // The rail's Patients, selected under a patient's page, leads to the list.
  auto* patients = view_->findChild<QAbstractButton*>(QStringLiteral("rail:/patients"));
  ASSERT_TRUE(patients);
  ASSERT_TRUE(waitUntil([&] { return patients->isVisible(); }));
  QTest::mouseClick(patients, Qt::LeftButton);
  EXPECT_TRUE(landsOn(QStringLiteral("/patients"))) << router().location().toStdString();
}

TEST_F(AppNavigationTest, TheChartAndFamilyPagesLeadBackToThePatient) {
  const QString patient = QStringLiteral("/patients/") + kSara;
  struct Way {
    const char* name;
    // An ASSERT inside one of these functions leaves only that function; the landsOn() check after
    // it still runs and fails too if the page was not left.
    std::function<void(QWidget*)> leave;
  };
  const Way ways[] = {
      {"Back",
       [](QWidget* p) {
         // The two pages name their back buttons differently. inherits() compares with the full
         // class name, namespace included.
         auto* back = p->findChild<OrvaneButton*>(p->inherits("qiv::OdontogramPage") ? QStringLiteral("chartBack")
                                                                                     : QStringLiteral("familyBack"));
         ASSERT_TRUE(back && back->isVisible());
         QTest::mouseClick(back, Qt::LeftButton);
       }},
      {"Esc", [](QWidget* p) { QTest::keyClick(p, Qt::Key_Escape); }},
      {"Alt+Left", [](QWidget* p) { QTest::keyClick(p, Qt::Key_Left, Qt::AltModifier); }},
  };
  for (const char* sub : {"chart", "family"}) {
    // Each round opens the page anew with goTo(), so it does not depend on how the round before it
    // ended: two pages by three ways make six rounds.
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(sub) + " by " + way.name);
      const QString at = patient + u'/' + QString::fromLatin1(sub);
      // The std::string makes this a comparison of text, not of pointers, and the casts give both
      // branches the one type that the conditional needs.
      QWidget* shown = sub == std::string("chart") ? static_cast<QWidget*>(goTo<OdontogramPage>(at))
                                                   : static_cast<QWidget*>(goTo<FamilyPage>(at));
      ASSERT_TRUE(shown);
      // Leaving may delete the page, so shown is not used after this.
      way.leave(shown);
      EXPECT_TRUE(landsOn(patient)) << router().location().toStdString();
    }
  }
}

TEST_F(AppNavigationTest, TheNotFoundPageLeadsToAPageThatExists) {
  // goTo() also checks here that an unknown location is kept as it is, with the not-found page
  // shown at it and no redirect.
  auto* lost = goTo<NotFoundScreen>(QStringLiteral("/no/such/page"));
  ASSERT_TRUE(lost);
  QTest::mouseClick(lost->homeButton(), Qt::LeftButton);
  // Waits for any other location rather than for /home, so that a wrong target shows up by name in
  // the check below instead of as a timeout.
  ASSERT_TRUE(waitUntil([&] { return !router().isNavigating() && router().location() != u"/no/such/page"; }));
  // Home now has its page, so "Go to home" goes there.
  EXPECT_EQ(router().location(), QStringLiteral("/home"));
  EXPECT_EQ(qobject_cast<NotFoundScreen*>(page()), nullptr);
}

// The chart's Export PDF gives the clinic's chart report, in the clinic's
// tooth numbering: read back from the file it saved.
TEST_F(AppNavigationTest, TheChartExportsTheClinicsChartReportInItsNumbering) {
  const QString clinic = clinicA_.clinicId;
  runTask(registry().get<AppDatabase>().run([clinic](Connection& c) {
    const auto put = [&](const char* id, int tooth, const char* surface, const char* condition, const char* status) {
      ClinicalRecordsCompanion row =
          ClinicalRecordsCompanion::insert(QString::fromLatin1(id), kSara, tooth, QString::fromLatin1(surface),
                                           QString::fromLatin1(condition), DateTime::now(), clinic, DateTime::now());
      row.status = QString::fromLatin1(status);
      c.insert(row);
    };
    // Stored in neither the expected order nor its reverse: the report must give 18, 11, 21.
    // Keeping the order of insertion would give 9, 8, 1, and sorting by the stored numbers 8, 1,
    // 9, so both would fail the checks at the end.
    put("f-21", 21, "M", "CARIES", "PLANNED");
    put("f-11", 11, "WHOLE", "CROWN", "EXISTING");
    put("f-18", 18, "O", "COMPOSITE", "COMPLETED");
  }));
  // The clinic numbers teeth the Universal way; its other settings stay.
  ClinicConfig& config = ClinicConfig::instance();
  // With settings loaded, a changed copy is applied as a whole; without them only the numbering
  // can be set. The assertion after it confirms that the text "universal" was understood.
  if (config.settings) {
    ClinicSettings settings = *config.settings;
    settings.toothNumbering = QStringLiteral("universal");
    config.apply(settings);
  } else {
    config.toothNumbering = ToothNumberingSystem::universal;
  }
  ASSERT_EQ(config.toothNumbering, ToothNumberingSystem::universal);

  auto* chart = goTo<OdontogramPage>(QStringLiteral("/patients/") + kSara + QStringLiteral("/chart"));
  ASSERT_TRUE(chart);
  // The export must not start before all three records have reached the chart, or the report could
  // lack rows.
  ASSERT_TRUE(waitUntil([&] { return chart->cubit().state().asOfRecords().size() == 3; }));
  // The report is read back in English (a new device starts in Persian).
  chart->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString path = runTask(chart->exportPdf(), std::chrono::seconds(30));
  ASSERT_FALSE(path.isEmpty());
  QProcess text;
  // The "-" sends the text to standard output. pdftotext has to be installed where the test runs;
  // if it cannot start, the wait returns false and the test fails.
  text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(safetyNetMs(30000)));
  QString body = QString::fromUtf8(text.readAllStandardOutput());
  // Gaps and line breaks in the extracted text depend on the page's layout, so all white space is
  // dropped and the expected texts are written without any: Sara Karimi becomes SaraKarimi.
  body.remove(QRegularExpression(QStringLiteral("\\s")));
  for (const char* expected : {"ToothChartReport", "Patient:SaraKarimi", "Filenumber:1203", "Generatedby"})
    EXPECT_TRUE(body.contains(QString::fromLatin1(expected))) << expected << "\n" << body.toStdString();
  // Universal numbers in Universal order: 18 is 1, 11 is 8, 21 is 9.
  const qsizetype one = body.indexOf(QStringLiteral("1CompositeOcclusalCompleted")),
                  eight = body.indexOf(QStringLiteral("8Crown")), nine = body.indexOf(QStringLiteral("9CariesMesial"));
  // indexOf() gives -1 for a text that is absent. With the first at 0 or later and each next one
  // beyond it, the three checks prove both that all rows are there and that they stand in order.
  EXPECT_GE(one, 0) << body.toStdString();
  EXPECT_GT(eight, one) << body.toStdString();
  EXPECT_GT(nine, eight) << body.toStdString();
}

}  // namespace
}  // namespace qiv::test
