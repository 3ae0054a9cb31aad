/*
 * Checks that crash tags follow the app's state at the moment of each read, not at the moment the
 * readers were installed. One test provides readers over a preference store, a service registry
 * and a sync status, then records a route, publishes sync snapshots and registers the database,
 * reading the tags again after each change. CrashContext and RouteTrail are shared by the whole
 * process, so the test resets the trail before it starts and clears both at the end.
 */
#include "data/crash/app_crash_facts.h"
#include "core/di/service_registry.h"
#include "data/local/app_database.h"
#include "data/sync/sync_snapshot.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

QString fact(const CrashTags& tags, const char* key) {
  for (const auto& [k, v] : tags)
    if (k == QLatin1String(key)) return v;
  return {};
}

TEST(AppCrashFacts, ReadTheLiveStateOfTheApp) {
  test::TempPreferences store;
  store.prefs().setString(QStringLiteral("app_locale"), QStringLiteral("fa"));
  ServiceRegistry registry;
  SyncStatus sync;
  RouteTrail::resetForTesting();
  RouteTrail::setBreadcrumbSink([](const QString&, const QString&, bool) {});
  CrashContext::provide(appCrashReaders(store.prefs(), registry, sync));

  CrashTags tags = CrashContext::read();
  EXPECT_EQ(fact(tags, "route"), QStringLiteral("unknown"));  // before the router settled
  EXPECT_EQ(fact(tags, "clinic_id"), QStringLiteral("unknown"));
  EXPECT_EQ(fact(tags, "lang"), QStringLiteral("fa"));
  EXPECT_EQ(fact(tags, "db_schema"), QStringLiteral("unknown"));
  EXPECT_EQ(fact(tags, "online"), QStringLiteral("yes"));
  EXPECT_EQ(fact(tags, "sync_queued"), QStringLiteral("0"));

  RouteTrail::record(QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000/chart"));
  SyncSnapshot offline;
  offline.phase = SyncPhase::offline;
  offline.pending = 3;
  offline.parked = 1;
  sync.publish(offline);
  tags = CrashContext::read();
  EXPECT_EQ(fact(tags, "route"), QStringLiteral("/patients/<id>/chart"));
  EXPECT_EQ(fact(tags, "online"), QStringLiteral("no"));
  EXPECT_EQ(fact(tags, "sync_queued"), QStringLiteral("3"));
  EXPECT_EQ(fact(tags, "sync_parked"), QStringLiteral("1"));

  // The phase is left as constructed, so the error kind alone must turn the tag to "no".
  SyncSnapshot tlsDown;
  tlsDown.errorKind = SyncErrorKind::secureConnection;
  sync.publish(tlsDown);
  EXPECT_EQ(fact(CrashContext::read(), "online"), QStringLiteral("no"));

  // Registered (not yet built): the schema version is known.
  registry.registerLazySingleton<AppDatabase>([]() -> std::unique_ptr<AppDatabase> { return nullptr; });
  EXPECT_EQ(fact(CrashContext::read(), "db_schema"), QString::number(AppDatabase::schemaVersion));

  // The readers still look at the locals above, so they go before those are destroyed.
  CrashContext::provide({});
  RouteTrail::resetForTesting();
}

}  // namespace
}  // namespace qiv
