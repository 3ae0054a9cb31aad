#pragma once

#include "app/routing/navigation_guard.h"
#include "app/routing/page_registry.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qiv {

class Router;

// One route of the app: its pattern, the page it shows (by name in the page
// registry), the page key and what the page takes from the location.
struct AppRoute {
  QString pattern;
  QString page;  // empty for a route that only redirects
  PageKey key = PageKey::route;
  std::function<QVariantMap(const RouteState&)> args;
  RouteRedirect redirect;
  // The route whose page this one's stands on; empty for a top-level route.
  QString parent;
};

// The patient pickers of the routes that need a patient first: the prompt in
// both languages and where the picked patient goes (":id" stands for the
// patient's id).
struct PatientPicker {
  QString english;
  QString persian;
  QString destination;
};

struct AppRoutingServices {
  NavigationGuardServices guard;
  std::shared_ptr<const PageRegistry> pages;
  // The route of the settings page that an older settings section name now
  // names; none when it names no page (clinic settings provide it).
  std::function<std::optional<QString>(const QString& legacySection)> settingsRouteForLegacySection;
};

// Every route of the app, in the order they are tried.
QList<AppRoute> appRouteTable(std::function<std::optional<QString>(const QString&)> settingsRouteForLegacySection = {});
// The patient pickers by route ("/radiology", "/ai/pick/scribe", ...).
const QList<std::pair<QString, PatientPicker>>& patientPickers();
// The location a picker pushes for the picked patient.
QString pickedPatientLocation(const QString& destination, const QString& patientId);

// The router's routes over the page registry: a page that is not registered
// shows the not-found page.
QList<Route> routesOver(const QList<AppRoute>& table, std::shared_ptr<const PageRegistry> pages);

// Whether a location (a path, a query after it ignored, or a route pattern
// such as "/patients/:id/perio") leads to a page this build registered: the
// first route that matches it names a registered page, or only redirects.
bool locationBuilt(const PageRegistry& pages, const QString& location);

// Where the way home leads: "/home" once its page is built, until then the
// patient list, so that it never leads to another page that is not found.
QString reachableHome(const PageRegistry* pages);

// The app's one router: the routes, the navigation guard and its refresh
// sources, the app's not-found page with the reachable home as its way home, and the
// crash reports' route trail. Built once, after the services are wired; it
// starts at "/", which the guard and the routes' own redirects turn into the
// first screen.
std::unique_ptr<Router> createAppRouter(AppRoutingServices services, QObject* parent = nullptr);

}  // namespace qiv
