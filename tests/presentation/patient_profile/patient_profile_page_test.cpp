// The patient's profile on the real register: the page follows the record,
// figures of absent features say so, reloads never let an older load win,
// today's visit card reports a failed load with a retry, the safety strip
// never shows a failed read as "no alerts", and the alert editor writes
// through the real alert store.

#include "presentation/features/patient_profile/patient_profile_page.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "data/access/access.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/interview/offline_interview_repository.h"
#include "data/session/clinic_config.h"
#include "support/backend/run_task.h"
#include "support/motion_on.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/metric_chip.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPauseAnimation>
#include <QPointer>
#include <QSequentialAnimationGroup>
#include <QTest>
#include <QToolTip>
#include <algorithm>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;

// The clock given to every page and figure here. Dates in the tests are chosen against it: a visit
// on 1 November 2022 lies a little over 18 months back, and one on 15 May 2024 at 15:00 is still
// ahead today.
const DateTime kProfileNow = DateTime::local(2024, 5, 15, 10, 0);

// Adds to the patient fixture what a profile page needs besides the patient store: an alert store,
// an access object and a record of the locations the page asked to open. Pages only borrow these
// through raw pointers, so each test keeps its page as a local that is gone before TearDown runs.
class ProfileTest : public PatientFixture {
 protected:
  void SetUp() override {
    PatientFixture::SetUp();
    // Built after the base SetUp, because both objects take references to parts of device_ that
    // must exist by then.
    alerts_ = std::make_unique<OfflinePatientAlertRepository>(*device_->db, *device_->engine, device_->session,
                                                              *device_->permissions);
    access_ = std::make_unique<Access>(*device_->permissions);
  }
  void TearDown() override {
    // Released before the base TearDown for the same reason in reverse: they still refer to the
    // device's database, engine and permissions.
    access_.reset();
    alerts_.reset();
    PatientFixture::TearDown();
  }
  // Writes the patient p1 through the real store and returns a copy for later edits. The flag is
  // false for this first save; tests that save the record again pass true.
  Patient savedPatient() {
    Patient p = patient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Ahmadi"));
    p.fileNumber = QStringLiteral("1042");
    p.phoneNumber = QStringLiteral("+989121234567");
    p.sex = QStringLiteral("female");
    p.medicalHistoryNotes = QStringLiteral("Asthma since childhood");
    runTask(device_->patients->savePatient(p, false));
    return p;
  }
  // The smallest set of dependencies that lets a page work. It names no source for balance, plans
  // or appointments, no export and no status menu, so a test that needs one adds it to its own
  // copy, and the others see those features as absent.
  PatientProfileDeps deps() {
    PatientProfileDeps d;
    d.patients = device_->patients.get();
    d.alerts = alerts_.get();
    d.tags = device_->tags.get();
    d.access = access_.get();
    d.now = [] { return kProfileNow; };
    d.sources.database = device_->db.get();
    // Navigation is recorded rather than performed, so a test can read the last location while the
    // page stays open.
    d.links.open = [this](const QString& location) { opened_ << location; };
    return d;
  }
  // Locale and direction are separate properties in Qt; setting the locale alone would leave the
  // layout running left to right.
  static void inPersian(QWidget& w) {
    w.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    w.setLayoutDirection(Qt::RightToLeft);
  }
  static void shot(QWidget& w, const QString& name) {
    QTest::qWait(100);  // the layouts settle first
    // The folder may not exist on a first run; mkpath also succeeds when it is already there.
    QDir().mkpath(qiv::test::testBuildDir() + QStringLiteral("/../shots"));
    test::savePicture(w.grab(),
                      qiv::test::testBuildDir() + QStringLiteral("/../shots/") + name + QStringLiteral(".png"));
  }

  std::unique_ptr<OfflinePatientAlertRepository> alerts_;
  std::unique_ptr<Access> access_;
  QStringList opened_;
};

TEST_F(ProfileTest, ThePageFollowsTheRecordAndAbsentFeaturesSayNotAvailable) {
  savedPatient();
  PatientProfileDeps d = deps();
  // One completed visit and nothing later. Being 18 months old it should bring up the hint about
  // marking the patient inactive, and having no future visit it should leave the next visit as a
  // dash.
  d.sources.appointments = [](QString) -> QCoro::Task<QList<Appointment>> {
    Appointment last;
    last.id = QStringLiteral("a-last");
    last.startTime = DateTime::local(2022, 11, 1, 9, 0);
    last.status = QStringLiteral("Completed");
    last.visitStatus = QStringLiteral("completed");
    co_return QList<Appointment>{last};
  };
  d.staffBy = [](QWidget*, const std::optional<QString>&) { return std::optional<QString>(QStringLiteral("by you")); };
  PatientProfilePage page(QStringLiteral("p1"), d);
  EXPECT_EQ(page.title(), "Patient Profile");  // while loading
  // The page has not been shown yet, so isVisible would be false for every child. isVisibleTo asks
  // whether the button would show along with the page, which is the real question here.
  EXPECT_FALSE(page.editButton()->isVisibleTo(&page));
  page.resize(1200, 900);
  page.show();
  // The record is read asynchronously, so the header means nothing before this state. ASSERT stops
  // the test here, since the lines below use the loaded record.
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  EXPECT_EQ(page.title(), "Sara Ahmadi");
  EXPECT_EQ(page.header()->nameText(), "Sara Ahmadi");
  EXPECT_TRUE(page.header()->factsText().startsWith("File 1042 · Female"));
  EXPECT_EQ(page.header()->status(), PatientDisplayStatus::active);
  // No status menu is wired: the link stays hidden rather than do nothing.
  EXPECT_FALSE(page.header()->statusButton()->isVisibleTo(&page));

  // The figures load on their own, apart from the record, and need a wait of their own.
  ASSERT_TRUE(waitUntil([&] { return page.figures()->state().lastVisit.ready(); }));
  const auto figures = page.summaryBand()->shownFigures();
  ASSERT_EQ(figures.size(), 6);
  // Two kinds of nothing are told apart. Balance has no source, so it reads "Not available"; the
  // appointments source answered but holds no future visit, so that figure is a dash.
  EXPECT_EQ(figures[0], std::pair(QStringLiteral("Total balance"), QStringLiteral("Not available")));
  EXPECT_EQ(figures[2].second, "—");  // nothing ahead
  EXPECT_EQ(figures[3].second, "Not available");
  EXPECT_EQ(figures[5].second, "Not available");
  EXPECT_EQ(page.summaryBand()->hintText(), "No visit in 18 months — consider marking inactive.");
  // The card may not exist yet when the wait begins, so the pointer is tested before its state is
  // read.
  ASSERT_TRUE(waitUntil([&] { return page.visitCard() && page.visitCard()->bloc()->state().loaded; }));
  EXPECT_TRUE(page.visitCard()->shownTexts().contains("Treatment plans are not available on this device yet."));
  EXPECT_TRUE(page.sideBySide());
  shot(page, QStringLiteral("patient_profile_en"));

  QTest::mouseClick(page.editButton(), Qt::LeftButton);
  EXPECT_EQ(opened_.last(), "/patients/p1/edit");
  // The owner's tiles lead to the patient's pages; the medical history shows with the chart right.
  QWidget* chart = nullptr;
  // Tiles are found by the surface id kept in a property, so neither their order nor their wording
  // matters here.
  for (QWidget* t : page.actionTiles())
    if (t->property("profileTile").toString() == "patients.chart") chart = t;
  ASSERT_TRUE(chart);
  QTest::mouseClick(chart, Qt::LeftButton);
  EXPECT_EQ(opened_.last(), "/patients/p1/chart");
  auto* history = page.findChild<QLabel*>(QStringLiteral("medicalHistory"));
  ASSERT_TRUE(history);
  EXPECT_EQ(history->text(), "Asthma since childhood");

  // A change of the record shows at once; deleting it turns the page into "not found".
  Patient renamed = *page.bloc()->state().patient;
  renamed.firstName = QStringLiteral("Sarah");
  // Saved straight to the store with no call to the page: the new title can only come from the
  // page watching the record.
  runTask(device_->patients->savePatient(renamed, true));
  ASSERT_TRUE(waitUntil([&] { return page.title() == "Sarah Ahmadi"; }));
  runTask(device_->patients->deletePatient(QStringLiteral("p1")));
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::notFound; }));
  EXPECT_EQ(page.notFoundView()->title(), "Patient not found");
  EXPECT_EQ(page.title(), "Patient Profile");
  EXPECT_FALSE(page.editButton()->isVisibleTo(&page));
}

