// The clinic settings row of a clinic with a large catalogue (a 200 KB
// procedure catalogue: 1,000 fees and 300 services of its own), on the real
// encrypted store: a save of one fee as the services page saves it, and a
// pulled row rebased over 50 writes still queued on the device. The baseline
// is a plain parse and dump of the same catalogue, interleaved in the same run.
// The pull's goal, at most 6 parses and dumps, is about three times the 2.2
// of the pinned release run it was set from.

#include "backend/backend_client.h"
#include "bench_goal.h"
#include "bench_patients.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/offline_clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/clinic_setup/clinic_settings_write.h"
#include "support/backend/run_task.h"

#include <QTemporaryDir>

namespace qiv::bench {
namespace {

const QString kClinic = QStringLiteral("bench-clinic");

QString catalogue(int feeBump) {
  Json fees = Json::object();
  for (int i = 0; i < 1000; ++i)
    fees[QStringLiteral("D%1").arg(1000 + i, 5, 10, QLatin1Char('0')).toStdString()] = 80 + i + feeBump;
  Json custom = Json::array();
  for (int i = 0; i < 300; ++i)
    custom.push_back(Json{{"code", QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0'))},
                          {"name", QStringLiteral("Clinic service number %1 with a longer descriptive name").arg(i)},
                          {"nameFa", QStringLiteral("خدمت ویژهٔ مطب شمارهٔ %1").arg(i)},
                          {"category", "restorative"},
                          {"fee", 150 + i},
                          {"notes", "Charged per tooth; includes local anaesthesia and follow-up."}});
  return toJsonText(Json{{"fees", fees}, {"custom", custom}});
}

// The shared device with the clinic's owner and the settings repository.
struct Device : BenchDevice {
  ClinicConfig config;
  std::unique_ptr<OfflineClinicSettingsRepository> repo;

  Device() {
    session.clinicId = kClinic;
    session.userId = QStringLiteral("bench-user");
    session.isOwner = true;
    session.bumpRevision();
    repo = std::make_unique<OfflineClinicSettingsRepository>(*db, *engine, *client, permissions.get(), &config);
  }
  ~Device() {
    stop();
    repo.reset();
  }
};

Json pulledRow(const QString& catalog, int minute) {
  ClinicSettings s;
  s.clinicName = QStringLiteral("Bench Dental");
  s.procedureCatalogJson = catalog;
  Json row = clinicSettingsWireMap(s);
  row["id"] = kClinic;
  row["clinic_id"] = kClinic;
  row["updated_at"] = QStringLiteral("2026-03-01T10:%1:00.000Z").arg(minute % 60, 2, 10, QLatin1Char('0'));
  return row;
}

void settingsSave() {
  Device device;
  const QString catalog = catalogue(0);
  test::runTask(device.db->run(
      [row = pulledRow(catalog, 0)](Connection& c) { OfflineClinicSettingsRepository::applyRemote(c, row); }));
  int fee = 0;
  const Paired paired = interleave(
      21,
      [&] {
        const ClinicSettings base = *test::runTask(device.repo->get(kClinic));
        ClinicSettings next = base;
        Json parsed = Json::parse(base.procedureCatalogJson.toStdString());
        parsed["fees"]["D01500"] = 500 + ++fee;
        next.procedureCatalogJson = toJsonText(parsed);
        test::runTask(device.repo->save(next, base));
        device.clearOutbox();
      },
      [&] {
        const Json parsed = Json::parse(catalog.toStdString());
        if (toJsonText(parsed).size() < 1000) qFatal("catalogue lost");
      });
  // A save reads the row, diffs two catalogues, merges one, writes the row
  // with its outbox and audit rows and reads it back: a few catalogue passes.
  report({QStringLiteral("settings: save one fee, 200 KB catalogue"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio) + QStringLiteral(" of a parse and dump"),
          QStringLiteral("<= 25 parses and dumps of the catalogue"), paired.ratio.median <= 25});
}
QIV_BENCH_GOAL(settingsSave);

void settingsPullRebased() {
  Device device;
  const QString catalog = catalogue(0);
  test::runTask(device.db->run(
      [row = pulledRow(catalog, 0)](Connection& c) { OfflineClinicSettingsRepository::applyRemote(c, row); }));
  // 50 writes wait in the outbox, each a fee change of its own.
  ClinicSettings base = *test::runTask(device.repo->get(kClinic));
  for (int i = 0; i < 50; ++i) {
    ClinicSettings next = base;
    Json parsed = Json::parse(base.procedureCatalogJson.toStdString());
    parsed["fees"][QStringLiteral("D%1").arg(1000 + i * 7, 5, 10, QLatin1Char('0')).toStdString()] = 900 + i;
    next.procedureCatalogJson = toJsonText(parsed);
    base = test::runTask(device.repo->save(next, base));
  }
  const QString theirs = catalogue(1);
  int minute = 1;
  const Paired paired = interleave(
      11,
      [&] {
        test::runTask(device.db->run([row = pulledRow(theirs, ++minute)](Connection& c) {
          c.transaction([&](Connection& t) { OfflineClinicSettingsRepository::applyRemote(t, row); });
        }));
      },
      [&] {
        const Json parsed = Json::parse(theirs.toStdString());
        if (toJsonText(parsed).size() < 1000) qFatal("catalogue lost");
      });
  // Each queued write is replayed over the catalogue: one pass per write at least.
  report({QStringLiteral("settings: pull rebased over 50 queued writes, 200 KB catalogue"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio) + QStringLiteral(" of a parse and dump"),
          QStringLiteral("<= 6 parses and dumps of the catalogue"), paired.ratio.median <= 6});
}
QIV_BENCH_GOAL(settingsPullRebased);

}  // namespace
}  // namespace qiv::bench
