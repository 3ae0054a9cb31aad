/*
 * Exercises interviews in a fully started app: an interview made and erased elsewhere, a form
 * answered page by page, the board's chips and the block on an unapproved rulebook. Rows reach the
 * app by two roads. InterviewDevice and putRow place them on the backend, from where sync has to
 * bring them, while saveInterview and appendTurn go straight to the app's own repository. Sync and
 * the widgets work in the background, so expectations on them poll with waitUntil before single
 * reads follow. The tests start the harness and sign in before they use the session's data.
 */
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/interview/interview_tombstone_client.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/base_form_session.h"
#include "domain/interview/interview_repository.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Another device of the clinic, signed in as the demo owner: it writes an
// interview with its turn and item as a device uploads them, and erases it
// at the patient's request.
class InterviewDevice {
 public:
  // Signs in through a BackendClient of its own, so what it writes reaches the app under test only
  // by way of the backend. The login is the demo username with the backend's synthetic domain
  // appended. The harness is kept by reference and must outlive this object, which is why the
  // tests declare it first.
  InterviewDevice(AppHarness& app) : app_(app) {
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    client_ = std::make_unique<BackendClient>(config, nullptr);
    const auto& user = app.demoUser(QStringLiteral("owner"));
    runTask(client_->auth().signInWithPassword(user.username + app.backend().syntheticDomain(), user.password));
  }
  // Takes the row by value and stamps the clinic, the change time and the deleted mark over
  // whatever the caller put there, so callers leave those three out. The upsert is awaited, so a
  // row can be read from the backend as soon as this returns.
  void write(const QString& table, Json row) {
    row["clinic_id"] = app_.demoClinicId();
    row["updated_at"] = SyncDate::toIso(DateTime::now());
    row["deleted"] = false;
    runTask(client_->rest().upsert(table, Json::array({row})));
  }
  // Sends the interview id alone, which asks for the whole interview to be erased. The same
  // procedure with p_item as well, as in eraseAnswer, erases one answer.
  Json erase(const QString& interviewId) {
    return runTask(client_->rest().rpc(QStringLiteral("interview_tombstone"), Json{{"p_interview", interviewId}}));
  }
  // The item id picks what goes. The caller doesn't say which turn holds the answer, so that has
  // to be found from the item.
  Json eraseAnswer(const QString& interviewId, const QString& itemId) {
    return runTask(client_->rest().rpc(QStringLiteral("interview_tombstone"),
                                       Json{{"p_interview", interviewId}, {"p_item", itemId}}));
  }

 private:
  AppHarness& app_;
  std::unique_ptr<BackendClient> client_;
};

