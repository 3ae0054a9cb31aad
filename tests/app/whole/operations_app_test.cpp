// The front desk's read model through the app's own wiring: the real store,
// the local backend, the composition root's registrations.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "data/analytics/operations_service.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_state.h"
#include "presentation/features/patients/patient_list_page.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QPointer>
#include <QSignalSpy>
#include <chrono>

namespace qiv::test {
namespace {

// The patient is active and has a fixed creation date. With the clock at August 2024 or later, a
// visit placed 213 days back still falls after created_at.
Json opsPatientRow(const QString& id, const QString& clinic, const QString& first, const QString& last) {
  const QString stamp = backendInstant(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"first_name", first},
              {"last_name", last},
              {"status", "active"},
              {"created_at", backendInstant(DateTime::utc(2024, 1, 1))},
              {"updated_at", stamp},
              {"deleted", false}};
}

// The visit always lasts 30 minutes from `start`. The two status fields are passed separately and
// nothing here ties them together, so a caller must give a matching pair, such as "Completed" with
// "completed". Both stamps are the time of the call, even for a visit that lies in the past.
Json opsVisitRow(const QString& id, const QString& clinic, const QString& patient, const DateTime& start,
                 const QString& status, const QString& visitStatus) {
  const QString stamp = backendInstant(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"patient_id", patient},
              {"operatory_id", "Chair 1"},
              {"start_time", backendInstant(start)},
              {"end_time", backendInstant(start.add(std::chrono::minutes(30)))},
              {"status", status},
              {"visit_status", visitStatus},
              {"confirmation_status", "unconfirmed"},
              {"created_at", stamp},
              {"updated_at", stamp},
              {"deleted", false}};
}

// The empty patient_id makes this a request from someone not on the roster; the person is known
// only by contact_name and contact_info.
Json opsLeadRow(const QString& id, const QString& clinic) {
  const QString stamp = backendInstant(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"patient_id", ""},
              {"reason", "Cleaning"},
              {"priority", "normal"},
              {"status", "waiting"},
              {"source", "public"},
              {"contact_name", "Online Caller"},
              {"contact_info", "0912 000 0000"},
              {"created_at", stamp},
              {"updated_at", stamp},
              {"deleted", false}};
}

bool boardHas(const TodayBoard& board, const QString& id) {
  for (const TodayAppointment& a : board.appointments)
    if (a.id == id) return true;
  return false;
}

TEST(WholeAppOperations, APulledVisitReachesTheLiveTodayBoardAndThePatientListSegments) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  const QString clinic = app.demoClinicId();

  // A patient last seen seven months ago, and an online request from a newcomer.
  app.backend().putRow(QStringLiteral("patients"), opsPatientRow("ops-p1", clinic, "Recall", "Patient"));
  // 24 * 213 is 5112 hours, or about seven months. This is the patient's only visit at first, so
  // nothing newer or upcoming keeps the recall from falling due.
  app.backend().putRow(QStringLiteral("appointments"),
                       opsVisitRow("ops-past", clinic, "ops-p1",
                                   DateTime::now().truncatedToSeconds().subtract(std::chrono::hours(24 * 213)),
                                   "Completed", "completed"));
  app.backend().putRow(QStringLiteral("appointment_requests"), opsLeadRow("ops-lead", clinic));
  SyncEngine& sync = app.registry().get<SyncEngine>();
  // The rows were put on the backend only; this pull brings them into the local store before the
  // board and the list first read it.
  runTask(sync.syncNow());

  OperationsService& ops = app.registry().get<OperationsService>();
  ASSERT_TRUE(ops.available());
  auto board = ops.watchToday();
  // The spy is attached before start(), so the first reading cannot be missed.
  QSignalSpy boards(board.get(), &TodayBoardStream::boardRead);
  board->start();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !boards.isEmpty(); }));

  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  auto* list = app.pageAs<PatientListPage>();
  ASSERT_TRUE(list);
  // `list` is captured by reference: when it is pointed at a new page further down, this same
  // lambda reads the new page's state.
  const auto listState = [&list] { return list->bloc()->state(); };
  // The derived states and the roster are read apart: the segment counts
  // hold the patient once both have it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The first check names this patient; the count is only a lower bound, so other patients due
    // for a recall do not disturb it.
    return listState().derived.isRecallDue(QStringLiteral("ops-p1")) &&
           listState().count(PatientSegment::recallDue) >= 1;
  }));
  EXPECT_EQ(listState().count(PatientSegment::leads), 1);

  // The profile's flags say the same.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/ops-p1")));
  // The wait below runs the event loop, during which the page could be destroyed. The QPointer
  // then turns null, which is why the condition tests it first.
  QPointer<PatientProfilePage> profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  // The figures come once the patient is read.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return profile && profile->figures() && profile->figures()->state().flags.ready(); }));
  // The whole struct is compared, so the first two flags must be off as well as the third being
  // on.
  EXPECT_EQ(profile->figures()->state().flags.value, (PatientDerivedFlags{false, false, true}));
  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  // The earlier pointer belonged to the page shown before the profile, so it is fetched again
  // before `listState` is used.
  list = app.pageAs<PatientListPage>();
  ASSERT_TRUE(list);

  // A visit booked today on another device reaches this one by sync.
  DateTime start = ClinicClock::now().truncatedToSeconds().add(std::chrono::minutes(1));
  // Keeps the visit on today's date close to midnight: at 23:59:30 the start becomes 00:00:30
  // tomorrow, and two minutes less gives 23:58:30 today.
  if (ClinicClock::dayOf(start) != ClinicClock::today()) start = start.subtract(std::chrono::minutes(2));
  app.backend().putRow(QStringLiteral("appointments"),
                       opsVisitRow("ops-today", clinic, "ops-p1", start, "Scheduled", "scheduled"));
  runTask(sync.syncNow());
  // The board is not started again, so the visit has to arrive through the stream already running.
  // constLast() needs a non-empty spy, which the wait for the first reading ensured.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return boardHas(boards.constLast().at(0).value<TodayBoard>(), QStringLiteral("ops-today")); }));
  const TodayBoard last = boards.constLast().at(0).value<TodayBoard>();
  // The visit row holds only a patient_id, so the name must come from the patient's own row, first
  // and last name joined by a space.
  for (const TodayAppointment& a : last.appointments)
    if (a.id == u"ops-today") EXPECT_EQ(a.patientName, "Recall Patient");
  // Booked again: no longer due for a recall.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !listState().derived.isRecallDue(QStringLiteral("ops-p1")); }));
  board->cancel();
}

}  // namespace
}  // namespace qiv::test
