// The wrap-up's visit and review pages through the app's own wiring: the
// route of the seeded visit opens the page frame over the real store and the
// local backend; the dentist types the narrative (saved after typing stops),
// sets the outcome in the visit bar, finds the visit's events and work, adds
// a row, and moves on to the review, where the analysis's problem, its
// question and its unplaced sentence are answered; every look at 1280×800.

#include "core/di/service_registry.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/entities/status_codes.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_typed_line.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/care_templates.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "domain/wrapup/wrapup_ids.h"
#include "domain/wrapup/wrapup_rx_line.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "presentation/features/schedule/calendar_page.h"
#include "presentation/features/schedule/operatory_day_grid.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/today/today_elements.h"
#include "presentation/features/today/today_page.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/suggestions_view.h"
#include "presentation/features/visit_wrapup/elements/visit_bar.h"
#include "presentation/features/visit_wrapup/elements/visit_outcome_picker.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/features/visit_wrapup/elements/wrapup_event_line.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_tile.h"
#include "presentation/features/visit_wrapup/pages/patient_records_page.h"
#include "presentation/features/visit_wrapup/pages/visit_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_plan_page.h"
#include "presentation/features/visit_wrapup/pages/wrapup_review_page.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/app/app_harness.h"
#include "support/app/procedure_picking.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/saved_files.h"
#include "support/shown_notice.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;
using Step = BackendStandIn::WrapupScriptStep;

// The seeded visit's analysis: a finding under a new problem, a question to
// choose from, and a sentence of the narrative that found no row.
const Json kReviewedAnalysis = {
    {"problems", Json::array({{{"ref", "P1"}, {"match", ""}, {"title", "pulpitis 36"}, {"status", "active"}}})},
    {"entries", Json::array({{{"id", "e1"}, {"problem", "P1"}, {"kind", "finding"}, {"text", "deep caries on 36"}}})},
    {"questions", Json::array({{{"id", "q1"},
                                {"ask", "Was the tooth tender to percussion?"},
                                {"category", "unsaid"},
                                {"severity", "normal"},
                                {"answer_mode", "choose"},
                                {"options", Json::array({{{"id", "yes"}, {"label", "Tender"}},
                                                         {{"id", "no"}, {"label", "Not tender"}}})}}})},
    {"uncovered", Json::array({"The patient asked about whitening."})},
    {"review",
     {{"points", Json::array({{{"verdict", "consistent"}, {"text", "Findings match the work."}}})},
      {"limits", Json::array()}}}};

// The icons of the wrap-up chip's four states; the board's other chips have others.
bool isWrapupChipIcon(AppIconKind icon) {
  // Matching by icon keeps the chip lookups independent of the label, which goes from "Wrap-up" to
  // "Not signed" and changes with the language. The callers take the first chip of the card that
  // passes, so a board chip of another kind that took one of these four icons could be returned in
  // its place.
  return icon == AppIconKind::add || icon == AppIconKind::edit || icon == AppIconKind::schedule ||
         icon == AppIconKind::checkCircle;
}

// One answer of a scripted AI run. The steps are given in the order the stages run, prepare, then
// analyze, then plan. An empty object is enough for prepare where a test needs only that the stage
// answered, since that turns the "analyse" button on.
Step stageStep(const char* action, Json output) {
  Step step;
  step.action = QString::fromLatin1(action);
  step.output = std::move(output);
  return step;
}

// Shared ground of the page tests. Of the app's services only the wrap-up's timers are replaced,
// so the pause after typing moves when a test advances timers_, while storing, syncing and screen
// changes run by themselves and are waited for with waitUntil. A test calls startAs first; the
// other helpers read the app's registry or pages and need the app started and signed in.
class WrapupPagesApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock begins at the real present, so times taken from it lie beside the
    // DateTime::now() and SyncClock::now() values used elsewhere in the tests.
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    // The override is only stored here and the app is started later, in startAs, so it is in place
    // before the start. The closure holds its own shared pointer to the timers and does not depend
    // on the fixture's member.
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      // Each VisitWrapupTimers built here wraps the same VirtualTimers object the test holds,
      // which is why timers_->advance() in a test moves the page's own pause.
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
  }
  // Starts the app, signs in under the role and lays out the seeded visit; false when the start or
  // the sign-in fails, so callers wrap it in ASSERT_TRUE. The look is set to English and light
  // because most expected texts are English literals. With draft false the seeded visit has no
  // wrap-up record yet, which the tests need that check how the chips and the launcher make one.
  bool startAs(const char* role, QList<Step> script = {}, bool draft = true) {
    if (!app_.start() || !app_.signIn(QString::fromLatin1(role))) return false;
    app_.setLook(false, false);
    const QString clinic = app_.demoClinicId();
    // The seed is written straight through the store's connection under the signed-in clinic's id.
    // The id is captured by value because the closure is handed to the database's task.
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { Seed::write(c, clinic); }));
    // The patient is put on the backend as well, with the id and clinic of the local seed, so
    // notes and visit records that tests later put there or sync name a patient the server side
    // holds.
    app_.backend().putRow(QStringLiteral("patients"), Json{{"id", Seed::patient.toStdString()},
                                                           {"clinic_id", clinic.toStdString()},
                                                           {"first_name", "Sara"},
                                                           {"last_name", "Amini"},
                                                           {"deleted", false}});
    // The script is filed under the seeded draft's record id, so it answers for that wrap-up. An
    // empty script leaves the AI stages off, and the visit page then offers "continue" instead of
    // "analyse".
    app_.backend().scriptWrapupStages(Seed::draft().id, std::move(script));
    if (draft) runTask(store().createDraftIfAbsent(Seed::draft()));
    return true;
  }
  VisitWrapupRepository& store() { return app_.registry().get<VisitWrapupRepository>(); }
  // The route of the seeded visit's wrap-up, opened and settled: loaded, the
  // write check answered and no stage running.
  VisitWrapupPage* openPage() {
    // The route is built from the patient's id and the record's id, so the record must already
    // exist: startAs with its default draft, or a chip that made it. A refused route gives null at
    // once, without the wait below.
    if (!app_.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/wrapup/") + Seed::draft().id))
      return nullptr;
    // The pointer is read again at each look inside the wait, because the page belongs to the
    // router and one from an earlier look may no longer be the page on show. The visit's facts are
    // not among the conditions, so a test that reads events or recorded work waits for those
    // itself.
    VisitWrapupPage* page = nullptr;
    if (!AppHarness::waitUntil([&] {
          page = app_.pageAs<VisitWrapupPage>();
          return page && page->cubit()->state().record && page->cubit()->state().mayWrite && page->maySign() &&
                 !page->cubit()->state().running;
        }))
      return nullptr;
    return page;
  }
  // Looks the narrative up by the id derived from the record and the signed-in user, the one line
  // that member writes to. Nothing stored gives nullopt, which differs from a stored empty text.
  // The user id is dereferenced without a test, so a member must be signed in.
  std::optional<QString> storedNarrative() {
    const QString lineId = narrativeNoteId(Seed::draft().id, *app_.registry().get<ClinicSession>().userId);
    for (const VisitNote& note : runTask(app_.registry().get<VisitNoteRepository>().notesFor(Seed::draft().id)))
      if (note.id == lineId) return note.body;
    return std::nullopt;
  }
  // Read from the store and not from the page's state, so a match proves the row was saved. The
  // list is not filtered here: callers that must not meet a removed row check its deleted flag
  // themselves.
  QList<ClinicalEntry> storedRows() { return runTask(store().entriesFor(Seed::draft().id)); }
  // The seeded visit signed from its page, done and the red warning knowingly
  // continued, marked done or not; the page's signing runs on (it waits on
  // what it offers next).
  VisitWrapupCubit* signSeededVisit(bool markDone) {
    // Returns the cubit of the page it signed, or null when the page does not open, a red warning
    // stays unanswered or the signing does not finish. The cubit belongs to the page, so the
    // pointer is good while that page stays open.
    VisitWrapupPage* page = openPage();
    if (!page) return nullptr;
    VisitWrapupCubit* cubit = page->cubit();
    EXPECT_TRUE(cubit->state().markDoneOffered(SyncClock::now())) << "the arrived visit may be marked done";
    // The outcome is chosen before the mark, so that markDone is the last word on whether the
    // visit is closed. It is set explicitly for both values, and the tests that pass false do not
    // rely on a default.
    runTask(cubit->setOutcome(VisitOutcome::done));
    runTask(cubit->setMarkVisitDone(markDone));
    for (const WrapupWarning& red : cubit->state().openRed())
      runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
    // Signing is held while a red warning has no choice, as the plan page's disabled button shows,
    // so the choices must have reached the state before sign() is called.
    if (!AppHarness::waitUntil([&] { return cubit->state().openRed().isEmpty(); })) return nullptr;
    // Started and left running. When the visit is marked done, sign() goes on to wait for the
    // end-of-visit sheet, which the test answers much later; running it to its end here would hold
    // the test on a sheet nobody can answer.
    startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
    // The store's watch may show the record signed before the signing itself
    // has finished and set what it marked; wait for both.
    if (!AppHarness::waitUntil(
            [&] { return cubit->state().record && cubit->state().record->isSigned() && !cubit->state().signing; }))
      return nullptr;
    return cubit;
  }
  // The same sheet class can carry other choices, so the sheet is recognised by its "not now" row
  // as well as by being visible. Callers ask again each time instead of keeping the pointer, which
  // lets the same call tell that the sheet has closed.
  FollowUpChoiceSheet* endOfVisitSheet() {
    FollowUpChoiceSheet* shown = app_.appWindow()->findChild<FollowUpChoiceSheet*>();
    return shown && shown->isVisible() && shown->row(QStringLiteral("endOfVisit:notNow")) ? shown : nullptr;
  }
  // An exam of today that has begun, with its provider.
  Appointment saveBegunVisitOfToday() {
    // The start is kept inside the clinic's day. At 14:00 the visit runs from 13:50 to 14:20. At
    // 00:04, ten minutes earlier would be 23:54 of the day before, so the day's start wins and the
    // visit runs from 00:00 to 00:30. Without the limit, tests run just after midnight would find
    // no visit of today.
    const DateTime now = DateTime::now();
    const DateTime dayStart = ClinicClock::dayStart(ClinicClock::today(now));
    Appointment visit;
    visit.id = QStringLiteral("wv-today");
    visit.patientId = Seed::patient;
    visit.startTime = std::max(dayStart, now.subtract(std::chrono::minutes(10)));
    // The end is counted from the limited start and not from now, so the visit lasts 30 minutes in
    // either case. As the start is at most ten minutes back, the visit is still running when the
    // tests look for its chip.
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Op 1");
    visit.status = QStringLiteral("Arrived");
    visit.visitStatus = QStringLiteral("arrived");
    visit.arrivedAt = visit.startTime;
    visit.createdAt = visit.startTime;
    // The provider and the type are what the tests read back from the new record, as providerId
    // and as the "exam" visit kind, so both must be on the stored appointment.
    visit.providerId = Seed::provider;
    visit.typeCode = QStringLiteral("exam");
    runTask(app_.registry().get<AppointmentRepository>().saveAppointment(visit));
    return visit;
  }

  // Declared before app_, so it is destroyed after it: the app and its pages are gone before the
  // fixture lets go of the timers they were given.
  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

// The first page with the AI off, from an empty narrative to a stored outcome. Input goes through
// the real editor and the real buttons, and results are read back from the store wherever
// something should have been saved.
TEST_F(WrapupPagesApp, TheVisitPageTakesTheNarrativeTheOutcomeAndTheVisitsWork) {
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitPage* visit = page->visitPage();
  ASSERT_TRUE(visit->isVisible());
  EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Draft — saved as you write"));
  // No AI on the demo server: no brief, no suggestions, the background instead.
  EXPECT_TRUE(visit->background()->isVisibleTo(visit));
  EXPECT_FALSE(visit->suggestions()->isVisibleTo(visit));
  // Waited for, since openPage() settles the record and the rights but not the visit's facts, from
  // which the recorded events and the work done are drawn.
  EXPECT_TRUE(AppHarness::waitUntil(
      [&] { return visit->recorded()->isVisibleTo(visit) && visit->workDoneButton()->isVisibleTo(visit); }));
  // Nothing written yet: the main button waits.
  OrvaneButton* main = page->barButton(QStringLiteral("continue"));
  // This pointer serves only for the check that nothing can go on yet. The button is looked up
  // anew after typing, because the bar may have been rebuilt by then.
  ASSERT_TRUE(main);
  EXPECT_FALSE(main->isEnabled());
  ASSERT_TRUE(page->barButton(QStringLiteral("later")));

  // Typing: saved 700 ms after the last key.
  QWidget* editor = visit->narrativeBox()->field()->editor();
  // Focus comes first and the keys go to the editor itself, so the text passes through the field
  // as typed input does and starts the pause before saving. Setting the text on the cubit, as
  // later tests do, would leave that path out.
  editor->setFocus();
  QTest::keyClicks(editor, QStringLiteral("Deep caries on 36, pulp exposed"));
  // The pause is checked at both sides of its edge: after 699 ms the store must still have no
  // line, and one more millisecond makes 700. The clock is virtual, so the result does not depend
  // on how fast the machine is.
  timers_->advance(std::chrono::milliseconds(699));
  EXPECT_FALSE(storedNarrative());
  timers_->advance(std::chrono::milliseconds(1));
  // The timer has fired by now, but the save it starts is a task of the store, so the text is
  // waited for and not expected at once.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return storedNarrative() == u"Deep caries on 36, pulp exposed"; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("continue"));
    return b && b->isEnabled();
  })) << "with a narrative and AI off, Continue goes on";

  // The visit bar: partly done.
  VisitOutcomePicker* picker = page->visitBar()->outcomePicker();
  QWidget* partial = picker->optionFor(VisitOutcome::partial);
  ASSERT_TRUE(partial);
  // A real click in the middle of the option, so the picker's own handling is part of the test.
  // The stored record is then read, because the picker showing the choice would not prove it was
  // saved.
  QTest::mouseClick(partial, Qt::LeftButton, {}, partial->rect().center());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(store().getRecord(Seed::draft().id));
    return record && record->outcome == VisitOutcome::partial;
  }));

  // A topic opener goes at the end of the box, on a line of its own.
  const QString before = visit->narrative()->text();
  // The box holds "Deep caries on 36, pulp exposed", so the opener must make it "Deep caries on
  // 36, pulp exposed", a line break and "Anaesthesia: ". The closing space belongs to the opener,
  // so the next words typed do not touch the colon.
  visit->insertOpener(QStringLiteral("Anaesthesia:"));
  EXPECT_EQ(visit->narrative()->text(), before + QStringLiteral("\nAnaesthesia: "));

  app_.root()->window()->resize(1280, 800);
  // The helper switches the look with the first callback, takes the picture and checks the texts
  // listed by the second. In both, fa stands for the Persian screen and dark for the dark theme.
  shootAndCheckEveryLook(
      QStringLiteral("visit_wrapup_app"), QStringLiteral("visit_page"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        // A picture taken straight after setLook could still show the other language, so the wait
        // holds until the page's state reports the wanted one and no stage runs. The page is
        // fetched again in case the change of look remade it.
        AppHarness::waitUntil([&] {
          VisitWrapupPage* p = app_.pageAs<VisitWrapupPage>();
          return p && p->cubit()->state().record && !p->cubit()->state().running && p->cubit()->state().fa() == fa;
        });
      },
      [](bool fa) {
        // Whose record it is, in both languages.
        return fa ? QStringList{QStringLiteral("جمع‌بندی ویزیت"),
                                QStringLiteral("Sara Ahmadi"),
                                QStringLiteral("پیش‌زمینه"),
                                QStringLiteral("روایت بالینی"),
                                QStringLiteral("برای مصاحبهٔ بعد"),
                                QStringLiteral("بعداً")}
                  : QStringList{QStringLiteral("Visit wrap-up"),
                                QStringLiteral("Sara Ahmadi"),
                                QStringLiteral("Background"),
                                QStringLiteral("Recorded in this visit"),
                                QStringLiteral("Clinical narrative"),
                                QStringLiteral("For the next interview"),
                                QStringLiteral("Later"),
                                QStringLiteral("Work done")};
      });
}

