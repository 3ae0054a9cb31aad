// The assist page through the app's own wiring: the launcher's way in makes
// the visit's record and opens its route; the page follows the assistant's
// round as the store brings it, takes the dentist's tap, own answer and
// line, folds the reasoning, leads on to the wrap-up, and turns read-only
// once the patient's next visit has begun; a record not on this device says so.

#include "core/di/service_registry.h"
#include "core/errors/app_exception.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "data/wrapup/wrapup_catalog_loader.h"
#include "data/wrapup/wrapup_facts_reader.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/entities/appointment.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/assist/assist_cubit.h"
#include "presentation/features/visit_wrapup/assist/assist_page.h"
#include "presentation/features/visit_wrapup/assist/assist_request_card.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/features/visit_wrapup/wrapup_launcher.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QTest>

namespace qiv::test {
namespace {

using AssistSeed = WrapupVisitSeed;

// A round of the assistant: a headline, a line of reasoning about a new
// problem, and a question with two options.
Json assistRound(const QString& recordId, const QString& clinicId) {
  // Arrays are spelled out with Json::array, because a braced list of pairs that each begin with a
  // string would be read as an object. The page names a request by its run and its own id, so "r1"
  // of this run is found as "assist-run-1/r1". The second request, for an image, serves the test
  // of a result that comes later.
  const Json output = {
      {"case_reasoning",
       {{"headline", Json::array({"Irreversible pulpitis of 36 is likely"})},
        {"paths",
         Json::array(
             {{{"id", "p1"},
               {"problem", "new:pulpitis 36"},
               {"claim", "Irreversible pulpitis"},
               {"status", "strengthened"},
               {"evidence",
                Json::array(
                    {{{"side", "for"}, {"cite", "n1"}, {"quote", "pain at night"}, {"text", "lingering pain"}}})}}})}}},
      {"answer", "Cold test before deciding on the root canal."},
      {"requests", Json::array({{{"id", "r1"},
                                 {"kind", "question"},
                                 {"problem", "new:pulpitis 36"},
                                 {"text", "Did the cold test linger?"},
                                 {"why", "Lingering pain points to an irreversible pulpitis."},
                                 {"options", Json::array({{{"id", "o1"}, {"label", "Lingered"}, {"key", "lingered"}},
                                                          {{"id", "o2"}, {"label", "Stopped"}, {"key", "stopped"}}})}},
                                {{"id", "r2"},
                                 {"kind", "image"},
                                 {"problem", "new:pulpitis 36"},
                                 {"text", "A periapical of 36?"},
                                 {"teeth", Json::array({36})}}})}};
  // The run is finished and tied to the seeded patient and to the given record and clinic. Its id
  // is the first half of the request ids the tests look up, so changing it here means changing
  // them there.
  return Json{{"id", "assist-run-1"},
              {"patient_id", AssistSeed::patient.toStdString()},
              {"record_id", recordId.toStdString()},
              {"stage", "assist"},
              {"status", "done"},
              {"seq", 1},
              {"client_run_id", "c-1"},
              {"output_json", output},
              {"started_at", "2025-02-28T10:20:00.000Z"},
              {"finished_at", "2025-02-28T10:21:00.000Z"},
              {"created_at", "2025-02-28T10:20:00.000Z"},
              {"clinic_id", clinicId.toStdString()},
              {"updated_at", "2025-02-28T10:21:00.000Z"}};
}

// Each test gets an app of its own, signed in as the dentist, with the seeded visit in its store
// and the wrap-up's timers in the test's hands. The seeded patient also has a later visit, which
// closes the assistant's session; a test that needs to write must cancel that visit before it
// opens the page.
class AssistPageApp : public ::testing::Test {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    // Set before start, so the app picks these timers up. The pointer is copied into the factory,
    // and the test advances the very timers the app waits on.
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
    ASSERT_TRUE(app_.start());
    ASSERT_TRUE(app_.signIn(QStringLiteral("dentist")));
    // English and light, because the tests look for English sentences on the page.
    app_.setLook(false, false);
    const QString clinic = app_.demoClinicId();
    // Seeded after the sign-in, under the clinic that the session belongs to.
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { AssistSeed::write(c, clinic); }));
  }
  // The record's id follows from the appointment's, so the tests can name the route and the rows
  // before the launcher has made the record.
  QString recordId() const { return visitRecordIdFor(AssistSeed::appointment); }
  // Through the launcher, as the interview report opens it.
  AssistPage* openFromLauncher() {
    // Started without waiting for its end; reaching the route is the sign that it worked. Null
    // means that the route or the loaded page did not come in time.
    startDetached(
        app_.registry().get<WrapupLauncher>().openAssist(app_.page(), AssistSeed::appointment, AssistSeed::patient),
        QStringLiteral("test"), QStringLiteral("open assist"));
    if (!app_.waitForRoute(QStringLiteral("/patients/") + AssistSeed::patient + QStringLiteral("/assist/") +
                           recordId()))
      return nullptr;
    return loadedPage();
  }
  AssistPage* loadedPage() {
    AssistPage* page = nullptr;
    // The page is asked for on each poll, as it may not be there yet and gets its holder later.
    AppHarness::waitUntil([&] {
      page = app_.pageAs<AssistPage>();
      return page && page->cubit() && !page->cubit()->state().loading;
    });
    // The wait's own result is dropped, so the condition is tested once more: after a timeout the
    // pointer may be set while the page is still loading.
    return page && page->cubit() && !page->cubit()->state().loading ? page : nullptr;
  }
  // Read from the repository and not from the page, so the tests check what was stored. Lines
  // taken back are in the list too, with their deleted flag set.
  QList<VisitNote> notes() { return runTask(app_.registry().get<VisitNoteRepository>().notesFor(recordId())); }
  // A follow-up marked as deleted and one that was not booked both count as 0.
  qint64 liveFollowUps(const QString& id) {
    return runTask(app_.registry().get<AppDatabase>().run([id](Connection& c) {
      return c.scalar(QStringLiteral("SELECT count(*) FROM follow_ups WHERE id = ? AND deleted = 0"), {id}).toInteger();
    }));
  }
  // Puts the round into this device's database without the backend. Nothing is told to the page:
  // it has to notice the stored run by itself.
  void storeRound() {
    const Json run = assistRound(recordId(), app_.demoClinicId());
    runTask(app_.registry().get<AppDatabase>().run(
        [run](Connection& c) { OfflineVisitWrapupRepository::applyRemoteRun(c, run); }));
  }

  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

