// What the perio screens wait for on the real encrypted store:
// - a tooth saved from the editor (the crossing key waits for it): the state
//   holder's save writes the row, retires a duplicate row of the same tooth
//   and queues both with their audit entries. Baseline: one plain synced
//   write of the same row. Goals: a median under 16 ms and at most 1.5 times
//   the baseline.
// - the newest charted exam, which the chart's perio layer opens with, over
//   30 exams of 32 teeth whose 29 newest hold only zeros (the worst case: all
//   are read). Baseline: one plain read of the same 960 rows. Goal: under 16 ms.
#include "backend/backend_client.h"
#include "bench_goal.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/perio/perio_cubit.h"
#include "support/backend/run_task.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

namespace qiv::bench {
namespace {

const QString kPerioClinic = QStringLiteral("bench-clinic");
const QString kPerioPatient = QStringLiteral("bench-patient");

struct PerioBenchDevice {
  QTemporaryDir dir;
  AppDatabase db{[p = dir.filePath(QStringLiteral("perio.db"))]() -> QCoro::Task<ConnectionSetup> {
    co_return ConnectionSetup{p, QByteArray("bench-key")};
  }};
  BackendClient client{[] {
                         BackendConfig c;
                         c.baseUrl = QStringLiteral("http://127.0.0.1:9");
                         c.anonKey = QStringLiteral("bench");
                         return c;
                       }(),
                       nullptr};
  ClinicSession session;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OfflinePerioExamRepository> perio;

