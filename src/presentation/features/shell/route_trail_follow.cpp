#include "presentation/features/shell/route_trail_follow.h"

#include "core/monitoring/crash_context.h"
#include "uikit/router/router.h"

namespace qiv {

void followRouteTrail(Router& router) {
  QPointer<Router> guard(&router);
  const auto read = [guard]() -> QString {
    if (!guard) return {};
    // The deepest page reached by going there (a nested route's page lies over
    // its parents'); pages pushed over it are left out.
    QString pattern;
    for (const Router::Entry& entry : guard->entries()) {
      if (!entry.pushed) pattern = entry.state.pattern;
    }
    return pattern;
  };
  RouteTrail::watch(&router, &Router::entriesChanged, read);
  RouteTrail::watch(&router, &Router::entryStateChanged, read);
}

}  // namespace qiv
