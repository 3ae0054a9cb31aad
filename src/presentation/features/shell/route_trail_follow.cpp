#include "presentation/features/shell/route_trail_follow.h"

#include "core/monitoring/crash_context.h"
#include "uikit/router/router.h"

namespace qiv {

void followRouteTrail(Router& router) {
  QPointer<Router> guard(&router);
  const auto read = [guard]() -> QString {
    if (!guard || guard->entries().isEmpty()) return {};
    return guard->entries().first().state.pattern;
  };
  RouteTrail::watch(&router, &Router::entriesChanged, read);
  RouteTrail::watch(&router, &Router::entryStateChanged, read);
}

}  // namespace qiv
