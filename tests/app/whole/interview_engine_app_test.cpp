// An interview run from start to report against the local backend's own
// engine through the app's wiring: the engine's pages, read-back, report
// and structured items come back to this device through sync; and a
// device whose copy of the row is older than the engine's end writes over
// none of it.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_repository.h"
#include "data/interview/interview_engine.h"
#include "data/interview/patient_link_client.h"
#include "data/interview/supabase_interview_engine.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/entities/status_codes.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_repository.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

InterviewAnswer answerOf(const char* json) { return InterviewAnswer::fromJson(Json::parse(json)); }

TEST(WholeAppInterviewEngine, AnInterviewRunsFromStartToReportAndItsTurnsComeBack) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  InterviewEngine& engine = app.registry().get<InterviewEngine>();
  ASSERT_TRUE(app.registry().isRegistered<PatientLinkClient>());

  QString patientId;
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted"))
      patientId = jsonString(row, "id");
  ASSERT_FALSE(patientId.isEmpty());
  Interview interview;
  interview.id = QStringLiteral("iv-engine-app");
  interview.patientId = patientId;
  interview.startedAt = DateTime::now();
  interview.budget = Json{{"maxPages", 3}};
  interview.contextSnapshot = Json{{"lang", "en"}};
  runTask(interviews.saveInterview(interview));
  // The engine needs the interview on the server.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("interviews"), interview.id).has_value(); }));

  const EngineReply opening = runTask(engine.start(interview.id));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(opening));
  EXPECT_EQ(std::get<EnginePage>(opening).page.id, u"own");
  const EngineReply pain =
      runTask(engine.answers(interview.id, 1, {answerOf(R"({"q":"own.reason","selected":["pain"]})")}));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(pain));
  EXPECT_EQ(std::get<EnginePage>(pain).round, 2);
  EXPECT_EQ(std::get<EnginePage>(pain).page.id, u"pain");
  const EngineReply medical = runTask(engine.answers(interview.id, 2, {answerOf(R"({"q":"pain.level","number":9})")}));
  ASSERT_TRUE(std::holds_alternative<EnginePage>(medical));
  EXPECT_EQ(engineReplyUrgency(medical), UrgencyTier::today);
  const EngineReply readback =
      runTask(engine.answers(interview.id, 3, {answerOf(R"({"q":"med.anticoag","selected":["yes"]})")}));
  ASSERT_TRUE(std::holds_alternative<EngineReadback>(readback));
  const auto& lines = std::get<EngineReadback>(readback).lines;
  ASSERT_EQ(lines.size(), 3u);
  std::vector<ReadbackLineResult> results;
  for (size_t i = 0; i < lines.size(); ++i) results.push_back({qint64(i), true, std::nullopt, false});
  const EngineReply reported =
      runTask(engine.finishReadback(interview.id, QString(), QStringLiteral("Can I eat?"), results));
  ASSERT_TRUE(std::holds_alternative<EngineReport>(reported));
  const PatientReport& report = std::get<EngineReport>(reported).report;
  EXPECT_TRUE(report.urgentToday);
  ASSERT_EQ(report.prep.size(), 1u);
  EXPECT_TRUE(report.prep[0].contains(u"blood thinner"));
  EXPECT_EQ(report.questions, std::vector<QString>{QStringLiteral("Can I eat?")});

  // The engine's turns, the report and the end reach this device as the
  // hosted engine's do: the report ends the interview, here on its page
  // allowance (the closing page was left unasked).
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->patientReport && stored->endedAt && runTask(interviews.getTurns(interview.id)).size() >= 9;
  }));
  const Interview ended = *runTask(interviews.getInterview(interview.id));
  EXPECT_EQ(PatientReport::fromJson(*ended.patientReport), report);
  EXPECT_EQ(ended.endReason, std::optional<InterviewEndReason>(InterviewEndReason::budget));
  std::vector<QString> kinds;
  std::vector<QString> origins;
  for (const InterviewTurn& turn : runTask(interviews.getTurns(interview.id))) {
    kinds.push_back(code(turn.kind));
    if (turn.kind == TurnKind::page) origins.push_back(jsonString(turn.payload, "origin"));
  }
  EXPECT_EQ(kinds, (std::vector<QString>{"event", "page", "page", "event", "page", "readback", "readback",
                                         "patient_report", "structure"}));
  EXPECT_EQ(origins, (std::vector<QString>{"own", "ai", "ai"}));

  // The dentist's report, built by the engine at the end without being
  // asked: each answer filed as an item.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(interviews.getItems(interview.id)).size() == 3; }));
  bool anticoag = false;
  for (const InterviewItem& item : runTask(interviews.getItems(interview.id))) {
    EXPECT_TRUE(item.runId);
    anticoag = anticoag || (item.attr == u"med.anticoag" && item.polarity == Polarity::present);
  }
  EXPECT_TRUE(anticoag);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto stored = runTask(interviews.getInterview(interview.id));
    return stored && stored->structureState == QStringLiteral("done");
  }));
  // Asked again without force, the engine keeps the run it made; the
  // ended interview takes no more answers.
  EXPECT_EQ(runTask(engine.structure(interview.id)), QStringLiteral("done"));
  EXPECT_EQ(runTask(interviews.getItems(interview.id)).size(), 3u);
  try {
    runTask(engine.answers(interview.id, 4, {}));
    ADD_FAILURE() << "an ended interview took answers";
  } catch (const EngineException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("interview_ended"));
  }
}

