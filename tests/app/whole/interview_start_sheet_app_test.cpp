// The staff start sheet through the app's own wiring: the today page and the
// flow board suggest an interview for a patient's visit; a tap on the
// board's badge opens the sheet, the receptionist picks the kind of visit
// and the patient's language and hands the device over; the patient answers
// at the kiosk and the board's badge follows from in progress to ready.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/access/access.h"
#include "data/appointments/appointment_repository.h"
#include "data/interview/interview_starter.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/interview/todays_interview_chip.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/features/today/today_elements.h"
#include "presentation/features/today/today_page.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "support/app/app_harness.h"
#include "support/app/kiosk_answers.h"
#include "support/app/patient_rows.h"
#include "support/app/profile_visit_chip.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QTest>

namespace qiv::test {
namespace {

// Four whole-app tests follow a pre-visit interview from the places where staff meet it: the today
// page, the flow board, the patient's chart, the profile card and the start sheet itself. Each
// test starts its own app, puts a patient and a visit at noon today on the test backend, and syncs
// them into the local store before it opens a page. Sheets and dialogs are found through global
// lookups such as openInterviewStartSheet, so the tests poll until one is visible. Labels are
// compared as English text, which is why the locale is set early and restored after the
// screenshots.
template <typename W>
W* findAncestor(QWidget* w) {
  // The walk begins at the widget itself, so a widget that already is a W is its own answer. A
  // null widget, or a chain with no W in it, gives null.
  for (QWidget* p = w; p; p = p->parentWidget())
    if (auto* found = qobject_cast<W*>(p)) return found;
  return nullptr;
}

TEST(WholeAppInterviewStartSheet, AReceptionistStartsFromTheBoardAndTheBadgeFollowsThePatientsAnswers) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  // The sheet's start button is disabled while the clinic has no staff exit code, as the last test
  // shows, so the code has to be in place before the kiosk can be opened.
  ASSERT_TRUE(app.setExitCode(QStringLiteral("246810")));
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  // The visit is tied to the clinic's current day and not to the present moment: a run at 09:00
  // and one at 23:00 both get a visit at 12:00 today, which the today page and the board will
  // list.
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("sheet-p"), clinic, QStringLiteral("Sara"),
                                         QStringLiteral("Sheeti"), QStringLiteral("09121230002"), QDate(1985, 7, 9)));
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(QStringLiteral("sheet-v"), clinic, QStringLiteral("sheet-p"), visitAt,
                                       QStringLiteral("arrived"), QStringLiteral("Chair 1")));
  // The rows exist on the backend alone until this sync brings them into the local store. Waiting
  // for the store's work afterwards keeps the pages from being opened on half-written data.
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(r.get<AppDatabase>()));
  app.root()->window()->resize(1280, 800);

  // The today page's row names the suggestion too, and its tap leads to the sheet.
  ASSERT_TRUE(app.go(QStringLiteral("/today")));
  // Going to the board later may destroy this page. The QPointer then turns null, and the lambdas
  // below test it before they use it.
  QPointer<TodayPage> todayPage = app.pageAs<TodayPage>();
  ASSERT_TRUE(todayPage);
  // The row is looked up anew on each call, so a poll also notices a row that appears late or is
  // replaced after a reload. Keep the result no longer than one statement.
  const auto todayRow = [&]() -> TodayTimelineRow* {
    return todayPage ? todayPage->row(QStringLiteral("sheet-v")) : nullptr;
  };
  // Waits for both the chip widget and the label in the row's data. The checks run left to right,
  // so a row without a chip or without an interview counts as not ready yet and is not
  // dereferenced.
  const auto todayBadgeReads = [&](const QString& label) {
    return AppHarness::waitUntil([&] {
      TodayTimelineRow* row = todayRow();
      return row && row->interviewChip() && row->data().interview && row->data().interview->label == label;
    });
  };
  ASSERT_TRUE(todayBadgeReads(QStringLiteral("Interview suggested")));
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("today_badge"), app.root()->window(),
      [&](bool fa, bool dark) {
        // After a look is set, the row is scrolled into view so that the picture contains it. The
        // wait for the translated label then makes sure that the badge has followed the language
        // change.
        app.setLook(fa, dark);
        if (auto* scroll = todayRow() ? findAncestor<QScrollArea>(todayRow()) : nullptr)
          scroll->ensureWidgetVisible(todayRow());
        EXPECT_TRUE(todayBadgeReads(fa ? QStringLiteral("مصاحبه پیشنهاد می‌شود")
                                       : QStringLiteral("Interview suggested")));
      },
      // The badge is painted: it is read off the row above.
      [](bool) { return QStringList{QStringLiteral("Sara Sheeti")}; });
  // Back to English and the light theme, because the labels compared from here on are English.
  app.setLook(false, false);
  QTest::mouseClick(todayRow()->interviewChip(), Qt::LeftButton);
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> fromToday = openInterviewStartSheet();
  // A plan without an appointment becomes an empty string here, so the test reports a plain
  // mismatch and does not dereference an empty optional.
  EXPECT_EQ(fromToday->plan().appointment ? fromToday->plan().appointment->id : QString(), QStringLiteral("sheet-v"));
  fromToday->window()->close();
  // Closing may hide the sheet first and delete it later, so either state counts as closed. It has
  // to be gone before the board opens its own sheet, or the global lookup could return the old
  // one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !fromToday || !fromToday->isVisible(); }));

  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  // The interview badge is recognised by its icon among the card's chips, as its label changes
  // with the interview's state. The result is empty when the board is gone, the card is missing or
  // no chip has that icon, so a poll can simply try again.
  const auto badge = [&]() -> std::optional<FrontDeskChip> {
    const auto item = board ? board->cardItem(QStringLiteral("sheet-v")) : std::nullopt;
    if (!item) return std::nullopt;
    for (const FrontDeskChip& chip : item->chips)
      if (chip.icon == AppIconKind::factCheck) return chip;
    return std::nullopt;
  };
  const auto reads = [&](const char* label) {
    return AppHarness::waitUntil([&] { return badge() && badge()->label == QString::fromUtf8(label); });
  };
  ASSERT_TRUE(reads("Interview suggested"));
  ASSERT_TRUE(badge()->onTap) << "a suggestion opens the start sheet";
  // The chip is reached as data from the card's item and not as a widget, so its callback is
  // called directly in place of a mouse click.
  badge()->onTap();
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> sheet = openInterviewStartSheet();
  // The first sheet's pointer may have turned null by now. The comparison still holds then, since
  // the sheet found here is visible and therefore not null.
  EXPECT_NE(sheet.data(), fromToday.data());
  EXPECT_TRUE(sheet->plan().blockers.empty());
  EXPECT_EQ(qobject_cast<QLabel*>(sheet->part(QStringLiteral("startSheet:name")))->text(),
            isolatedText(QStringLiteral("Sara Sheeti")));
  // These parts belong to a visit that already has an interview. Their absence also shows that
  // opening and closing the sheet from the today page created none.
  EXPECT_FALSE(sheet->part(QStringLiteral("startSheet:continue"))) << "the visit has no interview yet";
  EXPECT_FALSE(sheet->part(QStringLiteral("startSheet:existing")));
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("start_sheet"), sheet->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("مصاحبهٔ پیش از ویزیت"), QStringLiteral("شروع و دادن دستگاه به بیمار")}
                  : QStringList{QStringLiteral("Pre-visit interview"),
                                QStringLiteral("Start and hand the device over")};
      });
  app.setLook(false, false);

  // A check-up, answered in Persian: the patient's file keeps the language.
  sheet->kindChoice()->segmentOf(int(InterviewKind::recall))->click();
  EXPECT_EQ(sheet->kind(), InterviewKind::recall);
  // The test picks whichever language the plan did not choose, so the checks below cannot pass on
  // the default. With a Persian plan it clicks "en", and both the interview and the patient's
  // preferences must then say "en"; with an English plan both must say "fa".
  const bool planFa = sheet->plan().fa;
  sheet->languageToggle()->option(planFa ? QStringLiteral("en") : QStringLiteral("fa"))->click();
  EXPECT_EQ(sheet->fa(), !planFa);
  // isVisibleTo asks whether the note would show once the sheet does, so the answer does not
  // depend on the state of the windows around it.
  EXPECT_TRUE(sheet->part(QStringLiteral("startSheet:languageKept"))->isVisibleTo(sheet))
      << "the receptionist may write the patient's file";
  QTest::mouseClick(sheet->part(QStringLiteral("startSheet:start")), Qt::LeftButton);

  PatientModePage* kiosk = nullptr;
  // The pointer is assigned inside the condition, so the page that ends the wait is the very one
  // the answers are given to below.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (kiosk = app.pageAs<PatientModePage>()) != nullptr; }));
  // This waits for the sheet to be deleted and not merely hidden: a QPointer turns null when its
  // object is destroyed.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !sheet; })) << "the sheet closed";
  // A count of exactly one covers two things: the start was not doubled, and the sheet closed on
  // the today page left no interview behind.
  const std::vector<Interview> started = runTask(r.get<InterviewRepository>().getForPatient(QStringLiteral("sheet-p")));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started.front().appointmentId, std::optional<QString>(QStringLiteral("sheet-v")));
  EXPECT_EQ(started.front().kind, InterviewKind::recall);
  EXPECT_EQ(started.front().channel, InterviewChannel::device);
  EXPECT_EQ(started.front().language(), planFa ? QStringLiteral("en") : QStringLiteral("fa"));
  // The language is checked in a second place, because the interview's own copy would be right
  // even if the patient's file had not been written.
  EXPECT_EQ(runTask(r.get<PatientContactPrefsRepository>().getFor(QStringLiteral("sheet-p"))).language,
            planFa ? QStringLiteral("en") : QStringLiteral("fa"));
  // The kiosk is on top now, yet the badge is still read from the board opened before it. The
  // board must stay alive and follow the store, as a destroyed board would give no badge and fail
  // the wait.
  EXPECT_TRUE(reads("Interview in progress"));

  // The patient answers the form at the kiosk, page by page.
  ASSERT_TRUE(answerKioskFormToTheEnd(*kiosk));
  EXPECT_TRUE(reads("Form ready")) << (badge() ? badge()->label.toStdString() : "no badge");
  // An ended interview's badge opens its report for who may see it, else
  // the start sheet, where reception runs a new one.
  EXPECT_FALSE(r.get<Access>().canSee(u"interviews.report"));
  // The receptionist cannot see reports, so this checks that the badge of an ended interview still
  // has something to do for such a member.
  EXPECT_TRUE(bool(badge()->onTap));
}

