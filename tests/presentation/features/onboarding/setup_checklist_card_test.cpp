// The "Getting started" card over the settings held in memory, a figures
// service of the test's own, this device's preferences in a temporary file
// and virtual time: the rows it shows, the 300 ms debounce, the latest load
// winning, the month's expiry, hiding and showing again with the settings
// switch, and the no-imaging answer.
#include "presentation/features/onboarding/setup_checklist_card.h"
#include "support/backend/run_task.h"

#include "core/settings/preferences.h"
#include "data/analytics/analytics_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "presentation/settings/settings_test_repository.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/temp_preferences.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QTest>

namespace qiv::test {
namespace {

using T = OnboardingTask;

// The checklist's figures, set by the test; a read can be held until released.
class ChecklistFigures : public QObject, public AnalyticsService {
 public:
  int patients = 0;
  bool team = false;
  QStringList codes;
  // One-shot: the first patient count asked for while this is set clears it and waits for
  // heldRead, so a later read goes straight through and can overtake the held one.
  bool holdNextRead = false;
  test::TestGate heldRead;
  // Set once the held read has passed the gate, just before it returns its answer. A test waits
  // for this and then lets events settle, because the load behind the read still has to run on.
  bool heldAnswered = false;
  // Counts the patient reads as they begin, so a held read counts too.
  int reads = 0;
  // Not owned: whoever asked for a watch holds it, and its address leaves this list when the watch
  // is destroyed.
  QList<ValueWatchBase*> watches;

  // There is no co_return here, so this is a plain function and the exception leaves at the call
  // itself, not when the task is awaited. A load that asked for the dashboard's figures would be
  // noticed.
  QCoro::Task<DashboardData> compute(bool, DateTime, bool) override { throw std::runtime_error("not read here"); }
  QCoro::Task<bool> teamStarted() override { co_return team; }
  QCoro::Task<int> clinicPatientCount() override {
    ++reads;
    // Copied before the possible wait, so a held read answers with the count as it stood when the
    // read began. If patients goes from 0 to 2 while the read waits, it still returns 0.
    const int answer = patients;
    if (holdNextRead) {
      // Cleared before the wait and not after it, or the second read would stop at the gate as
      // well.
      holdNextRead = false;
      co_await qCoro(&heldRead, &test::TestGate::opened);
      heldAnswered = true;
    }
    co_return answer;
  }
  QCoro::Task<QStringList> procedureCodesInUse() override { co_return QStringList(codes); }
  QCoro::Task<QSet<QString>> operatoriesInUse() override { co_return QSet<QString>(); }
  std::unique_ptr<ValueWatchBase> watchChecklistInputs() override {
    auto watch = std::make_unique<ValueWatchBase>();
    watches << watch.get();
    // The raw address is captured because the unique_ptr is moved out to the caller on return. By
    // the time destroyed is emitted the watch is partly torn down, so the address is only compared
    // with the list's entries and never followed. Having this object as the context drops the
    // connection if the figures go first.
    connect(watch.get(), &QObject::destroyed, this, [this, raw = watch.get()] { watches.removeAll(raw); });
    return watch;
  }
  // Plays a change in the clinic's data: every watch still alive reports an update, and with no
  // watch alive nothing happens.
  void changed() {
    for (ValueWatchBase* w : watches) Q_EMIT w->updated();
  }
};

// The smallest row the tests start from: an id, which is the one SetUp gives the session, and a
// name. Everything else keeps its default, so on the fresh clinic only the "clinic created" task
// counts as done.
ClinicSettings checklistRow() {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicName = QStringLiteral("Lotus Dental");
  return s;
}

// Holds everything a card borrows. The services hand out bare pointers to these members and
// lambdas that capture the fixture, so a card must be gone before the fixture is.
struct ChecklistFixture : ::testing::Test {
  TempPreferences store;
  InMemorySettingsRepository repo;
  ClinicSession session;
  ClinicConfig config;
  ChecklistFigures figures;
  std::shared_ptr<VirtualTimers> timers = std::make_shared<VirtualTimers>(DateTime::local(2026, 12, 1, 9));
  bool admin = true;
  // Left empty, it allows every route; a test sets it to narrow what the member may open.
  std::function<bool(const QString&)> allowed;
  bool imaging = false;
  bool takesImages = true;
  QStringList opened;
  // Owns the window and, through Qt's parent link, the card in it. A test that calls make() again
  // replaces both.
  std::unique_ptr<QWidget> host;