TEST_F(ProfileTest, AnEmptyIdIsNotFoundAndNarrowWindowsStackThePanes) {
  savedPatient();
  // The patient p1 exists, yet an empty id must not fall back to any record; it ends as "not
  // found" rather than loading for ever.
  PatientProfilePage missing(QString(), deps());
  ASSERT_TRUE(waitUntil([&] { return missing.bloc()->state().kind == PatientDetailState::Kind::notFound; }));

  // A default-constructed QLocale copies the current default, so this keeps the value to restore.
  // The default is Persian only while the page is constructed, for anything that reads it then;
  // restoring it at once keeps Persian from leaking into other tests.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
  PatientProfilePage page(QStringLiteral("p1"), deps());
  QLocale::setDefault(before);
  inPersian(page);
  // 839 pixels is narrow enough to stack the panes and 1000, further down, is wide enough to set
  // them side by side.
  page.resize(839, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  // Waits only until the figure has left its pending state, since without an appointments source
  // it will not become ready.
  ASSERT_TRUE(waitUntil([&] { return page.figures()->state().lastVisit.kind != FigureKind::pending; }));
  EXPECT_FALSE(page.sideBySide());
  // Positions are mapped to the page because the panes may sit in different parents, where their
  // own y values could not be compared.
  EXPECT_LT(page.contextPane()->mapTo(&page, QPoint()).y(), page.actionsPane()->mapTo(&page, QPoint()).y());
  shot(page, QStringLiteral("patient_profile_narrow_fa"));
  // Windows without a parent: a pane layout left behind by a switch would be one.
  const auto unowned = [] {
    // processEvents does not carry out deleteLater by itself. Sending the deferred deletes first
    // keeps widgets that are already on their way out from being counted as left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QApplication::topLevelWidgets().size();
  };
  // Counted before the resize, so the comparison covers just what the switch of layouts leaves
  // over.
  const auto unownedBefore = unowned();
  page.resize(1000, 900);
  QApplication::processEvents();
  EXPECT_TRUE(page.sideBySide());
  EXPECT_EQ(unowned(), unownedBefore) << "the single column's frame outlived the switch";
  // In a Persian layout the context pane stands at the end side: on the left.
  EXPECT_LT(page.contextPane()->mapTo(&page, QPoint()).x(), page.actionsPane()->mapTo(&page, QPoint()).x());
  shot(page, QStringLiteral("patient_profile_fa"));
}

TEST_F(ProfileTest, WithoutTheChartRightNoExportNoVisitCardAndNoMedicalHistory) {
  savedPatient();
  // The role is changed before the page is built, so the page starts without the chart right.
  device_->session.role = UserRole::receptionist;
  PatientProfileDeps d = deps();
  // An export is wired for both roles. A missing button therefore comes from the right and not
  // from a missing dependency.
  d.exportSummary = [](Patient, bool) -> QCoro::Task<> { co_return; };
  PatientProfilePage page(QStringLiteral("p1"), d);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  EXPECT_FALSE(page.exportButton());
  EXPECT_FALSE(page.visitCard());
  EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("medicalHistory")));
  EXPECT_TRUE(page.editButton()->isVisible());

  device_->session.role = UserRole::owner;
  // The same dependencies with the owner's role bring back what was absent above, which shows that
  // the role alone made the difference.
  PatientProfilePage owner(QStringLiteral("p1"), d);
  owner.resize(1200, 900);
  owner.show();
  ASSERT_TRUE(waitUntil([&] { return owner.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  ASSERT_TRUE(owner.exportButton());
  EXPECT_TRUE(owner.exportButton()->isVisible());
  EXPECT_TRUE(owner.visitCard());
}

TEST_F(ProfileTest, TheBarOffersExportThenEditAsIconButtonsNamedByTheirTooltips) {
  savedPatient();
  // Declared before the page, because the export callback writes into it by reference for as long
  // as the page lives.
  std::vector<bool> exports;  // the language of each document asked for
  PatientProfileDeps d = deps();
  d.exportSummary = [&exports](Patient, bool fa) -> QCoro::Task<> {
    exports.push_back(fa);
    co_return;
  };
  PatientProfilePage page(QStringLiteral("p1"), d);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  IconButton* edit = page.editButton();
  AsyncIconButton* exportButton = page.exportButton();
  ASSERT_TRUE(exportButton);
  // Both rounds use the same page and the same two button pointers, so the names must change in
  // place rather than through new buttons.
  for (const bool fa : {false, true}) {
    test::applyLook(&page, fa, false);
    QApplication::processEvents();
    const QString editTip = fa ? QStringLiteral("ویرایش بیمار") : QStringLiteral("Edit Patient");
    const QString exportTip = fa ? QStringLiteral("خروجی PDF") : QStringLiteral("Export PDF");
    EXPECT_EQ(edit->accessibleName(), editTip);
    EXPECT_EQ(test::hoverTip(edit), editTip);
    EXPECT_EQ(exportButton->accessibleName(), exportTip);
    EXPECT_EQ(test::hoverTip(exportButton), exportTip);
    // Export first, then edit, in reading order; both of one size.
    const int exportX = exportButton->mapTo(&page, QPoint()).x(), editX = edit->mapTo(&page, QPoint()).x();
    // In English export stands to the left of edit, so the comparison is true; in Persian the row
    // is mirrored and it must be false. Comparing with !fa covers both.
    EXPECT_EQ(exportX < editX, !fa);
    EXPECT_EQ(edit->size(), exportButton->size());
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(opened_.last(), "/patients/p1/edit");
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // The list grows across rounds, to 1 after English and 2 after Persian. The count rises while
    // the export is still running, so the wait also asks for the button to be idle before the next
    // round begins.
    ASSERT_TRUE(waitUntil([&] { return exports.size() == (fa ? 2u : 1u) && !exportButton->busy(); }));
    EXPECT_EQ(exports.back(), fa);
  }
  // One edit click in each language; the exports must not have opened any location.
  EXPECT_EQ(opened_.size(), 2);
  test::shootEveryLook(QStringLiteral("patient_profile"), QStringLiteral("profile_bar"), &page,
                       [&](bool fa, bool dark) { test::applyLook(&page, fa, dark); });
}

// The app changes its language in place: an open profile says everything in
// the new language.
TEST_F(ProfileTest, ALanguageChangedWhileTheProfileIsOpenReachesEveryRegion) {
  savedPatient();
  PatientProfileDeps d = deps();
  // Does nothing when called, but its presence makes the "Change status" link appear, and that
  // text is among those checked.
  d.links.openStatusMenu = [](QWidget*, const Patient&) {};
  PatientProfilePage page(QStringLiteral("p1"), d);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  QTest::qWait(50);
  // Gathers what a user can see or hear: label texts, button texts and the accessible names, which
  // are the only words an icon button has. Hidden widgets are left out, as they may hold stale
  // text. The line breaks keep a search from matching across two widgets.
  const auto texts = [&page] {
    QStringList out;
    for (QWidget* w : page.findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(w)) out << button->text() << button->accessibleName();
    }
    return out.join(u'\n');
  };
  const QStringList english{QStringLiteral("Treatment plans"), QStringLiteral("Add alert"), QStringLiteral("Add tag"),
                            QStringLiteral("Intake form"), QStringLiteral("Change status")};
  // Regions fill in as their reads answer: wait for the last of them.
  const auto showsAll = [&texts](const QStringList& wanted) {
    const QString shown = texts();
    return std::all_of(wanted.begin(), wanted.end(), [&shown](const QString& t) { return shown.contains(t); });
  };
  // The result is not checked here on purpose: if a text does not arrive, the loop below names the
  // one that is missing.
  waitUntil([&] { return showsAll(english); });
  for (const QString& text : english) EXPECT_TRUE(texts().contains(text)) << text.toStdString();

  test::applyLook(&page, true, false);
  QTest::qWait(50);
  // Looking for the old words matters as much as looking for the new ones: a region that missed
  // the change would still show English beside the Persian of the others.
  for (const QString& text : english) EXPECT_FALSE(texts().contains(text)) << text.toStdString();
  for (const char16_t* persian :
       {u"طرح‌های درمان", u"افزودن هشدار", u"افزودن برچسب", u"بالینی", u"تغییر وضعیت"})
    EXPECT_TRUE(texts().contains(QString::fromUtf16(persian))) << QString::fromUtf16(persian).toStdString();
  shot(page, QStringLiteral("patient_profile_switched_to_fa"));
  test::applyLook(&page, false, false);
}

TEST_F(ProfileTest, TheStatusLinkOpensTheWiredStatusMenuOnThePatient) {
  savedPatient();
  PatientProfileDeps d = deps();
  QStringList menus;
  // Records both arguments in one string, so a single comparison covers the button the menu hangs
  // from and the patient it is opened for.
  d.links.openStatusMenu = [&menus](QWidget* anchor, const Patient& patient) {
    menus << anchor->objectName() + u':' + patient.id;
  };
  PatientProfilePage page(QStringLiteral("p1"), d);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  ASSERT_TRUE(page.header()->statusButton()->isVisible());
  QTest::mouseClick(page.header()->statusButton(), Qt::LeftButton);
  EXPECT_EQ(menus, QStringList{"changeStatus:p1"});
}

TEST_F(ProfileTest, AnOlderReloadNeverOverwritesANewerOne) {
  int calls = 0;
  bool slowEnded = false;
  ProfileSources sources;
  // The first read is slow and says 1; the second is quick and says 2.
  sources.balance = [&calls, &slowEnded](QString) -> QCoro::Task<double> {
    // The number is copied before the wait. While the first read sleeps the second raises calls to
    // 2, so returning calls itself would make the slow read answer 2 as well and the test could
    // not tell them apart.
    const int call = ++calls;
    if (call == 1) {
      co_await QCoro::sleepFor(300ms);
      slowEnded = true;
    }
    co_return double(call);
  };
  // Constructing the bloc starts the first read, which sleeps for 300 ms. The refresh on the next
  // line starts the second while the first is still out, so the answers come back in reverse
  // order: 2, then 1.
  ProfileFiguresBloc figures(QStringLiteral("p1"), sources, [] { return kProfileNow; });
  figures.refresh();
  ASSERT_TRUE(waitUntil([&] { return figures.state().balance.ready(); }));
  EXPECT_EQ(figures.state().balance.value, 2);
  // The slow first read ends, and its answer is handed on.
  ASSERT_TRUE(waitUntil([&] { return slowEnded; }));
  QCoreApplication::processEvents();
  // Exactly two reads: dropping the late answer must not set off another.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(figures.state().balance.value, 2);
  // No source was given for the claims, so they are unavailable at once rather than pending.
  EXPECT_EQ(figures.state().pendingClaims.kind, FigureKind::unavailable);
}

TEST_F(ProfileTest, AFigureWhoseReadFailsAfterWaitingKeepsItsValueAndIsNamedInTheLog) {
  bool fail = false;
  ProfileSources sources;
  // The flag is read after the wait, so the exception is thrown from a resumed coroutine and not
  // during the call that started it. A handler placed only around the start of the read would miss
  // it.
  sources.balance = [&fail](QString) -> QCoro::Task<double> {
    co_await QCoro::sleepFor(10ms);  // the failure comes after the read has waited
    if (fail) throw std::runtime_error("disk I/O error");
    co_return 5.0;
  };
  ProfileFiguresBloc figures(QStringLiteral("p1"), sources, [] { return kProfileNow; });
  ASSERT_TRUE(waitUntil([&] { return figures.state().balance.ready(); }));
  // The log is shared by the whole process and may already hold such a line, so the test compares
  // counts instead of looking for a first one.
  const auto failuresLogged = [] {
    const QStringList lines = AppLogger::recentLines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const QString& l) { return l.contains(u"reading the balance failed"); });
  };
  const auto before = failuresLogged();
  fail = true;
  figures.refresh();
  // The log line is the sign that the failed read is over. Checking the value earlier would prove
  // nothing, since 5 is also what stands there while the read is still running.
  ASSERT_TRUE(waitUntil([&] { return failuresLogged() > before; }));
  EXPECT_EQ(figures.state().balance.value, 5);
}

