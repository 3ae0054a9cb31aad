// The follow-up worklist in the whole app: a missed visit pulled from another
// device becomes a follow-up the receptionist finds on "/follow-ups" under
// Overdue, with the patient's name; a logged call that says the patient does
// not want it closes it into Finished, and the home's due count is real.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/follow_ups/follow_up_engine.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/charting/plan_ports.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_due_rules.h"
#include "domain/plans/picked_procedure.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "presentation/features/follow_ups/patient/follow_ups_banner.h"
#include "presentation/features/follow_ups/patient/patient_follow_ups_page.h"
#include "presentation/features/follow_ups/worklist/follow_ups_page.h"
#include "presentation/features/reports/my_production_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/pages/visit_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/app/app_harness.h"
#include "support/app/booking_form.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/store_unit.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/card_list.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimeEdit>

namespace qiv::test {
namespace {

// Reads the status straight from the follow_ups table, so a test can tell what is stored from what
// a page happens to show. The id is captured by value, so the lambda has its own copy while
// onStore runs it. A null result becomes an empty string, which matches none of the statuses
// waited for below, so a poll on it just goes on.
QString statusOf(Database& db, const QString& id) {
  return onStore(db, [id](Connection& c) {
    const SqlValue v = c.scalar(QStringLiteral("SELECT status FROM follow_ups WHERE id = ?"), {id});
    return v.isNull() ? QString() : v.toText();
  });
}

TEST(WholeAppFollowUpWorklist, AMissedVisitIsWorkedFromTheWorklistUntilItCloses) {
  // A borrowed pointer: the registry gets the object itself as a unique_ptr. It is declared before
  // app because the factory writes to it by reference, and locals are destroyed in reverse order,
  // so it outlives the app that holds the factory.
  VirtualTimers* timers = nullptr;
  AppHarness app;
  // Set before start(), so the replacement is in place when the app's services are put together.
  // The registration is lazy: the factory runs only when something first asks for the timers under
  // FollowUpEngine::kTimers, and timers stays null until then.
  app.overrides = [&timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<SyncTimers>(
        [&timers] {
          // The virtual clock starts at the real present, in step with the visit's day, which is
          // worked out from DateTime::now() too. The raw pointer is taken while t still owns the
          // object, since returning t gives the ownership away.
          auto t = std::make_unique<VirtualTimers>(DateTime::now());
          timers = t.get();
          return t;
        },
        FollowUpEngine::kTimers);
  };
  ASSERT_TRUE(app.start());
  // The texts compared further down are English, so the language is fixed here before any page is
  // read.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  // The home's and the today board's "Follow-ups due" count with the worklist's rules now.
  EXPECT_TRUE(r.isRegistered<FollowUpDueRules>());
  FollowUpEngine& engine = r.get<FollowUpEngine>();
  // The engine has to be running and done with its wait for a sync before the missed visit is put
  // on the backend. The check after it proves that the replaced timers are in use, as timers is
  // set nowhere but in the factory.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !engine.isStopped() && !engine.isWaitingForSync(); }));
  ASSERT_NE(timers, nullptr);

  // Another device recorded a missed visit two days ago.
  const QString clinic = app.demoClinicId();
  // The days are counted on the clinic's calendar, not from a moment 48 hours ago. With today the
  // 12th the visit falls on the 10th, and the card must then read "2 days overdue".
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime day = addDays(today, -2);
  BackendStandIn& backend = app.backend();
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("wl-p"), clinic, QStringLiteral("Sara"),
                                                               QStringLiteral("Karimi"), std::nullopt));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("wl-v"), clinic, QStringLiteral("wl-p"),
                                 ClinicClock::instant(DateTime::local(day.year(), day.month(), day.day(), 10)),
                                 QStringLiteral("no_show"), QStringLiteral("Chair 7")));
  AppDatabase& db = r.get<AppDatabase>();
  // The order matters: the sync brings the rows in, the wait lets the store finish with them, and
  // only then is the engine's clock moved, so that the engine meets the visit when its timers
  // fire.
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(db));
  // The id of a missed visit's follow-up is made of known parts: for a clinic "c1" it is
  // "c1:missed:wl-v". The test can therefore ask for the follow-up before it exists, without
  // searching for it.
  const QString id = clinic + QStringLiteral(":missed:wl-v");
  // The engine's timers run on virtual time, so waiting in real time would not set them off; the
  // clock is moved four seconds by hand. The callback gives advance a way to let the store's work
  // finish along the way.
  timers->advance(std::chrono::seconds(4), [&db] { waitForStoreWorkBack(db); });
  ASSERT_TRUE(AppHarness::waitUntil([&] { return statusOf(db, id) == u"open"; }));

  // The worklist lists it under Overdue, named after the patient.
  ASSERT_TRUE(app.go(QStringLiteral("/follow-ups")));
  auto* page = app.pageAs<FollowUpsPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  // Being on the page does not mean its list is filled. The tile is polled for, and the checks on
  // its texts start only once tileOf finds it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(id) != nullptr; }));
  const FollowUpCardTile* tile = page->tileOf(id);
  EXPECT_TRUE(tile->texts().title.contains(u"Sara Karimi"));
  // Only the start is compared, because the day named after it changes with the day the test runs.
  EXPECT_TRUE(tile->texts().reason.startsWith(u"Missed the visit on ")) << tile->texts().reason.toStdString();
  EXPECT_TRUE(tile->texts().status.contains(u"2 days overdue")) << tile->texts().status.toStdString();
  // The list is held against the cubit's own section and not against a fixed number, so other
  // overdue follow-ups in the demo clinic do not disturb the check. The heading below leaves its
  // count open for the same reason.
  EXPECT_EQ(page->sectionList(FollowUpSection::overdue)->model()->rowCount(),
            page->cubit().state().sections.value(FollowUpSection::overdue).size());
  EXPECT_TRUE(page->sectionTitles().first().startsWith(u"Overdue (")) << page->sectionTitles().join(u'|').toStdString();
  EXPECT_TRUE(page->addButton()->isVisible());

  // A fixed window size keeps the pictures comparable from one run to the next.
  app.root()->window()->resize(1280, 800);
  // The first callback puts the app into a look, Persian or English and dark or light; the second
  // gives the words that must be on the screen in that language. A setLook follows the call, so
  // that later comparisons do not depend on the look it ended with.
  shootAndCheckEveryLook(
      QStringLiteral("follow_up_worklist_app"), QStringLiteral("worklist"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("پیگیری‌ها"), QStringLiteral("همه"),
                                QStringLiteral("نوبت ازدست‌رفته")}
                  : QStringList{QStringLiteral("Follow-ups"), QStringLiteral("Everyone's"),
                                QStringLiteral("Missed visit")};
      });
  // The receptionist logs the call on a Persian screen: the patient doesn't
  // want the visit. The follow-up closes into Finished, and the notice says
  // so in the screen's language.
  app.setLook(true, false);
  // The page and its tile are looked up again after a change of look, so nothing below leans on
  // pointers taken before it.
  page = app.pageAs<FollowUpsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(id) != nullptr; }));
  // The card is painted and has no button widget to click, so the press is named by the
  // follow-up's id and the button's key. It goes to the Overdue list, which is where the follow-up
  // must still be.
  page->sectionList(FollowUpSection::overdue)->pressFromOutside(id, QStringLiteral("log"));
  // The sheet belongs to the app's window and appears some time after the press. Each poll
  // searches afresh and also asks for visibility, so a sheet that exists but is not shown yet is
  // not used.
  FollowUpLogCallSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    sheet = app.appWindow()->findChild<FollowUpLogCallSheet*>();
    return sheet && sheet->isVisible();
  }));
  // The outcome decides what becomes of the follow-up: declined stores "closed", while noAnswer in
  // the next test leaves it on the Overdue list with the call noted on its card. A booking ends it
  // with "done" instead.
  sheet->choose(CallOutcome::declined);
  sheet->save();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return statusOf(db, id) == u"closed"; }));
  // The notice is looked for in Persian, so this has to come before the look goes back to English.
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("تماس ثبت شد")));
  app.setLook(false, false);
  page = app.pageAs<FollowUpsPage>();
  // The wait is on the cubit's state and not on a tile, because a follow-up in a folded section
  // has no tile to wait for. The section is kept in a local since value() returns a copy: begin
  // and end must come from the same list.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto done = page->cubit().state().sections.value(FollowUpSection::done);
    return std::any_of(done.begin(), done.end(), [&](const FollowUp& f) { return f.id == id; });
  }));
  // Folded until its heading is pressed.
  EXPECT_EQ(page->tileOf(id), nullptr);
  // Unfolding changes only what is shown: the follow-up was in the state already, and tileOf finds
  // it once its section is open.
  page->toggleFinished();
  ASSERT_NE(page->tileOf(id), nullptr);
  EXPECT_TRUE(page->tileOf(id)->texts().status.contains(u"Closed: The patient doesn't want it"));
  EXPECT_EQ(page->tileOf(id)->texts().buttons.first().key, u"undo");

  // The patient's own follow-ups page agrees: the closed follow-up, with Undo.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/wl-p/follow-ups")));
  auto* mine = app.pageAs<PatientFollowUpsPage>();
  ASSERT_NE(mine, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->tileOf(id) != nullptr; }));
  // The patient was made for this test, so the page must list exactly this one follow-up; a second
  // one, or a duplicate of the first, fails the comparison.
  EXPECT_EQ(mine->listed(), QStringList({id}));
  EXPECT_TRUE(mine->title()->text().contains(u"Sara Karimi"));
  EXPECT_EQ(mine->tileOf(id)->texts().buttons.first().key, u"undo");
  shootAndCheckEveryLook(
      QStringLiteral("follow_up_worklist_app"), QStringLiteral("patient_follow_ups"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("افزودن پیگیری")} : QStringList{QStringLiteral("Add a follow-up")};
      });
  app.setLook(false, false);
  // Undo from the patient's page opens it again, on both pages' live lists.
  mine = app.pageAs<PatientFollowUpsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->tileOf(id) != nullptr; }));
  mine->list()->pressFromOutside(id, QStringLiteral("undo"));
  // The store is waited for first and the page second: the stored status proves that the undo was
  // saved, and the tile proves that the open page followed the change without being opened again.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return statusOf(db, id) == u"open"; }));
  // The tile is tested for null in the same poll, as it may be missing for a moment while the list
  // takes in the change.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->tileOf(id) && !mine->tileOf(id)->followUp.isTerminal(); }));

  // The patient's page shows the open follow-up in its banner, compact.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/wl-p")));
  FollowUpsBanner* banner = nullptr;
  // The page can be null while the app moves to the new route, so it is tested before its children
  // are searched. The banner is looked up anew at each poll until it is visible.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    banner = app.page() ? app.page()->findChild<FollowUpsBanner*>() : nullptr;
    return banner && banner->isVisible();
  }));
  // The header counts open follow-ups, so this also shows that the undo reached the patient's
  // profile. One follow-up takes the singular.
  EXPECT_EQ(banner->header()->text(), u"1 open follow-up");
  EXPECT_EQ(banner->list()->model()->rowCount(), 1);
  shootAndCheckEveryLook(
      QStringLiteral("follow_up_worklist_app"), QStringLiteral("profile_banner"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("یک پیگیری باز")} : QStringList{QStringLiteral("1 open follow-up")};
      });
  app.setLook(false, false);
  // The banner is found again after the pictures, since the pointer from before the changes of
  // look may no longer be the one shown.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    banner = app.page() ? app.page()->findChild<FollowUpsBanner*>() : nullptr;
    return banner && banner->isVisible();
  }));
  banner->openButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientFollowUpsPage>() != nullptr; }));
}