// The columns of a text box's first line that hold ink: its empty box's hint.
std::pair<int, int> hintInkSpan(QPlainTextEdit* box) {
  // The box's viewport is taken as a picture and its pixels are compared with the background.
  // RGB32 carries no transparency, so two equal colours compare equal whatever alpha the grab
  // held.
  const QImage shot = box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int margin = int(box->document()->documentMargin());
  // The background sample comes from the middle of the last row but one, below the first line
  // where the hint is drawn. This needs a box taller than its hint; ink under the sample would
  // turn the whole comparison round.
  const QRgb ground = shot.pixel(shot.width() / 2, shot.height() - 2);
  // Both stay at -1 when no column holds ink, so a hint that was not drawn comes back as {-1, -1},
  // and the caller's check for first >= 0 catches it before the edges are judged.
  int first = -1, last = -1;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = margin; y < std::min(shot.height(), margin + box->fontMetrics().height()); ++y)
      if (shot.pixel(x, y) != ground) {
        // The first inked column is set once, the last one moves with every inked column after it,
        // and the scan leaves a column at its first inked pixel. Ink in columns 5 to 180 gives {5,
        // 180}, gaps between the letters included.
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// The narrative's hint starts at the reading edge of the language the page
// is in, the language changed while it is open too.
TEST_F(WrapupPagesApp, TheNarrativesHintStandsAtTheReadingEdgeOfEitherLanguage) {
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  // The list goes from English to Persian and back on one open page. The second English round
  // catches a hint that turns to the right edge but does not return.
  for (const bool fa : {false, true, false}) {
    app_.setLook(fa, false);
    // The facts carry the language they were read in, so this waits until the page has followed
    // the change, and waitIdle() after it lets the box be laid out before the picture is taken.
    ASSERT_TRUE(
        AppHarness::waitUntil([&] { return page->cubit()->state().facts && page->cubit()->state().facts->fa == fa; }));
    ASSERT_TRUE(app_.waitIdle());
    auto* box = qobject_cast<QPlainTextEdit*>(page->visitPage()->narrativeBox()->field()->editor());
    ASSERT_TRUE(box);
    // The placeholder is drawn only while the document is empty. With any text in the box, the
    // span measured would be that of the text and the edge checks would say nothing about the
    // hint.
    ASSERT_TRUE(box->document()->isEmpty());
    ASSERT_FALSE(box->placeholderText().isEmpty());
    const auto [first, last] = hintInkSpan(box);
    ASSERT_GE(first, 0) << "the hint is drawn";
    const int width = box->viewport()->width();
    // The hint must reach within 24 pixels of its reading edge. In a viewport 600 pixels wide, a
    // Persian hint has to end beyond column 576, and an English one has to start before column 24.
    if (fa)
      EXPECT_GT(last, width - 24) << box->placeholderText().toStdString() << " ends at " << last << " of " << width;
    else EXPECT_LT(first, 24) << box->placeholderText().toStdString() << " starts at " << first;
  }
}

// The visit's film is listed by its kind's name in the screen's language,
// never by the code it is stored under ("periapical").
TEST_F(WrapupPagesApp, TheVisitsFilmsAreNamedInTheScreensLanguage) {
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitPage* visit = page->visitPage();
  // The texts shown in the recorded block, joined by a bar, so one search covers them all and a
  // failed check can print what the block really read.
  const auto recorded = [&] { return shownTexts(visit->recorded()).join(u'|'); };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return recorded().contains(QStringLiteral("Periapical 36, 37")); }))
      << recorded().toStdString();
  // This search minds the case on purpose: the proper label "Periapical" starts with a capital and
  // does not match, while the stored code in small letters does. The Persian search further down
  // ignores the case, since neither spelling belongs on that screen.
  EXPECT_FALSE(recorded().contains(QStringLiteral("periapical"))) << recorded().toStdString();
  app_.setLook(true, false);
  // The page must also be the same object as before, so the films are renamed on the open page and
  // not by a page opened anew in the other language.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return app_.pageAs<VisitWrapupPage>() == page &&
           recorded().contains(QStringLiteral("پری‌اپیکال ۳۶، ۳۷"));
  })) << recorded().toStdString();
  EXPECT_FALSE(recorded().contains(QStringLiteral("periapical"), Qt::CaseInsensitive)) << recorded().toStdString();
  app_.setLook(false, false);
}

// A consultation's note typed in the quick wrap-up's box of an emergency
// visit is kept however the box is left: by Tab, by Continue, or by going to
// another page before the pause after typing is over. Opened again from
// Home, the box shows the note; what is typed then goes on from it and the
// whole reaches the signed note, by the page's signing (what Save and sign
// runs) or by Continue and Save and sign on the plan page.
enum class LeftBy { tab, continueButton, anotherPage };

// The parameter is only the way the box is left. The rest of the test follows it with a few
// branches, so each way is held to the same signed note in the end.
class WrapupConsultNote : public WrapupPagesApp, public ::testing::WithParamInterface<LeftBy> {};

// Three stages run through one note: typed and left, shown again on reopening, then extended and
// signed. timers_ is not advanced anywhere in this test, so no pause measured by it runs out, and
// the text is stored because the box or the page was left.
TEST_P(WrapupConsultNote, TheTypedConsultationNoteIsInTheSignedNote) {
  ASSERT_TRUE(startAs("dentist"));
  // The visit has no note of its own: the signing writes it from the rows.
  runTask(app_.registry().get<AppDatabase>().run(
      [](Connection& c) { c.execute(QStringLiteral("DELETE FROM clinical_notes WHERE id = ?"), {Seed::noteToday}); }));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  VisitBar* bar = page->visitBar();
  // An emergency visit: its quick wrap-up offers a consultation.
  QComboBox* kind = bar->kindBox();
  // The kind is found by its stored code and not by its position, and findData() gives -1 when the
  // list has no such code, which the assertion stops before it is used as an index.
  const int emergency = kind->findData(QStringLiteral("emergency"));
  ASSERT_GE(emergency, 0);
  // setCurrentIndex() from code does not send activated(), which Qt keeps for a choice made by the
  // user, so the signal is sent by hand after it. Without it, a handler tied to activated() would
  // not hear of the new kind.
  kind->setCurrentIndex(emergency);
  Q_EMIT kind->activated(emergency);
  OrvaneButton* consult = nullptr;
  // The chip is waited for because the choice of kind has to come back through the page's state
  // before the bar offers the emergency visit's outcomes.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    consult = bar->quickChip(QuickOutcome::consultOnly);
    return consult && consult->isVisible() && consult->isEnabled();
  }));
  ASSERT_TRUE(app_.click(consult));
  QLineEdit* box = bar->detailField();
  // The detail box opens as a result of the chip's click; keys sent to it while it is hidden or
  // disabled would be lost.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return box->isVisible() && box->isEnabled(); }));
  const QString typed = QStringLiteral("Discussed swelling and breathing; referred to ED");
  box->setFocus();
  QTest::keyClicks(box, typed);

  // The pictures are taken in this way only, while the typed text still stands in the focused box.
  // The round of looks therefore also proves that changing the language does not wipe text that
  // has not been stored.
  if (GetParam() == LeftBy::tab) {
    // The box gives its hint room to read.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->placeholderText()));
    app_.root()->window()->resize(1280, 800);
    shootAndCheckEveryLook(
        QStringLiteral("visit_wrapup_app"), QStringLiteral("consultation_note"), app_.root()->window(),
        [&](bool fa, bool dark) {
          app_.setLook(fa, dark);
          AppHarness::waitUntil([&] {
            VisitWrapupPage* p = app_.pageAs<VisitWrapupPage>();
            return p && p->cubit()->state().record && !p->cubit()->state().running && p->cubit()->state().fa() == fa;
          });
        },
        [&typed](bool fa) {
          return fa ? QStringList{QStringLiteral("فقط مشاوره"), typed}
                    : QStringList{QStringLiteral("Consultation only"), typed};
        });
    app_.setLook(false, false);
    // Page, cubit and box are all fetched again, as the changes of look may have remade the page
    // and the earlier pointers would then be stale.
    page = app_.pageAs<VisitWrapupPage>();
    ASSERT_TRUE(page);
    cubit = page->cubit();
    box = page->visitBar()->detailField();
    ASSERT_EQ(box->text(), typed) << "the typed text stays in the box";
    box->setFocus();
    // Tab takes the focus away, and leaving the box is what stores the note in this way. The check
    // after it makes sure that the focus really left, or the case would prove nothing about Tab.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_FALSE(box->hasFocus());
  }
  if (GetParam() == LeftBy::continueButton) {
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      OrvaneButton* b = page->barButton(QStringLiteral("continue"));
      return b && b->isEnabled();
    }));
    app_.click(page->barButton(QStringLiteral("continue")));
    // The pages are numbered 0 for the visit, 1 for the review and 2 for the plan. With the AI off
    // there is no analysis to review, so Continue goes from 0 straight to 2.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().page == 2; }));
  }
  // Another page before the pause is over: the wrap-up goes and the note is
  // stored. Every way, the wrap-up is then left for Home and opened again.
  if (GetParam() == LeftBy::anotherPage) ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + Seed::patient));
  else ASSERT_TRUE(app_.go(QStringLiteral("/")));
  // The old page must be gone before openPage() looks for one, or its wait could accept the page
  // being left. The store's work is waited for next, so the note saved on leaving is written
  // before it is read again.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !app_.pageAs<VisitWrapupPage>(); }));
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  page = openPage();
  ASSERT_TRUE(page);
  cubit = page->cubit();
  // The detail box stands on page 0, and a wrap-up that was left on its plan page may open there
  // again, so the page is set only when it differs.
  if (cubit->state().page != 0) runTask(cubit->goToPage(0));
  // The box shows the note as stored, and typing goes on from it.
  box = page->visitBar()->detailField();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return box->isVisible() && box->text() == typed; }))
      << "the box reads «" << box->text().toStdString() << "»";
  // A second round of pictures, now of a box filled from the store and not by typing. The pointers
  // are fetched again after it for the same reason as in the first round.
  if (GetParam() == LeftBy::tab) {
    shootAndCheckEveryLook(
        QStringLiteral("visit_wrapup_app"), QStringLiteral("consultation_note_reopened"), app_.root()->window(),
        [&](bool fa, bool dark) {
          app_.setLook(fa, dark);
          AppHarness::waitUntil([&] {
            VisitWrapupPage* p = app_.pageAs<VisitWrapupPage>();
            return p && p->cubit()->state().record && !p->cubit()->state().running && p->cubit()->state().fa() == fa;
          });
        },
        [&typed](bool) { return QStringList{typed}; });
    app_.setLook(false, false);
    page = app_.pageAs<VisitWrapupPage>();
    ASSERT_TRUE(page);
    cubit = page->cubit();
    box = page->visitBar()->detailField();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return box->isVisible() && box->text() == typed; }));
  }
  box->setFocus();
  // end(false) puts the cursor behind the last character without selecting, so the added words
  // follow the stored ones. A cursor elsewhere or a selection would change the stored text instead
  // of extending it.
  box->end(false);
  const QString more = QStringLiteral("; advised ED visit");
  QTest::keyClicks(box, more);
  // The box must now read "Discussed swelling and breathing; referred to ED; advised ED visit".
  // The later checks look for this whole text, so a note that kept only the first part fails.
  const QString whole = typed + more;
  ASSERT_EQ(box->text(), whole);
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().openRed().isEmpty(); }));
  // Signing follows at once while the added words are still in the focused box, so the signing
  // itself has to take them up. In the Continue case that falls to leaving the page, and the plan
  // page's own button then signs.
  if (GetParam() != LeftBy::continueButton) {
    startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
  } else {
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      OrvaneButton* b = page->barButton(QStringLiteral("continue"));
      return b && b->isEnabled();
    }));
    app_.click(page->barButton(QStringLiteral("continue")));
    WrapupPlanPage* plan = page->planPage();
    // The button is looked up through the plan page at each look, as it may be rebuilt and is
    // enabled only once nothing holds the signing. All three conditions are needed before it is
    // clicked.
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return cubit->state().page == 2 && plan->signButton() && plan->signButton()->isEnabled(); }));
    plan->signButton()->click();
  }
  // The stored record can read as signed a moment before the signing has finished its other
  // writes, so the cubit's signing flag must be down too before the note is read.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(store().getRecord(Seed::draft().id));
    return record && record->isSigned() && !cubit->state().signing;
  }));

  // The note's id is derived from the record's id, so the row found is the one this signing wrote.
  // The seeded note was deleted at the start, so an older note cannot be taken for it.
  const auto note = runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
    return c.selectOne<ClinicalNotesTable>(QStringLiteral("WHERE id = ?"), {soapNoteIdFor(Seed::draft().id)});
  }));
  ASSERT_TRUE(note) << "the signing wrote the visit's note";
  EXPECT_TRUE(note->plan.contains(whole)) << note->plan.toStdString();
  // The whole text contains the first part once. If the note had taken both the text stored on
  // leaving and the extended one, the first part would be counted twice.
  EXPECT_EQ(note->plan.count(typed), 1) << "once" << note->plan.toStdString();
  // The amoxicillin written against the recorded penicillin allergy, and why,
  // in the note's language (the pictures' round of looks leaves it Persian).
  const bool knowingly = (note->plan.contains(QStringLiteral("Continued knowingly: ")) &&
                          note->plan.contains(QStringLiteral(" — reason: Taken before without a problem"))) ||
                         (note->plan.contains(QStringLiteral("آگاهانه ادامه داده شد: ")) &&
                          note->plan.contains(QStringLiteral(" — دلیل: Taken before without a problem")));
  EXPECT_TRUE(knowingly) << note->plan.toStdString();
  // The quick outcome's row has a fixed id made from the record and its place, so writing the
  // consultation again changes that row and adds no second one. Its text begins with a label in
  // the language of writing, so only the end is compared.
  const QString consultRow = runItemId(Seed::draft().id, QStringLiteral("quick/consult_only/0"));
  bool found = false;
  for (const ClinicalEntry& row : storedRows())
    if (row.id == consultRow) {
      found = true;
      // In the language it was written in (the pictures above switch it).
      EXPECT_TRUE(row.text.endsWith(QStringLiteral(": ") + whole)) << row.text.toStdString();
    }
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Ways, WrapupConsultNote,
                         ::testing::Values(LeftBy::tab, LeftBy::continueButton, LeftBy::anotherPage),
                         [](const auto& info) {
                           // These names become part of the test's name, so they may hold only
                           // letters, digits and underscores.
                           return info.param == LeftBy::tab              ? "ByTab"
                                  : info.param == LeftBy::continueButton ? "ByContinue"
                                                                         : "ByGoingToAnotherPage";
                         });

// The review page fed by a scripted analysis. Each answer is checked where it counts: the picked
// option and the new row in the store, the sentence set aside by its block leaving the page.
TEST_F(WrapupPagesApp, TheReviewShowsTheAnalysisProblemsQuestionsAndSentencesAndTakesTheAnswers) {
  ASSERT_TRUE(startAs("dentist", {stageStep("prepare", Json::object()), stageStep("analyze", kReviewedAnalysis)}));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  // The narrative is set on the cubit, without keys or the pause, because here it is only what the
  // analysis needs in order to run.
  page->cubit()->setNarrative(QStringLiteral("Deep caries on 36. The patient asked about whitening."));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("analyse"));
    return b && b->isEnabled();
  })) << "AI is on once the prepare stage answered";
  app_.click(page->barButton(QStringLiteral("analyse")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->state().page == 1; }));
  WrapupReviewPage* review = page->reviewPage();
  // The analysis names its problem "P1" only within its own answer. The app's id for it is derived
  // from the run and that reference, so the run has to be known before the problem's card can be
  // looked up by name.
  const QString problemId = runProblemId(page->cubit()->state().latestAnalyze()->id, QStringLiteral("P1"));
  // The cards are drawn from rows the analysis leaves behind, which can arrive after the page has
  // already turned to the review, so the problem's card is waited for before the other blocks are
  // asserted.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return review->content() &&
           review->content()->findChild<QWidget*>(QStringLiteral("wrapupReview:problem:") + problemId);
  }));
  ASSERT_TRUE(review->content()->findChild<QWidget*>(QStringLiteral("wrapupReview:secondLook")));
  ASSERT_TRUE(review->content()->findChild<QWidget*>(QStringLiteral("wrapupReview:uncovered")));

  app_.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("visit_wrapup_app"), QStringLiteral("review_page"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        // The facts are read again in the new language.
        EXPECT_TRUE(AppHarness::waitUntil([&] {
          auto* p = app_.pageAs<VisitWrapupPage>();
          return p && p->cubit()->state().facts && p->cubit()->state().facts->fa == fa;
        })) << "the facts follow the language";
        // The facts being read again does not yet mean that the labels were redrawn, so the
        // pending events are run before the picture is taken.
        settleEvents();
      },
      [](bool fa) {
        // The events of the visit are the app's own words, read again in the
        // screen's language with its digits.
        return fa ? QStringList{QStringLiteral("نگاه دوم"),
                                QStringLiteral("روشن‌سازی"),
                                QStringLiteral("بیمار و این ویزیت"),
                                QStringLiteral("نوبت: جلسهٔ درمان"),
                                QStringLiteral("۴۶ — امروز انجام شد"),
                                QStringLiteral("— پیش‌نویس نسخه"),
                                QStringLiteral("۳۶، ۳۷ — خوانش:"),
                                QStringLiteral("۳۶: پوسیدگی (چارت)")}
                  : QStringList{QStringLiteral("pulpitis 36"),
                                QStringLiteral("Second look"),
                                QStringLiteral("Clarification"),
                                QStringLiteral("0 of 1 answered"),
                                QStringLiteral("Was the tooth tender to percussion?"),
                                QStringLiteral("The patient and this visit"),
                                QStringLiteral("1 sentence of the narrative found no place")};
      });
  // The round of looks ends in whatever look came last, and the rest of the test reads English
  // labels, so the language is put back and the page and its review are fetched again.
  app_.setLook(false, false);
  page = app_.pageAs<VisitWrapupPage>();
  review = page->reviewPage();

  // The question answered by its chip; the sentence set aside as not relevant.
  const auto chip = [&](const QString& name) {
    // Gives null when the review has no content or no button of that name, which lets the callers
    // simply try again on their next look.
    return review->content() ? review->content()->findChild<OrvaneButton*>(name) : nullptr;
  };
  // The page is remade as the store's watches deliver: a button is found and
  // pressed in one turn.
  const auto press = [&](const QString& name) {
    return AppHarness::waitUntil([&] {
      OrvaneButton* b = chip(name);
      if (!b || !b->isEnabled()) return false;
      b->click();
      return true;
    });
  };
  // The button's name is made from the question's id and the option's id, both taken from the
  // scripted analysis, so this presses "Tender" without depending on the label's language.
  ASSERT_TRUE(press(QStringLiteral("wrapupQuestion:q1:yes")));
  // Answers are kept under the run and the question together, so an answer to the same question id
  // of another run would not be found. What is stored is the option's id, "yes", and not the label
  // "Tender".
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(store().getRecord(Seed::draft().id));
    const auto run = page->cubit()->state().latestAnalyze();
    return record && run && record->answers.answerTo(run->id, u"q1") &&
           record->answers.answerTo(run->id, u"q1")->pick == u"yes";
  }));
  ASSERT_TRUE(press(QStringLiteral("wrapupReview:notRelevant")));
  // The block disappears only when its list is empty. The script holds one unplaced sentence, so
  // setting that one aside must take the whole block away.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return review->content() && !review->content()->findChild<QWidget*>(QStringLiteral("wrapupReview:uncovered"));
  })) << "the only sentence left the list";

  // A row added from the review, under the analysis's problem.
  ASSERT_TRUE(press(QStringLiteral("wrapupReview:addRow")));
  WrapupRowDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = openRowDialog()) != nullptr; }));
  // Kind and problem are chosen by their stored values and not by position. The problem's value is
  // the derived id from above, which also proves that the dialog offers the problems the analysis
  // made.
  dialog->kindBox()->setCurrentIndex(dialog->kindBox()->findData(QStringLiteral("diagnosis")));
  dialog->problemBox()->setCurrentIndex(dialog->problemBox()->findData(problemId));
  dialog->controller()->setText(QStringLiteral("Irreversible pulpitis"));
  app_.click(dialog->saveButton());
  // The row is first found by its text and then judged by its kind and problem, so a row saved
  // under the wrong problem keeps the wait going until it fails.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& row : storedRows())
      if (row.text == u"Irreversible pulpitis") return row.kind == u"diagnosis" && row.problemId == problemId;
    return false;
  }));
}