TEST_F(ProfileTest, ABurstOfTableChangesReloadsOnce) {
  ProfileSources sources;
  sources.database = device_->db.get();
  ProfileFiguresBloc figures(QStringLiteral("p1"), sources, [] { return kProfileNow; });
  // The constructor itself starts load number 1; the counts below go on from there.
  EXPECT_EQ(figures.loadsStarted(), 1);
  // A burst, as a pull applying many rows sends it: the notices in one turn
  // of the event loop, so that the test does not depend on how fast the store
  // writes (ten writes one after another outlasted the quiet time on two
  // loaded cores).
  for (int i = 0; i < 10; ++i) Q_EMIT device_->db->tablesChanged({QStringLiteral("reminders")});
  EXPECT_EQ(figures.loadsStarted(), 1) << "the reload waits for the burst to end";
  // Both conditions are needed. The first is met as soon as the reload starts; the second makes
  // sure that no further reload is still waiting, which the count on the next line would otherwise
  // miss.
  ASSERT_TRUE(waitUntil([&] { return figures.loadsStarted() > 1 && !figures.reloadPending(); }));
  EXPECT_EQ(figures.loadsStarted(), 2);
}

TEST_F(ProfileTest, AFailedVisitLoadShowsAnErrorWithRetryNeverNoPlan) {
  savedPatient();
  // Held by reference in the plans source, so flipping it later changes what the same page gets on
  // its next read.
  bool fail = true;
  PatientProfileDeps d = deps();
  d.sources.plans = [&fail](QString) -> QCoro::Task<std::vector<TreatmentPlan>> {
    if (fail) throw std::runtime_error("disk I/O error");
    TreatmentPlan p;
    p.id = QStringLiteral("plan");
    p.status = QStringLiteral("Accepted");
    co_return std::vector<TreatmentPlan>{p};
  };
  // One line, put in visit 2 and with an empty Money as its fee. The card should then say "Visit 2
  // of 2", although no line belongs to visit 1, and count one line without a price.
  d.sources.planItems = [](QString planId) -> QCoro::Task<std::vector<TreatmentPlanItem>> {
    TreatmentPlanItem a;
    a.id = QStringLiteral("l1");
    a.planId = planId;
    a.description = QStringLiteral("Composite filling");
    a.toothNumber = 36;
    a.fee = Money();
    a.visitNumber = 2;
    co_return std::vector<TreatmentPlanItem>{a};
  };
  d.sources.appointments = [](QString) -> QCoro::Task<QList<Appointment>> {
    Appointment today;
    today.id = QStringLiteral("today");
    // Five hours after the fixed clock, so it is still today's visit.
    today.startTime = DateTime::local(2024, 5, 15, 15, 0);
    co_return QList<Appointment>{today};
  };
  PatientProfilePage page(QStringLiteral("p1"), d);
  page.resize(1200, 900);
  page.show();
  // A failed load also counts as loaded: the flag says the attempt is over, not that it succeeded.
  // After the retry the test therefore waits for the visit itself.
  ASSERT_TRUE(waitUntil([&] { return page.visitCard() && page.visitCard()->bloc()->state().loaded; }));
  const QStringList failed = page.visitCard()->shownTexts();
  EXPECT_TRUE(failed.contains("Today's visit could not be loaded"));
  // Saying that there is no plan would be a false statement about the patient, because the plans
  // were never read.
  EXPECT_FALSE(failed.contains("No treatment plan yet"));
  // The card has one button whose task depends on its state: here it retries, and after a good
  // load the same accessor gives the one that opens the treatment plans.
  ASSERT_EQ(page.visitCard()->button()->shownLabel(), "Retry");
  fail = false;
  QTest::mouseClick(page.visitCard()->button(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.visitCard()->bloc()->state().visit.has_value(); }));
  const QStringList shown = page.visitCard()->shownTexts();
  EXPECT_TRUE(shown.contains("Next visit"));
  EXPECT_TRUE(shown.contains("Visit 2 of 2"));
  // The fee is unset rather than zero, and the card says so instead of showing a total that looks
  // complete.
  EXPECT_TRUE(shown.contains("1 line has no price yet"));
  // Today's appointment has no interview or wrap-up feature on this device to speak of it.
  EXPECT_EQ(page.visitCard()->bloc()->state().chipVisit->id, "today");
  EXPECT_TRUE(shown.contains("Interview · Wrap-up: Not available"));
  shot(page, QStringLiteral("patient_profile_visit_en"));
  QTest::mouseClick(page.visitCard()->button(), Qt::LeftButton);
  EXPECT_EQ(opened_.last(), "/patients/p1/treatment-plans");
}