// A no-show opens a follow-up that the board's card shows as a chip; its tap
// opens the patient's follow-ups, whose card keeps the contact history; the
// receptionist books the patient from the worklist, the follow-up is done,
// and the patient's page and the board agree.
TEST(WholeAppFollowUpWorklist, ABookingFromTheWorklistClosesTheFollowUpTheBoardsChipShowed) {
  VirtualTimers* timers = nullptr;
  AppHarness app;
  app.overrides = [&timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<SyncTimers>(
        [&timers] {
          auto t = std::make_unique<VirtualTimers>(DateTime::now());
          timers = t.get();
          return t;
        },
        FollowUpEngine::kTimers);
  };
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  FollowUpEngine& engine = r.get<FollowUpEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !engine.isStopped() && !engine.isWaitingForSync(); }));
  ASSERT_NE(timers, nullptr);

  const QString clinic = app.demoClinicId();
  // Two days back here and shiftDay(-2) on the board below belong together: if one changes, the
  // other must too, or the board shows a day without this visit.
  const DateTime day = addDays(ClinicClock::dayOf(DateTime::now()), -2);
  BackendStandIn& backend = app.backend();
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("ch-p"), clinic, QStringLiteral("Reza"),
                                                               QStringLiteral("Tavakoli"), std::nullopt));
  // The visit is at 10 o'clock by the clinic's clock, and ClinicClock::instant turns that local
  // time into the moment that is stored. Going through it keeps the visit on the intended day of
  // the board whatever time zone the machine is in.
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("ch-v"), clinic, QStringLiteral("ch-p"),
                                 ClinicClock::instant(DateTime::local(day.year(), day.month(), day.day(), 10)),
                                 QStringLiteral("no_show"), QStringLiteral("Chair 7")));
  AppDatabase& db = r.get<AppDatabase>();
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(db));
  const QString id = clinic + QStringLiteral(":missed:ch-v");
  timers->advance(std::chrono::seconds(4), [&db] { waitForStoreWorkBack(db); });
  ASSERT_TRUE(AppHarness::waitUntil([&] { return statusOf(db, id) == u"open"; }));

  // The board of that day: the missed visit's card carries the chip.
  auto chipOnBoard = [&](FlowBoardPage* board) -> std::optional<FrontDeskChip> {
    // An empty result has two meanings: the visit's card is not on the board, or the card is there
    // without the chip. A check that the chip is gone must therefore make sure of the card first,
    // as the end of this test does. The label is compared in English, so the app must be in
    // English when this is called.
    const auto item = board->cardItem(QStringLiteral("ch-v"));
    if (!item) return std::nullopt;
    for (const FrontDeskChip& chip : item->chips)
      if (chip.label == u"Follow-up") return chip;
    return std::nullopt;
  };
  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  // A QPointer turns null when the page is destroyed, so the polls can test board before using it,
  // even if the app replaces the page meanwhile.
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  board->shiftDay(-2);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return board && chipOnBoard(board).has_value(); }));
  // The chip is copied out of the result, so the checks on it hold even if the board refreshes its
  // cards in between.
  const FrontDeskChip chip = *chipOnBoard(board);
  EXPECT_EQ(chip.icon, AppIconKind::checklist);
  ASSERT_TRUE(chip.onTap);
  // A screen reader meets the painted chip as a button of the visit's card,
  // with what it opens, and presses it.
  BoardCardList* cards = board->cardList(QStringLiteral("ch-v"));
  ASSERT_TRUE(cards);
  // Qt keeps and owns the accessible interfaces it hands out; the pointers here are only read and
  // never deleted.
  QAccessibleInterface* listed = QAccessible::queryAccessibleInterface(cards);
  ASSERT_TRUE(listed);
  QAccessibleInterface* card = nullptr;
  // The card's accessible name holds more than the chip's label, so it is searched with contains;
  // the chip inside it is matched by its whole name. Both loops stop at the first match, and the
  // pointer stays null if there is none, which the check after each loop catches.
  for (int i = 0; i < listed->childCount() && !card; ++i)
    if (listed->child(i)->text(QAccessible::Name).contains(u"Follow-up")) card = listed->child(i);
  ASSERT_TRUE(card);
  QAccessibleInterface* button = nullptr;
  for (int i = 0; i < card->childCount() && !button; ++i)
    if (card->child(i)->text(QAccessible::Name) == u"Follow-up") button = card->child(i);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("Open this patient's follow-ups"));
  ASSERT_TRUE(button->actionInterface());
  // The press takes the path an assistive tool would use, so it proves that the painted chip can
  // be worked without a mouse and leads to the right patient.
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientFollowUpsPage>() != nullptr; }));
  EXPECT_EQ(app.location(), u"/patients/ch-p/follow-ups");

  // A call logged from the patient's page goes under its card.
  auto* mine = app.pageAs<PatientFollowUpsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->tileOf(id) != nullptr; }));
  mine->list()->pressFromOutside(id, QStringLiteral("log"));
  FollowUpLogCallSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    sheet = app.appWindow()->findChild<FollowUpLogCallSheet*>();
    return sheet && sheet->isVisible();
  }));
  // An unanswered call leaves the follow-up open, which the rest of the test needs: it is booked
  // from the Overdue list further down.
  sheet->choose(CallOutcome::noAnswer);
  sheet->save();
  // The contact line comes in after the save, so the tile is fetched again at each poll. Waiting
  // for a non-empty list also makes the first() calls below valid.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const FollowUpCardTile* t = mine->tileOf(id);
    return t && !t->texts().contacts.isEmpty();
  }));
  // The entry names the outcome and who logged it, and the signed-in member reads "you" for their
  // own calls. The status line counts the same call.
  EXPECT_TRUE(mine->tileOf(id)->texts().contacts.first().contains(u"No answer · by you"))
      << mine->tileOf(id)->texts().contacts.first().toStdString();
  EXPECT_TRUE(mine->tileOf(id)->texts().status.contains(u"1 call")) << mine->tileOf(id)->texts().status.toStdString();
  app.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("follow_up_worklist_app"), QStringLiteral("patient_contacts"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        // The cards are painted: the page's own widgets say whose they are.
        return fa ? QStringList{QStringLiteral("پیگیری‌ها — "), QStringLiteral("Reza Tavakoli")}
                  : QStringList{QStringLiteral("Follow-ups — "), QStringLiteral("Reza Tavakoli")};
      });
  app.setLook(false, false);

  // Booked from the worklist for tomorrow: the follow-up is done at once, and
  // the engine, finding the visit coming, leaves it so.
  ASSERT_TRUE(app.go(QStringLiteral("/follow-ups")));
  auto* page = app.pageAs<FollowUpsPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(id) != nullptr; }));
  page->sectionList(FollowUpSection::overdue)->pressFromOutside(id, QStringLiteral("book"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<AppointmentFormPage>() != nullptr; }));
  QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
  // The form opens with the follow-up's patient filled in already; the test sets only the day and
  // the time.
  EXPECT_EQ(form->patientField()->value(), u"ch-p");
  // Tomorrow at 10:00 is ahead at whatever hour the test runs, whereas 10:00 today could have
  // passed already.
  form->setDate(addDays(ClinicClock::dayOf(DateTime::now()), 1));
  form->startEdit()->setTime(QTime(10, 0));
  ASSERT_TRUE(saveBookingForm(form));
  ASSERT_TRUE(waitForStoreWorkBack(db));
  // The virtual clock has not been moved since the booking, so "done" here is the work of the
  // booking itself and not of an engine timer.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return statusOf(db, id) == u"done"; })) << statusOf(db, id).toStdString();
  timers->advance(std::chrono::seconds(4), [&db] { waitForStoreWorkBack(db); });
  ASSERT_TRUE(waitForStoreWorkBack(db));
  // A plain check and not a poll: the status was "done" before the clock moved, so a poll would
  // pass at its first look. The engine's timers are advanced and the store's work is finished
  // first, and only then does an unchanged status mean that the engine left it alone.
  EXPECT_EQ(statusOf(db, id), u"done");
  // The worklist the booking was made from, shown again, has it finished, no
  // longer overdue.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FollowUpsPage>() != nullptr; }))
      << app.location().toStdString();
  page = app.pageAs<FollowUpsPage>();
  // Both halves are needed in one poll. That the follow-up is missing from Overdue is also true of
  // a list that has not loaded, and finding it under done rules that out.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto overdue = page->cubit().state().sections.value(FollowUpSection::overdue);
    const auto done = page->cubit().state().sections.value(FollowUpSection::done);
    return std::none_of(overdue.begin(), overdue.end(), [&](const FollowUp& f) { return f.id == id; }) &&
           std::any_of(done.begin(), done.end(), [&](const FollowUp& f) { return f.id == id; });
  }));

  // The patient's page lists it finished, and the board shows no chip.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/ch-p/follow-ups")));
  mine = app.pageAs<PatientFollowUpsPage>();
  ASSERT_TRUE(mine);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->tileOf(id) && mine->tileOf(id)->followUp.isTerminal(); }));
  // value(0) gives a default button when the list is empty, so a card without buttons fails the
  // comparison here, where first() would need at least one entry.
  EXPECT_EQ(mine->tileOf(id)->texts().buttons.value(0).key, u"undo");
  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  board->shiftDay(-2);
  // The card has to be on the board before the missing chip means anything, because chipOnBoard
  // gives the same empty answer for a card that has not loaded. The store's work is finished next,
  // so a late change to the card cannot slip past the check.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return board && board->cardItem(QStringLiteral("ch-v")).has_value(); }));
  ASSERT_TRUE(waitForStoreWorkBack(db));
  EXPECT_FALSE(chipOnBoard(board).has_value());
}

