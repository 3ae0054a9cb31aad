#pragma once

#include "data/sync/sync_engine.h"

#include <functional>

namespace qiv {

class ClinicSession;
class Preferences;

// The engine's hooks over the signed-in member of `session` (clinic, user,
// lab seat), the preferences store that `prefs` answers (none: nothing is
// saved) and the process's network route (whether the API is reached over
// the backup route now). Timers, clocks and connectivity keep their defaults.
SyncEngineHooks sessionHooks(ClinicSession& session, std::function<Preferences*()> prefs);

// Every change of the session checks whether the member's seat (lab or not)
// changed, so the engine's realtime channel follows it. Connected while the
// engine lives; the engine itself ignores it while stopped.
QMetaObject::Connection followSeatChanges(ClinicSession& session, SyncEngine& engine);

}  // namespace qiv