// Follows one interview from the backend into this app's store, then its erasure along the same
// road, then attempts from this side to erase it again and to undo the erasure.
TEST(WholeAppInterviews, AnInterviewWrittenOnOneDeviceAndItsErasureReachTheOther) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();

  // Made after the app has signed in, so the writes below land while this device is already
  // running and must be picked up by its own sync; the test never calls syncNow.
  InterviewDevice other(app);
  const QString now = SyncDate::toIso(DateTime::now());
  other.write(QStringLiteral("interviews"), Json{{"id", "iv-app-1"},
                                                 {"patient_id", "p-app-1"},
                                                 {"kind", "new_problem"},
                                                 {"base_mode", "full"},
                                                 {"channel", "device"},
                                                 {"respondent", "patient"},
                                                 {"recorded_via", "patient"},
                                                 {"urgency", "today"},
                                                 {"budget_json", "{\"maxPages\":4}"},
                                                 {"pages_used", 1},
                                                 {"flags_json", "[]"},
                                                 {"profiles_json", "[]"},
                                                 {"context_snapshot_json", "{\"lang\":\"en\"}"},
                                                 {"started_at", now},
                                                 {"created_at", now}});
  // The engine's report of it, which no device writes.
  Json reported = *app.backend().row(QStringLiteral("interviews"), QStringLiteral("iv-app-1"));
  // The row is read back whole and put back with one column added, so the values the device wrote
  // stay in it. The report gives the erasure below something to remove.
  reported["patient_report_json"] = "{\"said\":\"toothache\"}";
  app.backend().putRow(QStringLiteral("interviews"), reported);
  // The payload columns hold JSON as text, not nested objects, hence the escaped quotes. This is
  // the interview's only turn before the erasure, which the turn count further down relies on.
  other.write(QStringLiteral("interview_turns"),
              Json{{"id", "iv-app-1:1:1"},
                   {"interview_id", "iv-app-1"},
                   {"patient_id", "p-app-1"},
                   {"seq", 1},
                   {"role", "patient"},
                   {"kind", "answers"},
                   {"payload_json", "{\"page\":\"pg\",\"answers\":[{\"q\":\"a\",\"text\":\"toothache\"}]}"},
                   {"created_at", now}});
  other.write(QStringLiteral("interview_items"), Json{{"id", "iv-app-1:complaint.main"},
                                                      {"interview_id", "iv-app-1"},
                                                      {"patient_id", "p-app-1"},
                                                      {"kind", "fact"},
                                                      {"attr", "complaint.main"},
                                                      {"attr_kind", "state"},
                                                      {"value_json", "{\"text\":\"toothache\"}"},
                                                      {"text", "toothache"},
                                                      {"polarity", "present"},
                                                      {"source", "patient_form"},
                                                      {"source_ref_json", "{}"},
                                                      {"conflicts_with_json", "[]"},
                                                      {"settles_json", "[]"},
                                                      {"status", "unreviewed"},
                                                      {"recorded_at", now},
                                                      {"created_at", now}});

  // This device pulls what the other wrote.
  std::optional<Interview> seen;
  // The interview, its items and its turns are separate tables and may not arrive together, so the
  // wait ends only when all three are here. Testing seen first keeps the other reads from running
  // before the interview exists.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    seen = runTask(interviews.getInterview(QStringLiteral("iv-app-1")));
    return seen && !runTask(interviews.getItems(QStringLiteral("iv-app-1"))).empty() &&
           !runTask(interviews.getTurns(QStringLiteral("iv-app-1"))).empty();
  }));
  // Two stored texts come back as typed values: "today" as an urgency tier, and the snapshot's
  // lang "en" as an interview that is not in Persian.
  EXPECT_EQ(seen->urgency, UrgencyTier::today);
  EXPECT_FALSE(seen->inPersian());
  EXPECT_EQ(runTask(interviews.getItems(QStringLiteral("iv-app-1")))[0].text, u"toothache");

  // The other device erases it; here it arrives erased and stays so.
  other.erase(QStringLiteral("iv-app-1"));
  // The interview's own mark and the item's are awaited one after the other, since one can arrive
  // before the other. Erasure keeps the rows: the interview is still found by id and the item is
  // still listed, only without content.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto i = runTask(interviews.getInterview(QStringLiteral("iv-app-1")));
    return i && i->isTombstoned();
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto items = runTask(interviews.getItems(QStringLiteral("iv-app-1")));
    return !items.empty() && items[0].tombstone;
  }));
  const auto erased = *runTask(interviews.getInterview(QStringLiteral("iv-app-1")));
  EXPECT_EQ(erased.patientReport, std::nullopt);
  EXPECT_EQ(runTask(interviews.getItems(QStringLiteral("iv-app-1")))[0].text, u"");
  // One turn was written and two are expected: the erasure adds a turn of its own after it. The
  // patient's turn keeps its first place and its payload shrinks to an empty object.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto turns = runTask(interviews.getTurns(QStringLiteral("iv-app-1")));
    return turns.size() == 2 && turns[0].payload == Json::object();
  }));
  // Erasing from this device: the server refuses what it does not know,
  // and the erasure of an erased interview changes nothing.
  InterviewTombstoneClient& eraser = app.registry().get<InterviewTombstoneClient>();
  // The refusal has to surface as an exception carrying the server's code. Returning normally
  // would hide a failed erasure from the caller, so that path is reported as a failure.
  try {
    runTask(eraser.tombstone(QStringLiteral("iv-unknown")));
    ADD_FAILURE() << "an unknown interview was erased";
  } catch (const InterviewTombstoneException& e) {
    EXPECT_EQ(e.code(), u"not_found");
  }
  // Must complete without throwing, so an erasure can be repeated, for instance when two devices
  // ask for the same one.
  runTask(eraser.tombstone(QStringLiteral("iv-app-1")));
  EXPECT_TRUE(runTask(interviews.getInterview(QStringLiteral("iv-app-1")))->isTombstoned());
  // A save from this device cannot bring the content back.
  Interview back = erased;
  // Starts from the erased copy, drops its flags and restores the report, as a device holding
  // older content might save it. The check after the save reads the store at once, without waiting
  // for a sync, so the mark has to survive the local write itself.
  back.flags.clear();
  back.patientReport = Json{{"said", "toothache"}};
  runTask(interviews.saveInterview(back));
  EXPECT_TRUE(runTask(interviews.getInterview(QStringLiteral("iv-app-1")))->isTombstoned());
}

