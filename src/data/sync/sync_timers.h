#pragma once

// The timers live in core, where the interface kit's notices take them too.
#include "core/utils/sync_timers.h"