// The next step's lines name their procedures in the screen's language, as
// the plan does, not by the words stored with the line.
TEST_F(ProfileTest, TheNextStepNamesItsProceduresInTheScreensLanguage) {
  savedPatient();
  const QString code = QStringLiteral("D2391");
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    PatientProfileDeps d = deps();
    d.sources.plans = [](QString) -> QCoro::Task<std::vector<TreatmentPlan>> {
      TreatmentPlan p;
      p.id = QStringLiteral("plan");
      p.status = QStringLiteral("Accepted");
      co_return std::vector<TreatmentPlan>{p};
    };
    d.sources.planItems = [code](QString planId) -> QCoro::Task<std::vector<TreatmentPlanItem>> {
      // The stored description carries the words "stored words" as a marker. If the card fell back
      // to the description instead of looking up the code, the marker would appear in its texts.
      TreatmentPlanItem a;
      a.id = QStringLiteral("l1");
      a.planId = planId;
      a.procedureCode = code;
      a.description = QStringLiteral("Composite filling (stored words)");
      a.toothNumber = 36;
      a.fee = Money::fromReal(1200);
      a.visitNumber = 1;
      co_return std::vector<TreatmentPlanItem>{a};
    };
    // Copied before the default may change, so that restoring it is harmless in the English round
    // too.
    const QLocale before;
    if (fa) QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    PatientProfilePage page(QStringLiteral("p1"), d);
    QLocale::setDefault(before);
    if (fa) inPersian(page);
    page.resize(1200, 900);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.visitCard() && page.visitCard()->bloc()->state().visit.has_value(); }));
    // The expected name is taken from the same catalogue, so rewording an entry there does not
    // break the test. The empty fallback makes an unknown code give an empty name, which the next
    // line rejects; otherwise the search would pass on any text, as every string contains the
    // empty one.
    const QString name = ClinicConfig::instance().procedureCatalog.displayName(code, fa, QString());
    ASSERT_FALSE(name.isEmpty());
    const QStringList shown = page.visitCard()->shownTexts();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& t) { return t.contains(name); }))
        << shown.join(u'|').toStdString();
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.contains(u"stored words"); }));
    shot(page, QStringLiteral("patient_profile_next_step_") + (fa ? QStringLiteral("fa") : QStringLiteral("en")));
  }
}