// One answer erased on another device: this device blanks the item and takes
// the answer (and its follow-up) out of its copy of the turn; the other
// answers and the interview stay.
TEST(WholeAppInterviews, AnAnswerErasedOnAnotherDeviceLeavesThisOnesTurnToo) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  // The composition root's catalog is the shipped one: no dentist has
  // reviewed it, and the app runs on it as the demo's environment says.
  const InterviewCatalog catalog = runTask(app.registry().get<InterviewCatalogLoader>().load());
  // The count is exact, so adding or removing a catalog file means changing it here. Unsigned yet
  // usable is the combination that matters: it holds under the harness's usual environment, and
  // the last test changes that environment and expects usable() to be false.
  EXPECT_EQ(catalog.files.size(), 7u);
  EXPECT_FALSE(catalog.allSigned());
  EXPECT_TRUE(catalog.usable());
  EXPECT_TRUE(catalog.nextChecks.has_value());
  InterviewDevice other(app);
  const QString now = SyncDate::toIso(DateTime::now());
  other.write(QStringLiteral("interviews"), Json{{"id", "iv-app-2"},
                                                 {"patient_id", "p-app-2"},
                                                 {"kind", "new_problem"},
                                                 {"base_mode", "full"},
                                                 {"channel", "device"},
                                                 {"respondent", "patient"},
                                                 {"recorded_via", "patient"},
                                                 {"urgency", "none"},
                                                 {"budget_json", "{}"},
                                                 {"pages_used", 1},
                                                 {"flags_json", "[]"},
                                                 {"profiles_json", "[]"},
                                                 {"started_at", now},
                                                 {"created_at", now}});
  // The three question ids test how follow-ups are matched. Erasing "med" must also take
  // "med.dose", whose id continues with a dot, but leave "meds", which merely begins with the same
  // letters. A plain prefix comparison would wrongly remove all three.
  other.write(QStringLiteral("interview_turns"),
              Json{{"id", "iv-app-2:1:1"},
                   {"interview_id", "iv-app-2"},
                   {"patient_id", "p-app-2"},
                   {"seq", 1},
                   {"role", "patient"},
                   {"kind", "answers"},
                   {"payload_json",
                    "{\"answers\":[{\"q\":\"med\",\"text\":\"warfarin\"},"
                    "{\"q\":\"med.dose\",\"text\":\"5 mg\"},{\"q\":\"meds\",\"text\":\"kept\"}]}"},
                   {"created_at", now}});
  // source_ref_json ties the item to its answer by turn id and question "med". The attr can't
  // serve for that: "med.warfarin" equals none of the question ids in the turn.
  other.write(QStringLiteral("interview_items"),
              Json{{"id", "iv-app-2:med"},
                   {"interview_id", "iv-app-2"},
                   {"patient_id", "p-app-2"},
                   {"kind", "fact"},
                   {"attr", "med.warfarin"},
                   {"attr_kind", "state"},
                   {"value_json", "{}"},
                   {"text", "warfarin"},
                   {"polarity", "present"},
                   {"source", "patient_form"},
                   {"source_ref_json", "{\"turn\":\"iv-app-2:1:1\",\"question\":\"med\"}"},
                   {"conflicts_with_json", "[]"},
                   {"settles_json", "[]"},
                   {"status", "unreviewed"},
                   {"recorded_at", now},
                   {"created_at", now}});
  // Both the item and the turn must be in the local store before the erasure. Otherwise the first
  // pull could bring rows already blanked, and the test would pass without this device ever
  // changing a copy it held.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !runTask(interviews.getItems(QStringLiteral("iv-app-2"))).empty() &&
           !runTask(interviews.getTurns(QStringLiteral("iv-app-2"))).empty();
  }));

  other.eraseAnswer(QStringLiteral("iv-app-2"), QStringLiteral("iv-app-2:med"));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto items = runTask(interviews.getItems(QStringLiteral("iv-app-2")));
    return !items.empty() && items[0].tombstone;
  }));
  // Compares the whole payload, so a leftover "med" or "med.dose" fails as surely as a lost
  // "meds". As with a whole interview, the erasure appears as a second turn.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto turns = runTask(interviews.getTurns(QStringLiteral("iv-app-2")));
    return turns.size() == 2 && turns[0].payload == Json::parse(R"({"answers":[{"q":"meds","text":"kept"}]})");
  }));
  // The item is blanked but still listed, and the interview itself must not carry the mark:
  // erasing one answer stays within that answer.
  EXPECT_EQ(runTask(interviews.getItems(QStringLiteral("iv-app-2")))[0].text, u"");
  EXPECT_FALSE(runTask(interviews.getInterview(QStringLiteral("iv-app-2")))->isTombstoned());
}

