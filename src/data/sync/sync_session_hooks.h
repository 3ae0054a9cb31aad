#pragma once

#include "data/sync/sync_engine.h"

#include <functional>

namespace qiv {

class ClinicSession;
class Preferences;

// The engine's hooks over the signed-in member of `session` (clinic, user,
// lab seat) and the preferences store that `prefs` answers (none: nothing is
// saved). Timers, clocks and connectivity keep their defaults.
SyncEngineHooks sessionHooks(ClinicSession& session, std::function<Preferences*()> prefs);

}  // namespace qiv
