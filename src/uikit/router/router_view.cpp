/*
 * Keeps one widget for each entry of the router's stack and shows the one of the last entry. The
 * router's signals drive it: a changed stack runs `sync`, which builds missing pages, drops those
 * whose entry is gone and raises the top one, while a new state for a kept entry reaches its page
 * through `stateChanged`. Both look pages up in `pages_` by entry id, so a page survives just as
 * long as its entry keeps that id.
 */
#include "uikit/router/router_view.h"

#include "uikit/router/router.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSet>

namespace qiv {

namespace {
// The page's own answer; a page already gone has nothing left to keep.
QCoro::Task<bool> askPage(QPointer<QWidget> page, LeaveGuardedPage* guarded) {
  // Checked before the call because `guarded` is a plain pointer into the page and dangles once
  // the page is destroyed.
  if (!page) co_return true;
  co_return co_await guarded->confirmLeaving();
}
}  // namespace

RouterView::RouterView(Router& router, QWidget* parent) : QStackedWidget(parent), router_(router) {
  // paintEvent lays the canvas over every pixel, so Qt paints nothing under
  // the view: what the window does there no longer shows through a page.
  setAttribute(Qt::WA_OpaquePaintEvent);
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
      if (auto* guarded = dynamic_cast<LeaveGuardedPage*>(page.data()))
        router_.setLeaveGuard(entry.id, [shown = QPointer<QWidget>(page), guarded] { return askPage(shown, guarded); });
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
      // Deletion waits for the event loop, since the change may come from code still running in
      // this very page.
      gone->deleteLater();
    }
    it = pages_.erase(it);
  }
  if (top) setCurrentWidget(top);
}

void RouterView::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class paints; a widget takes one active
    // painter at a time.
    QPainter p(this);
    p.fillRect(event->rect(), OrvaneThemeX::mc(this).canvas);
  }
  QStackedWidget::paintEvent(event);
}

void RouterView::stateChanged(quint64 id) {
  auto* page = dynamic_cast<RoutedPage*>(pages_.value(id).data());
  if (!page) return;
  for (const Router::Entry& entry : router_.entries())
    if (entry.id == id) page->routeStateChanged(entry.state);
}

}  // namespace qiv
