// Follow-ups that make themselves: the app's own session starts the engine
// for a signed-in clinic, which turns the clinic's synced records into
// follow_ups rows on its timers; a second device running the same engine
// over the same records makes no second row of any of them.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "data/access/permissions.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/follow_ups/follow_up_cadence_loader.h"
#include "data/follow_ups/follow_up_engine.h"
#include "data/follow_ups/follow_up_list_source.h"
#include "data/follow_ups/follow_up_pass.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/patients/offline_patient_repository.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/synced_device.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <map>

namespace qiv::test {
namespace {

Json planRow(const QString& id, const QString& clinic, const QString& patient, const DateTime& created) {
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"patient_id", patient},
              {"plan_date", backendInstant(created)},
              {"status", "Accepted"},
              {"total_estimate", 300.0},
              {"created_at", backendInstant(created)},
              {"updated_at", backendInstant(created)},
              {"deleted", false}};
}

Json planLineRow(const QString& id, const QString& clinic, const QString& plan, const QString& code,
                 const QString& status, const std::optional<DateTime>& completed) {
  Json row{{"id", id},
           {"clinic_id", clinic},
           {"plan_id", plan},
           {"procedure_code", code},
           {"description", "Work " + id.toStdString()},
           {"fee", 300.0},
           {"status", status},
           {"sequence_order", 0},
           {"acceptance", "Accepted"},
           {"visit_number", 1},
           {"updated_at", backendInstant(DateTime::now())},
           {"deleted", false}};
  if (completed) row["completed_at"] = backendInstant(*completed);
  return row;
}

// The follow-ups of the scenario's sources, by id, with their status.
std::map<QString, QString> scenarioRows(Database& db, const QString& clinic, const QStringList& ids) {
  return onStore(db, [clinic, ids](Connection& c) {
    std::map<QString, QString> out;
    for (const QString& id : ids) {
      const SqlValue status =
          c.scalar(QStringLiteral("SELECT status FROM follow_ups WHERE id = ?"), {clinic + u':' + id});
      if (!status.isNull()) out[id] = status.toText();
    }
    return out;
  });
}

