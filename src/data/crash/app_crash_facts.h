#pragma once

#include "core/monitoring/crash_context.h"

namespace qiv {

class Preferences;
class ServiceRegistry;
class SyncStatus;

// This app's crash facts: the route on screen, the interface language, the
// local schema version once the database is registered, whether the app was
// online and how much sync work waited. Each reads the live state when a
// report is made.
CrashContext::Readers appCrashReaders(const Preferences& prefs, ServiceRegistry& registry, const SyncStatus& sync);
// Installs them, at start (with the app's registry and the sync engine's
// process-wide status).
void provideAppCrashFacts(const Preferences& prefs);

}  // namespace qiv