// A manual follow-up's result is recorded as a wrap-up between visits: the
// card offers "Record the result" to a member who may write the chart and
// open wrap-ups, and the press makes the draft record, the follow-up's note
// as its source, and opens its wrap-up; the follow-up itself stays open.
TEST(WholeAppFollowUpWorklist, AManualFollowUpsResultIsRecordedAsAWrapupBetweenVisits) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("rr-p"), app.demoClinicId(), QStringLiteral("Mina"),
                                         QStringLiteral("Rahimi"), std::nullopt));
  AppDatabase& db = r.get<AppDatabase>();
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(db));
  // Due yesterday, so that it lands in the Overdue section, where the press below looks for it.
  // The note goes in with two spaces at each end, and the record's source note is expected without
  // them.
  const FollowUp made = runTask(r.get<OfflineFollowUpRepository>().addManual(
      addDays(ClinicClock::today(), -1), QStringLiteral("  Ask how the night guard fits  "), QStringLiteral("rr-p"),
      std::nullopt, {}));

  ASSERT_TRUE(app.go(QStringLiteral("/follow-ups")));
  auto* page = app.pageAs<FollowUpsPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(made.id) != nullptr; }));
  // The keys are gathered into a list so that a failure prints which buttons the card did offer.
  QStringList keys;
  for (const FollowUpCardButton& b : page->tileOf(made.id)->texts().buttons) keys << b.key;
  ASSERT_TRUE(keys.contains(u"record")) << keys.join(u',').toStdString();
  page->sectionList(FollowUpSection::overdue)->pressFromOutside(made.id, QStringLiteral("record"));
  // The route is given without its last part because the record's id is not known until the press
  // has made it.
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/rr-p/wrapup/"))) << app.location().toStdString();
  // Split at the slashes, "/patients/rr-p/wrapup/X" has an empty part 0, then "patients", "rr-p",
  // "wrapup" and, as part 4, the record's id "X".
  const QString recordId = app.location().section(u'/', 4, 4);
  ASSERT_FALSE(recordId.isEmpty());
  const std::optional<VisitRecord> record = runTask(r.get<VisitWrapupRepository>().getRecord(recordId));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->patientId, u"rr-p");
  EXPECT_EQ(record->kind, VisitRecordKind::between);
  EXPECT_EQ(record->sourceNote, u"Ask how the night guard fits");
  // Making the draft does not finish the follow-up; in the next test that happens when the record
  // is signed.
  EXPECT_EQ(statusOf(db, made.id), u"open");
  // Lets the work still under way come to its end before the app is destroyed with the test's
  // scope.
  ASSERT_TRUE(waitForAppWorkBack(r));
}

