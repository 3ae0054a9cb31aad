/*
 * Builds one ordered list of source names, each with the host that serves it. Adding the
 * in-process names before the worker's is what gives the plug-in precedence, since add() ignores a
 * name it already holds.
 */
#include "domain/capture/capture_source_merge.h"

namespace qiv {

void CaptureSourceRoutes::add(const QString& name, CaptureHost host) {
  // Without this return a repeated name would be listed twice and the later host would replace the
  // first.
  if (hosts_.contains(name)) return;
  hosts_.insert(name, host);
  names_.append(name);
}

std::optional<CaptureHost> CaptureSourceRoutes::hostOf(const QString& name) const {
  const auto found = hosts_.constFind(name);
  if (found == hosts_.constEnd()) return std::nullopt;
  return *found;
}

CaptureSourceRoutes mergeCaptureSources(const QStringList& inProcNames, const QStringList& workerNames) {
  CaptureSourceRoutes routes;
  for (const QString& name : inProcNames)
    if (!name.trimmed().isEmpty()) routes.add(name, CaptureHost::inProc);
  for (const QString& name : workerNames)
    if (!name.trimmed().isEmpty()) routes.add(name, CaptureHost::worker);
  return routes;
}

}  // namespace qiv
