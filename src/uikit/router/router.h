#pragma once

#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;

namespace qiv {

// The app's URL router. Routes are tried in their order and the first whose
// pattern matches the whole path wins. Before every location, also an
// unknown one, the guard runs; when it lets the location pass, the matched
// route's own redirect runs; each redirect starts over on the new location,
// at most `kRedirectLimit` in a row. A redirect to the location itself counts
// as none; a chain that comes back to a location it passed, or runs past the
// limit, ends on the not-found page, as does a location that matches no
// route, that the guard refuses, or whose page this build does not have.
//
// The router holds a stack of entries: `go` replaces the whole stack (with
// the pages of the location's parent routes under its own), `push`
// lays a page over the current one and completes with that page's result
// when it closes (`pop`), `replace` swaps the top page, and the pusher of the
// replaced page then waits for the new one. Navigations are asynchronous
// (the guard may await); the latest one wins and a superseded push completes
// with an empty result. `refresh` runs the guard again on the current
// location, after the navigation in flight when there is one.
//
// An entry may have a leave guard: a `go` or `replace` that would close it,
// or a `pop` of it, first awaits the guard (the top entry first), and a
// guard that says no drops the navigation. A `go` that closes a guarded entry
// under others closes those first, so the entry is on top when asked (and
// stays there when it says no). A push lays its page over the
// entry and does not ask it. A `refresh` is never asked: what it follows (the
// session ended, a right was taken) must win over unsaved work.
class Router : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString location READ location NOTIFY locationChanged)

 public:
  static constexpr int kRedirectLimit = 5;

  // One page of the stack. `route` is the index of the matched route, -1 for
  // the not-found page; `error` says why a router error led there.
  struct PushWaiter;
  struct Entry {
    quint64 id = 0;
    RouteState state;
    int route = -1;
    QString error;
    // A page pushed directly, without a location of its own.
    std::function<QWidget*()> direct;
    // Laid over the stack by push or pushPage (or a replace of such a page).
    bool pushed = false;
    // The pusher waiting for this page to close; none for a page not pushed.
    std::shared_ptr<PushWaiter> waiter;
  };
  // Whether an entry may close now; it may ask the user first.
  using LeaveGuard = std::function<QCoro::Task<bool>()>;
  using NotFoundBuilder = std::function<QWidget*(const RouteState& state, const QString& error)>;

  explicit Router(QList<Route> routes, QObject* parent = nullptr);
  ~Router() override;

  void setGuard(RouteGuard guard) { guard_ = std::move(guard); }
  // The page shown in place of a location that no route can show; a plain
  // one until set, and whenever the builder fails.
  void setNotFoundPage(NotFoundBuilder builder) { notFound_ = std::move(builder); }
  // Sets (or, with an empty guard, clears) the leave guard of an entry; it
  // goes with the entry.
  void setLeaveGuard(quint64 entryId, LeaveGuard guard);
  // Where the default not-found page's home button goes.
  void setHomeLocation(const QString& location) { home_ = location; }

  const QList<Route>& routes() const { return routes_; }
  // The state of a location as a builder would see it, and the index of its
  // route (-1 when none matches). No guard runs.
  RouteState match(const QString& location, int* routeIndex = nullptr) const;

  void go(const QString& location, const QVariant& extra = {});
  void replace(const QString& location, const QVariant& extra = {});
  QCoro::Task<QVariant> push(QString location, QVariant extra = {});
  // Lays a page over the current one without a location of its own; going
  // back returns to the page below. Completes with the page's result.
  QCoro::Task<QVariant> pushPage(std::function<QWidget*()> build);
  // Closes the top page with its result; false when only one page is left.
  // A top page with a leave guard closes once its guard lets it (true is
  // returned at once).
  bool pop(const QVariant& result = {});
  bool canPop() const { return entries_.size() > 1; }
  void refresh();
  // Before a member's own sign-out, which closes every page: asks each
  // guarded page, top first, whether it may close. When every one agrees
  // their guards are let go, so the closing that follows asks nothing twice;
  // at the first that says no, false, and every guard stays.
  QCoro::Task<bool> releaseEveryPage();

  // The full location (path and query) of the top page; empty before the
  // first navigation has landed.
  QString location() const;
  const RouteState& state() const;
  // The state of the top page that was not pushed: where the last `go`
  // settled (a nested route's own state, not its parents').
  const RouteState& settledState() const;
  const QList<Entry>& entries() const { return entries_; }
  // True while a navigation has not landed yet.
  bool isNavigating() const { return navigating_; }

  // A new page for an entry, never nullptr: the route's page, else the
  // not-found page.
  QWidget* buildPage(const Entry& entry);

 Q_SIGNALS:
  void locationChanged(const QString& location);
  // The stack changed: pages were added, removed or kept.
  void entriesChanged();
  // A kept page's entry has a new state.
  void entryStateChanged(quint64 id);
  // A navigation (or refresh) landed or was dropped, and none is in flight.
  void settled();

 private:
  struct WaitFor;
  enum class Kind { go, replace, push, refresh };
  struct Resolution {
    RouteState state;
    int route = -1;
    QString error;
  };

  void start(Kind kind, const QString& location, const QVariant& extra, std::shared_ptr<PushWaiter> waiter);
  QCoro::Task<> navigate(Kind kind, QString location, QVariant extra, std::shared_ptr<PushWaiter> waiter);
  QCoro::Task<Resolution> resolve(QString location, QVariant extra);
  void land(Kind kind, Resolution resolution, std::shared_ptr<PushWaiter> waiter);
  // The entries a navigation would close, top first.
  QList<quint64> closedBy(Kind kind, const Resolution& resolution) const;
  QCoro::Task<bool> askLeaveGuard(quint64 id);
  QCoro::Task<> popGuarded(quint64 id, QVariant result);
  void popNow(const QVariant& result);
  Entry entryFor(Resolution resolution, const Entry* reuse);
  // The parent routes' resolutions of a location, outermost first.
  QList<Resolution> ancestorsOf(const Resolution& resolution) const;
  bool keeps(const Entry& old, const Resolution& next) const;
  QWidget* notFoundPage(const RouteState& state, const QString& error);
  QString patternOf(const QString& location) const;
  void finish(const QString& locationBefore);

  QList<Route> routes_;
  RouteGuard guard_;
  QHash<quint64, LeaveGuard> leaveGuards_;
  NotFoundBuilder notFound_;
  QString home_ = QStringLiteral("/");
  QList<Entry> entries_;
  quint64 nextId_ = 1;
  quint64 serial_ = 0;
  bool navigating_ = false;
  bool refreshAfter_ = false;
};

}  // namespace qiv
