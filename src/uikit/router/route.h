#pragma once

#include "uikit/router/route_location.h"
#include "uikit/router/route_pattern.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class Router;

// What a page builder and the guard read of a location.
struct RouteState {
  RouteLocation location;
  // The pattern of the route that matched; empty when none did.
  QString pattern;
  QHash<QString, QString> params;
  // Handed over by the navigating code; not part of the location.
  QVariant extra;

  bool matched() const { return !pattern.isEmpty(); }
  const QString& path() const { return location.path(); }
  QString full() const { return location.full(); }
  // A missing parameter reads as the empty text.
  QString param(const QString& name) const { return params.value(name); }
  std::optional<QString> query(const QString& name) const { return location.query(name); }
  // A flag of the query is set only when its value is exactly `word`.
  bool flag(const QString& name, const QString& word = QStringLiteral("1")) const {
    return location.query(name) == word;
  }
};

// When a page built for one location is kept for the next one of the same
// route: `route` keeps it while the route stays (it learns the new state
// through RoutedPage), `path` builds a fresh page when the path changes
// (another patient), `location` also when the query changes.
enum class PageKey { route, path, location };

// Builds the page of a location; nullptr when the page is not available in
// this build, which shows the not-found page.
using PageBuilder = std::function<QWidget*(const RouteState&)>;
// A route's own redirect: a target location, or none to stay.
using RouteRedirect = std::function<std::optional<QString>(const RouteState&)>;

struct Route {
  Route(QString pattern, PageBuilder page, PageKey key = PageKey::route, RouteRedirect redirect = {},
        QString parent = {})
      : pattern(std::move(pattern)),
        page(std::move(page)),
        key(key),
        redirect(std::move(redirect)),
        parent(std::move(parent)) {}

  QString pattern;
  PageBuilder page;
  PageKey key = PageKey::route;
  RouteRedirect redirect;
  // The pattern of the route this one is nested in, whose pattern begins
  // its own. Going to a nested route lays its page over its parent's (built
  // for the matching start of the path, without query), so going back from
  // it returns to the parent.
  QString parent;
};

// The guard's answer for a location: stay, go elsewhere, or refuse it (the
// not-found page is shown in its place).
struct GuardDecision {
  enum class Kind { stay, redirect, deny };
  Kind kind = Kind::stay;
  QString target;

  static GuardDecision stay() { return {}; }
  static GuardDecision redirectTo(QString target) { return {Kind::redirect, std::move(target)}; }
  static GuardDecision deny() { return {Kind::deny, {}}; }
  friend bool operator==(const GuardDecision&, const GuardDecision&) = default;
};

// Runs before every location, including unknown ones.
using RouteGuard = std::function<QCoro::Task<GuardDecision>(RouteState)>;

// A page that stays shown while its route's location changes (PageKey::route)
// implements this to learn the new state.
class RoutedPage {
 public:
  virtual ~RoutedPage() = default;
  virtual void routeStateChanged(const RouteState& state) = 0;
};

// A page that may refuse to be left, such as a form with unsaved changes. The
// router view asks it before a navigation closes its page (a go or replace
// that does not keep it, or a pop of it); a page pushed over it does not
// close it and is not asked about.
class LeaveGuardedPage {
 public:
  virtual ~LeaveGuardedPage() = default;
  // Whether the page may close now; it may ask the user first.
  virtual QCoro::Task<bool> confirmLeaving() = 0;
};

}  // namespace qiv
