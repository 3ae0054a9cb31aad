#include "core/di/service_registry.h"
#include "core/utils/app_support_dir.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/encrypted_database.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace qiv::test {
namespace {

const char* const kImagingTables[] = {"radiographs",     "radiograph_mounts", "pathology_cases", "etiology_cases",
                                      "speech_clips",    "visit_wrapup_runs", "interviews",      "interview_items",
                                      "interview_turns", "interview_drafts"};

// The rows of clinic "c1" in each of the ten tables, and the store's version.
std::pair<QMap<QString, qint64>, int> imagingRowsOfC1(AppHarness& app) {
  return runTask(app.registry().get<AppDatabase>().run([](Connection& c) {
    QMap<QString, qint64> counts;
    for (const char* table : kImagingTables)
      counts.insert(QString::fromLatin1(table),
                    c.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE clinic_id = 'c1'").arg(QLatin1String(table)))
                        .toInteger());
    return std::pair(counts, c.userVersion());
  }));
}

// A store the clinic's earlier app left at version 96, opened by this app as
// main() starts it: it climbs to the current version with the ten tables and
// their rows; the demo clinic's owner then signs in, and the earlier clinic's
// rows leave the device with the wipe of its data.
TEST(WholeAppImagingTables, AnEarlierAppsStoreClimbsAndItsClinicsRowsGoWithTheWipe) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  const QString store = QDir(AppSupportDir::get()).filePath(QLatin1String(kDatabaseFileName));
  const auto key = runTask(app.secrets().store().read(QLatin1String(kCipherKeyStorageKey)));
  ASSERT_TRUE(key) << "the first start keyed its store";
  app.quit();

  // The earlier app's store under this device's key, in the app's place.
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(store + QLatin1String(suffix));
  QFile fixture(testSourceDir() + QStringLiteral("/support/fixtures/schema/store_v96.sql"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  Connection::open(store, key->toUtf8())->executeScript(QString::fromUtf8(fixture.readAll()));

  ASSERT_TRUE(app.start());
  const auto [before, version] = imagingRowsOfC1(app);
  EXPECT_EQ(version, AppDatabase::schemaVersion);
  const QMap<QString, qint64> expected = {{"radiographs", 2},     {"radiograph_mounts", 1}, {"pathology_cases", 1},
                                          {"etiology_cases", 1},  {"speech_clips", 0},      {"visit_wrapup_runs", 1},
                                          {"interviews", 1},      {"interview_items", 1},   {"interview_turns", 1},
                                          {"interview_drafts", 1}};
  EXPECT_EQ(before, expected);
  const auto [noteBy, checkpoints] = runTask(app.registry().get<AppDatabase>().run([](Connection& c) {
    QStringList kept;
    for (const auto& r : c.select("SELECT remote_table FROM sync_checkpoints ORDER BY remote_table").rows)
      kept << r[0].toText();
    return std::pair(c.scalar("SELECT note_by FROM radiographs WHERE id = 'r1'"), kept);
  }));
  EXPECT_TRUE(noteBy.isNull());
  EXPECT_FALSE(checkpoints.contains(QStringLiteral("radiographs"))) << "the films are pulled again";

  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(AppHarness::waitUntil([] {
    return !AppHarness::logLines(QStringLiteral("wiped local data of c1")).isEmpty();
  })) << AppHarness::logLines(QStringLiteral("LocalData")).join(QLatin1Char('\n')).toStdString();
  const auto [after, versionAfter] = imagingRowsOfC1(app);
  for (auto it = after.begin(); it != after.end(); ++it) EXPECT_EQ(it.value(), 0) << it.key().toStdString();
  EXPECT_EQ(versionAfter, AppDatabase::schemaVersion);
}

}  // namespace
}  // namespace qiv::test