// The review's answer box of a question the dentist writes to shows the
// answer as stored when the wrap-up is opened again, and what is typed then
// goes on from it.
TEST_F(WrapupPagesApp, AWrittenAnswerComesBackInItsBoxAndTypingGoesOnFromIt) {
  // A copy of the shared analysis with its questions replaced by one that is answered in writing.
  // It has no options, so the review shows a text box with a save button in place of chips.
  Json analysis = kReviewedAnalysis;
  analysis["questions"] = Json::array({{{"id", "q2"},
                                        {"ask", "What did the patient say about the pain?"},
                                        {"category", "unsaid"},
                                        {"severity", "normal"},
                                        {"answer_mode", "write"}}});
  ASSERT_TRUE(startAs("dentist", {stageStep("prepare", Json::object()), stageStep("analyze", analysis)}));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  page->cubit()->setNarrative(QStringLiteral("Deep caries on 36."));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("analyse"));
    return b && b->isEnabled();
  }));
  app_.click(page->barButton(QStringLiteral("analyse")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->state().page == 1; }));
  // The page and the review are fetched at every call, because this lambda is used before and
  // after the wrap-up is closed and opened again. Null means that the field is not there yet.
  const auto field = [&]() -> DictationField* {
    VisitWrapupPage* p = app_.pageAs<VisitWrapupPage>();
    WrapupReviewPage* review = p ? p->reviewPage() : nullptr;
    return review && review->content()
               ? review->content()->findChild<DictationField*>(QStringLiteral("wrapupQuestion:q2:field"))
               : nullptr;
  };
  // The save button is found and clicked within one look of the wait, so that a redraw of the
  // review cannot come between finding it and pressing it.
  const auto save = [&] {
    return AppHarness::waitUntil([&] {
      VisitWrapupPage* p = app_.pageAs<VisitWrapupPage>();
      auto* b = p && p->reviewPage()->content()
                    ? p->reviewPage()->content()->findChild<IconButton*>(QStringLiteral("wrapupQuestion:q2:save"))
                    : nullptr;
      if (!b || !b->isEnabled()) return false;
      b->click();
      return true;
    });
  };
  // A written answer is kept in the answer's detail, where a chosen one is kept in its pick. No
  // record, no run and no answer all read as an empty string, which is why the checks compare with
  // the full text.
  const auto storedAnswer = [&]() -> QString {
    const auto record = runTask(store().getRecord(Seed::draft().id));
    const auto run = app_.pageAs<VisitWrapupPage>() ? app_.pageAs<VisitWrapupPage>()->cubit()->state().latestAnalyze()
                                                    : std::nullopt;
    if (!record || !run) return {};
    const auto answer = record->answers.answerTo(run->id, u"q2");
    return answer ? answer->detail : QString();
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return field() != nullptr; }));
  const QString first = QStringLiteral("Worse with cold");
  field()->field()->controller()->setText(first);
  ASSERT_TRUE(save());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return storedAnswer() == first; }));

  ASSERT_TRUE(app_.go(QStringLiteral("/")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !app_.pageAs<VisitWrapupPage>(); }));
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  page = openPage();
  ASSERT_TRUE(page);
  // A wrap-up may open again on a page other than the one it was left on, so the review is asked
  // for when it is not already showing.
  if (page->cubit()->state().page != 1) runTask(page->cubit()->goToPage(1));
  // The answer comes back only if the reopened wrap-up still knows the same analysis, because
  // answers are looked up by the run's id.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return field() && field()->field()->controller()->text() == first; }))
      << "the box reads «" << (field() ? field()->field()->controller()->text().toStdString() : std::string()) << "»";
  const QString whole = first + QStringLiteral(", for two weeks");
  // The addition is made to what the box shows and not to the text the test remembers. A box that
  // came back blank would store only ", for two weeks" and the last check would fail.
  field()->field()->controller()->setText(field()->field()->controller()->text() + QStringLiteral(", for two weeks"));
  ASSERT_TRUE(save());
  EXPECT_TRUE(AppHarness::waitUntil([&] { return storedAnswer() == whole; })) << storedAnswer().toStdString();
}

// From the board, with no record there at the start. The test follows the chip through both of its
// states and then calls the launcher directly to show that a second opening keeps the first
// record.
TEST_F(WrapupPagesApp, TheBoardsChipOpensTheVisitsWrapUpMadeOnceWithTheVisitsProfile) {
  ASSERT_TRUE(startAs("dentist", {}, false));
  // The record's id is derived from the appointment's, so its absence can be checked before the
  // record is made. The same derivation lets a second opening find the first record.
  ASSERT_FALSE(runTask(store().getRecord(visitRecordIdFor(Seed::appointment))));
  ASSERT_TRUE(app_.go(QStringLiteral("/board")));
  FlowBoardPage* board = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (board = app_.pageAs<FlowBoardPage>()) != nullptr; }));
  // The board is turned to the day of the seeded visit, which is fixed by the seed and need not be
  // the present day.
  board->showDay(Seed::start());
  // Reads through the board pointer captured by reference, so after the return to the board it
  // looks at the page fetched then. Nullopt covers both a card not loaded yet and a card without
  // the chip.
  const auto wrapupChip = [&]() -> std::optional<FrontDeskChip> {
    const std::optional<BoardCardItem> card = board->cardItem(Seed::appointment);
    if (!card) return std::nullopt;
    for (const FrontDeskChip& chip : card->chips)
      if (isWrapupChipIcon(chip.icon)) return chip;
    return std::nullopt;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wrapupChip().has_value(); }))
      << "the arrived visit offers its wrap-up";
  EXPECT_EQ(wrapupChip()->label, QStringLiteral("Wrap-up"));
  ASSERT_TRUE(wrapupChip()->onTap);
  // The chip's action is called directly, which leaves the board's drawing and hit testing out.
  // The assertion before it makes sure there is an action to call.
  wrapupChip()->onTap();

  // The record is made as a draft of the visit's profile and its page opens.
  VisitWrapupPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record;
  }));
  const auto record = runTask(store().getRecord(visitRecordIdFor(Seed::appointment)));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->status, QStringLiteral("draft"));
  EXPECT_EQ(record->appointmentId, Seed::appointment);
  EXPECT_EQ(record->occurredAt, Seed::arrived()) << "the arrival, not the start";
  // The kind comes from the seeded visit's own type; nobody has picked it on the wrap-up page yet.
  EXPECT_EQ(record->visitKind, QStringLiteral("treatment"));

  // Back on the board the chip says the draft is not signed; opening again makes nothing new.
  app_.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    board = app_.pageAs<FlowBoardPage>();
    return board && wrapupChip() && wrapupChip()->label == u"Not signed";
  }));
  WrapupLauncher& launcher = app_.registry().get<WrapupLauncher>();
  // The same appointment id with a start two hours later stands for a visit moved after its
  // wrap-up was begun. The launcher must hand back the existing id and leave the stored arrival
  // time alone, since the record may already hold work.
  Appointment changed;
  changed.id = Seed::appointment;
  changed.patientId = Seed::patient;
  changed.startTime = Seed::start().add(std::chrono::hours(2));
  EXPECT_EQ(runTask(launcher.ensureVisitRecord(changed)), record->id);
  EXPECT_EQ(runTask(store().getRecord(record->id))->occurredAt, Seed::arrived()) << "an existing record is untouched";
}

TEST_F(WrapupPagesApp, TheTodayPagesChipOpensTheWrapUpOfTheVisitAsStored) {
  ASSERT_TRUE(startAs("dentist", {}, false));
  // The today board carries no provider, the record must.
  const Appointment visit = saveBegunVisitOfToday();

  ASSERT_TRUE(app_.go(QStringLiteral("/today")));
  TodayPage* today = nullptr;
  // The row and its chip are both looked for on each pass, because the today page fills its list
  // from the store after it opens.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    today = app_.pageAs<TodayPage>();
    return today && today->row(visit.id) && today->row(visit.id)->wrapupChip();
  })) << "the begun visit offers its wrap-up";
  EXPECT_EQ(today->row(visit.id)->data().wrapup->label, QStringLiteral("Wrap-up"));
  ASSERT_TRUE(app_.click(today->row(visit.id)->wrapupChip()));

  VisitWrapupPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record;
  }));
  // Found by the id derived from the visit that was saved above, which also ties the page opened
  // by the chip to that visit.
  const auto record = runTask(store().getRecord(visitRecordIdFor(visit.id)));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->status, QStringLiteral("draft"));
  EXPECT_EQ(record->providerId, Seed::provider) << "made from the stored visit, not the board's row";
  EXPECT_EQ(record->visitKind, QStringLiteral("exam"));

  // Back on the today page the chip says the draft is not signed.
  app_.router().pop();
  // The chip's data is optional, so it is tested before its label is read. A row that shows no
  // chip for a moment while it reloads only makes the wait go on.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    today = app_.pageAs<TodayPage>();
    return today && today->row(visit.id) && today->row(visit.id)->data().wrapup &&
           today->row(visit.id)->data().wrapup->label == u"Not signed";
  }));
  app_.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("visit_wrapup_app"), QStringLiteral("today_chip"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        // Besides fixing the moment of the picture, this wait is the check of the chip's text in
        // both languages. That is why the list of expected texts below is empty.
        EXPECT_TRUE(AppHarness::waitUntil([&] {
          TodayPage* shown = app_.pageAs<TodayPage>();
          return shown && shown->row(visit.id) && shown->row(visit.id)->data().wrapup &&
                 shown->row(visit.id)->data().wrapup->label ==
                     (fa ? QStringLiteral("امضا نشده") : QStringLiteral("Not signed"));
        }));
      },
      [](bool) { return QStringList(); });
}

TEST_F(WrapupPagesApp, TheDayGridsChipOpensTheVisitsWrapUpAndThenSaysItIsNotSigned) {
  ASSERT_TRUE(startAs("dentist", {}, false));
  ASSERT_TRUE(app_.go(QStringLiteral("/schedule")));
  CalendarPage* schedule = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (schedule = app_.pageAs<CalendarPage>()) != nullptr; }));
  // The seed's day is turned into the plain date the schedule works with, and the same day is
  // passed for both arguments of the selection.
  const QDate day(Seed::day().year(), Seed::day().month(), Seed::day().day());
  schedule->selectDay(day, day);
  schedule->setGridMode(true);
  OperatoryDayGrid* grid = schedule->dayGrid();
  const QString chipKey = QStringLiteral("day-grid-wrapup-") + Seed::appointment;
  // The grid paints its blocks itself, so the label is read from the grid's data and not from a
  // widget. The lambda holds the grid pointer by reference and follows it when it is fetched anew
  // after the return.
  const auto chipLabel = [&]() -> QString {
    const auto chip = grid->data().wrapups.constFind(Seed::appointment);
    return chip == grid->data().wrapups.cend() ? QString() : chip->label;
  };
  // The label alone would only show that the data has arrived. The chip's rectangle must also be
  // there, since the click below is aimed at its middle.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chipLabel() == u"Wrap-up" && !grid->partRect(chipKey).isEmpty(); }))
      << "the arrived visit offers its wrap-up";
  // A click on the canvas at the chip's centre goes through the grid's own hit test. A miss would
  // fall on the visit's block, which is what the message below about the booking form refers to.
  QTest::mouseClick(grid->canvas(), Qt::LeftButton, {}, grid->partCentre(chipKey));

  VisitWrapupPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record;
  })) << "the chip opened the wrap-up, not the booking form";
  const auto record = runTask(store().getRecord(visitRecordIdFor(Seed::appointment)));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->providerId, Seed::provider);
  EXPECT_EQ(record->occurredAt, Seed::arrived());

  // Back on the grid the block says the draft is not signed, in each look.
  app_.router().pop();
  // The grid pointer is renewed inside the condition, before chipLabel() reads through it. In any
  // other order the label would be read from the grid of the earlier page.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    schedule = app_.pageAs<CalendarPage>();
    return schedule && (grid = schedule->dayGrid()) && chipLabel() == u"Not signed";
  }));
  app_.root()->window()->resize(1280, 800);
  shootEveryLook(QStringLiteral("visit_wrapup_app"), QStringLiteral("day_grid_chip"), app_.root()->window(),
                 [&](bool fa, bool dark) {
                   app_.setLook(fa, dark);
                   EXPECT_TRUE(AppHarness::waitUntil([&] {
                     return chipLabel() == (fa ? QStringLiteral("امضا نشده") : QStringLiteral("Not signed"));
                   }));
                 });
}

TEST_F(WrapupPagesApp, TheProfilesChipOfTodaysVisitOpensItsWrapUpAndFollowsTheRecord) {
  ASSERT_TRUE(startAs("dentist", {}, false));
  const Appointment visit = saveBegunVisitOfToday();
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + Seed::patient));
  PatientProfilePage* profile = nullptr;
  // The card's figure may be loading or have failed, so its value counts only when its kind is
  // ready. The profile is fetched at each call, which lets the same lambda serve after the way
  // back from the wrap-up.
  const auto chip = [&]() -> std::optional<VisitChip> {
    profile = app_.pageAs<PatientProfilePage>();
    if (!profile || !profile->visitCard()) return std::nullopt;
    const auto& figure = profile->visitCard()->bloc()->state().wrapupChip;
    return figure.kind == Figure<std::optional<VisitChip>>::Kind::ready ? figure.value : std::nullopt;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chip() && chip()->label == u"Wrap-up"; }))
      << "today's begun visit offers its wrap-up, read from the store";
  EXPECT_EQ(chip()->text(true), QStringLiteral("جمع‌بندی"));
  // A line that names the wrap-up and at the same time says it is not available would contradict
  // the ready chip, so no line of the card may hold both.
  for (const QString& line : profile->visitCard()->shownTexts())
    EXPECT_FALSE(line.contains(u"Wrap-up") && line.contains(u"Not available")) << line.toStdString();
  StatusChip* shown = profile->visitCard()->findChild<StatusChip*>(QStringLiteral("todaysVisit:chip:wrapup"));
  ASSERT_TRUE(shown);
  ASSERT_TRUE(app_.click(shown));

  VisitWrapupPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record;
  }));
  // The page's own record is compared with the id derived from today's visit, so a chip that
  // opened the wrap-up of the seeded visit would be caught.
  EXPECT_EQ(page->cubit()->state().record->id, visitRecordIdFor(visit.id));
  EXPECT_EQ(page->cubit()->state().record->visitKind, QStringLiteral("exam"));

  // The record now stored: back on the profile the chip says it is not signed.
  app_.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chip() && chip()->label == u"Not signed"; }));
  EXPECT_EQ(chip()->text(true), QStringLiteral("امضا نشده"));
}