// The result recorded and signed is the follow-up's end: signing the
// between-visits wrap-up that "Record the result" opened finishes the
// follow-up, on the worklist at once, after the app starts again, and on the
// server; a second press before signing opens the same draft.
TEST(WholeAppFollowUpWorklist, SigningTheRecordedResultFinishesTheFollowUpHereAndOnTheServer) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("rs-p"), app.demoClinicId(), QStringLiteral("Mina"),
                                         QStringLiteral("Rahimi"), std::nullopt));
  AppDatabase& db = r.get<AppDatabase>();
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(db));
  const FollowUp made = runTask(r.get<OfflineFollowUpRepository>().addManual(
      addDays(ClinicClock::today(), -1), QStringLiteral("Ask how the night guard fits"), QStringLiteral("rs-p"),
      std::nullopt, {}));

  // Returns the id of the record that opened, or an empty string if any step failed. It uses plain
  // returns because GoogleTest's ASSERT macros work only in functions that return void. An empty
  // answer cannot pass unnoticed, since the caller compares it with an id already known not to be
  // empty.
  const auto pressRecord = [&]() -> QString {
    if (!app.go(QStringLiteral("/follow-ups"))) return {};
    auto* page = app.pageAs<FollowUpsPage>();
    if (!page || !AppHarness::waitUntil([&] { return page->tileOf(made.id) != nullptr; })) return {};
    page->sectionList(FollowUpSection::overdue)->pressFromOutside(made.id, QStringLiteral("record"));
    if (!app.waitForRoute(QStringLiteral("/patients/rs-p/wrapup/"))) return {};
    return app.location().section(u'/', 4, 4);
  };
  // The profile's follow-up card offers it too.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/rs-p")));
  FollowUpsBanner* banner = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    banner = app.page() ? app.page()->findChild<FollowUpsBanner*>() : nullptr;
    return banner && banner->isVisible() && banner->list()->model()->rowCount() == 1;
  }));
  banner->list()->pressFromOutside(made.id, QStringLiteral("record"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/rs-p/wrapup/"))) << app.location().toStdString();
  const QString recordId = app.location().section(u'/', 4, 4);
  ASSERT_FALSE(recordId.isEmpty());
  // The first press came from the profile's banner and this one comes from the worklist, so the
  // draft is shared between the two places and not tied to the page that opened it.
  ASSERT_EQ(pressRecord(), recordId) << "the same draft, not a second record";

  VisitWrapupPage* wrapup = nullptr;
  // The page can be on the screen before its record is loaded. Typing and signing wait until the
  // record is there, the member may write and sign, and nothing else is running in the cubit.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    wrapup = app.pageAs<VisitWrapupPage>();
    return wrapup && wrapup->cubit()->state().record && wrapup->cubit()->state().mayWrite && wrapup->maySign() &&
           !wrapup->cubit()->state().running;
  }));
  EXPECT_TRUE(wrapup->windowTitle().contains(u"Mina Rahimi")) << wrapup->windowTitle().toStdString();
  QWidget* editor = wrapup->visitPage()->narrativeBox()->field()->editor();
  editor->setFocus();
  QTest::keyClicks(editor, QStringLiteral("Phoned: the guard fits well"));
  // What was typed is written out before signing starts, so the signed record includes it; if that
  // fails, the test stops here and signs nothing.
  ASSERT_TRUE(runTask(wrapup->cubit()->flush()));
  // Signing is started on its own and not waited for directly. Its end is read from two places
  // instead: the stored record must be signed, and the page must have left its signing state.
  startDetached(wrapup->sign(), QStringLiteral("test"), QStringLiteral("sign"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(r.get<VisitWrapupRepository>().getRecord(recordId));
    return record && record->isSigned() && wrapup && !wrapup->cubit()->state().signing;
  }));
  // Signing can succeed and still leave something out, which it lists in skipped. An empty list
  // shows that nothing was, and a failure prints the entries.
  EXPECT_TRUE(wrapup->cubit()->state().skipped.isEmpty()) << wrapup->cubit()->state().skipped.join(u',').toStdString();

  // Back on the worklist: under Finished, and nothing left to record.
  const auto finishedOnTheWorklist = [&] {
    // Used before and after the restart, so it opens the worklist and fetches the page each time,
    // keeping no pointer between calls. The follow-up in made is a copy held by the test and stays
    // valid throughout.
    if (!app.go(QStringLiteral("/follow-ups"))) return false;
    auto* page = app.pageAs<FollowUpsPage>();
    if (!page) return false;
    // This is a toggle, so it relies on the Finished section being folded when the page opens; on
    // an unfolded page it would hide the very tile that is waited for.
    page->toggleFinished();
    return AppHarness::waitUntil([&] {
      const FollowUpCardTile* tile = page->tileOf(made.id);
      // A finished tile is not enough: as long as "record" is among its buttons the poll goes on,
      // so the card must have dropped the offer as well.
      if (!tile || !tile->followUp.isTerminal()) return false;
      for (const FollowUpCardButton& b : tile->texts().buttons)
        if (b.key == u"record") return false;
      return true;
    });
  };
  EXPECT_TRUE(finishedOnTheWorklist());
  EXPECT_EQ(statusOf(db, made.id), u"done");

  // Two rounds of sync with a wait between them: changes the app was still writing during the
  // first are stored by the second, which can then carry them to the server.
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForAppWorkBack(r));
  runTask(r.get<SyncEngine>().syncNow());
  const auto onServer = app.backend().row(QStringLiteral("follow_ups"), made.id);
  ASSERT_TRUE(onServer);
  // A row without a status reads as an empty string, so it fails the comparison in the same way as
  // a wrong status.
  EXPECT_EQ(onServer->value("status", std::string()), "done");

  // The pages and their state are gone after this, so a follow-up that still shows as finished
  // comes from what was saved and not from what the old page remembered.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  EXPECT_TRUE(finishedOnTheWorklist()) << "after the app starts again";
  // The registry is asked for again, because r was taken before the restart.
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