// The offline interview through the app's own wiring, with no engine: the
// shipped catalog plans the base form, the patient's pages are stored as
// answers turns with their items, an urgent word switches to the urgent
// page, and the stored turns replay to the same session.
TEST(WholeAppInterviews, ABaseFormInterviewRunsThroughTheStoreWithoutTheEngine) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  const InterviewCatalog catalog = runTask(app.registry().get<InterviewCatalogLoader>().load());

  // Built by hand and saved before the first page, since the turns and items below are stored
  // under its id. The snapshot supplies the language, sex, age and visit classes.
  Interview interview;
  interview.id = QStringLiteral("iv-app-3");
  interview.patientId = QStringLiteral("p-app-3");
  interview.contextSnapshot = Json::parse(R"({"lang":"en","sex":"male","age":40,"classes":["invasive"]})");
  interview.startedAt = interview.createdAt = interview.updatedAt = DateTime::now();
  runTask(interviews.saveInterview(interview));
  // The same catalog and inputs serve the live session and the replay at the end. With different
  // ones the replay could plan other pages, and comparing the two sessions would prove nothing.
  const BaseFormInputs inputs = BaseFormInputRules::baseFormInputsFor(interview, std::nullopt);
  BaseFormSession session(catalog, inputs);
  ASSERT_TRUE(session.current());
  EXPECT_EQ(session.current()->id, u"base");

  // Plays one page the way the app stores it: submit to the session, append the answers as a turn,
  // then save the items drawn from them. The turn comes first because the items need its id and
  // creation time. What is stored is out.answers, the session's own result, not the map passed in.
  const auto submitPage = [&](const AnswerMap& answers) {
    // Copied before submit, because submitting moves the session on. Afterwards current() is the
    // next page, or null when the form is done, and the turn would be filed under the wrong page.
    const InterviewPage page = *session.current();
    const BaseSubmitOutcome out = session.submit(answers);
    Json list = Json::array();
    for (const auto& [id, answer] : out.answers.entries()) list.push_back(answer.toJson());
    const InterviewTurn turn =
        runTask(interviews.appendTurn(interview.id, TurnKind::answers, interview.patientId,
                                      Json{{"page", page.id.toStdString()}, {"answers", list}}, TurnRole::patient));
    runTask(interviews.saveItems(BaseFormItems::itemsForPage(out.answers, interview, turn.createdAt, page, turn.id)));
    return out;
  };
  // The complaint mentions a swollen face, and submitting this page raises the tier to today. The
  // session then offers the page "urgent" where a calm form would go elsewhere.
  AnswerMap base;
  base.put("complaint.main",
           InterviewAnswer{.q = "complaint.main", .text = QString("A bad toothache, my face is swollen")});
  base.put("safety.anticoag", InterviewAnswer{.q = "safety.anticoag", .selected = {"yes"}});
  const BaseSubmitOutcome first = submitPage(base);
  EXPECT_EQ(first.raisedTo, UrgencyTier::today);
  ASSERT_TRUE(session.current());
  EXPECT_EQ(session.current()->id, u"urgent");

  // Answers whatever questions the catalog puts on the urgent page, so the test doesn't depend on
  // their ids or number. Saying "no" to all of them finishes the form but doesn't lower the tier,
  // which the replay below still finds at today.
  AnswerMap urgent;
  for (const InterviewQuestion& q : session.current()->questions)
    urgent.put(q.id, InterviewAnswer{.q = q.id, .selected = {"no"}});
  EXPECT_EQ(submitPage(urgent).step, BaseStep::done);
  EXPECT_TRUE(runTask(interviews.endInterview(interview.id, {}, InterviewEndReason::covered)));

  // What the store holds replays to the same session.
  const auto turns = runTask(interviews.getTurns(interview.id));
  // Two pages submitted, two turns stored: ending the interview adds none, unlike an erasure.
  ASSERT_EQ(turns.size(), 2u);
  // Turns the stored JSON back into session input: the answers are keyed again by their q, and the
  // page id is kept beside them. The order of the turns is the order in which the pages are
  // replayed.
  std::vector<BaseTurn> replayed;
  for (const InterviewTurn& t : turns) {
    AnswerMap answers;
    for (const Json& a : t.payload["answers"]) {
      const InterviewAnswer answer = InterviewAnswer::fromJson(a);
      answers.put(answer.q, answer);
    }
    replayed.push_back({answers, jsonString(t.payload, "page")});
  }
  // A null current page means the replay ran to the end as the live session did. Equal answers
  // show that nothing was lost in the trip through JSON and the store.
  const BaseFormSession again = BaseFormSession::replay(catalog, inputs, replayed);
  EXPECT_EQ(again.current(), nullptr);
  EXPECT_EQ(again.tier(), UrgencyTier::today);
  EXPECT_EQ(again.answers(), session.answers());
  const auto items = runTask(interviews.getItems(interview.id));
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const InterviewItem& i) {
    return i.attr == u"complaint.main" && i.text.contains(u"toothache");
  }));
  EXPECT_TRUE(runTask(interviews.getInterview(interview.id))->endedAt.has_value());
}