// The kiosk of the clinic, signed in on a device of its own: it runs an
// interview through the engine to the report, which ends the interview on
// the server.
class KioskDevice {
 public:
  explicit KioskDevice(AppHarness& app) {
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    client_ = std::make_unique<BackendClient>(config, nullptr);
    const auto& user = app.demoUser(QStringLiteral("owner"));
    runTask(client_->auth().signInWithPassword(user.username + app.backend().syntheticDomain(), user.password));
    engine_ = std::make_unique<SupabaseInterviewEngine>([this]() -> FunctionsClient& { return client_->functions(); },
                                                        std::make_shared<QtSyncTimers>());
  }
  bool runToReport(const QString& id) {
    runTask(engine_->start(id));
    runTask(engine_->answers(id, 1, {answerOf(R"({"q":"own.reason","selected":["pain"]})")}));
    runTask(engine_->answers(id, 2, {answerOf(R"({"q":"pain.level","number":9})")}));
    const EngineReply readback =
        runTask(engine_->answers(id, 3, {answerOf(R"({"q":"med.anticoag","selected":["yes"]})")}));
    if (!std::holds_alternative<EngineReadback>(readback)) return false;
    std::vector<ReadbackLineResult> results;
    for (size_t i = 0; i < std::get<EngineReadback>(readback).lines.size(); ++i)
      results.push_back({qint64(i), true, std::nullopt, false});
    return std::holds_alternative<EngineReport>(runTask(engine_->finishReadback(id, QString(), QString(), results)));
  }

 private:
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<SupabaseInterviewEngine> engine_;
};