TEST_F(AssistPageApp, OpensFromTheLauncherAndTakesTheDentistsAnswersOnToTheWrapup) {
  // The patient's later visit was cancelled: the session stays open.
  AppointmentRepository& appointments = app_.registry().get<AppointmentRepository>();
  // The later visit is cancelled in the store before the page opens, in both of its status fields,
  // and saved through the same repository the app reads from. Left as seeded, it would make the
  // page read-only.
  for (Appointment a : runTask(appointments.getAppointmentsForPatient(AssistSeed::patient)))
    if (a.id == u"wv-next-appt") {
      a.status = QStringLiteral("Cancelled");
      a.visitStatus = QStringLiteral("cancelled");
      runTask(appointments.saveAppointment(a));
    }
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + AssistSeed::patient));
  AssistPage* page = openFromLauncher();
  ASSERT_TRUE(page);
  AssistCubit* cubit = page->cubit();
  ASSERT_TRUE(cubit->state().record) << "the launcher made the visit's record";
  EXPECT_EQ(cubit->state().record->appointmentId, AssistSeed::appointment);
  // The record can be there before the page may write, so this is waited for separately.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->writable(); }));
  EXPECT_TRUE(page->bodyText().contains(u"The assistant is off for this visit")) << page->bodyText().toStdString();
  ASSERT_TRUE(page->narrativeBox());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->narrativeBox()->writable(); }));

  // What the dentist knows goes into the member's own line.
  QWidget* editor = page->narrativeBox()->field()->box()->field()->editor();
  editor->setFocus();
  QTest::keyClicks(editor, QStringLiteral("Night pain on 36"));
  // These timers move when told to, so the pause after typing is passed by hand before the stored
  // line is looked for.
  timers_->advance(std::chrono::milliseconds(700));
  // Made from the record and the signed-in member, so each member has one line of their own in a
  // record and its id is known before it is saved.
  const QString lineId = narrativeNoteId(recordId(), *app_.registry().get<ClinicSession>().userId);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const VisitNote& n : notes())
      if (n.id == lineId && n.body == u"Night pain on 36") return true;
    return false;
  }));

  // The assistant's round reaches the page through the store.
  storeRound();
  AssistRequestCard* card = nullptr;
  // The lookup gives null until the stored round has been drawn; the pointer is filled on the poll
  // that finds it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (card = page->requestCard(QStringLiteral("assist-run-1/r1"))); }));
  EXPECT_FALSE(page->bodyText().contains(u"Irreversible pulpitis of 36 is likely")) << "the reasoning starts folded";
  EXPECT_FALSE(page->bodyText().contains(u"Lingering pain points")) << "so does the request's why";
  QTest::mouseClick(page->reasoningButton(), Qt::LeftButton);
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->bodyText().contains(u"Irreversible pulpitis of 36 is likely"); }));
  // One button opens both: the reasoning and the reasons given with the requests.
  EXPECT_TRUE(page->bodyText().contains(u"Lingering pain points"));

  // A tap answers with the option's key.
  ASSERT_TRUE(card->chip(QStringLiteral("o1")));
  EXPECT_TRUE(card->chip(QStringLiteral("code:ask_next"))) << "a question may be asked next time";
  QTest::mouseClick(card->chip(QStringLiteral("o1")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The answer is filed under the request's chain id, not under the id the page uses for the
    // card.
    for (const VisitNote& n : notes())
      if (n.answerKey == u"lingered" && n.requestId == card->request().chainId) return true;
    return false;
  }));

  // An own answer, typed; half-typed text survives the new states.
  card = page->requestCard(QStringLiteral("assist-run-1/r1"));
  ASSERT_TRUE(card && card->answerShown());
  card->answerText()->setText(QStringLiteral("  "));
  EXPECT_FALSE(card->sendButton()->isEnabled()) << "blanks cannot be sent";
  card->answerText()->setText(QString(3001, u'x'));
  EXPECT_FALSE(card->sendButton()->isEnabled()) << "3001 characters cannot be sent";
  // Coming from a text that was too long, the button has to become usable again.
  card->answerText()->setText(QStringLiteral("It lingered for a minute"));
  ASSERT_TRUE(card->sendButton()->isEnabled());
  QTest::mouseClick(card->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const VisitNote& n : notes())
      if (n.body == u"It lingered for a minute" && n.kind == VisitNoteKind::answer) return true;
    return false;
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bodyText().contains(u"What I wrote in this visit"); }));

  // A result that comes later books its follow-up, and taking the line back
  // takes the follow-up back too.
  AssistRequestCard* image = page->requestCard(QStringLiteral("assist-run-1/r2"));
  ASSERT_TRUE(image && image->chip(QStringLiteral("code:later_result")));
  QTest::mouseClick(image->chip(QStringLiteral("code:later_result")), Qt::LeftButton);
  // Copied out of the list, because its id is needed twice: for the follow-up's id and for the
  // name of the button that takes the line back.
  std::optional<VisitNote> later;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const VisitNote& n : notes())
      if (n.answerKey == u"code:later_result" && !n.deleted) later = n;
    return later.has_value();
  }));
  // The follow-up's id is made from the record and the line, so the line alone is enough to find
  // the booking again.
  const QString followUp = assistFollowUpId(recordId(), later->id);
  // Read without a wait on purpose: the booking comes first, so once the line is visible the count
  // must already be 1.
  EXPECT_EQ(liveFollowUps(followUp), 1) << "booked before the line was written";
  QWidget* takeBack = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    takeBack = page->findChild<QWidget*>(QStringLiteral("assistPage:takeBack:") + later->id);
    return takeBack != nullptr;
  }));
  QTest::mouseClick(takeBack, Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Taking back keeps the line and sets its flag. A line missing from the list would not satisfy
    // this wait.
    for (const VisitNote& n : notes())
      if (n.id == later->id) return n.deleted;
    return false;
  }));
  // Again without a wait: when the line is seen as deleted, its follow-up must already be gone.
  EXPECT_EQ(liveFollowUps(followUp), 0);

  // A fixed size, so that heights can be compared between rounds.
  app_.root()->window()->resize(1180, 860);
  // The page stands whole after every change of language, the second too:
  // its content column once kept the height it had while being remade.
  const auto heights = [&] {
    QList<int> out;
    // Takes the visible parts that carry the page's name prefix. Those derived from QFrame, which
    // includes labels, are left out.
    for (const QWidget* w : app_.pageAs<AssistPage>()->findChildren<QWidget*>())
      if (w->isVisible() && w->objectName().startsWith(u"assistPage:") && w->inherits("QFrame") == false)
        out << w->height();
    return out;
  };
  QList<int> persian;
  // Round 0 records the Persian heights and round 1 must repeat them. Each round ends in English,
  // so the second one is a true change of language again. The lists are compared whole: a part
  // that is missing or has moved fails as well as one of another height.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    app_.setLook(true, false);
    ASSERT_TRUE(app_.pageAs<AssistPage>());
    // Asked for after the change of look, as the content may have been remade by it.
    const QWidget* narrative = app_.pageAs<AssistPage>()->findChild<QWidget*>(QStringLiteral("assistPage:narrative"));
    ASSERT_TRUE(narrative);
    EXPECT_GT(narrative->height(), 40);
    if (round == 0) persian = heights();
    else EXPECT_EQ(heights(), persian);
    app_.setLook(false, false);
  }
  // Each look is set and left to settle before its picture is taken; the texts below must then be
  // on the page in that language. The patient's name is the same in both.
  shootAndCheckEveryLook(
      QStringLiteral("assist_app"), QStringLiteral("assist_page"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] { return app_.pageAs<AssistPage>() && app_.settled(); });
      },
      [](bool fa) {
        // Whose visit it is, in both languages.
        return fa ? QStringList{QStringLiteral("دستیار دندان‌پزشکی"), QStringLiteral("Sara Ahmadi"),
                                QStringLiteral("به جمع‌بندی"),
                                QStringLiteral("نوشته‌های من در این ویزیت")}
                  : QStringList{QStringLiteral("Dental assistant"), QStringLiteral("Sara Ahmadi"),
                                QStringLiteral("Did the cold test linger?"), QStringLiteral("To the wrap-up"),
                                QStringLiteral("What I wrote in this visit")};
      });

  // On to the visit's wrap-up.
  page = app_.pageAs<AssistPage>();
  ASSERT_TRUE(page);
  QTest::mouseClick(page->toWrapupButton(), Qt::LeftButton);
  ASSERT_TRUE(
      app_.waitForRoute(QStringLiteral("/patients/") + AssistSeed::patient + QStringLiteral("/wrapup/") + recordId()));
  EXPECT_TRUE(app_.pageAs<VisitWrapupPage>());
}