TEST_F(ProfileTest, AlertsAreAddedAndRemovedThroughTheEditorAndAFailedReadIsAWarning) {
  savedPatient();
  PatientProfilePage page(QStringLiteral("p1"), deps());
  page.resize(1200, 900);
  page.show();
  // The strip reads its alerts separately, so its loaded flag is awaited and not the page's state.
  ASSERT_TRUE(waitUntil([&] { return page.safetyStrip() && page.safetyStrip()->loaded(); }));
  PatientSafetyStrip* strip = page.safetyStrip();
  ASSERT_TRUE(strip->addButton());  // nothing to list: "Add alert"

  PatientAlertEditor* editor = nullptr;
  // The editor is created by the strip, so its signal is how the test gets hold of it. The signal
  // is expected during the click itself, as the pointer is checked straight after without a wait.
  QObject::connect(strip, &PatientSafetyStrip::editorOpened, [&](PatientAlertEditor* e) { editor = e; });
  QTest::mouseClick(strip->addButton(), Qt::LeftButton);
  ASSERT_TRUE(editor);
  editor->severityBox()->setCurrentIndex(0);  // critical
  QTest::keyClicks(editor->labelField(), QStringLiteral("Latex allergy"));
  editor->add();
  editor->add();  // a second press while the first save runs writes nothing
  // The field is emptied once the save is done, ready for the next alert. Had the second press
  // been taken, the list would hold two entries.
  ASSERT_TRUE(waitUntil([&] { return !editor->busy(); }));
  EXPECT_EQ(editor->alerts().size(), 1);
  EXPECT_TRUE(editor->labelField()->text().isEmpty());
  // Neither spelling equals the stored "Latex allergy": one differs in case and has two spaces,
  // the other ends with a full stop. Both must count as the same alert. The error is read without
  // a wait, so the comparison has to happen before anything is saved.
  for (const QString& same : {QStringLiteral("latex  ALLERGY"), QStringLiteral("Latex allergy.")}) {
    editor->labelField()->setText(same);
    editor->add();
    EXPECT_EQ(editor->errorText(), "That alert is already on the list.");
    // A real key press rather than setText, to show that typing takes the old error away.
    QTest::keyClick(editor->labelField(), Qt::Key_Space);
    EXPECT_TRUE(editor->errorText().isEmpty());
  }
  editor->labelField()->setText(QStringLiteral("Takes warfarin"));
  editor->severityBox()->setCurrentIndex(1);
  editor->add();
  ASSERT_TRUE(waitUntil([&] { return editor->alerts().size() == 2; }));
  // The editor and the strip keep separate lists, and the strip catches up a little later, so each
  // is waited for.
  ASSERT_TRUE(waitUntil([&] { return strip->shownLines().size() == 2; }));
  EXPECT_EQ(strip->shownLines().front().text, "Latex allergy");  // critical first
  shot(*editor, QStringLiteral("patient_alert_editor_en"));

  // Removing asks first, whatever the alert's severity; "Cancel" keeps it.
  int asked = 0;
  QList<bool> askedCritical;
  // Stands in for the question to the user. The first call raises asked to 1 and answers no, as 1
  // > 1 is false; every later call answers yes. It also notes whether the alert was presented as
  // critical.
  editor->setConfirm([&](QWidget*, QString, bool critical) -> QCoro::Task<bool> {
    askedCritical.append(critical);
    co_return ++asked > 1;
  });
  const QString critical = editor->alerts().front().id;
  // Looks the button up afresh each time by the alert's id, so no pointer is kept across a change
  // of the list. It gives null when the alert has no row.
  const auto deleteOf = [&](const QString& id) {
    return editor->findChild<IconButton*>(QStringLiteral("delete-") + id);
  };
  ASSERT_TRUE(deleteOf(critical));
  EXPECT_EQ(deleteOf(critical)->accessibleName(), "Delete");
  QTest::mouseClick(deleteOf(critical), Qt::LeftButton);
  // No wait is needed: the answer comes without a pause, so the refusal is settled when the click
  // returns.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(editor->alerts().size(), 2);
  QTest::mouseClick(deleteOf(critical), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return editor->alerts().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return strip->shownLines().size() == 1; }));
  // Read from the store as well, since both lists on screen could drop the alert while its record
  // stayed.
  EXPECT_EQ(runTask(alerts_->getAlertsForPatient(QStringLiteral("p1"))).size(), 1);
  // The removal says so, with an undo that brings the alert back as it was.
  NoticeCard* notice = OverlayNotice::current();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->request().message, u"Alert “Latex allergy” removed");
  ASSERT_TRUE(notice->request().action);
  // Runs the undo directly rather than through the card's button, which keeps the test apart from
  // how the notice is drawn and timed.
  notice->request().action->onPressed();
  ASSERT_TRUE(waitUntil([&] { return editor->alerts().size() == 2; }));
  // The same id is expected, so undo restores the old alert instead of adding a copy, and its
  // place at the front shows that the order by severity holds after it returns.
  EXPECT_EQ(editor->alerts().front().id, critical) << "critical first again";
  ASSERT_TRUE(waitUntil([&] { return strip->shownLines().size() == 2; }));
  const QList<PatientAlert> back = runTask(alerts_->getAlertsForPatient(QStringLiteral("p1")));
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back.front().severity, u"critical");
  // A warning asks too; removed once more, it stays removed.
  const QString warning = editor->alerts().back().id;
  QTest::mouseClick(deleteOf(warning), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return editor->alerts().size() == 1; }));
  // Two questions for the critical alert, one refused and one accepted, then one for the warning.
  // The undo asked nothing.
  EXPECT_EQ(askedCritical, (QList<bool>{true, true, false}));
  EXPECT_EQ(runTask(alerts_->getAlertsForPatient(QStringLiteral("p1"))).front().id, critical);
  editor->close();
  shot(page, QStringLiteral("patient_profile_alerts_en"));

  // With alerts listed, the card's pencil opens the editor again.
  editor = nullptr;
  ASSERT_TRUE(strip->manageButton());
  EXPECT_EQ(strip->manageButton()->accessibleName(), "Manage alerts");
  QTest::mouseClick(strip->manageButton(), Qt::LeftButton);
  // The pointer was cleared before the click, so it can only be set by a new signal and not be
  // left over from the first editor.
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->alerts().size(), 1);
  editor->close();

  // The alerts can no longer be read: a warning, never "Add alert".
  device_->exec(QStringLiteral("ALTER TABLE patient_alerts RENAME TO patient_alerts_gone"));
  // A table of the same name but without the other columns makes the read itself fail. Merely
  // deleting the rows would give a valid empty answer, which is the very case that must not be
  // confused with this one.
  device_->exec(QStringLiteral("CREATE TABLE patient_alerts (id TEXT)"));
  device_->exec(QStringLiteral("INSERT INTO patient_alerts (id) VALUES ('x')"));
  ASSERT_TRUE(waitUntil([&] { return !strip->failureText().isEmpty(); }));
  EXPECT_FALSE(strip->addButton());
  EXPECT_EQ(strip->shownLines().size(), 1);  // what was read before stays beside the warning
}

