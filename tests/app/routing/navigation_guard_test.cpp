/*
 * Puts the navigation guard through a table of situations, then runs the whole app router built on
 * it. GuardWorld holds fakes and plain state for a member who passes every rule; a case changes a
 * few of them and calls run(), which matches one location and returns the guard's decision. What
 * services() hands out points back into the world, so the world must outlive the guard or router
 * made from it. The router tests register pages, read what RouterView shows after each navigation,
 * and raise change signals to make the guard run again.
 */
#include "app/routing/navigation_guard.h"
#include "app/routing/access_rights.h"
#include "app/routing/patient_mode_state.h"
#include "app/routing/route_table.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "domain/update/update_service.h"
#include "presentation/features/shell/not_found_screen.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QLabel>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <QSet>
#include <stdexcept>

using namespace qiv;

namespace {

// status() follows `required` at once, but a listener hears of it only through changed(). On a
// live router, set the flag first and call changed() after it.
class FakeUpdate : public UpdateService {
 public:
  bool required = false;
  int revision_ = 0;
  // Counts up before it emits, so the number in the signal is the one revision() returns from then
  // on: 1 after the first call, 2 after the second.
  void changed() { Q_EMIT revisionChanged(++revision_); }
  QCoro::Task<UpdateCheckOutcome> check() override { co_return UpdateCheckOutcome::upToDate; }
  UpdateStatus status() const override { return required ? UpdateStatus::required : UpdateStatus::none; }
  std::optional<UpdateManifest> latest() const override { return std::nullopt; }
  std::optional<UpdateManifest> takeAutoPrompt() override { return std::nullopt; }
  void snooze() override {}
  QCoro::Task<std::optional<QString>> appVersion() override { co_return std::nullopt; }
  std::optional<QString> knownVersion() const override { return std::nullopt; }
  int revision() const override { return revision_; }
};

// The two lists have opposite defaults: a surface is hidden unless it is in `surfaces`, while a
// location is open unless it is in `refused`. A test therefore removes a surface to hide it and
// inserts a path to close it.
class FakeAccess : public AccessRights {
 public:
  QSet<QString> surfaces{QStringLiteral("onboarding.setup"), QStringLiteral("onboarding.clinicDetails")};
  QSet<QString> refused{QStringLiteral("/audit")};
  bool canSee(const QString& id) const override { return surfaces.contains(id); }
  // Compares the whole string: refusing "/audit" does not refuse a longer path below it, nor the
  // same path with a query attached.
  bool allowsLocation(const QString& path) const override { return !refused.contains(path); }
};

// Setting `on` or `held` emits nothing, so both have to be in place before the guard runs.
class FakePatientMode : public PatientModeState {
 public:
  bool on = false;
  QString held;
  bool active() const override { return on; }
  QString heldLocation() const override { return held; }
};

// Carries the same id as the session in GuardWorld. Whether these settings count as complete is
// not read from them: the check installed in services() answers GuardWorld::detailsComplete
// whatever they hold.
ClinicSettings completeSettings() {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicName = QStringLiteral("Smile");
  return s;
}

// A signed-in member of clinic "c1" whose setup is done: every rule passes.
struct GuardWorld {
  FakeUpdate update;
  bool signedIn = true;
  test::TempPreferences store;
  bool withPrefs = true;
  ClinicSession session;
  ClinicConfig config;
  FakeAccess access;
  NoAccessRights noAccess;
  // Swaps `access` for `noAccess`, the state before real rights are provided; the lists in
  // `access` then have no effect.
  bool defaultAccess = false;
  FakePatientMode patientMode;
  // What a session load finds; none: the load fails.
  std::optional<QString> loadFinds = QStringLiteral("c1");
  int loads = 0;
  // Null until holdDataOf() is called, so the other cases run without an owner. Declared after
  // `store`, whose preferences it is built on, so that it is destroyed first.
  std::unique_ptr<LocalDataOwner> owner;
  // Read when the wipe runs, not when the owner is built, so a case may set it after holdDataOf().
  bool wipeFails = false;
  bool detailsComplete = true;
  bool withDetailsCheck = true;

