/*
 * Supplies named readers that a crash report can call for the app's current state, and hands them
 * to the crash context at start. The list is built over the arguments it is given; the installer
 * fills in the process-wide registry and sync status.
 */
#include "data/crash/app_crash_facts.h"

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/local/app_database.h"
#include "data/sync/sync_engine.h"

namespace qiv {

// The readers keep plain pointers to the three arguments, so each of these objects must outlive
// them.
CrashContext::Readers appCrashReaders(const Preferences& prefs, ServiceRegistry& registry, const SyncStatus& sync) {
  const Preferences* store = &prefs;
  ServiceRegistry* services = &registry;
  const SyncStatus* status = &sync;
  return {
      {QStringLiteral("route"), [] { return RouteTrail::last(); }},
      {QStringLiteral("lang"),
       [store] { return std::optional<QString>(LocaleCubit::codeOf(LocaleCubit::current(*store))); }},
      {QStringLiteral("db_schema"),
       [services]() -> std::optional<QString> {
         // Until the database is registered the fact is absent, which differs from a version of
         // zero.
         if (!services->isRegistered<AppDatabase>()) return std::nullopt;
         return QString::number(AppDatabase::schemaVersion);
       }},
      {QStringLiteral("online"),
       [status] {
         const SyncSnapshot& s = status->value();
         // A network or secure connection error counts as offline even when the phase says
         // otherwise.
         const bool offline = s.phase == SyncPhase::offline || s.errorKind == SyncErrorKind::network ||
                              s.errorKind == SyncErrorKind::secureConnection;
         return std::optional<QString>(offline ? QStringLiteral("no") : QStringLiteral("yes"));
       }},
      {QStringLiteral("sync_queued"),
       [status] { return std::optional<QString>(QString::number(status->value().pending)); }},
      {QStringLiteral("sync_parked"),
       [status] { return std::optional<QString>(QString::number(status->value().parked)); }},
  };
}

void provideAppCrashFacts(const Preferences& prefs) {
  CrashContext::provide(appCrashReaders(prefs, ServiceRegistry::instance(), SyncEngine::globalStatus()));
}

}  // namespace qiv