// Work recorded between visits is its signer's production, as a visit's is
// its dentist's: "Record the result", an exam of 500,000 signed as the
// dentist, posts its charge with the dentist as its provider, on the ledger
// here and on the server, and it counts in the dentist's My production.
TEST(WholeAppFollowUpWorklist, WorkRecordedBetweenVisitsIsItsSignersProduction) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  const std::optional<QString> provider = r.get<ClinicSession>().providerId;
  // An absent provider and an empty one are both refused. Otherwise the comparison with the
  // charge's provider below could pass with neither side naming anyone.
  ASSERT_TRUE(provider && !provider->isEmpty()) << "the demo dentist is a provider";
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("rp-p"), app.demoClinicId(), QStringLiteral("Mina"),
                                         QStringLiteral("Rahimi"), std::nullopt));
  AppDatabase& db = r.get<AppDatabase>();
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(db));
  const FollowUp made = runTask(r.get<OfflineFollowUpRepository>().addManual(addDays(ClinicClock::today(), -1),
                                                                             QStringLiteral("Check the sore tooth"),
                                                                             QStringLiteral("rp-p"), std::nullopt, {}));
  ASSERT_TRUE(app.go(QStringLiteral("/follow-ups")));
  auto* page = app.pageAs<FollowUpsPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileOf(made.id) != nullptr; }));
  page->sectionList(FollowUpSection::overdue)->pressFromOutside(made.id, QStringLiteral("record"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/rp-p/wrapup/"))) << app.location().toStdString();
  const QString recordId = app.location().section(u'/', 4, 4);
  VisitWrapupPage* wrapup = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    wrapup = app.pageAs<VisitWrapupPage>();
    return wrapup && wrapup->cubit()->state().record && wrapup->cubit()->state().mayWrite && wrapup->maySign() &&
           !wrapup->cubit()->state().running;
  }));
  PickedProcedure exam;
  exam.code = QStringLiteral("D0140");
  exam.name = QStringLiteral("Emergency / limited exam");
  // The same amount is used to find the charge on the ledger and, written as "500,000", in the
  // report's headline, so the three must change together.
  exam.fee = Money::fromReal(500000);
  runTask(wrapup->cubit()->addWork({exam}, std::nullopt));
  ASSERT_TRUE(runTask(wrapup->cubit()->flush()));
  startDetached(wrapup->sign(), QStringLiteral("test"), QStringLiteral("sign"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(r.get<VisitWrapupRepository>().getRecord(recordId));
    return record && record->isSigned() && wrapup && !wrapup->cubit()->state().signing;
  }));
  EXPECT_TRUE(wrapup->cubit()->state().skipped.isEmpty()) << wrapup->cubit()->state().skipped.join(u',').toStdString();

  // The charge's id is not known beforehand, so it is recognised by its type and amount among the
  // entries of a patient made for this test. The entry is kept outside the poll because its
  // provider and its id are needed afterwards, the id to find the same row on the server.
  std::optional<LedgerEntry> charge;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const LedgerEntry& e : runTask(r.get<LedgerRepository>().getLedgerForPatient(QStringLiteral("rp-p"))))
      if (e.type == u"Charge" && e.amount == Money::fromReal(500000)) charge = e;
    return charge.has_value();
  }));
  EXPECT_EQ(charge->providerId, provider);
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForAppWorkBack(r));
  runTask(r.get<SyncEngine>().syncNow());
  const auto onServer = app.backend().row(QStringLiteral("ledger_entries"), charge->id);
  ASSERT_TRUE(onServer);
  // A missing provider_id reads as a null Json, which differs from any string, so a charge that
  // reached the server without its provider fails here.
  EXPECT_EQ(onServer->value("provider_id", Json()), Json(provider->toStdString()));

  ASSERT_TRUE(app.go(QStringLiteral("/reports/mine")));
  auto* mine = dynamic_cast<MyProductionPage*>(app.page());
  ASSERT_TRUE(mine);
  // The headline fills in after the page opens, so it is polled. On failure the message gives the
  // headline and says whether the page shows its note instead.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->headline().contains(QStringLiteral("500,000")); }))
      << mine->headline().toStdString() << (mine->showsNote() ? " (a note shows)" : "");
  ASSERT_TRUE(waitForAppWorkBack(r));
}