// Whose begun visit offers its wrap-up: a dentist's own, or one the member
// owes (its provider may not sign); never a colleague dentist's that the
// colleague signs, though a signed one shows to everyone who may open them.
struct ChipCase {
  // Serves as the readable part of the test's name and as what is printed for a failing case.
  const char* name;
  std::optional<const char*> member;  // the member's own provider
  const char* visitProvider;
  // What the launcher is told when it asks whether the visit's provider may sign. It decides
  // whether an unsigned visit of a colleague is left to the colleague or falls to this member.
  bool providerMaySign;
  bool signedRecord;
  // The state the chip must be in; nullopt means that no chip is offered.
  std::optional<WrapupChipState> shown;
};

// Lets the test library print a failing case by its name and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const ChipCase& c) { return out << c.name; }

class WrapupLauncherChip : public ::testing::TestWithParam<ChipCase> {};

// Tests the launcher's rule alone: its dependencies are plain functions filled in here, so neither
// the app nor a store is started. Opening and signing are allowed throughout, which leaves the
// providers and the record's state to decide.
TEST_P(WrapupLauncherChip, ABegunVisitOffersItsWrapupToWhomItBelongs) {
  const ChipCase& c = GetParam();
  // A fixed moment, so the visit below always runs from 10:50 to 11:20 and has begun, whatever day
  // the test is run on.
  const DateTime now = DateTime::local(2025, 3, 1, 11, 0);
  WrapupLauncher::Deps deps;
  deps.now = [now] { return now; };
  deps.mayOpen = [] { return true; };
  deps.maySign = [] { return true; };
  deps.memberProviderId = [&c]() -> std::optional<QString> {
    return c.member ? std::optional(QString::fromLatin1(*c.member)) : std::nullopt;
  };
  // Answers the same for whichever provider it is asked about, which is enough because a case has
  // one visit and so one provider in question.
  deps.providerMaySign = [&c](const std::optional<QString>&) -> std::optional<bool> { return c.providerMaySign; };
  WrapupLauncher launcher(std::move(deps));
  Appointment visit;
  visit.id = QStringLiteral("a1");
  visit.patientId = QStringLiteral("p1");
  visit.providerId = QString::fromLatin1(c.visitProvider);
  visit.startTime = now.subtract(std::chrono::minutes(10));
  visit.endTime = now.add(std::chrono::minutes(20));
  visit.visitStatus = QStringLiteral("in_chair");
  std::optional<VisitRecord> record;
  if (c.signedRecord) {
    // The record starts as the draft the launcher itself would make for this visit and is then
    // marked signed by hand, so it matches the visit in everything but its status.
    record = WrapupLauncher::draftFor(visit, WrapupCatalog{}, std::nullopt);
    record->status = QStringLiteral("signed");
  }
  EXPECT_EQ(launcher.chipStateFor(visit, record), c.shown);
}

// The second and fourth rows differ only in whether the colleague may sign: for dr-1 looking at
// the visit of dr-2, true gives no chip and false gives the start chip. The third is the second
// with a signed record, which shows again. In the last, a member with no provider is offered the
// visit even though its provider may sign.
const ChipCase kChipCases[] = {
    {"TheDentistsOwn", "dr-1", "dr-1", true, false, WrapupChipState::start},
    {"AColleaguesThatTheColleagueSigns", "dr-1", "dr-2", true, false, std::nullopt},
    {"AColleaguesSignedShows", "dr-1", "dr-2", true, true, WrapupChipState::signed_},
    {"AColleaguesThatTheColleagueCannotSign", "dr-1", "dr-2", false, false, WrapupChipState::start},
    {"AMemberWithoutAProviderSignsAny", std::nullopt, "dr-2", true, false, WrapupChipState::start},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrapupLauncherChip, ::testing::ValuesIn(kChipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain functions checked at a fixed moment, 11:00 on 1 March: which visits of today still lack a
// wrap-up, how that is worded, and which appointment is taken for a walk-in.
TEST(WrapupLauncher, TodaysVisitsLeftAndTheWalkInVisitFollowTheirRules) {
  const DateTime now = DateTime::local(2025, 3, 1, 11, 0);
  const auto due = [](const char* id, DateTime start) {
    return WrapupDue{QString::fromLatin1(id), QStringLiteral("p"), QStringLiteral("P"), start};
  };
  // Of these four, the first falls out because it started on the day before, and "current" because
  // its record is the one named in the call. "early" at 9:30 and "late" at 10:30 are left, in that
  // order.
  const QList<WrapupDue> list{
      due("yesterday", DateTime::local(2025, 2, 28, 16, 0)), due("current", DateTime::local(2025, 3, 1, 9, 0)),
      due("early", DateTime::local(2025, 3, 1, 9, 30)), due("late", DateTime::local(2025, 3, 1, 10, 30))};
  const QList<WrapupDue> left = todaysWrapupsLeft(list, visitRecordIdFor(QStringLiteral("current")), now);
  // The size is asserted and not only expected, because the two lines after it index into the
  // list.
  ASSERT_EQ(left.size(), 2);
  EXPECT_EQ(left[0].appointmentId, QStringLiteral("early"));
  EXPECT_EQ(left[1].appointmentId, QStringLiteral("late"));
  // One visit takes the singular wording and three the plural. The Persian sentence below carries
  // its count in Persian digits.
  EXPECT_EQ(wrapupsLeftText(1, false), QStringLiteral("1 more visit of today has no wrap-up."));
  EXPECT_EQ(wrapupsLeftText(3, false), QStringLiteral("3 more visits of today have no wrap-up."));
  EXPECT_EQ(wrapupsLeftText(2, true),
            QStringLiteral("۲ ویزیت دیگر امروز جمع‌بندی ندارد."));

  // Times are minutes from now, negative for the past, and madeAgo says how long ago the
  // appointment was entered. So ("older", -10, 20, "scheduled", 30) started at 10:50, ends at
  // 11:20 and was entered at 10:30.
  const auto visit = [&](const char* id, int startIn, int endIn, const char* state, int madeAgo) {
    Appointment a;
    a.id = QString::fromLatin1(id);
    a.startTime = now.add(std::chrono::minutes(startIn));
    a.endTime = now.add(std::chrono::minutes(endIn));
    a.visitStatus = QString::fromLatin1(state);
    a.createdAt = now.add(-std::chrono::minutes(madeAgo));
    return a;
  };
  // A start 25 minutes ahead still counts and one 35 minutes ahead does not, so the limit lies
  // between them. A visit that ended a minute ago is out, and so are a cancelled and a missed one
  // although their times would fit.
  EXPECT_EQ(walkInVisit({visit("soon", 25, 55, "scheduled", 1)}, now)->id, QStringLiteral("soon"));
  EXPECT_FALSE(walkInVisit({visit("later", 35, 65, "scheduled", 1)}, now));
  EXPECT_FALSE(walkInVisit({visit("over", -60, -1, "scheduled", 1)}, now));
  EXPECT_FALSE(walkInVisit({visit("cancelled", 0, 30, "cancelled", 1), visit("missed", 0, 30, "no_show", 1)}, now));
  // Both visits fit the time, and the one entered last wins: "newer" was entered 2 minutes ago
  // against 30. Choosing by the earlier start would have given "older".
  EXPECT_EQ(walkInVisit({visit("older", -10, 20, "scheduled", 30), visit("newer", 0, 30, "scheduled", 2)}, now)->id,
            QStringLiteral("newer"));
}

// A colleague's note reaches the record from the server while its plan page
// is open on this desk: the page shows the line before anything is signed,
// and Save and sign, clicked where the window shows it, signs over the lines
// as shown, that one among them; the server keeps the signature.
TEST_F(WrapupPagesApp, ALineAddedElsewhereShowsOnThePageBeforeItIsSigned) {
  // One desk with its plan page open and a server row that another member added. The test drives
  // the sync by hand, so it decides when the colleague's line arrives and when the signature is
  // sent.
  ASSERT_TRUE(startAs("dentist"));
  app_.root()->window()->resize(1280, 800);
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  cubit->setNarrative(QStringLiteral("Pulpotomy on 46 done."));
  runTask(cubit->setOutcome(VisitOutcome::done));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("continue"));
    return b && b->isEnabled();
  }));
  clickWhereShown(page->barButton(QStringLiteral("continue")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().page == 2; }));
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  WrapupPlanPage* plan = page->planPage();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return plan->signButton() && plan->signButton()->isEnabled(); }));
  SyncEngine& engine = app_.registry().get<SyncEngine>();
  // The draft has to be on the server before the colleague's note is put there, since the note
  // names the record it belongs to.
  runTask(engine.syncNow());
  ASSERT_TRUE(app_.backend().row(QStringLiteral("visit_records"), Seed::draft().id)) << "the draft is on the server";

  const QString tramadol = QStringLiteral("Tramadol 50 mg given for pain.");
  // True when a label that is visible on the plan page contains the text. Hidden labels do not
  // count, because the point is what the member can see before signing.
  const auto shows = [&](const QString& text) {
    if (!plan->content()) return false;
    for (const QLabel* label : plan->content()->findChildren<QLabel*>())
      if (label->isVisibleTo(plan) && label->text().contains(text)) return true;
    return false;
  };
  ASSERT_FALSE(shows(tramadol));
  // Written, created and updated carry one present time in UTC with milliseconds, so the note is a
  // new row to the sync that follows.
  const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  app_.backend().putRow(QStringLiteral("visit_notes"), Json{{"id", "n-colleague"},
                                                            {"clinic_id", app_.demoClinicId().toStdString()},
                                                            {"patient_id", Seed::patient.toStdString()},
                                                            {"record_id", Seed::draft().id.toStdString()},
                                                            {"kind", "narrative"},
                                                            {"body", tramadol.toStdString()},
                                                            {"written_at", at.toStdString()},
                                                            {"created_at", at.toStdString()},
                                                            {"updated_at", at.toStdString()},
                                                            {"deleted", false}});
  // Pulls the note. The page is not opened again or touched, so if the line appears it came
  // through the page's own watch of the store.
  runTask(engine.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shows(tramadol); })) << "the page shows the line pulled";

  // The plan page's content may have been rebuilt for the new line, so the sign button is fetched
  // and waited for again before it is scrolled to.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return plan->signButton() && plan->signButton()->isEnabled(); }));
  // Scrolled to, as the member would.
  for (QScrollArea* area : plan->window()->findChildren<QScrollArea*>())
    if (area->isAncestorOf(plan->signButton())) area->ensureWidgetVisible(plan->signButton());
  // The click below goes to whatever the window shows at that place, so the button must first be
  // what stands there and not be covered or scrolled out of sight.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return widgetWhereShown(plan->signButton()) == plan->signButton(); }))
      << "Save and sign is where the window shows it";
  clickWhereShown(plan->signButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(store().getRecord(Seed::draft().id));
    return record && record->isSigned() && !cubit->state().signing;
  }));
  // Sends the signature. The store's own work is waited for after it, so that a refusal or a
  // change that came back with the sync would already have been applied when the row is read.
  runTask(engine.syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  const std::optional<Json> server = app_.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("status", Json()), Json("signed")) << server->dump();
  // The signature carries the lines it was made over, inside the record's answers. They are
  // decoded from the server's row, so this checks what was sent and not what this desk remembers.
  const std::optional<SignedLines> named =
      WrapupAnswers::decode(QString::fromStdString(server->value("answers_json", std::string()))).shownLines;
  ASSERT_TRUE(named);
  const QList<VisitNote> notes = runTask(app_.registry().get<VisitNoteRepository>().notesFor(Seed::draft().id));
  const QList<ClinicalEntry> rows = storedRows();
  // Generic, so the same test serves the notes and the rows, which are different types that both
  // have a deleted flag.
  const auto standing = [](const auto& line) { return !line.deleted; };
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const VisitNote& n) { return n.id == u"n-colleague"; }));
  // The count must equal the standing notes and the standing rows together. With two notes and
  // three rows it is 5; a signature made over the page as it was before the pull would name one
  // line fewer.
  EXPECT_EQ(named->count,
            std::count_if(notes.begin(), notes.end(), standing) + std::count_if(rows.begin(), rows.end(), standing))
      << "the signature names every line that stands under it, the colleague's among them";
}

// The owner adds a note to the visit while the dentist's sign page stands
// open: the page shows every line the signature covers, each with its
// author (her own narrative, the owner's note by the owner's name), and the
// signature, signed over them, stands (the signed note's authors:
// visit_texts_test.cpp).
class WrapupCoveredLines : public WrapupPagesApp, public ::testing::WithParamInterface<bool> {};

// Run once in English and once in Persian, the parameter being whether the screen is Persian. It
// looks at each covered line by itself, where the test before it looks only for the words anywhere
// on the page.
TEST_P(WrapupCoveredLines, TheSignPageShowsEveryLineWithItsAuthor) {
  const bool fa = GetParam();
  ASSERT_TRUE(startAs("dentist"));
  app_.setLook(fa, false);
  app_.root()->window()->resize(1280, 800);
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  const QString own = QStringLiteral("Caries on 36, to be filled.");
  // The dentist's own narrative is the line to compare with: it must show its words without the
  // owner's name.
  cubit->setNarrative(own);
  runTask(cubit->setOutcome(VisitOutcome::done));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("continue"));
    return b && b->isEnabled();
  }));
  clickWhereShown(page->barButton(QStringLiteral("continue")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().page == 2; }));
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  WrapupPlanPage* plan = page->planPage();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return plan->signButton() && plan->signButton()->isEnabled(); }));
  SyncEngine& engine = app_.registry().get<SyncEngine>();
  runTask(engine.syncNow());

  QString ownerId;
  // The owner's user id is read from the clinic's members on the backend, so the note below names
  // a member the app knows and can show by name. The assertion after the loop stops the test if
  // there is no owner.
  for (const Json& member : app_.backend().rows(QStringLiteral("clinic_members")))
    if (member.value("role", std::string()) == "owner") ownerId = QString::fromStdString(member.value("user_id", ""));
  ASSERT_FALSE(ownerId.isEmpty());
  const QString ownerName = app_.demoUser(QStringLiteral("owner")).displayName;
  const QString hers = QStringLiteral("tooth 47 mobile, extraction advised");
  const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  // Unlike the colleague's note in the test before, this one says who wrote it, which is what lets
  // the page put a name to the line.
  app_.backend().putRow(QStringLiteral("visit_notes"), Json{{"id", "n-owner"},
                                                            {"clinic_id", app_.demoClinicId().toStdString()},
                                                            {"patient_id", Seed::patient.toStdString()},
                                                            {"record_id", Seed::draft().id.toStdString()},
                                                            {"kind", "narrative"},
                                                            {"body", hers.toStdString()},
                                                            {"written_at", at.toStdString()},
                                                            {"created_by", ownerId.toStdString()},
                                                            {"by_signer", true},
                                                            {"created_at", at.toStdString()},
                                                            {"updated_at", at.toStdString()},
                                                            {"deleted", false}});
  runTask(engine.syncNow());
  // A covered line as the page shows it: its words and its author.
  const auto lineShows = [&](const QString& name, const QStringList& texts) {
    // The search stays inside the one line's widget. Gathering the labels of the whole page would
    // let the words of one line and the author of another pass together.
    QWidget* line = plan->content() ? plan->content()->findChild<QWidget*>(name) : nullptr;
    if (!line || !line->isVisibleTo(plan)) return false;
    QString shown;
    for (const QLabel* label : line->findChildren<QLabel*>()) shown += label->text() + u'\n';
    return std::all_of(texts.begin(), texts.end(), [&shown](const QString& t) { return shown.contains(t); });
  };
  // The covered lines are named after their notes' ids, and the dentist's own note has the id
  // derived from the record and her user id, so her line can be addressed without looking through
  // the page.
  const QString ownLine = QStringLiteral("wrapupPlan:coveredNote:") +
                          narrativeNoteId(Seed::draft().id, *app_.registry().get<ClinicSession>().userId);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return lineShows(QStringLiteral("wrapupPlan:coveredNote:n-owner"), {hers, ownerName});
  })) << "the owner's note shows with her name before it is signed";
  EXPECT_TRUE(lineShows(ownLine, {own}));
  // Guards the check above: a page that put the owner's name on every line would pass the first
  // wait and fail here.
  EXPECT_FALSE(lineShows(ownLine, {ownerName}));
  EXPECT_TRUE(plan->content()->findChild<QWidget*>(QStringLiteral("wrapupPlan:covered"))->isVisibleTo(plan));
  const QString shots = testBuildDir() + QStringLiteral("/shots/visit_wrapup_app");
  QDir().mkpath(shots);
  QWidget* covered = plan->content()->findChild<QWidget*>(QStringLiteral("wrapupPlan:covered"));
  // The picture is of the covered lines alone, with the language in its file name so the two runs
  // do not overwrite each other.
  savePicture(covered->grab(), shots + QStringLiteral("/signed_lines_%1.png").arg(fa ? "fa" : "en"));

  ASSERT_TRUE(AppHarness::waitUntil([&] { return plan->signButton() && plan->signButton()->isEnabled(); }));
  // Each scroll area that holds the button is moved, since areas can be nested and scrolling only
  // the inner one might leave the button out of view.
  for (QScrollArea* area : plan->window()->findChildren<QScrollArea*>())
    if (area->isAncestorOf(plan->signButton())) area->ensureWidgetVisible(plan->signButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return widgetWhereShown(plan->signButton()) == plan->signButton(); }));
  clickWhereShown(plan->signButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(store().getRecord(Seed::draft().id));
    return record && record->isSigned() && !cubit->state().signing;
  }));
  // Signed over the lines as shown, the owner's among them.
  runTask(engine.syncNow());
  const std::optional<Json> server = app_.backend().row(QStringLiteral("visit_records"), Seed::draft().id);
  ASSERT_TRUE(server);
  // A signature the server refused would leave the row as a draft there, so the status is read on
  // the server after the sync and not on this desk.
  EXPECT_EQ(server->value("status", Json()), Json("signed")) << server->dump();
}

