// The wrap-up store through the app's own wiring: the composition root's
// store on the real encrypted store, and a second device of the clinic over
// the same local backend opening the same visit.

#include "core/di/service_registry.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

class WrapupChairDevice : public SyncedDevice {
 public:
  WrapupChairDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(storePath, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    session.bumpRevision();
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
  }
  ~WrapupChairDevice() override {
    stop();
    wrapups.reset();
  }
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
};

TEST(WrapupStoreApp, TheAppAndAnotherChairOpenTheSameVisitAndKeepOneRecord) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  VisitRecord visit;
  visit.id = visitRecordIdFor(QStringLiteral("appt-wrapup-1"));
  visit.patientId = patientId;
  visit.appointmentId = QStringLiteral("appt-wrapup-1");
  visit.occurredAt = DateTime::utc(2024, 4, 2, 9, 0);
  const auto rowOf = [&](const QString& id) {
    ClinicalEntry e;
    e.id = id;
    e.patientId = patientId;
    e.recordId = visit.id;
    e.kind = QStringLiteral("finding");
    e.text = id;
    return e;
  };

  QTemporaryDir dir;
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("wrapup@clinic.test"),
                                              QStringLiteral("wrapup-pass-1"), QStringLiteral("dentist"));
  WrapupChairDevice chair(dir.filePath(QStringLiteral("chair.db")), app.backend(), member);
  runTask(chair.wrapups->createDraftIfAbsent(visit));
  runTask(chair.wrapups->saveEntries({rowOf(QStringLiteral("from-chair"))}));
  chair.sync();

  VisitWrapupRepository& store = registry.get<VisitWrapupRepository>();
  runTask(store.createDraftIfAbsent(visit));
  runTask(store.saveEntries({rowOf(QStringLiteral("from-app"))}));
  runTask(registry.get<SyncEngine>().syncNow());
  chair.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(store.entriesFor(visit.id)).size() == 2; }));
  EXPECT_EQ(runTask(chair.wrapups->entriesFor(visit.id)).size(), 2);
  ASSERT_TRUE(app.backend().row(QStringLiteral("visit_records"), visit.id));
  int onServer = 0;
  for (const Json& row : app.backend().rows(QStringLiteral("clinical_entries")))
    onServer += row.value("record_id", std::string()) == visit.id.toStdString();
  EXPECT_EQ(onServer, 2) << "both devices' rows under the one record";
}

}  // namespace
}  // namespace qiv::test