// The visit's notes, whose next save waits until `gate` fires and is then
// refused, as a store that fails under a write would.
class RefusedLaterNotes : public VisitNoteRepository {
 public:
  // Reads go through to the given repository, which must outlive this one. The gate fires once per
  // start.
  explicit RefusedLaterNotes(VisitNoteRepository& inner) : inner_(inner) { gate.setSingleShot(true); }
  std::unique_ptr<ValueWatch<QList<VisitNote>>> watchNotes(QString id) override { return inner_.watchNotes(id); }
  QCoro::Task<QList<VisitNote>> notesFor(QString id) override { return inner_.notesFor(id); }
  QCoro::Task<QList<VisitNote>> notesForRecords(QList<QString> ids) override { return inner_.notesForRecords(ids); }
  QCoro::Task<> saveNote(VisitNote) override {
    // Raised before the wait begins, so the test can tell that the write is under way and choose
    // what happens next.
    waiting = true;
    // The write stays suspended here until the test starts the gate. The refusal therefore reaches
    // the caller later, from the event loop, and nothing is handed to the inner repository.
    co_await signalOrGone(&gate, &QTimer::timeout);
    throw AppException(QStringLiteral("store refused the line"));
  }
  QTimer gate;
  bool waiting = false;

 private:
  VisitNoteRepository& inner_;
};