// The parameter also names the run, "en" for false and "fa" for true.
INSTANTIATE_TEST_SUITE_P(Languages, WrapupCoveredLines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "fa" : "en"; });

// The plan page worked by its own buttons, from a held signature to a signed record, and on to the
// note between visits that a signed visit offers.
TEST_F(WrapupPagesApp, ThePlanPageSettlesTheRedWarningAndSignsTheVisit) {
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  page->cubit()->setNarrative(QStringLiteral("Pulpotomy on 46 done, composite on 36 planned."));
  runTask(page->cubit()->setOutcome(VisitOutcome::done));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("continue"));
    return b && b->isEnabled();
  }));
  app_.click(page->barButton(QStringLiteral("continue")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->state().page == 2; })) << "no analysis: the plan";
  WrapupPlanPage* plan = page->planPage();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return plan->content() && plan->signButton(); }));

  // No care line yet: no patient sheet is offered, for it would carry the
  // letterhead alone. One care line offers it.
  const auto sheetOffered = [&] {
    // The button must exist and be visible. Its parent content can be absent while the page is
    // being rebuilt, which reads as not offered.
    auto* b = plan->content() ? plan->content()->findChild<QWidget*>(QStringLiteral("wrapupPlan:careSheet")) : nullptr;
    return b && b->isVisibleTo(plan);
  };
  // Makes sure the seed has no care line, or the check that no sheet is offered would be testing
  // the wrong state.
  ASSERT_TRUE(careSheetLines(page->cubit()->state().rows).isEmpty());
  EXPECT_FALSE(sheetOffered());
  runTask(page->cubit()->addRow(QStringLiteral("instruction"), EntrySection::care,
                                QStringLiteral("No chewing on the left for two hours")));
  EXPECT_TRUE(AppHarness::waitUntil(sheetOffered)) << "a care line offers the sheet";

  // The penicillin allergy against the amoxicillin draft: red, signing held.
  ASSERT_FALSE(page->cubit()->state().openRed().isEmpty());
  // The button is there but disabled. The red warning is still open at this point, and the English
  // texts below include the reason the page gives for it.
  EXPECT_FALSE(plan->signButton()->isEnabled());
  EXPECT_TRUE(plan->content()->findChild<QWidget*>(QStringLiteral("wrapupPlan:openRed")));
  app_.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("visit_wrapup_app"), QStringLiteral("plan_page"), app_.root()->window(),
      [&](bool fa, bool dark) { app_.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("هشدارها"), QStringLiteral("ثبت و امضا"),
                                QStringLiteral("آگاهانه ادامه")}
                  : QStringList{
                        QStringLiteral("Warnings"),       QStringLiteral("Knowingly continue"),
                        QStringLiteral("Next interview"), QStringLiteral("Care and instructions"),
                        QStringLiteral("Save and sign"),  QStringLiteral("A red warning above has no choice yet.")};
      });
  app_.setLook(false, false);
  // The warning is settled on the page as it stands after the changes of look, so both pointers
  // are fetched again first.
  page = app_.pageAs<VisitWrapupPage>();
  plan = page->planPage();

  // Knowingly continued with a reason from the menu: settled, signing offered.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return plan->content() && plan->content()->findChild<OrvaneButton*>(QStringLiteral("wrapupWarning:proceed"));
  }));
  plan->content()->findChild<OrvaneButton*>(QStringLiteral("wrapupWarning:proceed"))->click();
  QMenu* menu = nullptr;
  // The button opens a menu of reasons that need not be up when click() returns, so the visible
  // one among the page's menus is waited for. Menus from earlier openings may still exist as
  // hidden children.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (QMenu* m : plan->findChildren<QMenu*>())
      if (m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  // Triggering the action stands for choosing the second entry. The menu needs at least two
  // entries, since at() does not allow an index past the end.
  menu->actions().at(1)->trigger();
  // The choice is stored first and the button follows the state, so the two waits stand in that
  // order.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->state().openRed().isEmpty(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return plan->signButton() && plan->signButton()->isEnabled(); }));

  // Signed: the record locks and the notice tells what was left by hand.
  plan->signButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto record = runTask(store().getRecord(Seed::draft().id));
    return record && record->isSigned();
  }));
  EXPECT_TRUE(
      AppHarness::sawNotice(app_.appWindow(), [](const QString& text) { return text.startsWith(u"Wrap-up signed"); }));
  // A signed record takes no second signature, so besides the status line turning to "Signed" the
  // button has to leave the plan page.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->statusLine()->text().startsWith(u"Signed") && !plan->signButton(); }));

  // The signed visit offers a note between visits about it, which opens its own wrap-up.
  const VisitWrapupState& signedState = page->cubit()->state();
  // The heading expected on the new note is built as the page would build it: the visit's own time
  // when the state has one, otherwise the time on the record. It is worked out before the click,
  // while the signed page is in front.
  const QString aboutTheVisit =
      QStringLiteral("About the visit of ") +
      AppDate::formatAtFor(signedState.time().value_or(signedState.record->occurredAt), false);
  OrvaneButton* between = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    between = plan->content() ? plan->content()->findChild<OrvaneButton*>(QStringLiteral("wrapupPlan:betweenVisits"))
                              : nullptr;
    return between && between->isVisible();
  }));
  ASSERT_TRUE(app_.click(between));
  VisitWrapupPage* note = nullptr;
  // Both wrap-ups are pages of the same class, so the new one is told from the signed one by being
  // a different object. Without that condition the wait would end at once on the old page.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    note = app_.pageAs<VisitWrapupPage>();
    return note && note != page && note->cubit()->state().record;
  }));
  // A copy, because the page that owns this record goes away when the route is popped below.
  const VisitRecord made = *note->cubit()->state().record;
  EXPECT_EQ(made.kind, VisitRecordKind::between);
  EXPECT_EQ(made.visitKind, QStringLiteral("between"));
  EXPECT_EQ(made.sourceNote, aboutTheVisit);
  EXPECT_EQ(made.patientId, Seed::patient);
  // A note between visits belongs to the patient and to no appointment, and it starts as a draft
  // of its own although it was opened from a signed visit.
  EXPECT_FALSE(made.appointmentId);
  EXPECT_FALSE(made.isSigned());
  // Its own plan page, once signed, would offer no other note between visits.
  app_.router().pop();
  // The signed page was kept beneath the new one, so going back must give the very same object and
  // not a page loaded afresh.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app_.pageAs<VisitWrapupPage>() == page; }));
}

// What signing wrote into the clinic's other records for the patient.
struct SignedWrites {
  // Ledger entries of the patient that are not deleted. Like the two counts below it, it means
  // something only beside a count taken before the signing, because the seed may hold such rows
  // already.
  int charges = 0;
  int completedFillings = 0;  // the seeded filling line, once completed
  int cariesOn36 = 0;         // chart records
};
// Read in one task on the store's connection, so the three counts belong to the same moment. The
// test takes them before the page opens and again after the signing, and compares the difference.
SignedWrites signedWrites(ServiceRegistry& registry) {
  return runTask(registry.get<AppDatabase>().run([](Connection& c) {
    SignedWrites w;
    const QString live = QStringLiteral("WHERE deleted = 0 AND patient_id = ?");
    w.charges = int(c.selectRows<LedgerEntriesTable>(live, {Seed::patient}).size());
    // The comparison gives 1 or 0, which is added up. A record counts when it is on tooth 36 and
    // its condition code holds "caries" in any case, so a more specific caries code counts as
    // well.
    for (const auto& r : c.selectRows<ClinicalRecordsTable>(live, {Seed::patient}))
      w.cariesOn36 += r.toothNumber == 36 && r.conditionCode.contains(u"caries", Qt::CaseInsensitive);
    // Plan lines are not narrowed to the patient here, since the seeded line's id picks out one
    // line by itself. The count is therefore 0 or 1.
    for (const auto& l : c.selectRows<TreatmentPlanItemsTable>(QStringLiteral("WHERE deleted = 0")))
      w.completedFillings += l.id == Seed::fillingLine && l.status == u"Completed";
    return w;
  }));
}

// The stages scripted on the local backend, through to the plan page: the
// analysis's work done and diagnosis become rows and the writes signing will
// make ("Bring the record in line"), the plan's next step a row of its own;
// signed from the plan page, the plan, the ledger and the chart hold them.
// A next step's treatment is picked from the price list: the step holds its
// procedure, tooth and fee, its tile shows the fee, and signing makes it the
// plan's line of that procedure on that tooth at that fee. The work done
// shows its fee too.
TEST_F(WrapupPagesApp, ANextStepsTreatmentIsPickedFromThePriceListWithItsToothAndFee) {
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  // Goes straight to the plan page without a narrative; the step is added by hand, so no analysis
  // is needed.
  runTask(cubit->goToPage(2));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->planPage()->isVisible(); }));
  app_.root()->window()->resize(1280, 800);
  // The plan page has an add button for each section and names it with the section's number, so
  // the lookup follows the enum and not the button's caption.
  const auto addButton = [&]() -> OrvaneButton* {
    return page->planPage()->findChild<OrvaneButton*>(
        QStringLiteral("wrapupPlan:add:%1").arg(int(EntrySection::steps)));
  };
  const auto openDialog = [&]() -> WrapupRowDialog* {
    OrvaneButton* add = addButton();
    if (!add) return nullptr;
    add->click();
    WrapupRowDialog* dialog = nullptr;
    // Waited for after the click, since the dialog may open on a later turn of the event loop.
    // Without an add button or a dialog the result is null, which the callers assert.
    AppHarness::waitUntil([&] {
      dialog = app_.appWindow()->findChild<WrapupRowDialog*>(QStringLiteral("wrapupAddRow"));
      return dialog && dialog->isVisible();
    });
    return dialog;
  };
  // The dialog in every look: a treatment takes no typed text.
  const QString shots = testBuildDir() + QStringLiteral("/shots/visit_wrapup_app");
  QDir().mkpath(shots);
  // The four looks are English and Persian, each light and dark. The last leaves the screen dark,
  // so the look is reset after the loop.
  for (const auto& [fa, dark] : {std::pair{false, false}, {true, false}, {true, true}, {false, true}}) {
    SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : ""));
    app_.setLook(fa, dark);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return addButton() && addButton()->isVisible(); }));
    WrapupRowDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind(), u"treatment");
    EXPECT_FALSE(dialog->takesText());
    settleEvents();
    expectLookShows(
        dialog, fa,
        {fa ? QStringLiteral(
                  "درمان از فهرست تعرفه‌ها انتخاب می‌شود، با دندان و تعرفه‌اش.")
            : QStringLiteral("The treatment is picked from the price list, with its tooth and fee."),
         fa ? QStringLiteral("انتخاب درمان") : QStringLiteral("Pick the treatment")});
    savePicture(dialog->grab(), shots + QStringLiteral("/next_step_dialog_%1%2.png")
                                            .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                 dark ? QStringLiteral("_dark") : QString()));
    dialog->reject();
    // The closed dialog has to be gone before the next round, because openDialog() finds the
    // dialog by the same name and could otherwise hand back the old one.
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return !app_.appWindow()->findChild<WrapupRowDialog*>(QStringLiteral("wrapupAddRow")); }));
  }
  app_.setLook(false, false);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return addButton() && addButton()->isVisible(); }));

  // Picked: a crown on 26 at the fee typed in the picker.
  WrapupRowDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  // For a treatment the save button leads to the price list and stores nothing by itself; the row
  // is made when the picker is finished.
  dialog->saveButton()->click();
  ProcedurePickerSheet* picker = openedProcedurePicker();
  ASSERT_TRUE(picker);
  // Crown, tooth and fee all go in through the picker. The checks that follow expect each of them
  // on the stored row: the code as a link, the tooth in its subject, the fee as typed.
  pickProcedureWith(picker, QStringLiteral("D2740"), 26, QStringLiteral("1200000"));
  std::optional<ClinicalEntry> step;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : storedRows())
      if (r.section == EntrySection::steps && r.kind == u"treatment" && !r.deleted) step = r;
    return step.has_value();
  }));
  // linked() gives what stands behind the prefix, so a link "proc:D2740" reads as "D2740". The
  // procedure is held as a link and not only in the words of the row.
  EXPECT_EQ(step->linked(u"proc:"), std::optional<QString>(QStringLiteral("D2740")));
  EXPECT_EQ(step->subject.teeth, QList<int>{26});
  EXPECT_EQ(typedWorkFee(*step), Money::fromReal(1200000));

  // Its tile, and the work done's, say what they cost.
  const QString stepFee = ClinicConfig::instance().money(false, 1200000, 0);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (WrapupRowTile* tile : page->planPage()->findChildren<WrapupRowTile*>())
      if (tile->row().id == step->id) return tile->look().detailLine.contains(stepFee);
    return false;
  }));
  shootAndCheckEveryLook(
      QStringLiteral("visit_wrapup_app"), QStringLiteral("plan_next_step"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] { return page->planPage()->isVisible() && !cubit->state().running; });
      },
      [](bool fa) { return QStringList{ClinicConfig::instance().money(fa, 1200000, 0)}; });
  // Work that is already done, with its fee marked as typed. It goes in through the cubit, as the
  // picker has been covered by the step above.
  PickedProcedure exam;
  exam.code = QStringLiteral("D0140");
  exam.name = QStringLiteral("Emergency / limited exam");
  exam.fee = Money::fromReal(1500000);
  exam.feeTyped = true;
  runTask(cubit->addWork({exam}, std::nullopt));
  std::optional<ClinicalEntry> work;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : cubit->state().rows)
      if (r.links.contains(u"proc:D0140")) work = r;
    return work.has_value();
  }));
  // The tile's look is computed directly from the row and the state with an empty context, so the
  // fee can be checked without finding a tile on a page.
  RowTileContext context;
  EXPECT_TRUE(rowTileLook(*work, cubit->state(), context)
                  .detailLine.contains(ClinicConfig::instance().money(false, 1500000, 0)));

  // Signed: the plan's line of the crown on 26 at that fee.
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  // The cubit's own sign() reports whether it signed and can be run to its end here, where the
  // page's goes on to offer what follows a signed visit.
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  // The plan line's id is derived from the record and the step's row, so the line found was made
  // from this very step and not from a similar line in the seed.
  const QString lineId = runItemId(Seed::draft().id, QStringLiteral("line/") + step->id);
  std::optional<TreatmentPlanItem> line;
  for (const TreatmentPlanItem& l : runTask(app_.registry().get<TreatmentPlanRepository>().getItemsForPlan(Seed::plan)))
    if (l.id == lineId) line = l;
  ASSERT_TRUE(line) << "the step is a line of the visit's plan";
  EXPECT_EQ(line->procedureCode, "D2740");
  EXPECT_EQ(line->toothNumber, std::optional<int>(26));
  EXPECT_EQ(line->fee, Money::fromReal(1200000));
  // A next step enters the plan as work still to be done; only work recorded as done completes a
  // line.
  EXPECT_EQ(line->status, "Planned");
}