// The visit is put on the backend as already in the chair, a state in which the chip offers the
// interview without suggesting it. The test goes from that chip through the sheet to the kiosk,
// then reads the same chip again to see its text change.
TEST(WholeAppInterviewStartSheet, TheChartsChipSendsAPatientInTheChairToTheInterviewAndThenShowsItsBadge) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.setExitCode(QStringLiteral("246810")));
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("chip-p"), clinic, QStringLiteral("Reza"),
                                         QStringLiteral("Chipi"), QStringLiteral("09121230003"), QDate(1979, 2, 3)));
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(QStringLiteral("chip-v"), clinic, QStringLiteral("chip-p"), visitAt,
                                       QStringLiteral("in_chair"), QStringLiteral("Chair 2")));
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(r.get<AppDatabase>()));
  app.root()->window()->resize(1280, 800);

  ASSERT_TRUE(app.go(QStringLiteral("/patients/chip-p/chart")));
  QPointer<TodaysInterviewChip> chip;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The search is repeated on each poll because the chart may still be loading. With no page, or
    // no chip on it yet, the pointer is null and the poll goes on.
    chip = app.page() ? app.page()->findChild<TodaysInterviewChip*>() : nullptr;
    return chip && chip->shownText() == QStringLiteral("Send to the interview");
  })) << "in the chair, no suggestion, but the chart offers it";
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("chart_chip"), app.root()->window(),
      [&](bool fa, bool dark) {
        app.setLook(fa, dark);
        // The chip's text may change a moment after the language does, so it is waited for and not
        // read at once.
        EXPECT_TRUE(AppHarness::waitUntil([&] {
          return chip->shownText() ==
                 (fa ? QStringLiteral("فرستادن به مصاحبه") : QStringLiteral("Send to the interview"));
        }));
      },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral("فرستادن به مصاحبه") : QStringLiteral("Send to the interview")};
      });
  app.setLook(false, false);
  QTest::mouseClick(chip->shown(), Qt::LeftButton);
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> sheet = openInterviewStartSheet();
  EXPECT_EQ(sheet->plan().appointment ? sheet->plan().appointment->id : QString(), QStringLiteral("chip-v"));
  // Nothing was changed on the sheet, so this start uses the kind of visit and the language that
  // the plan proposed.
  QTest::mouseClick(sheet->part(QStringLiteral("startSheet:start")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientModePage>() != nullptr; }));
  // The chart below the kiosk follows: its chip is now the interview's badge.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return chip && chip->shownText() == QStringLiteral("Interview in progress");
  })) << chip->shownText().toStdString();
}

