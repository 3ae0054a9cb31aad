/*
 * Lifts the soft open-file limit towards what the server's bounds need, then shrinks the bounds to
 * the limit it got.
 */
#include "local_backend/standin_open_files.h"

#include "local_backend/standin_request_reader.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace qiv::local_backend {

StandInOpenFiles raiseOpenFileLimit(StandInLimits& limits) {
  StandInOpenFiles files;
  files.needed = limits.openFilesNeeded();
#ifdef Q_OS_UNIX
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) {
    // With the limit unreadable, the need is reported as met and the bounds stay unchanged.
    files.limit = files.needed;
    return files;
  }
  // A desktop session's usual 1,024 would let a caller's kept connections
  // take the descriptors every new one needs.
  if (now.rlim_cur != RLIM_INFINITY && now.rlim_cur < rlim_t(files.needed)) {
    rlimit raised = now;
    // With 5000 needed, a hard limit of 4096 gives 4096; an unlimited one gives 5000.
    raised.rlim_cur =
        now.rlim_max == RLIM_INFINITY ? rlim_t(files.needed) : std::min(now.rlim_max, rlim_t(files.needed));
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) now = raised;
  }
  files.limit = now.rlim_cur == RLIM_INFINITY ? files.needed : qint64(now.rlim_cur);
  limits.fitInto(files.limit);
#else
  files.limit = files.needed;
#endif
  return files;
}

}  // namespace qiv::local_backend
