// Periodontal exams through the app's own wiring: the composition root's
// exam store and state holder on the real store, a second device of the
// clinic over the same local backend, and the patient timeline that lists
// the exams.

#include "core/di/service_registry.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/perio/perio_cubit.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// The other device: a dentist charting on a store of their own.
class PerioChairDevice : public SyncedDevice {
 public:
  PerioChairDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(storePath, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    session.bumpRevision();
    perio = std::make_unique<OfflinePerioExamRepository>(*db, *engine, session, *permissions);
  }
  ~PerioChairDevice() override {
    stop();
    perio.reset();
  }
  std::unique_ptr<OfflinePerioExamRepository> perio;
};

std::optional<TimelineEvent> perioEntry(PatientTimelinePage* page, const QString& examId) {
  for (const TimelineListItem& item : page->items())
    if (item.event && item.event->key.contains(examId)) return item.event;
  return std::nullopt;
}

TEST(PerioApp, AnExamChartedOnOneDeviceReachesTheOthersTimelineAndItsDeletionAndUndoFollowEverywhere) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));

  // Tooth 16 of a new exam, charted at the other chair.
  QTemporaryDir dir;
  const auto member =
      app.backend().addMember(app.demoClinicId(), QStringLiteral("perio@clinic.test"), QStringLiteral("perio-pass-1"),
                              QStringLiteral("dentist"), QStringLiteral("Dr Pashaei"));
  auto chair = std::make_unique<PerioChairDevice>(dir.filePath(QStringLiteral("chair.db")), app.backend(), member);
  PerioCubitDeps chairDeps{*chair->perio, nullptr, {}, &chair->session, {}, {}};
  PerioCubit chairCubit(patientId, chairDeps);
  runTask(chairCubit.load());
  runTask(chairCubit.createExam());
  const QString examId = *chairCubit.state().selectedExamId;
  PerioToothEntry tooth{
      16, {3, 2, 4, 3, 2, 5}, QList<int>(6, 0), {false, true, false, false, false, true}, QList<bool>(6, false), 1, 2};
  ASSERT_EQ(runTask(chairCubit.saveMeasurement(tooth)).kind, PerioWriteKind::saved);
  chair->sync();

  // The app pulls it: its timeline lists the exam with its author.
  runTask(sync.syncNow());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_TRUE(timeline);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto e = perioEntry(timeline, examId);
    return e && e->byline && e->byline->contains(QStringLiteral("Dr Pashaei"));
  }));
  const QString title = perioEntry(timeline, examId)->title;
  EXPECT_TRUE(title == u"Perio exam" || title == u"معاینهٔ پریو") << title.toStdString();
  app.shootEveryLook(QStringLiteral("perio"), QStringLiteral("timeline_exam"));

  // The app's own state holder reads the exam and its tooth, and deletes it.
  PerioCubitDeps deps{registry.get<PerioExamRepository>(),
                      &registry.get<ClinicalRecordRepository>(),
                      [rights = &registry.get<ChartWriteRights>()] { return chartWriteBlocker(*rights); },
                      &registry.get<ClinicSession>(),
                      {},
                      {}};
  PerioCubit cubit(patientId, deps);
  runTask(cubit.load());
  runTask(cubit.selectExam(examId));
  const PerioMeasurement stored = cubit.state().measurements.value(16);
  EXPECT_EQ(stored.probingDepths, QList<int>({3, 2, 4, 3, 2, 5}));
  EXPECT_EQ(stored.furcation, 2);
  const PerioWriteOutcome deleted = runTask(cubit.deleteExam(examId));
  ASSERT_EQ(deleted.kind, PerioWriteKind::saved);
  ASSERT_TRUE(deleted.deletion);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !perioEntry(timeline, examId); }));
  runTask(sync.syncNow());
  chair->sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !chairCubit.state().selectedExamId; }));
  ASSERT_TRUE(chairCubit.state().removedWhileOpen);
  EXPECT_TRUE(runTask(chair->perio->getExamsForPatient(patientId)).isEmpty());

  // Undone: back in the app's timeline and on the other chair, with the tooth.
  ASSERT_EQ(runTask(cubit.undoDelete(*deleted.deletion)).kind, PerioWriteKind::saved);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return perioEntry(timeline, examId).has_value(); }));
  runTask(sync.syncNow());
  chair->sync();
  EXPECT_EQ(runTask(chair->perio->getExamsForPatient(patientId)).size(), 1);
  EXPECT_EQ(runTask(chair->perio->getMeasurementsForExam(examId)).size(), 1);
  EXPECT_EQ(runTask(chair->perio->getLatestChartedExam(patientId))->id, examId);
  cubit.close();
  chairCubit.close();
  chair.reset();
}

}  // namespace
}  // namespace qiv::test