// Here the interview is started through InterviewStarter, behind the profile's back, and not from
// the sheet. The card therefore has to notice the new interview by itself. No exit code is set,
// since this test never opens the kiosk.
TEST(WholeAppInterviewStartSheet, TheProfilesCardOfTodaysVisitShowsItsInterviewAndOpensTheReport) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("card-p"), clinic, QStringLiteral("Nima"),
                                         QStringLiteral("Cardi"), QStringLiteral("09121230004"), QDate(1990, 5, 6)));
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(QStringLiteral("card-v"), clinic, QStringLiteral("card-p"), visitAt,
                                       QStringLiteral("arrived"), QStringLiteral("Chair 1")));
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(r.get<AppDatabase>()));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/card-p")));
  const auto chip = [&] { return profileInterviewChip(app); };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chip() && chip()->label == u"Interview suggested"; }));
  // Asking the chip for its Persian text directly checks the translation without switching the
  // whole app's language.
  EXPECT_EQ(chip()->text(true), QStringLiteral("مصاحبه پیشنهاد می‌شود"));
  ASSERT_TRUE(chip()->onTap) << "a suggestion opens the start sheet";

  // An interview started meanwhile reloads the card; its badge opens the report.
  Appointment appointment;
  // Built by hand to match the visit put on the backend. The ids must be the same, because they
  // tie the new interview to the visit on the card; the end is half an hour after the start, 12:30
  // for a visit at 12:00.
  appointment.id = QStringLiteral("card-v");
  appointment.patientId = QStringLiteral("card-p");
  appointment.startTime = visitAt;
  appointment.endTime = visitAt.add(std::chrono::minutes(30));
  appointment.visitStatus = QStringLiteral("arrived");
  InterviewStarter& starter = r.get<InterviewStarter>();
  // prepare may return no plan, so the result is asserted before it is dereferenced. The plan's
  // own kind is passed on to start, which keeps the proposed kind of visit.
  const std::optional<InterviewStartPlan> plan = runTask(starter.prepare(appointment, QStringLiteral("card-p")));
  ASSERT_TRUE(plan.has_value());
  const Interview started = runTask(starter.start(*plan, false, plan->kind, false));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chip() && chip()->label == u"Interview in progress"; }));
  ASSERT_TRUE(clickProfileInterviewChip(app));
  // The full path with the id of the interview just started is compared, so a report page for some
  // other interview would not pass. It is polled because the page may change after the click
  // returns.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app.location() == QStringLiteral("/interviews/") + started.id; }))
      << app.location().toStdString();
}