// A result that comes later books its follow-up before its line is written;
// when the line is refused after the page and its holder went, the booking
// is still taken back, by what the holder left with the write, never
// through the holder itself.
TEST_F(AssistPageApp, ALaterResultsFollowUpGoesWhenItsLineIsRefusedAfterThePageWent) {
  // Cancelled as in the first test, since the holder must be allowed to write.
  for (Appointment a :
       runTask(app_.registry().get<AppointmentRepository>().getAppointmentsForPatient(AssistSeed::patient)))
    if (a.id == u"wv-next-appt") {
      a.status = QStringLiteral("Cancelled");
      a.visitStatus = QStringLiteral("cancelled");
      runTask(app_.registry().get<AppointmentRepository>().saveAppointment(a));
    }
  // The seeded draft must carry the id the holder is asked to load. No launcher runs in this test,
  // so the draft is created here.
  ASSERT_EQ(AssistSeed::draft().id, recordId());
  VisitWrapupRepository& wrapups = app_.registry().get<VisitWrapupRepository>();
  runTask(wrapups.createDraftIfAbsent(AssistSeed::draft()));

  // Outlives the holder made below: the suspended write still needs this object and its gate after
  // the holder is gone. The two lists stand outside it for the same reason.
  RefusedLaterNotes notes(app_.registry().get<VisitNoteRepository>());
  std::vector<AssistFollowUp> booked;
  std::vector<QString> dropped;
  // The holder is built by hand around the app's own readers. Just the notes and the follow-ups
  // are replaced, so that the write can be refused and the bookings counted.
  AssistCubit::Deps d;
  d.wrapups = &wrapups;
  d.notes = &notes;
  d.readFacts = [this](VisitRecord record, bool fa) {
    return app_.registry().get<WrapupFactsReader>().read(std::move(record), fa);
  };
  d.catalog = [this] { return app_.registry().get<WrapupCatalogLoader>().load(); };
  d.appointmentsOf = [this](QString patientId) {
    return app_.registry().get<AppointmentRepository>().getAppointmentsForPatient(std::move(patientId));
  };
  // Finishes at once, so the booking is complete before the line's save begins.
  d.bookFollowUp = [&booked](AssistFollowUp f) -> QCoro::Task<> {
    booked.push_back(std::move(f));
    co_return;
  };
  d.dropFollowUp = [&dropped](QString id) -> QCoro::Task<> {
    dropped.push_back(std::move(id));
    co_return;
  };
  d.now = [] { return SyncClock::now(); };
  // The signed-in member, as the app itself would pass it.
  d.userId = app_.registry().get<ClinicSession>().userId;
  d.mayWrite = true;
  // Held by pointer so that it can be destroyed in the middle of a write.
  auto cubit = std::make_unique<AssistCubit>(std::move(d));
  runTask(cubit->load(recordId(), false));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !cubit->state().loading && cubit->writable(); }));

  // The same request as the round's second one, built by hand because no round is stored here. Its
  // id names the run, its chain id does not.
  AssistRequest request;
  request.id = QStringLiteral("assist-run-1/r2");
  request.chainId = QStringLiteral("r2");
  request.kind = QStringLiteral("image");
  request.text = QStringLiteral("A periapical of 36?");
  request.teeth = {36};
  // Not awaited: the task has to be pending while the holder is destroyed.
  startDetached(cubit->laterResult(request, QStringLiteral("The result comes later"), QStringLiteral("PA of 36")),
                QStringLiteral("test"), QStringLiteral("later result"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return notes.waiting; })) << "the line is on its way";
  // The save is suspended at this point, so a booking found now was made before the line.
  ASSERT_EQ(booked.size(), 1u) << "booked before the line";
  EXPECT_EQ(booked[0].patientId, AssistSeed::patient);
  EXPECT_EQ(booked[0].note, "PA of 36");

  cubit.reset();  // the page closed while the line was being written
  // A zero timeout fires when the event loop next runs, which is inside the wait below and thus
  // after the holder was destroyed.
  notes.gate.start(0);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !dropped.empty(); })) << "the booking stood alone";
  // Compared as a whole list: the booking is dropped once, by its own id, and no other one is
  // touched.
  EXPECT_EQ(dropped, std::vector<QString>{booked[0].id});
}

