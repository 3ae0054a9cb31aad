/*
 * Builds callbacks that look up the session, the store and the route when they are called, not
 * when they are built, and forwards session revisions to the engine's seat check.
 */
#include "data/sync/sync_session_hooks.h"

#include "backend/app_tls.h"
#include "core/settings/preferences.h"
#include "data/session/clinic_session.h"

namespace qiv {

SyncEngineHooks sessionHooks(ClinicSession& session, std::function<Preferences*()> prefs) {
  SyncEngineHooks hooks;
  // The session is captured by reference here and in the next two hooks, so it must outlive the
  // hooks and their copies.
  hooks.clinicId = [&session] { return session.clinicId; };
  hooks.userId = [&session] { return session.userId; };
  // A member without a known role gets no more than a lab seat's narrow pull.
  hooks.labSeat = [&session] { return session.role == UserRole::lab || session.role == UserRole::none; };
  hooks.readPreference = [prefs](const QString& key) -> std::optional<QString> {
    // The store is asked for on every call, so one that appears later is picked up; without one a
    // read gives nullopt.
    Preferences* store = prefs ? prefs() : nullptr;
    return store ? store->getString(key) : std::nullopt;
  };
  hooks.writePreference = [prefs](const QString& key, const QString& value) {
    if (Preferences* store = prefs ? prefs() : nullptr) store->setString(key, value);
  };
  hooks.removePreference = [prefs](const QString& key) {
    if (Preferences* store = prefs ? prefs() : nullptr) store->remove(key);
  };
  hooks.backupRoute = [] { return AppHttpOverrides::routeOnBackup(); };
  return hooks;
}

QMetaObject::Connection followSeatChanges(ClinicSession& session, SyncEngine& engine) {
  // With the engine as context object, Qt drops the connection when the engine is destroyed,
  // before the captured reference could dangle.
  return QObject::connect(&session, &ClinicSession::revisionChanged, &engine,
                          [&engine] { engine.onSeatMaybeChanged(); });
}

}  // namespace qiv
