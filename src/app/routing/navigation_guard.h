#pragma once

#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

namespace qiv {

class AccessRights;
class ClinicConfig;
class ClinicSession;
class LocalDataOwner;
class PatientModeState;
class Preferences;
class Router;
class UpdateService;
struct ClinicSettings;
enum class ClinicSessionLoad;

// What the guard reads. Everything is owned elsewhere and outlives the
// router; the optional ones may be absent.
struct NavigationGuardServices {
  // Absent until the update service is wired: then no update is required.
  UpdateService* update = nullptr;
  // Whether the backend's auth client holds a session; never fails. Not
  // given: signed out.
  std::function<QCoro::Task<bool>()> isLoggedIn;
  // Absent when no preferences store is registered.
  Preferences* prefs = nullptr;
  ClinicSession* session = nullptr;
  // Loads the signed-in member's session; ClinicSession::load when not given.
  std::function<QCoro::Task<ClinicSessionLoad>()> loadSession;
  // Absent when no local data owner is registered.
  LocalDataOwner* owner = nullptr;
  ClinicConfig* config = nullptr;
  AccessRights* access = nullptr;
  PatientModeState* patientMode = nullptr;
  // Whether the clinic's required identity details are complete; absent
  // until clinic setup provides the check, and then never asked for.
  std::function<bool(const ClinicSettings&)> clinicDetailsComplete;
  // Whether the clinic's settings as stored on this device hold a staff exit
  // code; asked only before the settings are in force. Absent: none.
  std::function<QCoro::Task<bool>()> storedExitCode;
};

// The router's guard: runs before every location and sends the user where
// the state of the app requires, in this order: a required update, sign-in,
// the session, the local data owner, an unknown clinic, a forced password
// change, a clinic to create, the setup wizard, the clinic's details, and
// the member's access. A location that matches no route, or that the
// member's rights do not open, is never shown: the not-found page stands in
// its place, or the user goes home.
class NavigationGuard {
 public:
  explicit NavigationGuard(NavigationGuardServices services);

  QCoro::Task<GuardDecision> run(RouteState state);

  // Open without a sign-in.
  static bool isPublic(const QString& path);
  // The guard as the router takes it; the guard lives as long as the router
  // keeps it.
  static RouteGuard asRouteGuard(std::shared_ptr<NavigationGuard> guard);
  // Runs the guard again whenever the update information, the session, the
  // clinic configuration, the member's access or (when one is given) the
  // local data owner change. The connections end with the router.
  static void connectRefresh(Router& router, const NavigationGuardServices& services);

 private:
  bool needsClinicDetails() const;
  QCoro::Task<bool> clinicHasExitCode();

  NavigationGuardServices s_;
};

}  // namespace qiv