TEST_F(WrapupPagesApp, TheStagesReachThePlanPageAndSigningWritesThePlanTheLedgerAndTheChart) {
  ASSERT_TRUE(startAs("dentist"));
  // Shared by the work and the diagnosis below, so both speak of the same tooth, the one whose
  // chart records and plan line are counted.
  const Json tooth36 = {{"type", "tooth"}, {"teeth", {36}}};
  const Json analysis = {{"entries", Json::array({{{"id", "w1"},
                                                   {"kind", "procedure"},
                                                   {"text", "composite on 36"},
                                                   {"progress", "done"},
                                                   {"subject", tooth36},
                                                   {"links", {"proc:D2391"}}},
                                                  {{"id", "d1"},
                                                   {"kind", "diagnosis"},
                                                   {"text", "caries on 36"},
                                                   {"subject", tooth36},
                                                   {"attrs", Json::array({{{"k", "dx"}, {"v", "caries"}}})}}})},
                         {"review", {{"points", Json::array()}, {"limits", Json::array()}}}};
  const Json plan = {
      {"steps",
       Json::array({{{"id", "s1"}, {"kind", "next_visit"}, {"text", "Crown preparation on 36"}, {"origin", "said"}}})}};
  // Scripted after startAs, which had filed an empty script for this record, and before the page
  // opens, since the prepare stage has to answer before the page offers an analysis.
  app_.backend().scriptWrapupStages(Seed::draft().id, {stageStep("prepare", Json::object()),
                                                       stageStep("analyze", analysis), stageStep("plan", plan)});
  // Taken before anything is signed. The seed may already hold charges or chart records, so only
  // the growth is judged later.
  const SignedWrites before = signedWrites(app_.registry());
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  cubit->setNarrative(QStringLiteral("Composite on 36 done; caries on 36."));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("analyse"));
    return b && b->isEnabled();
  }));
  app_.click(page->barButton(QStringLiteral("analyse")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().page == 1; }));
  // The work is the plan's filling on 36 (the dentist links it on the row).
  std::optional<ClinicalEntry> work;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& row : cubit->state().live())
      if (row.text == u"composite on 36") work = row;
    return work.has_value();
  }));
  // The last part of the edit sets the row's links. It ties the work to the seeded filling line of
  // the plan, so signing completes that line, which is the one signedWrites() looks for.
  runTask(cubit->editRow(
      *work, WrapupRowEdit{std::nullopt, std::nullopt, QList<QString>{QStringLiteral("plan:") + Seed::fillingLine}}));
  runTask(cubit->setOutcome(VisitOutcome::done));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("continue"));
    return b && b->isEnabled();
  }));
  app_.click(page->barButton(QStringLiteral("continue")));
  // Turning to the plan page starts the plan stage, so the wait asks for no running stage as well;
  // its step becomes a row only after that.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().page == 2 && !cubit->state().running; }));

  // The plan's step is a row; the analysis's rows are what signing will write.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& row : cubit->state().live())
      if (row.section == EntrySection::steps && row.text == u"Crown preparation on 36") return true;
    return false;
  })) << "the plan stage's step";
  WrapupPlanPage* planPage = page->planPage();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return planPage->content() && planPage->content()->findChild<QWidget*>(QStringLiteral("wrapupPlan:sync"));
  })) << "Bring the record in line";
  // The same list the page draws from, asked for with the present time and the procedure list. The
  // tests below go from this list to the widgets, so an item the page fails to show is found by
  // its id.
  const QList<SyncItem> items = cubit->state().syncItems(SyncClock::now(), cubit->procedures());
  QStringList targets;
  // The part of an id before its first colon says what kind of write it is, so an id that starts
  // with "complete:" is reduced to "complete".
  for (const SyncItem& item : items) targets << item.id.section(u':', 0, 0);
  EXPECT_TRUE(targets.contains(u"complete")) << targets.join(u',').toStdString();
  EXPECT_TRUE(targets.contains(u"chart")) << targets.join(u',').toStdString();
  for (const SyncItem& item : items)
    EXPECT_TRUE(planPage->content()->findChild<QWidget*>(QStringLiteral("wrapupSync:") + item.id))
        << item.id.toStdString();

  // The seeded allergy's red warning knowingly continued; signed from the page.
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return planPage->signButton() && planPage->signButton()->isEnabled(); }));
  planPage->signButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().record && cubit->state().record->isSigned(); }));
  // Each count must have grown by exactly one, so a signing that charged twice fails as surely as
  // one that wrote nothing. The writes are waited for because the record can show as signed before
  // they can be read.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const SignedWrites after = signedWrites(app_.registry());
    return after.charges == before.charges + 1 && after.completedFillings == before.completedFillings + 1 &&
           after.cariesOn36 == before.cariesOn36 + 1;
  })) << "the completed line, its charge and the chart's caries";
  // Lists what the signing could not carry out. The counts cover three of the writes, and an empty
  // list speaks for the rest.
  EXPECT_TRUE(cubit->state().skipped.isEmpty()) << cubit->state().skipped.join(u',').toStdString();
}

// A red warning's "Open the record and fix" opens the screen of its cause
// over the wrap-up (the amoxicillin draft: the prescriptions); back from it
// the facts are read again.
TEST_F(WrapupPagesApp, ARedWarningsFixOpensItsRecordAndTheFactsAreReadAgainOnReturn) {
  ASSERT_TRUE(startAs("dentist"));
  app_.root()->window()->resize(1280, 800);
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  cubit->setNarrative(QStringLiteral("Pulpotomy on 46 done."));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    OrvaneButton* b = page->barButton(QStringLiteral("continue"));
    return b && b->isEnabled();
  }));
  app_.click(page->barButton(QStringLiteral("continue")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().page == 2; }));
  ASSERT_FALSE(cubit->state().openRed().isEmpty());
  // The place a warning leads to is checked first as a plain function of the warning and the
  // patient, before the button is pressed and the router is asked.
  EXPECT_EQ(warningFixLocation(cubit->state().openRed().first(), Seed::patient),
            std::optional<QString>(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/prescriptions")));
  // Keeps the facts object itself. Later checks compare pointers, so any new reading counts as a
  // change even when its content is equal, and holding the old object rules out a new one at the
  // same address.
  const std::shared_ptr<const WrapupFacts> factsBefore = cubit->state().facts;
  WrapupPlanPage* plan = page->planPage();
  OrvaneButton* fix = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    fix = plan->content() ? plan->content()->findChild<OrvaneButton*>(QStringLiteral("wrapupWarning:fix")) : nullptr;
    return fix && fix->isVisible();
  }));
  ASSERT_TRUE(app_.click(fix));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return app_.router().location().startsWith(QStringLiteral("/patients/") + Seed::patient +
                                               QStringLiteral("/prescriptions"));
  })) << app_.router().location().toStdString();
  EXPECT_EQ(cubit->state().facts, factsBefore) << "nothing read while the fix screen is open";
  app_.router().pop();
  // The wrap-up must be the same page that lay under the prescriptions, now with another facts
  // object. Together they show a refresh on return and not a page opened again.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return app_.pageAs<VisitWrapupPage>() == page && cubit->state().facts != factsBefore;
  })) << "the facts read again on return";
  // Nothing was changed on the prescriptions screen, so the fresh facts must raise the same
  // warning; returning alone does not settle it.
  EXPECT_FALSE(cubit->state().openRed().isEmpty()) << "the draft is still there: still red";
}

// A signing that marks the visit done offers the desk's next steps for the
// visit, from the state it had before: the sheet of the ending visit, over
// the window; one that does not mark it done offers nothing.
TEST_F(WrapupPagesApp, SigningThatMarksTheVisitDoneOffersTheEndOfVisitSheet) {
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupCubit* cubit = signSeededVisit(true);
  ASSERT_TRUE(cubit);
  // Records the state that the marking replaced, which is what the offer of next steps is based
  // on.
  EXPECT_EQ(cubit->state().markedDoneFrom, std::optional<QString>(QStringLiteral("in_chair")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return endOfVisitSheet() != nullptr; })) << "the ending visit's next steps";
  Appointment stored;
  // The appointment is read back from the store to show that the signing closed the visit itself
  // and not only the wrap-up. If it were not found, the empty default would fail the comparison.
  for (const Appointment& a :
       runTask(app_.registry().get<AppointmentRepository>().getAppointmentsForPatient(Seed::patient)))
    if (a.id == Seed::appointment) stored = a;
  EXPECT_EQ(VisitStatus::normalize(stored.visitStatus), VisitStatus::completed);
  EXPECT_EQ(endOfVisitSheet()->row(QStringLiteral("endOfVisit:undo")), nullptr) << "a signing has no undo";
  // The sheet is a window of its own over the app's; open while the language
  // changes, it speaks the new one.
  app_.root()->window()->resize(1280, 800);
  settleEvents();
  // Gives the title of a named row, or an empty string when the sheet or the row is missing, so a
  // sheet that closed during the changes of look shows up as a wrong title.
  const auto rowTitle = [&](const char* name) {
    auto* row = endOfVisitSheet() ? qobject_cast<ListRow*>(endOfVisitSheet()->row(QString::fromLatin1(name))) : nullptr;
    return row ? row->title() : QString();
  };
  // The sheet's own window is passed to the helper, since a picture of the app's window would not
  // contain it.
  shootAndCheckEveryLook(
      QStringLiteral("end_of_visit_app"), QStringLiteral("end_of_visit_sheet"), endOfVisitSheet()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        EXPECT_EQ(rowTitle("endOfVisit:notNow"), fa ? QStringLiteral("فعلاً نه") : QStringLiteral("Not now"));
        EXPECT_EQ(rowTitle("endOfVisit:followUp"),
                  fa ? QStringLiteral("افزودن پیگیری") : QStringLiteral("Add a follow-up"));
      },
      [](bool fa) { return QStringList{fa ? QStringLiteral("پیش از رفتن") : QStringLiteral("Before")}; });
  ASSERT_TRUE(endOfVisitSheet()) << "the sheet stays open through the changes of look";
  // Answering the sheet ends the signing that signSeededVisit() left running, so the test does not
  // finish with that task still waiting.
  app_.click(endOfVisitSheet()->row(QStringLiteral("endOfVisit:notNow")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return endOfVisitSheet() == nullptr; }));
}

// The signed note is printed from its review page as a PDF: every row of the
// record with who wrote it, signed by whom, in the language of the screen.
TEST_F(WrapupPagesApp, TheSignedNotePrintsFromItsPageWithEachLinesAuthorInTheScreensLanguage) {
  ASSERT_TRUE(startAs("dentist"));
  // The visit is not marked done, so no end-of-visit sheet stands in front of the page while the
  // note is printed.
  VisitWrapupCubit* cubit = signSeededVisit(false);
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  auto* page = app_.pageAs<VisitWrapupPage>();
  ASSERT_TRUE(page);
  runTask(cubit->goToPage(1));
  // Only the standing rows of the record's entries are gathered. Their number is used again below,
  // where each must come with one author.
  QStringList rows;
  for (const ClinicalEntry& row : cubit->state().rows)
    if (row.section == EntrySection::entry && !row.deleted) rows << row.text.trimmed();
  ASSERT_FALSE(rows.isEmpty());
  const QString dentist = ClinicSession::instance().memberName.value_or(QString());
  ASSERT_FALSE(dentist.isEmpty());
  // The files already there after the last round. The newest is found as the path missing from
  // this list, which does not depend on names or file times.
  QStringList before;
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    app_.setLook(fa, false);
    settleEvents();
    QWidget* button = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      WrapupReviewPage* review = page->reviewPage();
      button = review && review->content()
                   ? review->content()->findChild<QWidget*>(QStringLiteral("wrapupReview:notePdf"))
                   : nullptr;
      return button && button->isVisible();
    }));
    app_.click(button);
    QStringList saved;
    // A larger number of files means that a new one was saved. The limit is given as 30000 here
    // because making and saving a PDF takes longer than a change on the screen.
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (saved = savedFiles(app_.home(), QStringLiteral("visit-note-*.pdf"))).size() > before.size(); },
        30000));
    QString latest;
    for (const QString& path : saved)
      if (!before.contains(path)) latest = path;
    before = saved;
    // Runs of spaces and line breaks are reduced to single spaces, in the document as in each
    // row's text, so a row that wraps over two printed lines is still found.
    const QString text = pdfTextOfFile(latest).simplified();
    EXPECT_TRUE(text.contains(fa ? QStringLiteral("یادداشت ویزیت") : QStringLiteral("Visit note")))
        << text.toStdString();
    for (const QString& row : rows)
      EXPECT_TRUE(text.contains(plainPdfText(row).simplified())) << row.toStdString() << "\n" << text.toStdString();
    // Each line says who wrote it, and the signature who signed.
    EXPECT_EQ(text.count(fa ? QStringLiteral("نوشته") : QStringLiteral("Written by")), rows.size())
        << text.toStdString();
    // The name stands once with each row and once more with the signature: four rows make five. A
    // missing author or a missing signer changes the count.
    EXPECT_EQ(text.count(dentist), rows.size() + 1) << text.toStdString();
    EXPECT_TRUE(text.contains(fa ? QStringLiteral("امضا شده") : QStringLiteral("Signed"))) << text.toStdString();
  }
  app_.setLook(false, false);
}

TEST_F(WrapupPagesApp, SigningThatLeavesTheVisitAsItWasOffersNoEndOfVisitSheet) {
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupCubit* cubit = signSeededVisit(false);
  ASSERT_TRUE(cubit);
  // Left unset because nothing was marked, in contrast to the test that closes the visit and reads
  // the earlier state here.
  EXPECT_FALSE(cubit->state().markedDoneFrom);
  // Something that does not happen cannot be waited for, so the store's work and the pending
  // events are run out first. Checked straight after the signing, a sheet that came a little later
  // would be missed.
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  settleEvents();
  EXPECT_FALSE(endOfVisitSheet()) << "the visit did not end with this signing";
}

