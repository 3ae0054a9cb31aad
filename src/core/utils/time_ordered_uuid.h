#pragma once

#include <QString>

namespace qiv {

// A time-ordered UUID (version 7) without braces: 48 bits of Unix
// milliseconds, then a counter that keeps ids of one millisecond in the
// order they were made, then random bits. Ids made later sort after earlier
// ones as text, so rows keyed by them are appended to their index instead of
// scattered across it. Safe from any thread.
QString timeOrderedUuid();

}  // namespace qiv