TEST_F(AssistPageApp, IsReadOnlyOnceTheNextVisitBeganAndSaysWhenTheRecordIsNotHere) {
  // The seeded patient came back two weeks after the visit.
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + AssistSeed::patient));
  // The later visit is left as seeded here, which is what closes the session.
  AssistPage* page = openFromLauncher();
  ASSERT_TRUE(page);
  // A round that arrives after the close is still shown; its card just takes no answer.
  storeRound();
  AssistRequestCard* card = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (card = page->requestCard(QStringLiteral("assist-run-1/r1"))); }));
  EXPECT_FALSE(page->cubit()->writable());
  EXPECT_TRUE(page->bodyText().contains(u"This visit's assistant session is closed")) << page->bodyText().toStdString();
  EXPECT_FALSE(page->bodyText().contains(u"The assistant is off")) << "the closed line stands in its place";
  EXPECT_FALSE(card->answerShown());
  // The chip is still there for reading, but disabled.
  EXPECT_FALSE(card->chip(QStringLiteral("o1"))->isEnabled());
  ASSERT_TRUE(page->narrativeBox());
  EXPECT_FALSE(page->narrativeBox()->writable());
  // Goes past the disabled chip to the holder itself, which must refuse as well. The rule does not
  // rest on the widgets alone.
  runTask(page->cubit()->answer(card->request(), QStringLiteral("lingered"), QStringLiteral("Lingered")));
  // Lets pending store work come back first, so that a late write would be seen by the check that
  // follows.
  ASSERT_TRUE(waitForStoreWorkBack(app_.registry().get<AppDatabase>()));
  for (const VisitNote& n : notes()) EXPECT_NE(n.answerKey, u"lingered") << "nothing is written any more";

  // The id in this route belongs to no record.
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + AssistSeed::patient + QStringLiteral("/assist/not-here")));
  // Loading ends for a missing record too, so the page counts as loaded and carries an error in
  // its state.
  page = loadedPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->cubit()->state().error, QStringLiteral("not_found"));
  // The error code is for the code to act on; the person must see a sentence.
  EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("This wrap-up is not on this device.")))
      << shownTexts(page).join(u'|').toStdString();
}

}  // namespace
}  // namespace qiv::test