  PerioBenchDevice() {
    session.clinicId = kPerioClinic;
    session.userId = QStringLiteral("bench-dentist");
    session.role = UserRole::dentist;
    session.status = MemberStatus::active;
    session.isProvider = true;
    session.scopeKnown = true;
    permissions = std::make_unique<Permissions>(session);
    SyncEngineHooks hooks;
    hooks.clinicId = [] { return kPerioClinic; };
    hooks.userId = [] { return std::optional<QString>(QStringLiteral("bench-dentist")); };
    hooks.pushGather = std::chrono::hours(1);
    engine = std::make_unique<SyncEngine>(db, client, hooks);
    perio = std::make_unique<OfflinePerioExamRepository>(db, *engine, session, *permissions);
  }
  ~PerioBenchDevice() {
    test::runTask(engine->dispose());
    perio.reset();
    engine.reset();
    test::runTask(db.close());
  }
  template <typename F>
  auto run(F work) {
    return test::runTask(db.run(std::move(work)));
  }
  void clearOutbox() {
    run([](Connection& c) { c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE id > 0")); });
  }
};

PerioMeasurementRow benchRow(const QString& id, const QString& examId, int tooth, int depth) {
  PerioMeasurementRow row;
  row.id = id;
  row.examId = examId;
  row.toothNumber = tooth;
  row.probingDepthsJson = OfflinePerioExamRepository::siteText(QList<int>(6, depth));
  row.bleedingSitesJson = OfflinePerioExamRepository::siteText(QList<bool>(6, false));
  row.suppurationSitesJson = row.bleedingSitesJson;
  row.recessionSitesJson = OfflinePerioExamRepository::siteText(QList<int>(6, 0));
  row.clinicId = kPerioClinic;
  row.updatedAt = SyncClock::now();
  return row;
}

void toothSave() {
  PerioBenchDevice device;
  PerioCubitDeps deps{*device.perio, nullptr, {}, &device.session, {}, {}};
  PerioCubit cubit(kPerioPatient, deps);
  test::runTask(cubit.load());
  test::runTask(cubit.createExam());
  const QString examId = *cubit.state().selectedExamId;
  auto entry = [](int depth) {
    return PerioToothEntry{
        16,           QList<int>(6, depth), QList<int>(6, 1), QList<bool>(6, false), QList<bool>(6, false),
        std::nullopt, std::nullopt};
  };
  test::runTask(cubit.saveMeasurement(entry(3)));  // the exam's own row is written with the first tooth
  // Each round the tooth has a second live row, as another device may leave one.
  int duplicate = 0;
  auto plantDuplicate = [&] {
    device.run([row = benchRow(QStringLiteral("dup-%1").arg(++duplicate), examId, 16, 9)](Connection& c) {
      c.insertOrUpdate(row);
    });
    device.clearOutbox();
  };
  plantDuplicate();
  int depth = 0;
  int saved = 0;
  int plain = 0;
  int calls = 0;
  const Paired paired = interleave(
      41,
      [&] {
        ++calls;
        saved += test::runTask(cubit.saveMeasurement(entry(1 + ++depth % 8))).kind == PerioWriteKind::saved;
      },
      [&] {
        PerioMeasurementRow row = benchRow(QStringLiteral("plain"), examId, 26, 1 + ++plain % 8);
        test::runTask(device.engine->enqueueUpsert(QStringLiteral("perio_measurements"), row.id, row.toWire(),
                                                   [row](Connection& c) { c.insertOrUpdate(row); }));
      },
      plantDuplicate);
  // Every save retired its duplicate: one live row of the tooth is left.
  const qint64 live = device.run([examId](Connection& c) {
    return c
        .scalar(QStringLiteral("SELECT COUNT(*) FROM perio_measurements WHERE exam_id = ? AND tooth_number = 16"
                               " AND deleted = 0"),
                {examId})
        .toInteger();
  });
  const bool allSaved =
      calls > 0 && saved == calls && live == 2;  // the saved tooth and the duplicate planted after the last round
  report({QStringLiteral("perio tooth save with a duplicate retired, real store"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 16 ms and <= 1.5x a plain synced write"),
          allSaved && paired.subject.median < 0.016 && paired.ratio.median <= 1.5});
}
QIV_BENCH_GOAL(toothSave);

void latestChartedExam() {
  PerioBenchDevice device;
  const DateTime first = DateTime::local(2024, 1, 1, 9);
  device.run([first](Connection& c) {
    for (int e = 0; e < 30; ++e) {
      PerioExamRow exam;
      exam.id = QStringLiteral("exam-%1").arg(e, 2, 10, QChar(u'0'));
      exam.patientId = kPerioPatient;
      exam.dateRecorded = first.add(std::chrono::hours(24 * 30 * e));
      exam.clinicId = kPerioClinic;
      exam.updatedAt = exam.dateRecorded;
      c.insertOrUpdate(exam);
      int t = 0;
      for (int quadrant = 1; quadrant <= 4; ++quadrant)
        for (int unit = 1; unit <= 8; ++unit)
          // Only the oldest exam holds values; the 29 after it only zeros.
          c.insertOrUpdate(
              benchRow(QStringLiteral("m-%1-%2").arg(e).arg(++t), exam.id, quadrant * 10 + unit, e == 0 ? 3 : 0));
    }
  });
  int found = 0;
  int calls = 0;
  qint64 plainRows = 0;
  const Paired paired = interleave(
      41,
      [&] {
        ++calls;
        const auto exam = test::runTask(device.perio->getLatestChartedExam(kPerioPatient));
        found += exam && exam->id == u"exam-00";
      },
      [&] {
        plainRows += device.run([](Connection& c) {
          return qint64(c.selectRows<PerioMeasurementsTable>(
                             QStringLiteral("WHERE exam_id IN (SELECT id FROM perio_exams WHERE patient_id = ?)"),
                             {kPerioPatient})
                            .size());
        });
      });
  report({QStringLiteral("newest charted perio exam, 30 exams of 32 teeth, 29 empty"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 16 ms"),
          calls > 0 && found == calls && plainRows == qint64(calls) * 960 && paired.subject.median < 0.016});
}
QIV_BENCH_GOAL(latestChartedExam);

}  // namespace
}  // namespace qiv::bench