// The strip follows the patient's safety picture: an allergy written into the
// record or an intake form after the page opened shows without reopening it,
// also after the language changed, and an unreadable intake is a warning.
TEST_F(ProfileTest, TheStripFollowsAllergiesWrittenAfterThePageOpened) {
  Patient p = savedPatient();
  // This store and the pictures below are declared before the page and so destroyed after it. The
  // page borrows the pictures by pointer, and the pictures in turn are built on the store.
  OfflineIntakeFormRepository intakes(*device_->db, *device_->engine, device_->session, *device_->permissions);
  PatientSafetyStreams pictures(intakes, *device_->patients, *alerts_);
  PatientProfileDeps d = deps();
  d.safetyPictures = &pictures;
  PatientProfilePage page(QStringLiteral("p1"), d);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.safetyStrip() && page.safetyStrip()->loaded(); }));
  PatientSafetyStrip* strip = page.safetyStrip();
  ASSERT_TRUE(strip->addButton());  // nothing to list yet
  // Gives the first allergy line, or an empty string when there is none, so the waits below can
  // ask for a non-empty or a matching text without handling a missing line.
  const auto allergyLine = [&]() -> QString {
    for (const SafetyStripLine& line : strip->shownLines())
      if (line.kind == SafetyLineKind::allergy) return line.text;
    return QString();
  };

  // Another screen records the allergy in the patient's history notes.
  p.medicalHistoryNotes = QStringLiteral("Asthma since childhood. Allergies: penicillin");
  runTask(device_->patients->savePatient(p, true));
  ASSERT_TRUE(waitUntil([&] { return !allergyLine().isEmpty(); }));
  // Only the part after "Allergies:" is taken from the notes; the asthma before it must not end up
  // in the allergy line.
  EXPECT_EQ(allergyLine(), "penicillin");
  EXPECT_FALSE(strip->addButton());
  EXPECT_TRUE(strip->failureText().isEmpty());
  shot(page, QStringLiteral("patient_profile_live_allergy_en"));

  // In Persian the strip follows a new picture, which still takes new answers.
  inPersian(page);
  // Written as plain SQL, past the intake store, so the strip has to learn of it from the change
  // in the table.
  device_->exec(
      QStringLiteral("INSERT INTO intake_forms (id, patient_id, created_at, clinic_id, updated_at, "
                     "allergies, status) VALUES ('i1', 'p1', 1, 'c1', 1, 'لاتکس', 'completed')"));
  ASSERT_TRUE(waitUntil([&] { return allergyLine().contains(QStringLiteral("لاتکس")); }))
      << allergyLine().toStdString();
  // Both sources share one line, the intake's answer before the one from the notes, parted by the
  // Persian semicolon because the page is now Persian.
  EXPECT_EQ(allergyLine(), QStringLiteral("لاتکس؛ penicillin"));
  shot(page, QStringLiteral("patient_profile_live_allergy_fa"));

  // The intake can no longer be read: a warning, and what was read stays.
  device_->exec(QStringLiteral("ALTER TABLE intake_forms RENAME TO intake_forms_gone"));
  device_->exec(QStringLiteral("CREATE TABLE intake_forms (id TEXT)"));
  device_->exec(QStringLiteral("INSERT INTO intake_forms (id) VALUES ('x')"));
  ASSERT_TRUE(waitUntil([&] { return !strip->failureText().isEmpty(); }));
  // The text is the same as before the failure: dropping the intake's allergy would make the line
  // look complete while a known allergy was gone from it.
  EXPECT_EQ(allergyLine(), QStringLiteral("لاتکس؛ penicillin"));
}

