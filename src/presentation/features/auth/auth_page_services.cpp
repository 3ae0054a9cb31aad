/*
 * Finds the router through the page at the time of the call; a page without one makes the helpers
 * do nothing, and authPop returns false.
 */
#include "presentation/features/auth/auth_page_services.h"

#include "core/utils/detached_task.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

namespace qiv {

void authGo(QWidget* page, const QString& location, const QVariant& extra) {
  if (Router* router = RouterView::of(page)) router->go(location, extra);
}

void authPush(QWidget* page, const QString& location, const QVariant& extra) {
  if (Router* router = RouterView::of(page))
    startDetached(router->push(location, extra), QStringLiteral("Auth"), QStringLiteral("open ") + location);
}

bool authPop(QWidget* page) {
  Router* router = RouterView::of(page);
  return router && router->pop();
}

}  // namespace qiv