// Added from the worklist, the follow-up's patient is picked first, and the
// add dialog names the one picked under its heading.
TEST(WholeAppFollowUpWorklist, TheAddDialogNamesThePatientPickedForIt) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  app.root()->window()->resize(1280, 800);
  ServiceRegistry& r = app.registry();
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("ap-p"), app.demoClinicId(), QStringLiteral("Parisa"),
                                         QStringLiteral("Ghorbani"), std::nullopt));
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(r.get<AppDatabase>()));

  // The dialog takes its words when it opens: each look opens it anew.
  const QString shots = testBuildDir() + QStringLiteral("/shots/follow_up_worklist_app");
  // Creates the missing parent folders too, and succeeds if the folder is there already, so
  // repeated runs can share it.
  QDir().mkpath(shots);
  // The four looks are ordered so that each step changes only one thing: English light, Persian
  // light, Persian dark, English dark.
  for (const auto& [fa, dark] : {std::pair{false, false}, {true, false}, {true, true}, {false, true}}) {
    // Failures inside the loop carry this text, which tells the look they belong to, such as "fa
    // dark".
    SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : ""));
    app.setLook(fa, dark);
    ASSERT_TRUE(app.go(QStringLiteral("/follow-ups")));
    auto* page = app.pageAs<FollowUpsPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->addButton()->isVisible(); }));
    app.click(page->addButton());
    BookingPatientSheet* sheet = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      sheet = app.appWindow()->findChild<BookingPatientSheet*>();
      return sheet && sheet->isVisible();
    }));
    sheet->searchField()->setText(QStringLiteral("Parisa Ghorbani"));
    // choose takes a row number, so the patient is first found by id, as the search may offer
    // others with a similar name. The number stays -1 if the patient is not offered, and the check
    // stops the test before that reaches choose.
    int row = -1;
    for (int i = 0; i < sheet->rows().size(); ++i)
      if (sheet->rows()[i].id == u"ap-p") row = i;
    ASSERT_GE(row, 0) << "the patient is offered";
    sheet->choose(row);
    FollowUpAddDialog* dialog = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      dialog = app.appWindow()->findChild<FollowUpAddDialog*>();
      return dialog && dialog->isVisible();
    }));
    // The label is found by its object name, not by its text, so a wrong name in it is reported as
    // such and not as a missing label.
    const auto* about = dialog->findChild<QLabel*>(QStringLiteral("followUpAdd:patient"));
    ASSERT_TRUE(about) << "the dialog names the patient picked";
    EXPECT_EQ(about->text(), u"Parisa Ghorbani");
    // Lets pending layout and paint events run, so that the check and the picture see the dialog
    // as it finally looks.
    settleEvents();
    expectLookShows(
        dialog, fa,
        {fa ? QStringLiteral("افزودن پیگیری") : QStringLiteral("Add a follow-up"), QStringLiteral("Parisa Ghorbani")});
    // English light gives "add_dialog_en.png" and Persian dark "add_dialog_fa_dark.png", so the
    // four looks do not overwrite one another.
    savePicture(dialog->grab(), shots + QStringLiteral("/add_dialog_%1%2.png")
                                            .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                 dark ? QStringLiteral("_dark") : QString()));
    // The wait is for the dialog to be gone and not merely hidden. A dialog left over from this
    // round could be found in the next one, with its words still in the earlier language.
    dialog->reject();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !app.appWindow()->findChild<FollowUpAddDialog*>(); }));
  }
  app.setLook(false, false);
}