// What the patient tells in an interview after the page opened shows on the
// strip as a dated line of its own, with the speaking mark, for a member who
// may read interview reports; when the member's rights change to a role
// without them, the line goes without reopening the page.
TEST_F(ProfileTest, TheStripShowsWhatThePatientToldLiveToThoseWhoMayReadInterviews) {
  savedPatient();
  OfflineIntakeFormRepository intakes(*device_->db, *device_->engine, device_->session, *device_->permissions);
  OfflineInterviewRepository interviews(*device_->db, *device_->engine, device_->session);
  PatientSafetyStreams pictures(intakes, *device_->patients, *alerts_, &interviews, access_.get());
  PatientProfileDeps d = deps();
  d.safetyPictures = &pictures;
  PatientProfilePage page(QStringLiteral("p1"), d);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.safetyStrip() && page.safetyStrip()->loaded(); }));
  PatientSafetyStrip* strip = page.safetyStrip();
  // Confirms the starting point. If the member could not read reports from the outset, the lines'
  // disappearance at the end would prove nothing.
  ASSERT_TRUE(access_->canSee(u"interviews.report"));
  ASSERT_TRUE(strip->addButton());

  Interview interview;
  interview.id = QStringLiteral("iv-strip");
  interview.patientId = QStringLiteral("p1");
  // The interview starts now, but its items carry a fixed date of their own. The date expected on
  // the strip is the items', so the two cannot be mixed up unnoticed.
  interview.startedAt = DateTime::now();
  runTask(interviews.saveInterview(interview));
  InterviewItem allergy;
  allergy.id = QStringLiteral("iv-strip:allergy.current");
  allergy.interviewId = interview.id;
  allergy.patientId = interview.patientId;
  allergy.attr = QStringLiteral("allergy.current");
  allergy.text = QStringLiteral("penicillin");
  allergy.recordedAt = DateTime::local(2024, 5, 14, 9, 30);
  // A copy, so both answers share interview, patient and time; just the id, the attribute and the
  // words differ. They must still give two lines.
  InterviewItem bleeding = allergy;
  bleeding.id = QStringLiteral("iv-strip:cond.bleeding");
  bleeding.attr = QStringLiteral("cond.bleeding");
  bleeding.text = QStringLiteral("gums bleed for hours after cleaning");
  runTask(interviews.saveItems({allergy, bleeding}));
  // Only lines with a saidAt are statements by the patient, so lines from the record or an intake
  // form would not be counted. The text is built in English whatever the page shows.
  const auto toldLines = [&] {
    QStringList out;
    for (const SafetyStripLine& line : strip->shownLines())
      if (line.saidAt) out << safety::lineText(line, false);
    return out;
  };
  ASSERT_TRUE(waitUntil([&] { return toldLines().size() == 2; })) << toldLines().join(u'|').toStdString();
  // Formatted by the app's own helper, so the test does not fix how a date is written.
  const QString date = AppDate::formatAtFor(allergy.recordedAt, false);
  EXPECT_EQ(toldLines().first(), QStringLiteral("Allergies: penicillin (patient said, ") + date + u')');
  // Only the end is compared: the patient's own words, then who said it and when. The name of the
  // condition in front is left open.
  EXPECT_TRUE(toldLines().last().endsWith(QStringLiteral(" — gums bleed for hours after cleaning (patient said, ") +
                                          date + u')'))
      << toldLines().last().toStdString();
  EXPECT_FALSE(strip->addButton());
  EXPECT_TRUE(strip->failureText().isEmpty());
  const auto look = [&](bool fa, bool dark) { test::applyLook(&page, fa, dark); };
  test::shootAndCheckEveryLook(
      QStringLiteral("patient_profile"), QStringLiteral("safety_strip_told"), strip, look, [](bool fa) {
        return fa ? QStringList{QStringLiteral("حساسیت‌ها: penicillin (گفتهٔ بیمار، ")}
                  : QStringList{QStringLiteral("Allergies: penicillin (patient said, ")};
      });

  // The member becomes a receptionist, who does not read interview reports.
  device_->session.role = UserRole::receptionist;
  device_->session.isOwner = false;
  // Comes after both fields are set, so anything that reacts to the new revision already finds the
  // receptionist's rights.
  device_->session.bumpRevision();
  ASSERT_FALSE(access_->canSee(u"interviews.report"));
  // The page is left untouched in between: the interview items are still stored, and only the
  // member's right to see them has gone.
  ASSERT_TRUE(waitUntil([&] { return toldLines().isEmpty(); }));
  EXPECT_TRUE(strip->addButton()) << "nothing else to list";
}