// An app whose environment does not say it runs the rulebook as it ships
// (every hosted backend's) starts no interview on it: the start rules wait
// for a dentist's approval of every core file.
// A second interview of the visit's day tells its own tier: a walk-in seen
// "today" by the tablet whose phone interview later told an emergency shows
// "Urgent: see now" on the board, not "See today".
TEST(WholeAppInterviews, ASecondInterviewOfTheDayTellsItsOwnTierOnTheBoard) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  const QString clinic = app.demoClinicId();
  // Gives an empty text when the clinic has no operatories, and the assertion below then stops the
  // test before a visit without a chair is written.
  const QString chair = ClinicConfig::instance().operatories.value(0);
  ASSERT_FALSE(chair.isEmpty());
  const DateTime now = DateTime::now();
  // Twenty minutes ago, but never before the clinic's day began. At 00:10 the plain subtraction
  // gives 23:50 of the day before, and the visit would not be one of today's; the clamp makes it
  // 00:00.
  const DateTime start = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(20min));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("iv2-p"), clinic, QStringLiteral("Mina"),
                                         QStringLiteral("Rahimi"), std::nullopt));
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(QStringLiteral("iv2-v"), clinic, QStringLiteral("iv2-p"), start,
                                       QStringLiteral("arrived"), chair));
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);

  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  // Stores an interview with a given tier directly, without running a form, and adds an answers
  // turn with an empty list so that it counts as begun by the patient. It sets no end, so both
  // interviews stay open.
  const auto answered = [&](const char* id, std::optional<QString> visit, UrgencyTier tier, DateTime at,
                            InterviewChannel channel) {
    Interview i;
    i.id = QString::fromLatin1(id);
    i.patientId = QStringLiteral("iv2-p");
    i.appointmentId = std::move(visit);
    i.channel = channel;
    i.urgency = tier;
    i.contextSnapshot = Json::parse(R"({"lang":"en"})");
    i.startedAt = i.createdAt = i.updatedAt = at;
    runTask(interviews.saveInterview(i));
    runTask(interviews.appendTurn(i.id, TurnKind::answers, i.patientId,
                                  Json{{"page", "base"}, {"answers", Json::array()}}, TurnRole::patient));
  };
  // Only the tablet's interview names the visit. The phone's has no appointment, so the board must
  // connect it to the card through the patient. It is also the later of the two, started one
  // minute ago against ten.
  answered("iv2-tablet", QStringLiteral("iv2-v"), UrgencyTier::today, now.subtract(10min), InterviewChannel::device);
  answered("iv2-phone", std::nullopt, UrgencyTier::emergency, now.subtract(1min), InterviewChannel::link);

  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  // Reads the card afresh on each call, because the board changes as data arrives. While the card
  // isn't there the list is empty, so the wait simply goes on.
  const auto chipLabels = [&] {
    QStringList out;
    if (const std::optional<BoardCardItem> card = board->cardItem(QStringLiteral("iv2-v")))
      for (const FrontDeskChip& chip : card->chips) out << chip.label;
    return out;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chipLabels().contains(QStringLiteral("Urgent: see now")); }))
      << chipLabels().join(u'|').toStdString();
  // The emergency label must replace the milder one, not stand beside it: two tiers on one card
  // would leave the front desk to choose.
  EXPECT_FALSE(chipLabels().contains(QStringLiteral("See today")));
}

