#include "uikit/router/router_view.h"

#include "uikit/router/router.h"

#include <QSet>

namespace qiv {

RouterView::RouterView(Router& router, QWidget* parent) : QStackedWidget(parent), router_(router) {
  connect(&router_, &Router::entriesChanged, this, &RouterView::sync);
  connect(&router_, &Router::entryStateChanged, this, &RouterView::stateChanged);
  sync();
}

Router* RouterView::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* view = qobject_cast<const RouterView*>(w)) return &view->router();
  return nullptr;
}

void RouterView::sync() {
  QSet<quint64> live;
  QWidget* top = nullptr;
  for (const Router::Entry& entry : router_.entries()) {
    live.insert(entry.id);
    QPointer<QWidget>& page = pages_[entry.id];
    if (!page) {
      page = router_.buildPage(entry);
      addWidget(page);
    }
    top = page;
  }
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (live.contains(it.key())) {
      ++it;
      continue;
    }
    if (QWidget* gone = it.value()) {
      removeWidget(gone);
      gone->deleteLater();
    }
    it = pages_.erase(it);
  }
  if (top) setCurrentWidget(top);
}

void RouterView::stateChanged(quint64 id) {
  auto* page = dynamic_cast<RoutedPage*>(pages_.value(id).data());
  if (!page) return;
  for (const Router::Entry& entry : router_.entries())
    if (entry.id == id) page->routeStateChanged(entry.state);
}

}  // namespace qiv
