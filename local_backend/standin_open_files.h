#pragma once

#include <QtGlobal>

namespace qiv::local_backend {

struct StandInLimits;

// The process's open-file limit against what the server's bounds need.
struct StandInOpenFiles {
  qint64 needed = 0;  // what the bounds need
  qint64 limit = 0;   // the limit the process now has
};

// Raises the process's open-file limit (its soft limit, up to the hard one)
// to what `limits` need; where the hard limit is lower, the connection bounds
// are fitted into it.
StandInOpenFiles raiseOpenFileLimit(StandInLimits& limits);

}  // namespace qiv::local_backend