// The sheet's two ways out of its own screen: "Set up" takes a member who may
// change the clinic's settings to the interview settings while the staff exit
// code is missing; once it is set, the link is made by the backend and its
// dialog copies the address to the clipboard.
TEST(WholeAppInterviewStartSheet, SetUpLeadsToTheInterviewSettingsAndTheLinkDialogCopiesTheLink) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  // The code is cleared in the shared in-memory config, not through the settings repository. This
  // has to happen before the first sheet is opened, as that sheet is expected to show the missing
  // code as a blocker.
  ClinicConfig::instance().interview.exitCodeHash = std::nullopt;
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("link-p"), clinic, QStringLiteral("Leila"),
                                         QStringLiteral("Linki"), QStringLiteral("09121230005"), QDate(1988, 4, 2)));
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(QStringLiteral("link-v"), clinic, QStringLiteral("link-p"), visitAt,
                                       QStringLiteral("arrived"), QStringLiteral("Chair 1")));
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(r.get<AppDatabase>()));
  app.root()->window()->resize(1280, 800);
  ASSERT_TRUE(app.go(QStringLiteral("/today")));
  // Opens a sheet for the patient's first visit and gives null if there is no visit or no sheet
  // becomes visible in time. show is started detached so that the test can go on and poll for the
  // sheet. The current page is passed to it, so go to the wanted page before calling this.
  const auto openSheet = [&]() -> QPointer<InterviewStartSheet> {
    const auto visits = runTask(r.get<AppointmentRepository>().getAppointmentsForPatient(QStringLiteral("link-p")));
    if (visits.isEmpty()) return nullptr;
    startDetached(r.get<InterviewStartSheets>().show(app.page(), QStringLiteral("link-p"), visits.first()),
                  QStringLiteral("test"), QStringLiteral("start sheet"));
    if (!AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }))
      return nullptr;
    return openInterviewStartSheet();
  };

  QPointer<InterviewStartSheet> sheet = openSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->part(QStringLiteral("startSheet:blocker:no_exit_code"))) << "no staff exit code yet";
  // The code guards the kiosk, not a phone: the link may go without one.
  ASSERT_TRUE(sheet->part(QStringLiteral("startSheet:start")) && sheet->part(QStringLiteral("startSheet:link")));
  EXPECT_FALSE(sheet->part(QStringLiteral("startSheet:start"))->isEnabled());
  EXPECT_TRUE(sheet->part(QStringLiteral("startSheet:link"))->isEnabled());
  // On a laptop's 800 pixels the sheet stays inside the window, its actions
  // in view, and what does not fit scrolls.
  {
    QWidget* window = app.root()->window();
    // The window, the sheet and the action bar are all measured in global coordinates, so they can
    // be compared whatever their parents are. A window at (100, 50) sized 1280 by 800 covers y
    // from 50 to 849, and the sheet must lie within that.
    const QRect room(window->mapToGlobal(QPoint(0, 0)), window->size());
    QWidget* glass = sheet->window();
    QWidget* actions = glass->findChild<QWidget*>(QStringLiteral("startSheet:actions"));
    ASSERT_TRUE(actions);
    // The wait gives the layout time to settle, and its result is dropped on purpose: the next
    // line makes the same check and prints both heights if it fails.
    AppHarness::waitUntil([&] { return room.contains(QRect(glass->mapToGlobal(QPoint(0, 0)), glass->size())); });
    EXPECT_TRUE(room.contains(QRect(glass->mapToGlobal(QPoint(0, 0)), glass->size())))
        << glass->height() << " of " << room.height();
    // Being visible is not enough, as a bar pushed past the window's lower edge would still count
    // as visible to Qt. Its rectangle has to lie inside the window too.
    EXPECT_TRUE(actions->isVisible() && room.contains(QRect(actions->mapToGlobal(QPoint(0, 0)), actions->size())));
  }
  QWidget* setUp = sheet->part(QStringLiteral("startSheet:setUp"));
  ASSERT_TRUE(setUp) << "the owner may change the clinic's settings";
  QTest::mouseClick(setUp, Qt::LeftButton);
  EXPECT_TRUE(AppHarness::waitUntil([&] { return !sheet; })) << "the sheet closed";
  EXPECT_TRUE(AppHarness::waitUntil([&] { return app.location() == QStringLiteral("/admin/interview"); }))
      << app.location().toStdString();

  ASSERT_TRUE(app.setExitCode(QStringLiteral("246810")));
  ASSERT_TRUE(app.go(QStringLiteral("/today")));
  // "Set up" closed the first sheet, so a new one is opened now that the code exists. Its plan is
  // made afresh and should no longer offer the set-up button.
  sheet = openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->part(QStringLiteral("startSheet:setUp"))) << "nothing to set up";
  // Emptied first, so that the comparison further down can succeed only through the dialog's copy
  // button and not through text left over from before.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(sheet->part(QStringLiteral("startSheet:link")), Qt::LeftButton);
  QWidget* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = openPatientLinkDialog()) != nullptr; }));
  const QString url = dialog->findChild<QLabel*>(QStringLiteral("patientLink:url"))->text();
  EXPECT_TRUE(url.contains(QStringLiteral("/interview-link/"))) << url.toStdString();
  QTest::mouseClick(dialog->findChild<OrvaneButton*>(QStringLiteral("patientLink:copy")), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    // The notice is looked for in the dialog's own window and not in the app's main one, so the
    // confirmation must appear where the user is looking. An older notice with other text does not
    // end the wait.
    for (NoticeCard* card : dialog->window()->findChildren<NoticeCard*>())
      if (card->request().message == u"Link copied") return true;
    return false;
  }));
  // The sheet was opened twice but one interview exists, so leaving the first sheet through "Set
  // up" stored nothing. Its channel is link, where a start at the kiosk stores device.
  const std::vector<Interview> started = runTask(r.get<InterviewRepository>().getForPatient(QStringLiteral("link-p")));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started.front().channel, InterviewChannel::link);
  // The lookup must come back empty after "done", which shows that the dialog is really closed
  // before the app is torn down.
  dialog->findChild<OrvaneButton*>(QStringLiteral("patientLink:done"))->click();
  EXPECT_TRUE(AppHarness::waitUntil([] { return openPatientLinkDialog() == nullptr; }));
}

}  // namespace
}  // namespace qiv::test