  // Runs before each test: English and light colours, then a session, a stored row and a config
  // that agree on the clinic. A test that needs settings that are not known yet undoes the last
  // two before it makes its card.
  void SetUp() override {
    applyLook(nullptr, false, false);
    session.clinicId = QStringLiteral("c1");
    repo.row = checklistRow();
    config.apply(*repo.row);
    // Every card of the process follows the last hidden value asked for.
    SetupChecklistCard::setHiddenHere(&store.prefs(), false);
  }
  // Destroys the card while the preferences, the repository, the figures and the timers it points
  // to are all still there.
  void TearDown() override { host.reset(); }

  // The lambdas read the fixture's fields when they are called, not when the card is made. A test
  // can therefore set imaging or admin on a live card and call reload() to see the effect.
  SetupChecklistServices services() {
    SetupChecklistServices s;
    s.prefs = &store.prefs();
    s.repository = &repo;
    s.session = &session;
    s.config = &config;
    s.analytics = &figures;
    s.isAdmin = [this] { return admin; };
    s.routeAllowed = [this](const QString& path) { return !allowed || allowed(path); };
    s.imagingConfigured = [this] { return imaging; };
    s.takesImages = [this] { return takesImages; };
    s.timers = timers;
    // Notes the route and ends at once, which for the card is a screen that was opened and closed
    // again. The route is taken by value so that it lives in the coroutine's own frame.
    s.open = [this](QString route) -> QCoro::Task<> {
      opened << route;
      co_return;
    };
    return s;
  }
  // Returns a card that is on screen and has finished its first load. That is why the tests go on
  // to wait for load 2, then 3, and so on.
  SetupChecklistCard* make() {
    host = std::make_unique<QWidget>();
    host->resize(560, 600);
    auto* layout = new QVBoxLayout(host.get());
    auto* card = new SetupChecklistCard(services(), host.get());
    layout->addWidget(card);
    layout->addStretch(1);
    host->show();
    EXPECT_TRUE(waitUntil([&] { return card->loadsFinished() > 0; }, std::chrono::seconds(5)));
    return card;
  }
  // The number is the total since the card was made, not how many more to wait for. It is compared
  // with >=, so a load that ended before the call counts as well.
  static bool settle(SetupChecklistCard* card, int loads) {
    return waitUntil([&] { return card->loadsFinished() >= loads; }, std::chrono::seconds(5));
  }
  // A card that does not know its items yet gives an empty list here, the same as one without
  // tasks. A test that must tell the two apart looks at items() itself.
  static QList<T> tasks(const SetupChecklistCard* card) {
    QList<T> out;
    for (const OnboardingChecklistItem& i : card->items().value_or(QList<OnboardingChecklistItem>{})) out << i.task;
    return out;
  }
  // Gives an empty text for a null row and for a missing label too, so an empty answer alone does
  // not prove that the label is there.
  static QString textOf(QWidget* row, const char* name) {
    auto* label = row ? row->findChild<ThemedLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
  }
};

TEST_F(ChecklistFixture, AFreshClinicsAdminSeesTheNextStepAndTheMonthStarts) {
  SetupChecklistCard* card = make();
  EXPECT_EQ(tasks(card), (QList<T>{T::clinicCreated, T::providers, T::fees, T::hoursChairs, T::firstPatient, T::team,
                                   T::exitCode, T::imaging}));
  EXPECT_TRUE(card->shows());
  EXPECT_EQ(card->countLabel()->text(), u"1 of 8 done");
  ASSERT_TRUE(card->nextStep()->isVisible());
  EXPECT_EQ(card->nextStep()->objectName(), u"setupChecklist.next.providers");
  EXPECT_EQ(card->nextStep()->findChild<ThemedLabel*>()->text(), u"Next: Add your providers");
  // Showing the card for the first time stores the moment in milliseconds. The virtual clock has
  // not moved since, so the two values must be equal and not merely close.
  EXPECT_EQ(store.prefs().getInt(SetupChecklistCard::kFirstSeenKey), timers->now().millisecondsSinceEpoch());
  QTest::mouseClick(card->nextStep(), Qt::LeftButton);
  // Load 1 was the one make() waited for; load 2 comes from the card itself once open() has ended.
  ASSERT_TRUE(settle(card, 2)) << "a task's screen closed: loaded again";
  EXPECT_EQ(opened, QStringList{QStringLiteral("/providers?new=1")});
  shootEveryLook(QStringLiteral("setup_checklist"), QStringLiteral("collapsed"), host.get(),
                 [this](bool fa, bool dark) { applyLook(host.get(), fa, dark); });
}

TEST_F(ChecklistFixture, ExpandedTheOpenRowsComeFirstAndTheDoneOnesAreStruckThroughWithoutATap) {
  figures.patients = 3;
  // Five codes are in use and "X-UNKNOWN" is not counted, which leaves the four that the fees row
  // names below.
  figures.codes = {QStringLiteral("D0150"), QStringLiteral("D1110"), QStringLiteral("D2391"), QStringLiteral("D0120"),
                   QStringLiteral("X-UNKNOWN")};
  ClinicSettings row = checklistRow();
  // The only price stored is for a code that no plan uses, so it lowers nothing: the four known
  // codes still have no price.
  row.procedureCatalogJson = QStringLiteral(R"({"fees":{"D9999":5}})");
  repo.row = row;
  SetupChecklistCard* card = make();
  card->setExpanded(true);
  QStringList order;
  // Only visible rows are taken. In the card's task list the first patient stands before imaging,
  // so finding its row after the imaging row shows that done rows move behind the open ones.
  for (QWidget* w : card->findChildren<QWidget*>())
    if (w->objectName().startsWith(u"setupChecklist.row.") && w->isVisible()) order << w->objectName();
  ASSERT_EQ(order.size(), 8);
  EXPECT_TRUE(order.indexOf(u"setupChecklist.row.firstPatient") > order.indexOf(u"setupChecklist.row.imaging"));
  EXPECT_EQ(textOf(card->row(T::fees), "setupChecklist.detail"),
            u"4 services on your treatment plans have no price yet.");
  EXPECT_TRUE(textOf(card->row(T::firstPatient), "setupChecklist.detail").isEmpty()) << "done: no detail";
  EXPECT_TRUE(
      card->row(T::firstPatient)->findChild<ThemedLabel*>(QStringLiteral("setupChecklist.title"))->font().strikeOut());
  // A done row starts no load, so there is no load count to wait for. The events are run instead,
  // and only then is the empty list of routes proof.
  QTest::mouseClick(card->row(T::firstPatient), Qt::LeftButton);
  settleEvents();  // what the click set off has run
  EXPECT_TRUE(opened.isEmpty()) << "a done row opens nothing";

  // A single code checks the singular wording; the expanded state is kept across the reload.
  figures.codes = {QStringLiteral("D0150")};
  card->reload();
  ASSERT_TRUE(settle(card, 2));
  EXPECT_EQ(textOf(card->row(T::fees), "setupChecklist.detail"),
            u"1 service on your treatment plans has no price yet.");
  saveScreenshot(host.get(), QStringLiteral("setup_checklist_expanded"));
}

// The clinic's hours and chairs and patient mode's exit code are tasks of
// their own: each row opens the settings where it is set and is ticked once
// the clinic's settings hold it.
TEST_F(ChecklistFixture, TheHoursAndChairsAndTheExitCodeRowsOpenTheirSettingsAndTickWhenSet) {
  SetupChecklistCard* card = make();
  card->setExpanded(true);
  EXPECT_EQ(textOf(card->row(T::hoursChairs), "setupChecklist.title"), u"Set your hours and chairs");
  EXPECT_EQ(textOf(card->row(T::exitCode), "setupChecklist.title"), u"Set the staff exit code");
  shootAndCheckEveryLook(
      QStringLiteral("setup_checklist"), QStringLiteral("expanded_hours_exit_code"), host.get(),
      [this](bool fa, bool dark) { applyLook(host.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(
                                    "ساعت‌های کاری و یونیت‌ها را تنظیم کنید"),
                                QStringLiteral("کد خروج کارکنان را تعیین کنید")}
                  : QStringList{QStringLiteral("Set your hours and chairs"), QStringLiteral("Set the staff exit code")};
      });
  // The callback above switches language and colours for each picture, so the look is put back
  // before the test goes on.
  applyLook(host.get(), false, false);
  QTest::mouseClick(card->row(T::hoursChairs), Qt::LeftButton);
  // Each click opens a screen that closes at once, and the card then loads again: loads 2 and 3.
  ASSERT_TRUE(settle(card, 2));
  QTest::mouseClick(card->row(T::exitCode), Qt::LeftButton);
  ASSERT_TRUE(settle(card, 3));
  EXPECT_EQ(opened, (QStringList{QStringLiteral("/admin/clinic/hours"), QStringLiteral("/admin/interview")}));

  // Chairs alone are not the hours; both, and the exit code, tick their rows.
  ClinicSettings row = checklistRow();
  // The local row is only a draft. The card sees a change once the row is copied into repo.row and
  // a reload has finished, which is why these steps are repeated for each stage.
  row.operatories = {QStringLiteral("Chair 1")};
  repo.row = row;
  card->reload();
  ASSERT_TRUE(settle(card, 4));
  // Reads the card's items afresh on each call. A task that is not in the list also answers false.
  const auto doneOf = [&](T task) {
    for (const OnboardingChecklistItem& i : card->items().value_or(QList<OnboardingChecklistItem>{}))
      if (i.task == task) return i.done;
    return false;
  };
  EXPECT_FALSE(doneOf(T::hoursChairs));
  // Days and chairs as the wizard's first screen stores them are its
  // defaults, not hours the clinic set: the row stays open until the hours
  // page saved them.
  row.workingDays = {6, 7, 1, 2, 3};
  // A stored hash is enough to tick the exit code row, in the same load that leaves the hours
  // open.
  row.interview.exitCodeHash = QStringLiteral("pbkdf2-sha256$1000$c2FsdA$a2V5");
  repo.row = row;
  card->reload();
  ASSERT_TRUE(settle(card, 5));
  EXPECT_FALSE(doneOf(T::hoursChairs));
  EXPECT_TRUE(doneOf(T::exitCode));
  // Read from the row, added to and written back, so that whatever progress the row already held
  // is kept.
  OnboardingProgress progress = OnboardingProgress::fromJson(row.onboardingJson);
  progress.done.insert(OnboardingTask::hoursChairs);
  row.onboardingJson = progress.toJson();
  repo.row = row;
  card->reload();
  ASSERT_TRUE(settle(card, 6));
  EXPECT_TRUE(doneOf(T::hoursChairs));
}

// A member who takes no films (the front desk) is not asked to connect the
// sensor: with the first patient in, nothing is left for them to do.
TEST_F(ChecklistFixture, AMemberWhoTakesNoFilmsIsNotAskedToConnectTheSensor) {
  admin = false;
  figures.patients = 4;
  // make() replaces the card on each pass, since the two cases need a card of their own. The
  // preferences stay the same throughout the test.
  for (const bool films : {true, false}) {
    SCOPED_TRACE(films);
    takesImages = films;
    SetupChecklistCard* card = make();
    // With films, imaging is the one task still open, so the card stays. Without, the two tasks
    // left are both done and the card has nothing to ask for.
    EXPECT_EQ(tasks(card), films ? (QList<T>{T::clinicCreated, T::firstPatient, T::imaging})
                                 : (QList<T>{T::clinicCreated, T::firstPatient}));
    EXPECT_EQ(card->shows(), films);
    if (films) EXPECT_EQ(card->nextStep()->findChild<ThemedLabel*>()->text(), u"Next: Connect your sensor");
  }
}

TEST_F(ChecklistFixture, TheFirstPatientRowOffersTheImportAndOpensTheNewPatientForm) {
  SetupChecklistCard* card = make();
  card->setExpanded(true);
  QWidget* row = card->row(T::firstPatient);
  ASSERT_TRUE(row);
  // The import button sits inside a row that can itself be clicked. The routes compared at the end
  // show that a click on the button opens the import alone and not the new patient form as well.
  auto* import = row->findChild<OrvaneButton*>(QStringLiteral("setupChecklist.import"));
  ASSERT_TRUE(import);
  EXPECT_EQ(import->text(), u"Import a list");
  import->click();
  ASSERT_TRUE(settle(card, 2));
  // The row is looked up again and the pointer from before the load is not reused, so the test
  // does not rely on rows outliving a load.
  QTest::mouseClick(card->row(T::firstPatient), Qt::LeftButton);
  ASSERT_TRUE(settle(card, 3));
  EXPECT_EQ(opened, (QStringList{QStringLiteral("/patients/import"), QStringLiteral("/patients/new")}));
}

TEST_F(ChecklistFixture, TenChangesWithin300msGiveOneReloadAndNoneWhileHidden) {
  SetupChecklistCard* card = make();
  const int started = card->loadsStarted();
  // Ten steps of 25 ms end at 250 ms, with the last change at 225 ms. Each change starts the wait
  // again, so the load is due at 525 ms; the 300 ms added below reach 550 ms and pass it once.
  for (int i = 0; i < 10; ++i) {
    figures.changed();
    timers->advance(Micros(25'000));
  }
  EXPECT_EQ(card->loadsStarted(), started) << "still within 300 ms of the last change";
  timers->advance(Micros(300'000));
  EXPECT_EQ(card->loadsStarted(), started + 1);
  ASSERT_TRUE(settle(card, 2));

  // Once the card is hidden, three changes and a full second of virtual time must not start a
  // load.
  card->dismiss();
  for (int i = 0; i < 3; ++i) figures.changed();
  timers->advance(Micros(1'000'000));
  EXPECT_EQ(card->loadsStarted(), started + 1);
}

TEST_F(ChecklistFixture, TheLatestLoadWinsOverASlowerEarlierOne) {
  SetupChecklistCard* card = make();
  const int finished = card->loadsFinished();
  // The order of these steps matters: the first load must have copied the count of 0 and be
  // waiting at the gate before patients becomes 2 and the second load starts.
  figures.holdNextRead = true;
  card->reload();  // reads 0 patients and waits
  figures.patients = 2;
  card->reload();  // reads 2 and ends first
  // Returns while the first load is still held, so the load that has finished here can only be the
  // second.
  ASSERT_TRUE(settle(card, finished + 1));
  figures.heldRead.open();
  ASSERT_TRUE(waitUntil([&] { return figures.heldAnswered; }));
  settleEvents();  // the overtaken load has run to its end
  const OnboardingChecklistItem* first = nullptr;
  for (const OnboardingChecklistItem& i : *card->items())
    if (i.task == T::firstPatient) first = &i;
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->done) << "the overtaken load's 0 patients were dropped";
  // A load that was overtaken is not counted as finished, so the total rises by one for the two
  // reloads.
  EXPECT_EQ(card->loadsFinished(), finished + 1);
}

TEST_F(ChecklistFixture, AMonthAfterItFirstShowedTheCardGoesAndTheSwitchBringsItBack) {
  SetupChecklistCard* card = make();
  ASSERT_TRUE(card->shows());
  SetupChecklistVisibilitySwitch toggle(&store.prefs());
  // 2,592,000,000,000 microseconds are 2,592,000 seconds, or 30 days of 86,400 seconds. The limit
  // itself still counts as within the month.
  timers->setWallClock(timers->now().add(Micros(2'592'000'000'000LL)));
  card->reload();
  ASSERT_TRUE(settle(card, 2));
  EXPECT_TRUE(card->shows()) << "exactly 30 days is not past";
  // One millisecond more, the smallest step the stored first-seen time can tell apart, puts the
  // card past the limit.
  timers->setWallClock(timers->now().add(Micros(1000)));
  card->reload();
  ASSERT_TRUE(settle(card, 3));
  EXPECT_FALSE(card->shows());
  EXPECT_FALSE(card->isVisible());
  EXPECT_TRUE(toggle.box()->isChecked()) << "expiry leaves the switch alone";

  // Off and on again: a new month.
  toggle.box()->setChecked(false);
  toggle.box()->setChecked(true);
  // Straight after the switch the old time must be gone. It may be absent or already the new one,
  // because the card may not have loaded yet; the exact value is checked once the card shows.
  EXPECT_FALSE(store.prefs().getInt(SetupChecklistCard::kFirstSeenKey).has_value() &&
               *store.prefs().getInt(SetupChecklistCard::kFirstSeenKey) < timers->now().millisecondsSinceEpoch());
  ASSERT_TRUE(waitUntil([&] { return card->shows(); }, std::chrono::seconds(5)));
  EXPECT_EQ(store.prefs().getInt(SetupChecklistCard::kFirstSeenKey), timers->now().millisecondsSinceEpoch());
}

TEST_F(ChecklistFixture, HidingWithTheCrossHidesEveryCardTurnsTheSwitchOffAndOutlivesARestart) {
  SetupChecklistCard* card = make();
  SetupChecklistVisibilitySwitch toggle(&store.prefs());
  ASSERT_TRUE(toggle.box()->isChecked());
  QWidget other;
  // A second card on the same preferences, in a window that is never shown. It gets no click and
  // no reload, so its change below comes from the first card's cross alone.
  auto* second = new SetupChecklistCard(services(), &other);
  ASSERT_TRUE(settle(second, 1));
  QTest::mouseClick(card->hideButton(), Qt::LeftButton);
  EXPECT_FALSE(card->shows());
  EXPECT_FALSE(second->shows());
  EXPECT_FALSE(toggle.box()->isChecked());
  // The next run reads the file anew: a new card stays hidden.
  SettingsPreferences nextRun(store.path());
  // A second preferences object on the same file sees the flag at once, so hiding has already
  // written it to disk.
  EXPECT_EQ(nextRun.getBool(SetupChecklistCard::kDismissedKey), true);
  SetupChecklistServices again = services();
  again.prefs = &nextRun;
  // Declared after nextRun and therefore destroyed before it, as the card keeps a pointer to those
  // preferences.
  SetupChecklistCard later(again);
  ASSERT_TRUE(settle(&later, 1));
  EXPECT_FALSE(later.shows());
  EXPECT_TRUE(SetupChecklistCard::isHiddenHere(&store.prefs()));
  // Shown again from the settings.
  toggle.box()->setChecked(true);
  ASSERT_TRUE(waitUntil([&] { return card->shows() && second->shows(); }, std::chrono::seconds(5)));
  // Showing again removes the key and does not store false, so the preference is back to never
  // having been set.
  EXPECT_FALSE(store.prefs().getBool(SetupChecklistCard::kDismissedKey).has_value());
}

TEST_F(ChecklistFixture, TheNoImagingAnswerTicksTheImagingRowAndUntickingRemovesIt) {
  SetupChecklistCard* card = make();
  card->setExpanded(true);
  // Without an imaging device the tick box can take the focus and be pressed; with one, at the end
  // of this test, it cannot.
  auto* box = card->row(T::imaging)->findChild<QAbstractButton*>(QStringLiteral("setupChecklist.box"));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->focusPolicy() != Qt::NoFocus) << "a button on a computer without imaging";
  EXPECT_EQ(box->toolTip(), u"No imaging device on this computer");
  EXPECT_EQ(textOf(card->row(T::imaging), "setupChecklist.detail"),
            u"Capture X-rays straight into the patient's chart. No imaging device on this computer? Tick the box.");
  QTest::mouseClick(box, Qt::LeftButton);
  ASSERT_TRUE(settle(card, 2));
  EXPECT_EQ(store.prefs().getBool(SetupChecklistCard::kNoImagingKey), true);
  EXPECT_EQ(card->countLabel()->text(), u"2 of 8 done");
  EXPECT_FALSE(card->busy());
  // Fetched again after the load, as the row may have been built anew.
  box = card->row(T::imaging)->findChild<QAbstractButton*>(QStringLiteral("setupChecklist.box"));
  QTest::mouseClick(box, Qt::LeftButton);
  ASSERT_TRUE(settle(card, 3));
  // Unticking removes the answer, which leaves no stored "false" behind.
  EXPECT_FALSE(store.prefs().getBool(SetupChecklistCard::kNoImagingKey).has_value());
  EXPECT_EQ(card->countLabel()->text(), u"1 of 8 done");

  // A capture source set up later makes the row a plain tick.
  imaging = true;
  card->reload();
  ASSERT_TRUE(settle(card, 4));
  box = card->row(T::imaging)->findChild<QAbstractButton*>(QStringLiteral("setupChecklist.box"));
  EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
}

TEST_F(ChecklistFixture, NothingIsDrawnWhenEveryTaskIsDoneAndNoMonthStarts) {
  admin = false;
  // With only this route allowed, and no admin, the provider, fee and imaging tasks drop out, and
  // the two tasks that remain are both done.
  allowed = [](const QString& path) { return path == u"/patients/new"; };
  figures.patients = 1;
  SetupChecklistCard* card = make();
  EXPECT_EQ(tasks(card), (QList<T>{T::clinicCreated, T::firstPatient}));
  EXPECT_FALSE(card->shows());
  // A card that never showed must not start its month, or the time would run out before there was
  // anything to see.
  EXPECT_FALSE(store.prefs().getInt(SetupChecklistCard::kFirstSeenKey).has_value());
  // For a member who is no admin, the new patient form alone is not enough for the card to apply,
  // while the imaging setup route is.
  EXPECT_FALSE(SetupChecklistCard::appliesHere([this] { return admin; }, allowed));
  EXPECT_TRUE(SetupChecklistCard::appliesHere([] { return false; },
                                              [](const QString& path) { return path == u"/radiology-setup"; }));
}

TEST_F(ChecklistFixture, WithoutTheSettingsRowOnTheDeviceTheCardShowsNothingUntilTheyAreKnown) {
  // Neither the repository nor the config knows the clinic's settings now. The load still
  // finishes, as make() waits for it, but it leaves the items unset.
  repo.row.reset();
  config.clear();
  SetupChecklistCard* card = make();
  EXPECT_FALSE(card->items().has_value());
  EXPECT_FALSE(card->shows());
  // This alone makes the card load again; the test does not call reload().
  config.markSettingsAbsent();
  ASSERT_TRUE(settle(card, 2));
  ASSERT_TRUE(card->items().has_value()) << "a clinic known to have no row gets the built-in list";
  EXPECT_TRUE(card->shows());
}

TEST_F(ChecklistFixture, WithoutTheFiguresServiceItsRowsStayOpenAndNothingIsWatched) {
  SetupChecklistServices s = services();
  s.analytics = nullptr;
  // Five patients are there to be counted, so an open first patient row shows that the card did
  // not reach the service by another way.
  figures.patients = 5;
  host = std::make_unique<QWidget>();
  auto* card = new SetupChecklistCard(s, host.get());
  ASSERT_TRUE(settle(card, 1));
  const OnboardingChecklistItem* first = nullptr;
  for (const OnboardingChecklistItem& i : *card->items())
    if (i.task == T::firstPatient) first = &i;
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->done);
  EXPECT_EQ(figures.reads, 0);
  EXPECT_TRUE(figures.watches.isEmpty());
}

TEST_F(ChecklistFixture, PersianCountsAndSteps) {
  host = std::make_unique<QWidget>();
  // Set before the card is made, so that its first texts are already Persian, digits included.
  applyLook(host.get(), true, false);
  auto* layout = new QVBoxLayout(host.get());
  auto* card = new SetupChecklistCard(services(), host.get());
  layout->addWidget(card);
  host->show();
  ASSERT_TRUE(settle(card, 1));
  EXPECT_EQ(card->countLabel()->text(), u"۱ از ۸ انجام شد");
  EXPECT_EQ(card->nextStep()->findChild<ThemedLabel*>()->text(), u"گام بعد: درمانگران را اضافه کنید");
  // The title may be narrower than its text (then cut with "…"), and is never drawn past its width.
  auto* title = card->findChild<ThemedLabel*>(QStringLiteral("setupChecklist.title"));
  ASSERT_TRUE(title);
  // The least width the title asks for is below that of its full text, so the layout may squeeze
  // it and the card does not force its window wide.
  EXPECT_LT(title->minimumSizeHint().width(), title->fontMetrics().horizontalAdvance(title->text()));
  // Narrow enough to press on the title. The checks accept the full text or one cut with an
  // ellipsis, and in both cases the drawn text must fit the label's contents.
  host->resize(110, 600);
  QApplication::processEvents();
  const QString shown = title->shownText();
  EXPECT_TRUE(shown == title->text() || shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width()) << shown.toStdString();
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test