// A note between visits keeps the member's narrative in the member's own line,
// and writes none for a blank one; the record is made either way.
TEST_F(WrapupPagesApp, ANoteBetweenVisitsPutsTheNarrativeInTheMembersOwnLine) {
  ASSERT_TRUE(startAs("dentist", {}, false));
  WrapupLauncher& launcher = app_.registry().get<WrapupLauncher>();
  // Reads the patient's records afresh at each call and keeps those between visits, since the
  // seeded visit's own record could be among them.
  const auto betweenRecords = [&] {
    QList<VisitRecord> out;
    for (const VisitRecord& r : runTask(store().recordsForPatient(Seed::patient)))
      if (r.kind == VisitRecordKind::between) out << r;
    return out;
  };
  // Three blanks for the narrative and a heading beside it. The record must be made all the same,
  // with the heading kept and no note line behind it.
  runTask(launcher.openBetweenVisits(nullptr, Seed::patient,
                                     BetweenVisits{QStringLiteral("   "), {}, QStringLiteral("A call")}));
  ASSERT_EQ(betweenRecords().size(), 1);
  const VisitRecord blank = betweenRecords().first();
  EXPECT_EQ(blank.sourceNote, QStringLiteral("A call"));
  EXPECT_TRUE(runTask(app_.registry().get<VisitNoteRepository>().notesFor(blank.id)).isEmpty());

  runTask(launcher.openBetweenVisits(nullptr, Seed::patient,
                                     BetweenVisits{QStringLiteral("Phoned: the pain is gone "), {}, QString()}));
  ASSERT_EQ(betweenRecords().size(), 2);
  // The second record is the one whose id is not that of the first, which avoids relying on the
  // order the store lists them in.
  VisitRecord told;
  for (const VisitRecord& r : betweenRecords())
    if (r.id != blank.id) told = r;
  EXPECT_TRUE(told.narrative.isEmpty()) << "a member is signed in: the narrative is the member's line";
  const QList<VisitNote> lines = runTask(app_.registry().get<VisitNoteRepository>().notesFor(told.id));
  // One line and no more: the same words must not be kept both on the record and as a note. Its id
  // is the member's own narrative id, so opening the wrap-up goes on in that line.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].id, narrativeNoteId(told.id, *app_.registry().get<ClinicSession>().userId));
  EXPECT_EQ(lines[0].body, QStringLiteral("Phoned: the pain is gone ")) << "untrimmed";
  EXPECT_EQ(lines[0].kind, VisitNoteKind::narrative);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A prescription added to the wrap-up is picked from the drug list the
// prescription page uses, and keeps each part it was picked with: its row
// reads as the line. Retyped, the row's text is the line the signing's
// draft holds, part by part.
TEST_F(WrapupPagesApp, APrescriptionIsPickedFromTheDrugListAndSignedPartByPart) {
  // Three ways a prescription row can come about are taken to the signed draft: picked from the
  // list, typed and added as typed, and picked but then reworded. Each is compared part by part
  // with what it should hold.
  ASSERT_TRUE(startAs("dentist"));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  runTask(cubit->goToPage(1));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->reviewPage()->isVisible(); }));
  app_.root()->window()->resize(1280, 800);
  const auto addButton = [&]() -> OrvaneButton* {
    return page->reviewPage()->findChild<OrvaneButton*>(QStringLiteral("wrapupReview:addRow"));
  };
  // Waits for the review's add button, opens the dialog and turns it to a prescription. The button
  // is looked up twice because the review may rebuild it, and a dialog that does not come gives
  // null.
  const auto openDialog = [&]() -> WrapupRowDialog* {
    WrapupRowDialog* dialog = nullptr;
    if (!AppHarness::waitUntil([&] { return addButton() && addButton()->isVisible(); })) return nullptr;
    addButton()->click();
    AppHarness::waitUntil([&] { return (dialog = openRowDialog()) != nullptr; });
    if (dialog) dialog->kindBox()->setCurrentIndex(dialog->kindBox()->findData(QStringLiteral("prescription")));
    return dialog;
  };
  const QString shots = testBuildDir() + QStringLiteral("/shots/visit_wrapup_app");
  QDir().mkpath(shots);
  for (const auto& [fa, dark] : {std::pair{false, false}, {true, false}, {true, true}, {false, true}}) {
    SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : ""));
    app_.setLook(fa, dark);
    WrapupRowDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    // A prescription takes no words in this dialog, just as a treatment takes none in the dialog
    // of the next steps.
    EXPECT_FALSE(dialog->takesText()) << "the drug list gives the medicine";
    settleEvents();
    expectLookShows(
        dialog, fa,
        {fa ? QStringLiteral(
                  "دارو از فهرست داروها انتخاب می‌شود، با قدرت، مقدار هر بار، دفعات و مدت "
                  "مصرفش.")
            : QStringLiteral("The medicine is picked from the drug list, with its strength, dose, "
                             "frequency and course."),
         fa ? QStringLiteral("انتخاب دارو") : QStringLiteral("Pick the medicine")});
    savePicture(dialog->grab(), shots + QStringLiteral("/prescription_dialog_%1%2.png")
                                            .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                 dark ? QStringLiteral("_dark") : QString()));
    dialog->reject();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !openRowDialog(); }));
  }
  app_.setLook(false, false);

  WrapupRowDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  dialog->saveButton()->click();
  DrugPickerSheet* picker = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (picker = openDrugPicker()) != nullptr; }));
  picker->quickAdd(QStringLiteral("ibuprofen"));
  // value(0) gives an empty medication when nothing was picked, so the check of the code fails
  // cleanly where indexing an empty list would not.
  const Medication picked = picker->pickedLines().value(0);
  ASSERT_EQ(picked.code, "ibuprofen");
  picker->finish();
  std::optional<ClinicalEntry> row;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : storedRows())
      if (r.kind == u"prescription" && !r.deleted) row = r;
    return row.has_value();
  }));
  // The row's text is the picked medication written out as a line, and reading the row gives the
  // same medication back, so nothing picked is lost between the two.
  EXPECT_EQ(row->text, typedRxLineText({.medication = picked}, false));
  EXPECT_EQ(wrapupRxLine(*row).medication, picked);
  // Typed before "Pick the medicine", the line starts the picker's search and,
  // added as typed, keeps every part it says and gains no default.
  const QString typed = QStringLiteral("Cephalexin 500 mg three times a day for 7 days");
  // What has to come out of the sentence. Strength, frequency and course are said in it; the form
  // and the code are not, and belong to the medicine that its name was matched to.
  const Medication typedParts{.name = QStringLiteral("Cephalexin"),
                              .dosage = QStringLiteral("500 mg"),
                              .frequency = QStringLiteral("Three times daily"),
                              .duration = QStringLiteral("7 days"),
                              .form = QStringLiteral("capsule"),
                              .code = QStringLiteral("cephalexin")};
  dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return addButton() && addButton()->isVisible(); }));
  addButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = openRowDialog()) != nullptr; }));
  // The text is set before the kind is changed, because the dialog stops taking text once it
  // stands on prescription. The words must survive that change and arrive as the picker's search.
  dialog->findChild<TextEditingController*>()->setText(typed);
  dialog->kindBox()->setCurrentIndex(dialog->kindBox()->findData(QStringLiteral("prescription")));
  dialog->saveButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (picker = openDrugPicker()) != nullptr && picker->isVisible(); }));
  EXPECT_EQ(picker->searchText()->text(), typed);
  // Stands in for the dialog that asks for the details: it is submitted at once as it was filled
  // in, so the test sees what the typed line alone provided. The result is copied before the
  // dialog is deleted and returned after.
  picker->setDetailRunner([](DrugDetailDialog* d) -> QCoro::Task<std::optional<Medication>> {
    d->submit();
    const auto result = d->result();
    delete d;
    co_return result;
  });
  runTask(picker->addFreeText());
  picker->finish();
  std::optional<ClinicalEntry> typedRow;
  // The first row is left out by its id, since both are prescriptions. The third row, below,
  // leaves out both of them in the same way.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : storedRows())
      if (r.kind == u"prescription" && !r.deleted && r.id != row->id) typedRow = r;
    return typedRow.has_value();
  }));
  EXPECT_EQ(wrapupRxLine(*typedRow).medication, typedParts);
  EXPECT_EQ(typedRow->text, QStringLiteral("Cephalexin 500 mg, Three times daily, 7 days"));
  // Retyped, the line is what the dentist wrote, not the parts it was picked with.
  const DrugEntry* metronidazole = DrugCatalog::builtIn().byId(QStringLiteral("metronidazole"));
  ASSERT_TRUE(metronidazole);
  // Added through the cubit with all the parts the drug list gives, so the rewording that follows
  // has stored parts it must replace.
  runTask(cubit->addPrescriptions({metronidazole->toMedication(false)}, std::nullopt, false));
  std::optional<ClinicalEntry> other;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : storedRows())
      if (r.kind == u"prescription" && r.id != row->id && r.id != typedRow->id) other = r;
    return other.has_value();
  }));
  const QString retyped = QStringLiteral("Metronidazole 250 mg, 2 tablets twice daily for 3 days");
  runTask(cubit->editRow(*other, {.text = retyped}));
  std::optional<ClinicalEntry> edited;
  // The row keeps its id through the edit, so the wait is for the same row with the new text.
  // Until then the earlier version could still be read.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : storedRows())
      if (r.id == other->id && r.text == retyped) edited = r;
    return edited.has_value();
  }));
  const Medication written = readTypedRxLine(retyped).medication;
  // Guards the comparison after it: if the line could not be read at all, two empty medications
  // would be equal and the check would pass for nothing.
  EXPECT_EQ(written.dosage, "250 mg");
  EXPECT_EQ(wrapupRxLine(*edited).medication, written);

  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  // Each prescription row becomes a draft of its own, with an id derived from the record and the
  // row, so the three drafts can be told apart and compared with their rows.
  const QString rxId = runItemId(Seed::draft().id, QStringLiteral("rx/") + row->id);
  const auto draft = runTask(app_.registry().get<PrescriptionRepository>().getPrescriptionById(rxId));
  ASSERT_TRUE(draft) << "the signing's prescription draft";
  EXPECT_EQ(decodeMedications(draft->medicationsJson), QList<Medication>{picked})
      << draft->medicationsJson.toStdString();
  const auto retypedDraft = runTask(app_.registry().get<PrescriptionRepository>().getPrescriptionById(
      runItemId(Seed::draft().id, QStringLiteral("rx/") + other->id)));
  ASSERT_TRUE(retypedDraft);
  EXPECT_EQ(decodeMedications(retypedDraft->medicationsJson), QList<Medication>{written});
  const auto typedDraft = runTask(app_.registry().get<PrescriptionRepository>().getPrescriptionById(
      runItemId(Seed::draft().id, QStringLiteral("rx/") + typedRow->id)));
  ASSERT_TRUE(typedDraft);
  EXPECT_EQ(decodeMedications(typedDraft->medicationsJson), QList<Medication>{typedParts});
}

// The wrap-up of a patient with a penicillin allergy on file, through the
// app's wiring: the drug list marks the penicillins before one is picked, in
// either language; the penicillin V picked anyway is continued past knowingly,
// with a reason, at the wrap-up's last step. The prescription's signing of
// the draft the wrap-up wrote shows that reason and asks nothing again, and
// the signed script keeps it; the seeded draft no wrap-up wrote still asks.
TEST_F(WrapupPagesApp, AReasonGivenInTheWrapUpIsNotAskedAgainAtThePrescriptionsSigning) {
  // Follows one reason across two screens: given in the wrap-up, carried by the draft it writes,
  // shown at the prescription's own signing and kept in the signed script. The seeded draft,
  // written without a wrap-up, is the comparison.
  ASSERT_TRUE(startAs("dentist"));
  // An ibuprofen allergy she told in an interview, not filed yet.
  InterviewRepository& interviews = app_.registry().get<InterviewRepository>();
  // The interview is saved before its item, since the item names it.
  Interview told;
  told.id = QStringLiteral("wv-told-interview");
  told.patientId = Seed::patient;
  told.startedAt = told.createdAt = told.updatedAt = DateTime::now();
  runTask(interviews.saveInterview(told));
  InterviewItem allergy;
  allergy.id = QStringLiteral("wv-told-allergy");
  allergy.interviewId = told.id;
  allergy.patientId = Seed::patient;
  // The attribute marks the answer as a present allergy. As it stands only in the interview and
  // not in the patient's file, the drug list must word its mark as something the patient said.
  allergy.attr = QStringLiteral("allergy.current");
  allergy.text = QStringLiteral("ibuprofen");
  allergy.recordedAt = allergy.createdAt = allergy.updatedAt = DateTime::now();
  runTask(interviews.saveItems({allergy}));
  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  runTask(cubit->goToPage(1));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->reviewPage()->isVisible(); }));
  app_.root()->window()->resize(1280, 800);
  OrvaneButton* add = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    add = page->reviewPage()->findChild<OrvaneButton*>(QStringLiteral("wrapupReview:addRow"));
    return add && add->isVisible();
  }));
  ASSERT_TRUE(app_.click(add));
  WrapupRowDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = openRowDialog()) != nullptr; }));
  dialog->kindBox()->setCurrentIndex(dialog->kindBox()->findData(QStringLiteral("prescription")));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  DrugPickerSheet* picker = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (picker = openDrugPicker()) != nullptr && picker->isVisible(); }));
  const QString shots = testBuildDir() + QStringLiteral("/shots/visit_wrapup_app");
  QDir().mkpath(shots);
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    app_.setLook(fa, false);
    settleEvents();
    // Two medicines of one group carry the mark although a single allergy is on file, so the list
    // matches by group and not by the exact name. Exactly one mark each shows that the allergy is
    // not listed twice.
    for (const char* code : {"amoxicillin", "penicillin-v"}) {
      const QStringList marks = picker->marksOf(QString::fromLatin1(code));
      ASSERT_EQ(marks.size(), 1) << code;
      EXPECT_TRUE(marks.first().contains(fa ? QStringLiteral("حساسیت ثبت‌شده")
                                            : QStringLiteral("recorded allergy")))
          << marks.first().toStdString();
      EXPECT_TRUE(marks.first().contains(QStringLiteral("Penicillin"), Qt::CaseInsensitive));
    }
    const QStringList toldMarks = picker->marksOf(QStringLiteral("ibuprofen"));
    ASSERT_EQ(toldMarks.size(), 1);
    EXPECT_TRUE(toldMarks.first().contains(fa ? QStringLiteral("گفتهٔ بیمار، ") : QStringLiteral("patient said, ")))
        << toldMarks.first().toStdString();
    // The medicine with no allergy against it, which shows that the marks are not simply put on
    // everything.
    EXPECT_TRUE(picker->marksOf(QStringLiteral("metronidazole")).isEmpty());
    // Part of a name in the language of the screen. It brings the tiles into view, so the mark can
    // be checked on the tile itself and not only in the picker's data.
    picker->searchText()->setText(fa ? QStringLiteral("سیلین") : QStringLiteral("cillin"));
    settleEvents();
    ASSERT_TRUE(picker->tileOf(QStringLiteral("amoxicillin")));
    EXPECT_TRUE(
        picker->tileOf(QStringLiteral("amoxicillin"))->findChild<QWidget*>(QStringLiteral("drug-conflict-mark")));
    savePicture(picker->grab(), shots + QStringLiteral("/picker_marks_%1.png").arg(fa ? "fa" : "en"));
  }
  app_.setLook(false, false);
  picker->searchText()->setText(QStringLiteral("penicillin"));
  // The tile appears only after the search has been applied, so it is waited for before it is
  // clicked.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return picker->tileOf(QStringLiteral("penicillin-v")) != nullptr; }));
  QTest::mouseClick(picker->tileOf(QStringLiteral("penicillin-v")), Qt::LeftButton);
  ASSERT_EQ(picker->picks().size(), 1);
  QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
  std::optional<ClinicalEntry> row;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicalEntry& r : storedRows())
      if (r.kind == u"prescription" && !r.deleted) row = r;
    return row.has_value();
  }));

  // Continued knowingly at the last step, and signed.
  const QString reason = QStringLiteral("Taken before without a problem");
  // Waits for the warning of the new medicine by name. The seeded amoxicillin draft has already
  // raised one, so a wait for any open warning would end too early, and the choices below could
  // miss the new one.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QList<WrapupWarning> open = cubit->state().openRed();
    return std::any_of(open.begin(), open.end(),
                       [](const WrapupWarning& w) { return w.id.startsWith(u"allergy:Penicillin V"); });
  }));
  for (const WrapupWarning& red : cubit->state().openRed()) runTask(cubit->chooseOnWarning(red, reason));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().openRed().isEmpty(); }));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  const QString rxId = runItemId(Seed::draft().id, QStringLiteral("rx/") + row->id);
  ASSERT_TRUE(runTask(app_.registry().get<PrescriptionRepository>().getPrescriptionById(rxId)));

  // The prescription's signing from its card: the wrap-up's reason is shown, nothing is asked.
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/prescriptions")));
  PrescriptionPage* scripts = nullptr;
  // The list paints its actions, so a script is ready when its sign button has a rectangle. Both
  // scripts are waited for, as both are signed from below.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    scripts = app_.pageAs<PrescriptionPage>();
    return scripts && !scripts->actionRect(rxId, QStringLiteral("sign")).isEmpty() &&
           !scripts->actionRect(Seed::rxToday, QStringLiteral("sign")).isEmpty();
  }));
  // The dialog is searched for under the application's top-level windows, since it need not be a
  // child of the page. Only a visible one counts, so one that was just closed is not returned.
  const auto signDialog = []() -> RxSignDialog* {
    for (QWidget* w : QApplication::topLevelWidgets())
      for (RxSignDialog* d : w->findChildren<RxSignDialog*>())
        if (d->isVisible()) return d;
    return nullptr;
  };
  // Clicks on the list's viewport in the middle of the painted button. The rectangle is asked for
  // at each click, as the list may have moved since the last one.
  const auto tapSign = [&](const QString& id) {
    QTest::mouseClick(scripts->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      scripts->actionRect(id, QStringLiteral("sign")).center());
  };
  // Drawn by the seed, not by a wrap-up: its warning is asked.
  tapSign(Seed::rxToday);
  RxSignDialog* sign = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (sign = signDialog()) != nullptr; }));
  // The reason given in the wrap-up for its own warning does not reach this draft, because the
  // wrap-up did not write it: it asks, and it shows no earlier acknowledgement.
  EXPECT_TRUE(sign->needsAcknowledgement());
  EXPECT_FALSE(sign->acknowledgedBox());
  QTest::mouseClick(sign->cancelButton(), Qt::LeftButton);
  // The first dialog must be closed before the second script is tapped, or signDialog() could hand
  // back the old one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return signDialog() == nullptr; }));

  tapSign(rxId);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (sign = signDialog()) != nullptr; }));
  EXPECT_FALSE(sign->needsAcknowledgement()) << "asked again";
  // Two boxes with nearly the same name: acknowledgeBox() is where a reason is asked for and must
  // be absent, acknowledgedBox() shows reasons given earlier and must be present.
  EXPECT_FALSE(sign->acknowledgeBox());
  ASSERT_TRUE(sign->acknowledgedBox());
  EXPECT_TRUE(sign->acknowledgedBox()->lines().join(u'|').contains(reason))
      << sign->acknowledgedBox()->lines().join(u'|').toStdString();
  for (const bool fa : {true, false}) {
    app_.setLook(fa, false);
    settleEvents();
    savePicture(sign->grab(), shots + QStringLiteral("/rx_sign_after_wrapup_%1.png").arg(fa ? "fa" : "en"));
  }
  // The button is ready without any input in this dialog, which is what not being asked again
  // comes down to.
  ASSERT_TRUE(sign->confirmButton()->isEnabled());
  QTest::mouseClick(sign->confirmButton(), Qt::LeftButton);
  std::optional<Prescription> signedRx;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    signedRx = runTask(app_.registry().get<PrescriptionRepository>().getPrescriptionById(rxId));
    return signedRx && signedRx->status == u"signed";
  }));
  // The acknowledgement is kept within the signed script's medications, so it travels with the
  // script. It must name the kind of warning, the reason as it was given and the member who gave
  // it.
  const QList<RxAcknowledgement> acks = readRxAcknowledgements(signedRx->medicationsJson);
  ASSERT_EQ(acks.size(), 1) << signedRx->medicationsJson.toStdString();
  EXPECT_EQ(acks[0].kind, QStringLiteral("allergy"));
  EXPECT_EQ(acks[0].reason, reason);
  EXPECT_EQ(acks[0].by, app_.registry().get<ClinicSession>().userId.value_or(QString()));
}

