// Starting an interview through the app's own wiring: the composition root's
// starter prepares the visit's plan for a seeded patient, starts the
// interview with its context snapshot and pack over the real store, and the
// row reaches the clinic's backend, where another device of the clinic
// reads it open.

#include "backend/backend_client.h"
#include "backend/rest_client.h"
#include "backend/rest_query.h"
#include "core/di/service_registry.h"
#include "data/interview/interview_starter.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/appointments/appointment_types.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(WholeAppInterviewStarter, AnInterviewStartsForASeededPatientAndAnotherDeviceReadsItOpen) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  const QString clinic = app.demoClinicId();
  const QString patient = QStringLiteral("start-p1");
  const DateTime visitAt = DateTime::now().truncatedToSeconds().add(std::chrono::minutes(30));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(patient, clinic, QStringLiteral("Sara"), QStringLiteral("Starter"),
                                         QStringLiteral("09121230000"), QDate(1990, 5, 4)));
  Json visit = backendVisitRow(QStringLiteral("start-a1"), clinic, patient, visitAt, QStringLiteral("arrived"));
  visit["type_code"] = "treatment";
  app.backend().putRow(QStringLiteral("appointments"), visit);
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow());
        return runTask(patients.getPatientById(patient)).has_value();
      },
      90000));

  Appointment appointment;
  appointment.id = QStringLiteral("start-a1");
  appointment.patientId = patient;
  appointment.startTime = visitAt;
  appointment.endTime = visitAt.add(std::chrono::minutes(30));
  appointment.visitStatus = QStringLiteral("arrived");
  appointment.typeCode = QStringLiteral("treatment");
  InterviewStarter& starter = app.registry().get<InterviewStarter>();
  EXPECT_FALSE(runTask(starter.prepare(appointment, QStringLiteral("nobody"))).has_value());
  const std::optional<InterviewStartPlan> plan = runTask(starter.prepare(appointment, patient));
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->kind, InterviewKind::continuation);
  EXPECT_FALSE(plan->interview.has_value());
  // The shipped catalog is signed: only the clinic's missing exit code can stop the start.
  for (InterviewBlocker b : plan->blockers) EXPECT_EQ(b, InterviewBlocker::noExitCode);

  const Interview started = runTask(starter.start(*plan, false, plan->kind, false));
  const std::optional<Interview> stored = runTask(app.registry().get<InterviewRepository>().getInterview(started.id));
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->isOpen());
  EXPECT_EQ(stored->appointmentId, std::optional<QString>(QStringLiteral("start-a1")));
  ASSERT_TRUE(stored->contextSnapshot.has_value());
  const Json& snapshot = *stored->contextSnapshot;
  EXPECT_EQ(snapshot["lang"], "en");
  EXPECT_EQ(snapshot["classes"], Json::array({"every"}));
  EXPECT_TRUE(snapshot.contains("age"));
  EXPECT_EQ(snapshot["ownWords"], true);
  ASSERT_TRUE(snapshot.contains("pack"));
  EXPECT_EQ(snapshot["pack"]["lines"][0]["id"], "device.copy");
  EXPECT_EQ(snapshot["pack"]["visitType"], "Treatment session");
  EXPECT_EQ(stored->budget, (Json{{"maxPages", ClinicConfig::instance().interview.pagesFor(plan->kind)}}));
  // The rulebook no dentist reviewed is recorded as the draft it is.
  EXPECT_TRUE(stored->catalogVersion.value_or(QString()).contains(u"-draft"));

  // The visit now has its interview: preparing again finds it open.
  const std::optional<InterviewStartPlan> again = runTask(starter.prepare(appointment, patient));
  ASSERT_TRUE(again && again->open());
  EXPECT_EQ(again->open()->id, started.id);

  // Another device of the clinic reads it from the backend, open.
  runTask(sync.syncNow());
  BackendConfig config;
  config.baseUrl = app.backend().baseUrl();
  config.anonKey = app.backend().anonKey();
  BackendClient other(config, nullptr);
  const auto& receptionist = app.demoUser(QStringLiteral("receptionist"));
  runTask(
      other.auth().signInWithPassword(receptionist.username + app.backend().syntheticDomain(), receptionist.password));
  const Json rows =
      runTask(other.rest().select(RestQuery(QStringLiteral("interviews")).eq(QStringLiteral("id"), started.id)));
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_TRUE(rows[0]["ended_at"].is_null()) << rows.dump();
  EXPECT_EQ(rows[0]["appointment_id"], "start-a1");
  EXPECT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