// A follow-up added with the add dialog's own day, two weeks on, is due past
// the worklist's week ahead: the worklist lists no card for it, and says that
// one is due later, on which day, and where it is meanwhile; the patient's
// follow-ups show it at once.
TEST(WholeAppFollowUpWorklist, AFollowUpAddedForItsDefaultDayIsNamedOnTheWorklistAsDueLater) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  app.root()->window()->resize(1280, 800);
  ServiceRegistry& r = app.registry();
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("dl-p"), app.demoClinicId(), QStringLiteral("Nasrin"),
                                         QStringLiteral("Tavakoli"), std::nullopt));
  AppDatabase& db = r.get<AppDatabase>();
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(db));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/dl-p/follow-ups")));
  auto* mine = app.pageAs<PatientFollowUpsPage>();
  ASSERT_NE(mine, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->addButton()->isVisible(); }));
  app.click(mine->addButton());
  FollowUpAddDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    dialog = app.appWindow()->findChild<FollowUpAddDialog*>();
    return dialog && dialog->isVisible();
  }));
  // The expected day is worked out here and compared with what the dialog proposes; the test never
  // sets it. Fourteen days is well past the week the worklist looks ahead, so the follow-up must
  // count as later.
  const DateTime due = addDays(ClinicClock::today(), 14);
  EXPECT_EQ(dialog->due(), due) << "the dialog's own day";
  const auto* about = dialog->findChild<QLabel*>(QStringLiteral("followUpAdd:patient"));
  ASSERT_TRUE(about) << "the dialog names the patient";
  EXPECT_EQ(about->text(), u"Nasrin Tavakoli");
  dialog->noteField()->setFocus();
  QTest::keyClicks(dialog->noteField(), QStringLiteral("Ask how the new crown feels"));
  app.click(dialog->addButton());
  // The page was empty for this new patient, so one listed entry can only be the follow-up just
  // added. Its id is made by the app, and so it is read from the list.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return mine->listed().size() == 1; }));
  const QString id = mine->listed().first();

  ASSERT_TRUE(app.go(QStringLiteral("/follow-ups")));
  auto* page = app.pageAs<FollowUpsPage>();
  ASSERT_NE(page, nullptr);
  // This count covers the whole clinic, so it holds only as long as the demo data has no other
  // follow-up due past the coming week. It also has to be waited for first, since the missing tile
  // checked next would be just as missing on a list that has not loaded.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit().state().later == 1; }));
  EXPECT_EQ(page->tileOf(id), nullptr) << "past the week the worklist looks ahead";
  ASSERT_TRUE(page->laterLine()->isVisible());
  // The whole sentence is compared, so a change of its wording has to be made here too. The date
  // goes through AppDate::formatFor and partsKeptWhole, because it moves with the day of the run
  // and must match the page's text character for character.
  EXPECT_EQ(page->laterLine()->text(),
            QStringLiteral("Due later: 1 follow-up, on ") + partsKeptWhole(AppDate::formatFor(due, false), false) +
                QStringLiteral(". Each joins this list in the days before it is due; until then it is on the "
                               "patient's page."));
  shootAndCheckEveryLook(
      QStringLiteral("follow_up_worklist_app"), QStringLiteral("due_later"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) { return QStringList{fa ? QStringLiteral("برای بعد: ۱ پیگیری") : QStringLiteral("Due later")}; });
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