TEST(WholeAppFollowUps, TheSessionsEngineRaisesTheClinicsFollowUpsAndTwoDevicesKeepOneOfEach) {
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
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  FollowUpEngine& engine = r.get<FollowUpEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !engine.isStopped() && !engine.isWaitingForSync(); }));
  ASSERT_NE(timers, nullptr);
  // The session read the cadence the app ships.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return r.get<FollowUpCadenceLoader>().current().has_value(); }));

  // Another device synced a past day's open visit, a missed appointment, a
  // finished surgery and a plan with accepted work still to do.
  const QString clinic = app.demoClinicId();
  const DateTime now = DateTime::now();
  const DateTime today = ClinicClock::dayOf(now);
  auto dayAt = [&today](int daysAgo, int hour) {
    const DateTime d = addDays(today, -daysAgo);
    return ClinicClock::instant(DateTime::local(d.year(), d.month(), d.day(), hour));
  };
  BackendStandIn& backend = app.backend();
  for (const char* id : {"fu-open", "fu-missed", "fu-surgery", "fu-plan"})
    backend.putRow(QStringLiteral("patients"),
                   backendPatientRow(QString::fromLatin1(id), clinic, QStringLiteral("Sara"), QString::fromLatin1(id),
                                     std::nullopt));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("fu-v-open"), clinic, QStringLiteral("fu-open"), dayAt(3, 10),
                                 QStringLiteral("arrived"), QStringLiteral("Chair 7")));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("fu-v-missed"), clinic, QStringLiteral("fu-missed"), dayAt(4, 9),
                                 QStringLiteral("no_show"), QStringLiteral("Chair 7")));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("fu-v-surgery"), clinic, QStringLiteral("fu-surgery"), dayAt(1, 11),
                                 QStringLiteral("completed"), QStringLiteral("Chair 7")));
  backend.putRow(QStringLiteral("treatment_plans"),
                 planRow(QStringLiteral("fu-pl-surgery"), clinic, QStringLiteral("fu-surgery"), dayAt(20, 9)));
  backend.putRow(QStringLiteral("treatment_plan_items"),
                 planLineRow(QStringLiteral("fu-l-surgery"), clinic, QStringLiteral("fu-pl-surgery"),
                             QStringLiteral("D4210"), QStringLiteral("Completed"), dayAt(1, 11)));
  backend.putRow(QStringLiteral("treatment_plans"),
                 planRow(QStringLiteral("fu-pl"), clinic, QStringLiteral("fu-plan"), dayAt(10, 9)));
  backend.putRow(QStringLiteral("treatment_plan_items"),
                 planLineRow(QStringLiteral("fu-l"), clinic, QStringLiteral("fu-pl"), QStringLiteral("D2740"),
                             QStringLiteral("Planned"), std::nullopt));
  const QString openDay = QStringLiteral("visits_unclosed:") + FollowUpCatalog::dayKey(addDays(today, -3));
  const QStringList ids = {openDay, QStringLiteral("missed:fu-v-missed"), QStringLiteral("postop:fu-v-surgery"),
                           QStringLiteral("treatment:fu-pl"), QStringLiteral("treatment:fu-pl-surgery")};

  const std::map<QString, QString> raised = {
      {openDay, "open"}, {"missed:fu-v-missed", "open"}, {"postop:fu-v-surgery", "open"}, {"treatment:fu-pl", "open"}};

  // A second device of the clinic pulls the records and runs its engine's
  // pass on its own, before this device has raised anything.
  QTemporaryDir secondHome;
  const auto member = backend.addMember(clinic, QStringLiteral("desk@clinic.test"), QStringLiteral("desk-pass-1"),
                                        QStringLiteral("receptionist"));
  SyncedDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), backend, member,
                      UserRole::receptionist);
  OfflinePatientRepository secondPatients(*second.db, *second.engine, second.session, *second.permissions);
  AppointmentChangeListeners listeners;
  OfflineAppointmentRepository secondVisits(*second.db, *second.engine, second.session, *second.permissions, listeners);
  OfflineTreatmentPlanRepository secondPlans(*second.db, *second.engine, second.session, *second.permissions);
  OfflineFollowUpRepository secondFollowUps(*second.db, *second.engine, second.session);
  second.sync();
  runTask(runFollowUpPass(*second.db, secondFollowUps, clinic, now));
  EXPECT_EQ(scenarioRows(*second.db, clinic, ids), raised);

  // This device pulls the records; they wake its engine, whose pass 3 s later
  // raises the same follow-ups in its own store.
  SyncEngine& sync = r.get<SyncEngine>();
  AppDatabase& db = r.get<AppDatabase>();
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return onStore(db, [](Connection& c) {
             return c.scalar(QStringLiteral("SELECT COUNT(*) FROM treatment_plan_items WHERE id LIKE 'fu-%'"))
                 .toInteger();
           }) == 2;
  }));
  ASSERT_TRUE(waitForStoreWorkBack(db));
  EXPECT_TRUE(scenarioRows(db, clinic, ids).empty());  // nothing before the debounce ends
  timers->advance(std::chrono::seconds(4), [&db] { waitForStoreWorkBack(db); });
  ASSERT_TRUE(AppHarness::waitUntil([&] { return scenarioRows(db, clinic, ids) == raised; }));

  // The worklist's source, as the app registers it, lists what the engine
  // raised, with the patients it concerns.
  const FollowUpListData listed = runTask(r.get<FollowUpListSource>().read(DateTime::now()));
  std::map<QString, QString> listedStatus;
  for (const FollowUp& f : listed.followUps)
    if (ids.contains(f.id.mid(clinic.size() + 1))) listedStatus[f.id.mid(clinic.size() + 1)] = f.status;
  EXPECT_EQ(listedStatus, raised);
  EXPECT_EQ(listed.patients.value(QStringLiteral("fu-missed")).name, u"Sara fu-missed");

  // Both devices send theirs: the server keeps one row of each, and each
  // device's next pass writes nothing.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return backend.row(QStringLiteral("follow_ups"), clinic + QStringLiteral(":treatment:fu-pl")).has_value();
  }));
  second.sync();
  second.sync();
  auto scenarioOnServer = [&] {
    std::map<QString, int> out;
    for (const Json& row : backend.rows(QStringLiteral("follow_ups"))) {
      const QString id = QString::fromStdString(row.value("id", std::string()));
      for (const QString& wanted : ids)
        if (id == clinic + u':' + wanted) ++out[wanted];
    }
    return out;
  };
  EXPECT_EQ(scenarioOnServer(),
            (std::map<QString, int>{
                {openDay, 1}, {"missed:fu-v-missed", 1}, {"postop:fu-v-surgery", 1}, {"treatment:fu-pl", 1}}));
  runTask(runFollowUpPass(*second.db, secondFollowUps, clinic, now.add(std::chrono::minutes(1))));
  EXPECT_TRUE(second.queued(QStringLiteral("follow_ups")).empty());

  // The missed patient is booked: the engine closes the miss on its own, and
  // the one row of each id stands on the server.
  backend.putRow(
      QStringLiteral("appointments"),
      backendVisitRow(QStringLiteral("fu-v-next"), clinic, QStringLiteral("fu-missed"), now.add(std::chrono::hours(50)),
                      QStringLiteral("scheduled"), QStringLiteral("Chair 7")));
  runTask(sync.syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(db));
  timers->advance(std::chrono::seconds(4), [&db] { waitForStoreWorkBack(db); });
  ASSERT_TRUE(AppHarness::waitUntil([&] { return scenarioRows(db, clinic, ids)["missed:fu-v-missed"] == u"done"; }));
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = backend.row(QStringLiteral("follow_ups"), clinic + QStringLiteral(":missed:fu-v-missed"));
    return row && row->value("status", std::string()) == "done";
  }));
  EXPECT_EQ(scenarioOnServer().size(), 4u);
  second.sync();
  EXPECT_EQ(scenarioRows(*second.db, clinic, ids)["missed:fu-v-missed"], u"done");
  second.stop();

  // Signing out disarms the engine at once: no timer of its own is left.
  runTask(r.get<BackendClient>().auth().signOut(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return engine.isStopped(); }));
  EXPECT_EQ(timers->activeTimers(), 0);
}

}  // namespace
}  // namespace qiv::test