// The engine ends an interview with its report while this device holds the
// row as it was before (its pulls and notices kept from it). Then this
// device writes its older copy: the visit goes to the chair (the visit hook
// ends the interviews it thinks open), or the patient's rating is saved on
// the row as the kiosk does when the engine cannot take it. Once it syncs,
// the server and this device hold the engine's report and its dentist's
// report; the engine's end stays unless this device's own end came later.
TEST(WholeAppInterviewEngine, AnOlderCopyOnADeviceWritesOverNoneOfTheEnginesReportOrEnd) {
  AppHarness app;
  app.backend().setRealtimeMode(StandInRealtimeMode{.refuseJoins = true});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  InterviewRepository& interviews = app.registry().get<InterviewRepository>();
  AppointmentRepository& appointments = app.registry().get<AppointmentRepository>();
  SyncEngine& sync = app.registry().get<SyncEngine>();
  KioskDevice kiosk(app);
  QString patientId;
  for (const Json& row : app.backend().rows(QStringLiteral("patients")))
    if (jsonString(row, "clinic_id") == app.demoClinicId() && !jsonBool(row, "deleted"))
      patientId = jsonString(row, "id");
  ASSERT_FALSE(patientId.isEmpty());

  enum class Write { chair, rating };
  for (const Write write : {Write::chair, Write::rating}) {
    const bool chair = write == Write::chair;
    SCOPED_TRACE(chair ? "at the chair" : "a rating");
    const QString id = chair ? QStringLiteral("iv-stale-chair") : QStringLiteral("iv-stale-rating");
    const QString visitId = id + QStringLiteral("-visit");
    app.backend().putRow(QStringLiteral("appointments"),
                         backendVisitRow(visitId, app.demoClinicId(), patientId, DateTime::now().truncatedToSeconds(),
                                         VisitStatus::arrived));
    Interview interview;
    interview.id = id;
    interview.patientId = patientId;
    interview.appointmentId = visitId;
    interview.startedAt = DateTime::now();
    interview.budget = Json{{"maxPages", 3}};
    interview.contextSnapshot = Json{{"lang", "en"}};
    runTask(interviews.saveInterview(interview));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      const QList<Appointment> visits = runTask(appointments.getAppointmentsForPatient(patientId));
      return app.backend().row(QStringLiteral("interviews"), id) &&
             std::any_of(visits.begin(), visits.end(), [&](const Appointment& a) { return a.id == visitId; });
    }));

    // From here this device pulls nothing until it syncs again.
    app.backend().addFault(StandInFault{
        .path = QStringLiteral("/rest/v1/rpc/sync_pull"), .times = -1, .action = StandInFault::Action::drop});
    app.backend().addFault(StandInFault{.path = QStringLiteral("/rest/v1/interviews"),
                                        .method = "GET",
                                        .times = -1,
                                        .action = StandInFault::Action::drop});
    ASSERT_TRUE(kiosk.runToReport(id));
    const Json engines = *app.backend().row(QStringLiteral("interviews"), id);
    ASSERT_FALSE(engines.value("ended_at", Json()).is_null());
    ASSERT_EQ(engines.value("structure_state", Json()), Json("done"));
    const Interview older = *runTask(interviews.getInterview(id));
    ASSERT_FALSE(older.endedAt) << "this device already holds the engine's end";

    if (chair) {
      ASSERT_TRUE(runTask(appointments.setVisitStatus(visitId, VisitStatus::inChair)));
      ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(interviews.getInterview(id))->endedAt.has_value(); }));
    } else {
      Interview rated = older;
      rated.patientRating = 4;
      runTask(interviews.saveInterview(rated));
    }
    app.backend().clearFaults();
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return sync.snapshot().pending == 0;
    }));
    runTask(sync.syncNow());  // what the push left on the server comes back

    const Json server = *app.backend().row(QStringLiteral("interviews"), id);
    const Interview here = *runTask(interviews.getInterview(id));
    EXPECT_EQ(server.value("patient_report_json", Json()), engines.value("patient_report_json", Json()));
    EXPECT_EQ(server.value("structure_state", Json()), Json("done"));
    EXPECT_EQ(server.value("structure_run_id", Json()), engines.value("structure_run_id", Json()));
    ASSERT_TRUE(here.patientReport);
    EXPECT_EQ(toJsonText(*here.patientReport), jsonString(engines, "patient_report_json"));
    EXPECT_EQ(here.structureRunId, jsonOptString(engines, "structure_run_id"));
    ASSERT_TRUE(here.endReason);
    EXPECT_EQ(jsonOptString(server, "end_reason"), std::optional(code(*here.endReason)));
    // This device keeps instants to the second.
    const auto endOf = [](const Json& row) {
      const auto at = SyncDate::parse(row.value("ended_at", Json()));
      return at ? std::optional(at->truncatedToSeconds()) : std::nullopt;
    };
    EXPECT_EQ(endOf(server), here.endedAt);
    if (chair) {
      EXPECT_TRUE(here.flags.count(QStringLiteral("went_to_chair")));
    } else {
      // Nothing of the end came from this device: the engine's stays.
      EXPECT_EQ(server.value("end_reason", Json()), engines.value("end_reason", Json()));
      EXPECT_EQ(server.value("ended_at", Json()), engines.value("ended_at", Json()));
      EXPECT_EQ(server.value("patient_rating", Json()), Json(4));
      EXPECT_EQ(here.patientRating, std::optional<qint64>(4));
    }
  }
}

}  // namespace
}  // namespace qiv::test