  GuardWorld() {
    session.clinicId = QStringLiteral("c1");
    config.apply(completeSettings());
    config.onboarding.wizardCompleted = true;
  }

  // Gives the device another clinic's data, so the owner must wipe it.
  void holdDataOf(const QString& clinicId) {
    store.prefs().setString(LocalDataOwner::kOwnerKey, clinicId);
    // The last callback is the wipe itself. It either finishes at once or throws, and the throw is
    // how a failed wipe is simulated.
    owner = std::make_unique<LocalDataOwner>(
        store.prefs(), [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [this](QString, QString) -> QCoro::Task<> {
          if (wipeFails) throw std::runtime_error("disk full");
          co_return;
        });
  }

  // The pointers and lambdas see later changes of the world, such as a new `signedIn` or
  // `detailsComplete`. By contrast `withPrefs`, `owner`, `defaultAccess` and `withDetailsCheck`
  // are read here once, so they must be set before this call; changing them afterwards does not
  // reach a guard that already has its services.
  NavigationGuardServices services() {
    NavigationGuardServices s;
    s.update = &update;
    s.isLoggedIn = [this]() -> QCoro::Task<bool> { co_return signedIn; };
    s.prefs = withPrefs ? &store.prefs() : nullptr;
    s.session = &session;
    // Keeps two outcomes apart that both leave the clinic id empty. With no `loadFinds` the load
    // is `failed`; with an empty string inside it the load is `loaded`, meaning an account that
    // belongs to no clinic. The first leads to /clinic-unknown, the second to
    // /onboarding/create-clinic.
    s.loadSession = [this]() -> QCoro::Task<ClinicSessionLoad> {
      ++loads;
      session.clinicId = loadFinds.value_or(QString());
      session.lastLoad = loadFinds ? ClinicSessionLoad::loaded : ClinicSessionLoad::failed;
      co_return *session.lastLoad;
    };
    s.owner = owner.get();
    s.config = &config;
    // The two fakes are separate classes, so their pointers have no common type of their own;
    // casting one to the base gives the conditional a type.
    s.access = defaultAccess ? static_cast<AccessRights*>(&noAccess) : &access;
    s.patientMode = &patientMode;
    if (withDetailsCheck) s.clinicDetailsComplete = [this](const ClinicSettings&) { return detailsComplete; };
    return s;
  }

  // Builds a new router and guard on every call, so what carries over from one run to the next is
  // the world's state alone: the session, its last load, the config and the preferences. The
  // router serves here to match the location, query included, and the coroutine is driven to its
  // end before the decision is returned.
  GuardDecision run(const QString& location) {
    Router router(routesOver(appRouteTable(), nullptr));
    NavigationGuard guard(services());
    return test::runTask(guard.run(router.match(location)));
  }
};

// One row of the table: `setUp` changes a fresh world, the guard runs once at `location`, and
// `name` tells the rows apart in a failure message.
struct GuardCase {
  const char* name;
  std::function<void(GuardWorld&)> setUp;
  const char* location;
  GuardDecision expected;
};

GuardDecision to(const char* target) { return GuardDecision::redirectTo(QString::fromUtf8(target)); }
const GuardDecision stay = GuardDecision::stay();
const GuardDecision deny = GuardDecision::deny();

// For rows that need the default world as it is.
void none(GuardWorld&) {}
void signedOut(GuardWorld& w) { w.signedIn = false; }

}  // namespace

// A row that breaks two rules at once shows which of them comes first. Most targets of a redirect
// also have a row that starts on the target and must stay, since a redirect to the page already
// open would lead back to itself. For the same reason a refused page goes to /home, but a refused
// /home is denied.
TEST(NavigationGuardTest, RulesApplyInTheirOrder) {
  const GuardCase cases[] = {
      // A required update comes before everything, sign-in included.
      {"update before sign-in",
       [](GuardWorld& w) {
         // Both rules apply here. Sign-in alone would leave /login as it is, as the row "signed
         // out on login" shows, so the redirect can only come from the update rule running first.
         w.update.required = true;
         w.signedIn = false;
       },
       "/login", to("/update-required")},
      {"update page while required", [](GuardWorld& w) { w.update.required = true; }, "/update-required", stay},
      {"update page once not required", none, "/update-required", to("/home")},
      // Sign-in.
      {"signed out, device holds data",
       [](GuardWorld& w) {
         w.signedIn = false;
         // Writes only the stored key and builds no owner: the key by itself turns the signed-out
         // target from /welcome into /login.
         w.store.prefs().setString(LocalDataOwner::kOwnerKey, QStringLiteral("c1"));
       },
       "/home", to("/login")},
      {"signed out, fresh device", signedOut, "/home", to("/welcome")},
      {"signed out, no preferences store",
       [](GuardWorld& w) {
         w.signedIn = false;
         // Without a store there is no key to find, so the device is treated like a fresh one.
         w.withPrefs = false;
       },
       "/home", to("/welcome")},
      {"signed out on a private gate", signedOut, "/change-password", to("/welcome")},
      {"signed out on create-clinic", signedOut, "/onboarding/create-clinic", to("/welcome")},
      {"signed out on an unknown location", signedOut, "/nowhere", to("/welcome")},
      {"signed out on login", signedOut, "/login?mode=signup", stay},
      {"signed out on join", signedOut, "/join", stay},
      {"signed out on forgot-password", signedOut, "/forgot-password", stay},
      {"signed out on email confirmation", signedOut, "/email-confirmation", stay},
      {"signed out on welcome", signedOut, "/welcome", stay},
      // The session is loaded when it has no clinic.
      {"session loaded, then entry page", [](GuardWorld& w) { w.session.clinicId.clear(); }, "/welcome", to("/home")},
      {"session load failed",
       [](GuardWorld& w) {
         // The empty id makes the guard load the session, and the missing `loadFinds` makes that
         // load fail. An id that is empty after a successful load would go to
         // /onboarding/create-clinic instead.
         w.session.clinicId.clear();
         w.loadFinds.reset();
       },
       "/home", to("/clinic-unknown")},
      {"on clinic-unknown while unknown",
       [](GuardWorld& w) {
         w.session.clinicId.clear();
         w.loadFinds.reset();
       },
       "/clinic-unknown", stay},
      {"on clinic-unknown once known", none, "/clinic-unknown", to("/home")},
      // The local data owner.
      {"wipe failed",
       [](GuardWorld& w) {
         // The device is marked as holding "c-old" while the session is in "c1"; the difference
         // calls for the wipe, which then throws.
         w.holdDataOf(QStringLiteral("c-old"));
         w.wipeFails = true;
       },
       "/home", to("/device-not-ready")},
      {"on device-not-ready while failed",
       [](GuardWorld& w) {
         w.holdDataOf(QStringLiteral("c-old"));
         w.wipeFails = true;
       },
       "/device-not-ready", stay},
      {"on device-not-ready once settled", [](GuardWorld& w) { w.holdDataOf(QStringLiteral("c-old")); },
       "/device-not-ready", to("/home")},
      {"device-not-ready without an owner goes on", none, "/device-not-ready", stay},
      // A forced password change.
      {"forced password change", [](GuardWorld& w) { w.session.mustChangePassword = true; }, "/home",
       to("/change-password")},
      {"on change-password while forced", [](GuardWorld& w) { w.session.mustChangePassword = true; },
       "/change-password", stay},
      {"on change-password when not forced", none, "/change-password", to("/home")},
      // No clinic yet.
      {"pending clinic", [](GuardWorld& w) { w.session.clinicId = QStringLiteral("pending:x"); }, "/home",
       to("/onboarding/create-clinic")},
      {"pending clinic on an unknown location", [](GuardWorld& w) { w.session.clinicId = QStringLiteral("pending:x"); },
       "/nowhere", to("/onboarding/create-clinic")},
      {"pending clinic on create-clinic", [](GuardWorld& w) { w.session.clinicId = QStringLiteral("pending:x"); },
       "/onboarding/create-clinic", stay},
      // Entry pages with a clinic.
      {"real clinic on welcome", none, "/welcome", to("/home")},
      {"real clinic on login", none, "/login", to("/home")},
      {"real clinic on join", none, "/join", to("/home")},
      {"real clinic on create-clinic", none, "/onboarding/create-clinic", to("/home")},
      // The setup wizard.
      {"wizard of a clinic founded here",
       [](GuardWorld& w) {
         w.config.onboarding.wizardCompleted = false;
         // The founded id equals the session's clinic, which has two effects: the target gets
         // "?fresh=1", and the wizard opens although the settings are empty. Without it, the same
         // empty settings make the guard stay, as in "wizard before the settings are known".
         w.session.foundedClinicId = QStringLiteral("c1");
         w.config.settings.reset();
       },
       "/home", to("/onboarding/setup?fresh=1")},
      {"wizard on another device", [](GuardWorld& w) { w.config.onboarding.wizardCompleted = false; }, "/home",
       to("/onboarding/setup")},
      {"wizard of a clinic without settings",
       [](GuardWorld& w) {
         w.config.onboarding.wizardCompleted = false;
         w.config.settings.reset();
         // Tells "there are no settings" from "the settings are not known yet". With this flag the
         // wizard opens; without it, in the next row, the guard waits and stays.
         w.config.settingsAbsent = true;
       },
       "/home", to("/onboarding/setup")},
      {"wizard before the settings are known",
       [](GuardWorld& w) {
         w.config.onboarding.wizardCompleted = false;
         w.config.settings.reset();
       },
       "/home", stay},
      {"wizard the member may not see",
       [](GuardWorld& w) {
         w.config.onboarding.wizardCompleted = false;
         // The wizard is still unfinished, but a member without its surface is not sent to a page
         // they may not see.
         w.access.surfaces.remove(QStringLiteral("onboarding.setup"));
       },
       "/home", stay},
      {"on the wizard",
       [](GuardWorld& w) {
         w.config.onboarding.wizardCompleted = false;
         w.session.foundedClinicId = QStringLiteral("c1");
       },
       "/onboarding/setup?fresh=1", stay},
      // The clinic's details.
      {"details missing", [](GuardWorld& w) { w.detailsComplete = false; }, "/home", to("/onboarding/clinic-details")},
      {"on the details page", [](GuardWorld& w) { w.detailsComplete = false; }, "/onboarding/clinic-details", stay},
      {"details missing in patient mode",
       [](GuardWorld& w) {
         w.detailsComplete = false;
         // `held` stays empty, so patient mode has no page to send to. The result is a plain stay,
         // where the same missing details redirect outside patient mode.
         w.patientMode.on = true;
       },
       "/home", stay},
      {"details the member may not see",
       [](GuardWorld& w) {
         w.detailsComplete = false;
         w.access.surfaces.remove(QStringLiteral("onboarding.clinicDetails"));
       },
       "/home", stay},
      {"details before the wizard is done",
       [](GuardWorld& w) {
         w.detailsComplete = false;
         w.config.onboarding.wizardCompleted = false;
         // Hiding the wizard's surface keeps the wizard rule from redirecting, so the details rule
         // is what gets tested: it must hold back while the wizard is unfinished, even with the
         // details missing.
         w.access.surfaces.remove(QStringLiteral("onboarding.setup"));
       },
       "/home", stay},
      {"no details check installed",
       [](GuardWorld& w) {
         w.withDetailsCheck = false;
         // Would redirect if the check were installed; here nothing asks for it.
         w.detailsComplete = false;
       },
       "/home", stay},
      // A patient holds the device: only the kiosk's pages, whatever the rights.
      {"patient mode holds its page",
       [](GuardWorld& w) {
         w.patientMode.on = true;
         // The chart is open to this member by rights, yet the held page wins.
         w.patientMode.held = QStringLiteral("/interviews/iv-1/patient");
       },
       "/patients/7/chart", to("/interviews/iv-1/patient")},
      {"patient mode on its page",
       [](GuardWorld& w) {
         w.patientMode.on = true;
         w.patientMode.held = QStringLiteral("/interviews/iv-1/patient");
         // Two things at once: the query in the location does not matter when it is compared with
         // the held page, and a refusal by the member's rights does not apply while the patient is
         // on it.
         w.access.refused.insert(QStringLiteral("/interviews/iv-1/patient"));
       },
       "/interviews/iv-1/patient?from=check-in", stay},
      {"patient mode back to check-in",
       [](GuardWorld& w) {
         w.patientMode.on = true;
         // The check-in page is not the held location, but it belongs to the kiosk too, so the
         // guard leaves the patient there.
         w.patientMode.held = QStringLiteral("/interviews/iv-1/patient?from=check-in");
       },
       "/interview-check-in", stay},
      {"patient mode over the details",
       [](GuardWorld& w) {
         w.patientMode.on = true;
         w.patientMode.held = QStringLiteral("/interviews/iv-1/patient");
       },
       "/onboarding/clinic-details", to("/interviews/iv-1/patient")},
      // The member's access.
      {"allowed", none, "/patients/7/chart?q=a", stay},
      {"refused", none, "/audit", to("/home")},
      {"unknown location", none, "/nowhere", deny},
      {"unknown report", none, "/reports/nope", deny},
      {"home refused", [](GuardWorld& w) { w.access.refused.insert(QStringLiteral("/home")); }, "/home", deny},
      {"rights not provided yet", [](GuardWorld& w) { w.defaultAccess = true; }, "/patients", to("/home")},
      {"rights not provided yet, home", [](GuardWorld& w) { w.defaultAccess = true; }, "/home", deny},
  };
  // A world per row, because each set-up changes it for good and one row must not influence the
  // next.
  for (const GuardCase& c : cases) {
    GuardWorld world;
    c.setUp(world);
    const GuardDecision got = world.run(QString::fromUtf8(c.location));
    EXPECT_EQ(got.kind, c.expected.kind) << c.name;
    // The target is compared for stay and deny as well, so a decision of the right kind with a
    // stray target fails too.
    EXPECT_EQ(got.target, c.expected.target) << c.name;
  }
}

TEST(NavigationGuardTest, LoadsTheSessionOnlyWhileItHasNoClinic) {
  GuardWorld world;
  world.run(QStringLiteral("/home"));
  EXPECT_EQ(world.loads, 0);
  // From here the session has no clinic. One run must both load it and go on with the loaded id to
  // the final decision, without needing a second run.
  world.session.clinicId.clear();
  EXPECT_EQ(world.run(QStringLiteral("/home")), GuardDecision::stay());
  EXPECT_EQ(world.loads, 1);
  EXPECT_EQ(world.session.clinicId, QStringLiteral("c1"));
}

// The clinic id is still empty on the second run, so the id alone cannot tell that a load has
// taken place. What the first run left behind is `lastLoad`, set to `loaded` in the session.
TEST(NavigationGuardTest, AnAccountInNoClinicIsNotLoadedAgainOnEveryRun) {
  GuardWorld world;
  world.session.clinicId.clear();
  // An optional that holds an empty string, not an empty optional: the load succeeds and finds no
  // clinic.
  world.loadFinds = QString();
  EXPECT_EQ(world.run(QStringLiteral("/home")).target, QStringLiteral("/onboarding/create-clinic"));
  EXPECT_EQ(world.run(QStringLiteral("/onboarding/create-clinic")), GuardDecision::stay());
  EXPECT_EQ(world.loads, 1) << "a load that found no clinic answers until the session starts again";
}

TEST(AppRouterTest, ShowsOnlyRegisteredPagesTheGuardLetsThrough) {
  // The app's interface language, as the app's root sets it.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English));
  // Restores the locale on every way out, including the early return of a failed ASSERT.
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  GuardWorld world;
  // Only two pages are registered. Other routes of the table can be matched and allowed by the
  // guard, but have no page to show.
  auto pages = std::make_shared<PageRegistry>();
  pages->add(QStringLiteral("OrvaneHomePage"), [](const PageRequest&) { return new QLabel(QStringLiteral("home")); });
  pages->add(QStringLiteral("ForceUpdatePage"),
             [](const PageRequest&) { return new QLabel(QStringLiteral("update")); });
  std::unique_ptr<Router> router = createAppRouter({world.services(), pages, {}});
  RouterView view(*router);
  // Asks the view for its page on each call, because a navigation may replace it. Anything other
  // than a label or the not-found screen gives an empty string, which no step expects.
  const auto shown = [&] {
    if (auto* label = qobject_cast<QLabel*>(view.page())) return label->text();
    return qobject_cast<NotFoundScreen*>(view.page()) ? QStringLiteral("not found") : QString();
  };
  // The guard is a coroutine, so the result of go() may come later; the wait lets the checks read
  // the final location.
  const auto settle = [&](const QString& location) {
    router->go(location);
    return test::waitUntil([&] { return !router->isNavigating(); });
  };

  // The router starts by itself at "/", which ends on the first screen.
  ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/home"); }));
  EXPECT_EQ(shown(), QStringLiteral("home"));

  struct Step {
    const char* location;
    const char* landsOn;
    const char* shows;
  };
  // The steps share one router, so each starts where the last one ended. Not found keeps the
  // location that was asked for, both for a missing page and for a missing route, while a refusal
  // moves the location to /home.
  const Step steps[] = {
      {"/", "/home", "home"},
      {"/alerts", "/alerts", "not found"},    // a route whose page has not landed yet
      {"/nowhere", "/nowhere", "not found"},  // no route
      {"/audit", "/home", "home"},            // a route the member may not open
      {"/welcome", "/home", "home"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(settle(QString::fromUtf8(s.location)));
    EXPECT_EQ(router->location(), QString::fromUtf8(s.landsOn)) << s.location;
    EXPECT_EQ(shown(), QString::fromUtf8(s.shows)) << s.location;
  }

  // A change of the update information runs the guard again where the user is.
  world.update.required = true;
  // The last step ended on /home, which was allowed then; the signal alone, with no go(), must
  // bring the redirect.
  world.update.changed();
  ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/update-required"); }));
  EXPECT_EQ(shown(), QStringLiteral("update"));
  world.update.required = false;
  world.update.changed();
  ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/home"); }));

  // So does a change of the session or of the member's access.
  world.session.mustChangePassword = true;
  // Setting the field is not enough for a running router; raising the revision is what announces
  // the change.
  world.session.bumpRevision();
  ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/change-password"); }));
  world.session.mustChangePassword = false;
  world.access.refused.insert(QStringLiteral("/change-password"));
  // The session flag was cleared without bumpRevision(), so the run that leaves /change-password
  // has to come from this signal.
  Q_EMIT world.access.changed();
  ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/home"); }));
}

TEST(AppRouterTest, BeforeAccessRightsExistNothingPrivateIsShown) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English));
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  GuardWorld world;
  world.defaultAccess = true;
  auto pages = std::make_shared<PageRegistry>();
  // The pages are registered on purpose: with a page available, the not-found screen proves that
  // access was denied rather than that the page was missing.
  for (const char* name : {"OrvaneHomePage", "PatientListPage", "AuditPage"})
    pages->add(QString::fromLatin1(name), [](const PageRequest&) { return new QLabel(QStringLiteral("page")); });
  std::unique_ptr<Router> router = createAppRouter({world.services(), pages, {}});
  RouterView view(*router);
  for (const char* location : {"/", "/patients", "/audit", "/nowhere"}) {
    router->go(QString::fromUtf8(location));
    ASSERT_TRUE(test::waitUntil([&] { return !router->isNavigating(); }));
    EXPECT_NE(qobject_cast<NotFoundScreen*>(view.page()), nullptr) << location;
    // /patients and /audit are first sent to /home, which is denied in turn. Neither that nor the
    // repeated go() may pile up entries that Back could return to.
    EXPECT_EQ(router->entries().size(), 1) << location;
  }
}