// Reception runs a new interview after a visit's is finished: the board's
// chip of the finished interview opens the start sheet (reception sees no
// report), whose Start hands the device over on a new interview of the visit.
TEST(WholeAppInterviews, ReceptionRunsANewInterviewOnceTheVisitsIsFinished) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  // Set before the sheet is opened: the Start button is expected to be enabled below, and a plan
  // with blockers would stand in the way.
  ASSERT_TRUE(app.setExitCode(QStringLiteral("246810")));
  const QString clinic = app.demoClinicId();
  const QString chair = ClinicConfig::instance().operatories.value(0);
  const DateTime now = DateTime::now();
  const DateTime start = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(20min));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("iv3-p"), clinic, QStringLiteral("Reza"),
                                         QStringLiteral("Karimi"), std::nullopt));
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(QStringLiteral("iv3-v"), clinic, QStringLiteral("iv3-p"), start,
                                       QStringLiteral("arrived"), chair));
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  // The end time and reason are what make this interview finished. It carries the visit's id, so
  // the visit already has an interview when the board is opened.
  Interview finished;
  finished.id = QStringLiteral("iv3-done");
  finished.patientId = QStringLiteral("iv3-p");
  finished.appointmentId = QStringLiteral("iv3-v");
  finished.contextSnapshot = Json::parse(R"({"lang":"en"})");
  finished.startedAt = finished.createdAt = finished.updatedAt = now.subtract(15min);
  finished.endedAt = now.subtract(5min);
  finished.endReason = InterviewEndReason::covered;
  runTask(interviews.saveInterview(finished));
  runTask(interviews.appendTurn(finished.id, TurnKind::answers, finished.patientId,
                                Json{{"page", "base"}, {"answers", Json::array()}}, TurnRole::patient));

  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  // Holds a copy of the chip's callback, since the card it comes from is local to the polling
  // lambda and gone after each round. It stays empty while the chip is absent or has no action,
  // and the wait ends once it can be called. The call itself is made outside the wait, so it
  // happens once.
  std::function<void()> tap;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    if (const std::optional<BoardCardItem> card = board->cardItem(QStringLiteral("iv3-v")))
      for (const FrontDeskChip& chip : card->chips)
        if (chip.label == u"Form ready") tap = chip.onTap;
    return bool(tap);
  })) << "the finished interview's chip offers a way on";
  tap();
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  // A QPointer, because the sheet closes once the interview starts; it turns null then, where a
  // plain pointer would dangle.
  QPointer<InterviewStartSheet> sheet = openInterviewStartSheet();
  ASSERT_TRUE(sheet->plan().appointment);
  EXPECT_EQ(sheet->plan().appointment->id, u"iv3-v");
  // Checked before the click: a disabled button ignores the mouse, and the test would then fail
  // only later, waiting for a kiosk page that never comes.
  QWidget* startButton = sheet->part(QStringLiteral("startSheet:start"));
  ASSERT_TRUE(startButton && startButton->isEnabled());
  QTest::mouseClick(startButton, Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<PatientModePage>() != nullptr; }))
      << app.location().toStdString();
  // Leaves out the finished interview by id and asks for an open one on the same visit, so
  // reopening the old one would not pass. The store is read once, without a wait: the new
  // interview must be stored by the time the kiosk page is showing.
  std::optional<Interview> fresh;
  for (const Interview& i : runTask(interviews.getForPatient(QStringLiteral("iv3-p"))))
    if (i.id != finished.id && i.appointmentId == u"iv3-v" && i.isOpen()) fresh = i;
  EXPECT_TRUE(fresh) << "a new interview of the visit";
}

// The environment is changed before start(), so the app comes up with it. The catalog still loads,
// but the loader reports it as not usable and it offers no next checks, whereas the second test
// finds the same catalog usable.
TEST(WholeAppInterviews, WithoutTheDemosWordTheUnreviewedRulebookBlocksTheStart) {
  AppHarness app;
  app.addEnvironment(QStringLiteral("QIV_UNREVIEWED_RULEBOOK"), QString());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewCatalogLoader& loader = app.registry().get<InterviewCatalogLoader>();
  EXPECT_FALSE(runTask(loader.usable()));
  EXPECT_FALSE(runTask(loader.load()).nextChecksFor());
}

}  // namespace
}  // namespace qiv::test