TEST_F(ProfileTest, OnItsRouteThePageHasBackAndEmbeddedASlimBarWithTheTitleOnOneLine) {
  Patient p = savedPatient();
  // Long enough that the whole name cannot fit on one line in the narrow bar used further down.
  p.lastName = QStringLiteral("Ahmadi-Khorasani Mehrabani-Tabatabaei Sadeghzadeh");
  runTask(device_->patients->savePatient(p, true));
  const QString full = QStringLiteral("Sara ") + p.lastName;

  // On its own route: the frame of a pushed page, whose Back returns.
  Router router({
      Route(QStringLiteral("/patients"), [](const RouteState&) { return new QLabel(QStringLiteral("list")); }),
      Route(QStringLiteral("/patients/:id"),
            [this](const RouteState& s) { return new PatientProfilePage(s.param(QStringLiteral("id")), deps()); }),
  });
  RouterView view(router);
  view.resize(1100, 800);
  view.show();
  router.go(QStringLiteral("/patients"));
  // The list must be in place before the profile is pushed, as it is the page that Back should
  // return to.
  ASSERT_TRUE(waitUntil([&] { return !router.isNavigating() && view.page(); }));
  auto pushed = router.push(QStringLiteral("/patients/p1"));
  // The cast gives null while the list's label is still shown, so this waits for the change of
  // page as well as for the navigation.
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<PatientProfilePage*>(view.page()); }));
  auto* routed = qobject_cast<PatientProfilePage*>(view.page());
  ASSERT_TRUE(waitUntil([&] { return routed->title() == full; }));
  EXPECT_FALSE(routed->embedded());
  ASSERT_NE(routed->backButton(), nullptr);
  QTest::mouseClick(routed->backButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/patients"); }));

  // Embedded beside a list, in both languages: no Back, the title cut on one
  // line, the actions at the bar's end and a line under the bar.
  for (const bool fa : {false, true}) {
    const QLocale before;
    if (fa) QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    // The third argument makes the page embedded; the routed page above leaves it at its default.
    PatientProfilePage page(QStringLiteral("p1"), deps(), true);
    QLocale::setDefault(before);
    if (fa) inPersian(page);
    page.resize(560, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.title() == full; }));
    EXPECT_TRUE(page.embedded());
    EXPECT_EQ(page.backButton(), nullptr);
    auto* title = page.bar()->findChild<DirectedText*>();
    ASSERT_NE(title, nullptr);
    // The text stays whole although it is drawn cut to one line, so nothing is lost from the name
    // itself.
    EXPECT_EQ(title->text(), full);
    EXPECT_EQ(title->lineCount(title->width()), 1);
    EXPECT_LT(page.bar()->height(), 72);
    // Both boxes are brought into the page's coordinates so that their edges can be compared. The
    // strict comparison below also rules out an overlap: a long title has to give way to the
    // button, on the left in Persian and on the right in English.
    const QRect titleBox(title->mapTo(&page, QPoint()), title->size());
    const QRect editBox(page.editButton()->mapTo(&page, QPoint()), page.editButton()->size());
    EXPECT_TRUE(fa ? editBox.right() < titleBox.left() : editBox.left() > titleBox.right());
    auto* line = page.findChild<QWidget*>(QStringLiteral("shellDivider"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->height(), 1);
    // QRect::bottom is the last row inside the rectangle, not the one after it. For a bar from y 0
    // with a height of 56 it gives 55, so a line that touches the bar starts at 56.
    EXPECT_EQ(line->mapTo(&page, QPoint()).y(), page.bar()->geometry().bottom() + 1);
    shot(page, QStringLiteral("patient_profile_embedded_narrow_") + (fa ? QStringLiteral("fa") : QStringLiteral("en")));
  }
}

TEST_F(ProfileTest, TheContextRegionsFadeInOneAfterAnotherOnlyWithMotion) {
  savedPatient();
  {
    // Motion is off here, so the regions must stand at full strength from the start. The inner
    // block destroys this page before motion is switched on for the next one.
    PatientProfilePage still(QStringLiteral("p1"), deps());
    still.resize(1200, 900);
    still.show();
    ASSERT_TRUE(waitUntil([&] { return still.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
    for (QWidget* region : still.contextRegions()) EXPECT_FALSE(fadingIn(region));
  }
  // Has to come before the page is built, so that motion is already on when the regions appear.
  test::MotionOn motion;
  PatientProfilePage page(QStringLiteral("p1"), deps());
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
  const QList<QWidget*> regions = page.contextRegions();
  // Header, today's visit, figures, medical alerts, tags: in the order they stand.
  ASSERT_EQ(regions.size(), 5);
  EXPECT_EQ(regions[0], page.header());
  EXPECT_EQ(regions[1], page.visitCard());
  EXPECT_EQ(regions[2], page.summaryBand());
  EXPECT_EQ(regions[3], page.safetyStrip());
  // Checked right after loading, before the event loop runs again, so that no fade can have ended
  // yet.
  for (QWidget* region : regions) EXPECT_TRUE(fadingIn(region));
  // One after another: each region's fade waits longer than the one before
  // it. Read from the fades themselves, not from sampled opacities, which a
  // loaded machine may only see once every region is already in.
  int previousDelay = -1;
  for (QWidget* region : regions) {
    // Only direct children are searched: a region may contain widgets with animations of their
    // own, and those must not be taken for the region's fade.
    const auto fades = region->findChildren<QSequentialAnimationGroup*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(fades.size(), 1);
    // A region without a delay may have no pause in front, and then counts as 0. Starting from -1
    // lets that first 0 pass, while two regions with equal delays would fail.
    auto* pause = qobject_cast<QPauseAnimation*>(fades.first()->animationAt(0));
    const int delay = pause ? pause->duration() : 0;
    EXPECT_GT(delay, previousDelay);
    previousDelay = delay;
  }
  // Once in, every region paints directly again.
  ASSERT_TRUE(waitUntil([&] {
    // A graphics effect makes a widget paint through an off-screen picture, so it has to be
    // removed at the end of the fade and not just left at full opacity.
    return std::none_of(regions.begin(), regions.end(), [](QWidget* r) { return r->graphicsEffect() != nullptr; });
  }));
  shot(page, QStringLiteral("patient_profile_faded_in_en"));
}

TEST_F(ProfileTest, TheRoutePageInTheDarkTheme) {
  savedPatient();
  for (const bool fa : {false, true}) {
    const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
    // The theme belongs to the whole application, so it is set before the page is built and set
    // back to light English after the loop; tests that run later would otherwise start dark.
    AppTheme::instance().setTheme(OrvaneTheme::dark(locale));
    const QLocale before;
    QLocale::setDefault(locale);
    PatientProfilePage page(QStringLiteral("p1"), deps());
    QLocale::setDefault(before);
    if (fa) inPersian(page);
    page.resize(1200, 900);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.bloc()->state().kind == PatientDetailState::Kind::loaded; }));
    // A page built without the embedded flag has a Back button even outside a router, and its word
    // follows the language the page was built in.
    ASSERT_NE(page.backButton(), nullptr);
    EXPECT_EQ(page.backButton()->text(), fa ? QStringLiteral("بازگشت") : QStringLiteral("Back"));
    shot(page, QStringLiteral("patient_profile_dark_") + (fa ? QStringLiteral("fa") : QStringLiteral("en")));
  }
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
}

}  // namespace
}  // namespace qiv