// A wrap-up of today's visit signed with work done (one of it on a tooth, so
// its completion goes on the chart), a prescription and a next step, left
// and opened again from the board and from the patient's visit: each page
// lists each row once. What the signing wrote into the plan, the chart and
// the prescriptions is those rows, not more of the visit's work.
TEST_F(WrapupPagesApp, ASignedWrapUpOpenedAgainListsEachOfItsRowsOnce) {
  // The wrap-up is made through the board's chip and not through the seed, so the reopening goes
  // over the same roads a member uses. The visit is one of today, because the patient's profile
  // offers the chip for today's visit.
  ASSERT_TRUE(startAs("dentist", {}, false));
  const Appointment visit = saveBegunVisitOfToday();
  FlowBoardPage* board = nullptr;
  // The board is fetched at each call, so the same lambda serves for the first opening and for the
  // later return to the board.
  const auto boardChip = [&]() -> std::optional<FrontDeskChip> {
    board = app_.pageAs<FlowBoardPage>();
    const std::optional<BoardCardItem> card = board ? board->cardItem(visit.id) : std::nullopt;
    if (!card) return std::nullopt;
    for (const FrontDeskChip& chip : card->chips)
      if (isWrapupChipIcon(chip.icon)) return chip;
    return std::nullopt;
  };
  // Waits for the wrap-up page that a chip has opened. Unlike openPage() it does not navigate, and
  // it also asks for the facts, from which doubled lines could be drawn. Null means that no
  // wrap-up page came up.
  const auto settledPage = [&]() -> VisitWrapupPage* {
    VisitWrapupPage* page = nullptr;
    AppHarness::waitUntil([&] {
      page = app_.pageAs<VisitWrapupPage>();
      return page && page->cubit()->state().record && page->cubit()->state().facts && page->cubit()->state().mayWrite &&
             !page->cubit()->state().running;
    });
    return page;
  };
  ASSERT_TRUE(app_.go(QStringLiteral("/board")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return boardChip().has_value(); }));
  boardChip()->onTap();
  VisitWrapupPage* page = settledPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  PickedProcedure exam;
  exam.code = QStringLiteral("D0140");
  exam.name = QStringLiteral("Emergency / limited exam");
  exam.fee = Money::fromReal(400000);
  PickedProcedure filling;
  filling.code = QStringLiteral("D2391");
  filling.name = QStringLiteral("Resin composite — one surface, posterior");
  filling.fee = Money::fromReal(2300000);
  // The filling is on a tooth and the exam is not. The completed filling thus also leaves a chart
  // record, one more place from which the same work could be listed again.
  filling.tooth = 16;
  runTask(cubit->addWork({exam, filling}, std::nullopt));
  runTask(cubit->addRow(QStringLiteral("prescription"), EntrySection::entry, QStringLiteral("Ibuprofen 400 mg")));
  runTask(cubit->addRow(QStringLiteral("treatment"), EntrySection::steps, QStringLiteral("Night guard for bruxism")));
  runTask(cubit->setOutcome(VisitOutcome::done));
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  // Left running as in signSeededVisit(), since the page's signing may wait for an answer to what
  // it offers next.
  startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return cubit->state().record && cubit->state().record->isSigned() && !cubit->state().signing; }));
  EXPECT_TRUE(cubit->state().skipped.isEmpty()) << cubit->state().skipped.join(u',').toStdString();
  // The texts the tiles show. The filling reads "Composite filling — one surface" there, not the
  // name it was added under.
  const QList<QString> rows = {QStringLiteral("Emergency / limited exam"),
                               QStringLiteral("Composite filling — one surface"), QStringLiteral("Ibuprofen 400 mg"),
                               QStringLiteral("Night guard for bruxism")};

  // A way back to the signed wrap-up: its name for the trace, and a function that walks it and
  // says whether it got there.
  struct Road {
    const char* name;
    std::function<bool()> open;
  };
  const Road roads[] = {
      {"the board's chip",
       [&] {
         if (!app_.go(QStringLiteral("/board"))) return false;
         // The check mark is the chip of a signed record. Waiting for it means that the board has
         // taken in the signing before its chip is used.
         if (!AppHarness::waitUntil([&] { return boardChip() && boardChip()->icon == AppIconKind::checkCircle; }))
           return false;
         boardChip()->onTap();
         return true;
       }},
      {"the patient's visit",
       [&] {
         if (!app_.go(QStringLiteral("/patients/") + Seed::patient)) return false;
         StatusChip* shown = nullptr;
         if (!AppHarness::waitUntil([&] {
               auto* profile = app_.pageAs<PatientProfilePage>();
               shown = profile && profile->visitCard()
                           ? profile->visitCard()->findChild<StatusChip*>(QStringLiteral("todaysVisit:chip:wrapup"))
                           : nullptr;
               return shown && shown->isVisible();
             }))
           return false;
         return app_.click(shown);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // Each round starts from Home, so the wrap-up is really closed and loaded again and the second
    // road does not find the first one's page still open.
    ASSERT_TRUE(app_.go(QStringLiteral("/")));  // left for Home
    ASSERT_TRUE(road.open());
    page = settledPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->cubit()->state().record->isSigned());
    // Every page of the signed wrap-up: each row shown once, and no line
    // from the records standing for what the signing wrote.
    QStringList seen;
    // All three pages are walked, because a row may stand on one and be doubled on another. seen
    // gathers the tiles of all of them for the check that no row is missing.
    for (int shownPage : {0, 1, 2}) {
      runTask(page->cubit()->goToPage(shownPage));
      ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cubit()->state().page == shownPage; }));
      QApplication::processEvents();
      QStringList tiles;
      for (WrapupRowTile* tile : page->findChildren<WrapupRowTile*>())
        if (tile->isVisibleTo(page)) tiles << tile->textLabel()->text();
      // Counted within one page. The same row may rightly appear on more than one page, so the
      // gathered list is only asked whether it contains a row.
      for (const QString& text : tiles) EXPECT_EQ(tiles.count(text), 1) << shownPage << ": " << text.toStdString();
      seen << tiles;
      // An event line stands for something found in the clinic's records and not for a row of the
      // wrap-up. The visit's only work was written by this signing, so any visible one would list
      // a row a second time.
      for (WrapupEventLine* line : page->findChildren<WrapupEventLine*>())
        if (line->isVisibleTo(page))
          ADD_FAILURE() << "page " << shownPage << " also lists " << line->textLabel()->text().toStdString();
    }
    for (const QString& row : rows) EXPECT_TRUE(seen.contains(row)) << row.toStdString();
    EXPECT_TRUE(page->cubit()->state().events().isEmpty());
  }
  runTask(page->cubit()->goToPage(1));
  shootAndCheckEveryLook(
      QStringLiteral("visit_wrapup_app"), QStringLiteral("signed_reopened"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] {
          VisitWrapupPage* p = app_.pageAs<VisitWrapupPage>();
          return p && p->cubit()->state().record && p->cubit()->state().facts && !p->cubit()->state().running;
        });
      },
      [](bool) { return QStringList{QStringLiteral("Ibuprofen 400 mg")}; });
  app_.setLook(false, false);
}

// A signature of the seeded visit that does not stand, while its wrap-up is
// open on this desk: another desk had signed the record first, or changed it,
// while this one was apart (the server refuses this desk's signature and what
// the signing wrote goes with it), or another desk's signature reached this
// one while its signing ran. The page tells the member, in her language, and
// shows the record as it now stands.
enum class NotKeptRoad { signedThereFirstWhileApart, changedThereWhileApart, signedThereWhileSigning };

struct NotKeptCase {
  // The case's name, used for the test's name and printed when it fails.
  const char* name;
  // Which of the three courses of events is played; the test branches on it.
  NotKeptRoad road;
  bool persian;
  // The member left the wrap-up for the patient's records before the desk
  // reconnected: the list tells her.
  bool onRecords = false;
};

// Makes the test library print the case's name and not its bytes.
void PrintTo(const NotKeptCase& c, std::ostream* os) { *os << c.name; }

class WrapupSignatureNotKept : public WrapupPagesApp, public ::testing::WithParamInterface<NotKeptCase> {};

// The first half prepares a visit that is ready to sign. The course with both signatures at once
// ends early; the other two cut the desk off, sign here, change the server's row, reconnect, and
// compare the record and the notice.
TEST_P(WrapupSignatureNotKept, ThePageTellsTheMemberAndShowsTheRecordAsItStands) {
  const NotKeptCase& row = GetParam();
  ASSERT_TRUE(startAs("dentist"));
  app_.setLook(row.persian, false);
  ServiceRegistry& registry = app_.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  const QString id = Seed::draft().id;
  const QString table = QStringLiteral("visit_records");
  // The draft as it reached the server before this desk went apart.
  const auto draft = runTask(registry.get<AppDatabase>().run(
      [id](Connection& c) { return c.selectOne<VisitRecordsTable>(QStringLiteral("WHERE id = ?"), {id}); }));
  ASSERT_TRUE(draft);
  // The stored draft is put on the backend in its wire form, so server and desk begin from the
  // same record. The other device's changes are made on top of this row.
  app_.backend().putRow(table, draft->toWire());
  // The other desk's signature: five minutes earlier, by another dentist.
  const auto signedThere = [&] {
    // Built on the server's row as it is at the time of the call, so it keeps every field the
    // other desk did not touch. The summary and the signer are values this desk never writes,
    // which makes them easy to recognise later.
    Json theirs = *app_.backend().row(table, id);
    theirs["status"] = "signed";
    theirs["summary"] = "signed on the other device";
    theirs["signed_by"] = "other-dentist";
    // The signing time is cut to whole seconds and set five minutes back, so the other signature
    // is plainly the earlier one. updated_at is the present, so the row still counts as a new
    // change to the sync.
    theirs["signed_at"] = SyncDate::toIso(SyncClock::now().truncatedToSeconds().add(std::chrono::minutes(-5)));
    theirs["updated_at"] = SyncDate::toIso(SyncClock::now());
    return theirs;
  };

  VisitWrapupPage* page = openPage();
  ASSERT_TRUE(page);
  VisitWrapupCubit* cubit = page->cubit();
  runTask(cubit->setOutcome(VisitOutcome::done));
  runTask(cubit->setMarkVisitDone(false));
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().openRed().isEmpty(); }));
  // Signed alone would not be enough, since this desk signs the same record. The summary and the
  // signer show whose signature the page is holding.
  const auto signedAsTheirs = [&] {
    const std::optional<VisitRecord>& r = cubit->state().record;
    return r && r->isSigned() && r->summary == u"signed on the other device" && r->signedBy == u"other-dentist";
  };

  if (row.road == NotKeptRoad::signedThereWhileSigning) {
    const Json theirs = signedThere();
    // The backend gets the signed row before the signing starts, so the server and the row applied
    // to the store below tell the same story.
    app_.backend().putRow(table, theirs);
    startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
    // Pulled in the signing's course: the store takes it before the signing's lock.
    startDetached(registry.get<AppDatabase>().run(
                      [theirs](Connection& c) { OfflineVisitWrapupRepository::applyRemoteRecord(c, theirs); }),
                  QStringLiteral("test"), QStringLiteral("pulled"));
    // The end of this desk's signing and the other's signature are both awaited. Once the signing
    // flag is down, the notice must tell that the record was signed elsewhere.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !cubit->state().signing && signedAsTheirs(); }));
    EXPECT_TRUE(AppHarness::waitUntil([&] {
      return page->noticeLabel()->isVisible() &&
             page->noticeLabel()->text() == stageNotice(QStringLiteral("signed_elsewhere"), row.persian);
    })) << page->noticeLabel()->text().toStdString();
    EXPECT_TRUE(
        page->statusLine()->text().startsWith(row.persian ? QStringLiteral(u"امضاشده") : QStringLiteral("Signed")))
        << page->statusLine()->text().toStdString();
    // The courses below depend on the desk being apart and then reconnecting, which has no part in
    // this one.
    return;
  }

  // The backend is stopped before the signing, so the signature is stored on this desk but cannot
  // reach the server. This gap is what lets the other device come first.
  app_.stopBackend();
  startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return cubit->state().record && cubit->state().record->isSigned() && !cubit->state().signing; }));
  if (row.road == NotKeptRoad::signedThereFirstWhileApart) {
    app_.backend().putRow(table, signedThere());
  } else {
    // Here the record is changed but not signed: the status stays as the server had it. The change
    // is dated an hour ahead, so it is later than this desk's signature whatever the time the test
    // has taken.
    Json later = *app_.backend().row(table, id);
    later["summary"] = "edited on the other device";
    later["updated_at"] = SyncDate::toIso(SyncClock::now().add(std::chrono::hours(1)));
    app_.backend().putRow(table, later);
  }
  // The page on which the notice is expected: the wrap-up itself, or the patient's records in the
  // cases where the member has gone there.
  QWidget* shown = page;
  if (row.onRecords) {
    ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/records")));
    PatientRecordsPage* records = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      records = app_.pageAs<PatientRecordsPage>();
      return records && records->loaded();
    }));
    shown = records;
  }
  app_.waitSettled();
  // Notices from the signing and from losing the connection are cleared first, so the text found
  // at the end was shown after the reconnection.
  clearNotices(shown);

  ASSERT_TRUE(app_.startBackend());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The sync is run again at every look, as a single run straight after the backend's start
    // might come before the desk is connected. The wait ends when the store holds the other
    // device's version.
    runTask(sync.syncNow());
    const std::optional<VisitRecord> r = runTask(store().getRecord(id));
    if (row.road == NotKeptRoad::signedThereFirstWhileApart)
      return r && r->isSigned() && r->signedBy == u"other-dentist";
    return r && !r->isSigned() && r->summary == u"edited on the other device";
  }));
  // The member must not be moved to another page by the refused signature, so the page on show is
  // still the same object.
  ASSERT_EQ(app_.page(), shown);
  if (!row.onRecords)
    EXPECT_TRUE(AppHarness::waitUntil([&] {
      if (row.road == NotKeptRoad::signedThereFirstWhileApart) return signedAsTheirs();
      const std::optional<VisitRecord>& r = cubit->state().record;
      return r && !r->isSigned() && r->summary == u"edited on the other device";
    })) << "the page shows the record as it now stands";
  // The wording depends on what happened on the other device. When it was signed there, the member
  // is told that the record is shown as signed; when it was only changed, that it is a draft again
  // and needs a new review and signature.
  const QString told =
      row.road == NotKeptRoad::signedThereFirstWhileApart
          ? (row.persian
                 ? QStringLiteral(
                       u"امضا نگه داشته نشد: پروندهٔ ویزیت پیش‌تر در دستگاهی دیگر امضا شده بود. "
                       u"همان‌گونه که آنجا امضا شد نمایش داده می‌شود.")
                 : QStringLiteral("A signature was not kept: the visit record had been signed on another "
                                  "device first. It is shown as it was signed there."))
          : (row.persian
                 ? QStringLiteral(
                       u"امضا نگه داشته نشد: پروندهٔ ویزیت پیش از رسیدن امضا به کلینیک در دستگاهی "
                       u"دیگر تغییر کرده بود. اکنون با همان تغییر دوباره پیش‌نویس است؛ آن را "
                       u"بازبینی کنید و دوباره امضا کنید.")
                 : QStringLiteral("A signature was not kept: the visit record changed on another device "
                                  "before it reached the clinic. It is a draft again, as it now stands: "
                                  "review it and sign again."));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return noticeText(shown) == told; })) << noticeText(shown).toStdString();
}

// The first two courses are run in both languages on the wrap-up page and once each from the
// patient's records, the signed one in English and the changed one in Persian. The third is run
// only on the wrap-up page, since its signing is still going on there.
INSTANTIATE_TEST_SUITE_P(
    Roads, WrapupSignatureNotKept,
    ::testing::Values(
        NotKeptCase{"SignedThereFirstWhileApart", NotKeptRoad::signedThereFirstWhileApart, false},
        NotKeptCase{"SignedThereFirstWhileApartPersian", NotKeptRoad::signedThereFirstWhileApart, true},
        NotKeptCase{"ChangedThereWhileApart", NotKeptRoad::changedThereWhileApart, false},
        NotKeptCase{"ChangedThereWhileApartPersian", NotKeptRoad::changedThereWhileApart, true},
        NotKeptCase{"SignedThereFirstSeenOnTheRecords", NotKeptRoad::signedThereFirstWhileApart, false, true},
        NotKeptCase{"ChangedThereSeenOnTheRecordsPersian", NotKeptRoad::changedThereWhileApart, true, true},
        NotKeptCase{"SignedThereWhileSigning", NotKeptRoad::signedThereWhileSigning, false},
        NotKeptCase{"SignedThereWhileSigningPersian", NotKeptRoad::signedThereWhileSigning, true}),
    [](const ::testing::TestParamInfo<NotKeptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
