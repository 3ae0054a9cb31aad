/*
 * Checks how a member's role and capabilities decide which locations open, first through a real
 * router and then through the access services that registration sets up. Rights are computed from
 * a ClinicSession that the tests change in place, so a new role counts at the next question
 * without rebuilding anything. A refused location leads to /home, while an unknown one keeps its
 * address and shows the not-found screen. What menus may offer also depends on the page registry,
 * which the router's guard leaves aside. Registration installs static checks, so the tests that
 * call it clear them on leaving.
 */
#include "app/injection/setup_injection.h"
#include "app/routing/access_rights.h"
#include "app/routing/route_table.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "presentation/features/shell/not_found_screen.h"
#include "presentation/shared/records/record_delete.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QScopeGuard>

namespace qiv::test {
namespace {

// Compares the route pattern with the surface path as exact text, so "/patients/:id/chart" needs a
// row spelled the same way, parameter name included. The message names the route that has none.
TEST(AccessRoutesTest, EveryRouteHasASurfaceRow) {
  for (const AppRoute& route : appRouteTable()) {
    bool found = false;
    for (const AppSurface& surface : SurfaceRegistry::all()) found = found || QString(surface.path) == route.pattern;
    EXPECT_TRUE(found) << route.pattern.toStdString();
  }
}

// A signed-in member of clinic "c1" whose setup is done, with the app's real
// access rights over the session.
struct AccessWorld {
  // The order of these members matters: each of the last three is built from one declared before
  // it, and C++ initializes members in declaration order.
  ClinicSession session;
  ClinicConfig config;
  Permissions permissions{session};
  Access access{permissions};
  SurfaceAccessRights rights{access};

  AccessWorld() {
    session.clinicId = QStringLiteral("c1");
    session.status = MemberStatus::active;
    session.scopeKnown = true;
    session.role = UserRole::receptionist;
    ClinicSettings settings;
    settings.clinicId = QStringLiteral("c1");
    settings.clinicName = QStringLiteral("Smile");
    config.apply(settings);
    config.onboarding.wizardCompleted = true;
  }

  // The services point into this world, so it must outlive the router built from them. The test
  // declares the world first for that reason.
  NavigationGuardServices services() {
    NavigationGuardServices s;
    s.isLoggedIn = []() -> QCoro::Task<bool> { co_return true; };
    s.session = &session;
    s.loadSession = []() -> QCoro::Task<ClinicSessionLoad> { co_return ClinicSessionLoad::loaded; };
    s.config = &config;
    s.access = &rights;
    return s;
  }
};

TEST(AccessRoutesTest, TheRouterShowsWhatTheMembersRightsOpen) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English));
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  AccessWorld world;
  auto pages = std::make_shared<PageRegistry>();
  // Every page is replaced by a label carrying the page's own name, which lets the test read from
  // the view which page was built. The name is copied into the factory because the factory is
  // called after the loop has ended.
  for (const AppRoute& route : appRouteTable())
    if (!route.page.isEmpty())
      pages->add(route.page, [name = route.page](const PageRequest&) { return new QLabel(name); });
  std::unique_ptr<Router> router = createAppRouter({world.services(), pages, {}});
  RouterView view(*router);
  // Gives the page name for a label, "not found" for the not-found screen, and an empty string for
  // anything else, including no page at all.
  const auto shown = [&] {
    if (auto* label = qobject_cast<QLabel*>(view.page())) return label->text();
    return qobject_cast<NotFoundScreen*>(view.page()) ? QStringLiteral("not found") : QString();
  };
  // Navigation passes through guard coroutines and may finish later than go(), so the location is
  // read only once the router is idle. False means the wait ran out.
  const auto settle = [&](const char* location) {
    router->go(QString::fromUtf8(location));
    return test::waitUntil([&] { return !router->isNavigating(); });
  };
  // The router's own first navigation must end before the steps begin, or it could mix with the
  // first of them.
  ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/home"); }));

  struct Step {
    UserRole role;
    const char* location;
    const char* landsOn;
    const char* shows;
  };
  // Refusal and absence look different here: a receptionist asking for /audit lands on /home, but
  // /nowhere stays in the address. The lab role is refused /schedule and still opens /lab-cases,
  // which the none role may not.
  const Step steps[] = {
      {UserRole::receptionist, "/schedule", "/schedule", "CalendarPage"},
      {UserRole::receptionist, "/audit", "/home", "OrvaneHomePage"},
      {UserRole::receptionist, "/patients/42/chart", "/home", "OrvaneHomePage"},
      {UserRole::receptionist, "/nowhere", "/nowhere", "not found"},
      {UserRole::manager, "/audit", "/audit", "AuditPage"},
      {UserRole::lab, "/schedule", "/home", "OrvaneHomePage"},
      {UserRole::lab, "/lab-cases", "/lab-cases", "LabCasePage"},
      {UserRole::none, "/lab-cases", "/home", "OrvaneHomePage"},
  };
  for (const Step& s : steps) {
    // The role is changed without bumpRevision(), so the result comes from the guard reading the
    // session during the navigation that follows.
    world.session.role = s.role;
    ASSERT_TRUE(settle(s.location));
    EXPECT_EQ(router->location(), QString::fromUtf8(s.landsOn)) << s.location << " as " << code(s.role).toStdString();
    EXPECT_EQ(shown(), QString::fromUtf8(s.shows)) << s.location;
  }

  // A change of rights sends the member away from what they may no longer open.
  world.session.role = UserRole::manager;
  ASSERT_TRUE(settle("/audit"));
  ASSERT_EQ(router->location(), QStringLiteral("/audit"));
  // The role stays manager, so the override alone takes /audit away. No go() follows: the router
  // has to leave the page by itself after the revision is bumped.
  world.session.capabilities = {{QStringLiteral("auditRead"), false}};
  world.session.bumpRevision();
  ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/home"); }));
}

TEST(AccessRoutesTest, RegistrationGivesTheUiSeamsTheirRules) {
  ServiceRegistry registry;
  ClinicSession session;
  session.clinicId = QStringLiteral("c1");
  session.status = MemberStatus::active;
  session.scopeKnown = true;
  session.role = UserRole::receptionist;
  // The registry works on this same session object, which is why the role changes below show in
  // the answers without a new registration.
  registry.registerExisting(session);
  registerAccess(registry);
  // Both checks are static and outlast the registry. Left in place, they would decide for later
  // tests in the same process.
  const auto cleanUp = qScopeGuard([] {
    BookGate::setAccessCheck({});
    RecordDelete::setPermissionCheck({});
  });

  EXPECT_FALSE(registry.get<AccessRights>().allowsLocation(QStringLiteral("/audit")));
  EXPECT_TRUE(registry.get<AccessRights>().allowsLocation(QStringLiteral("/patients/new")));
  // An empty refusal means that booking is open to the receptionist. The lab role further down
  // gets notAllowed from the same call.
  EXPECT_FALSE(BookGate::refusal());
  EXPECT_FALSE(RecordDelete::allowed(QStringLiteral("imagingDelete"), false));

  session.role = UserRole::dentist;
  EXPECT_TRUE(RecordDelete::allowed(QStringLiteral("imagingDelete"), false));
  EXPECT_FALSE(RecordDelete::allowed(QStringLiteral("imagingDelete"), true)) << "a locked record needs settings rights";
  // A capability name that nobody defined is refused, so a misspelled name closes a button instead
  // of opening it.
  EXPECT_FALSE(RecordDelete::allowed(QStringLiteral("noSuchRight"), false));

  session.role = UserRole::lab;
  EXPECT_EQ(BookGate::refusal(), BookRefusal::notAllowed);

  session.role = UserRole::manager;
  // The check is still installed in BookGate at this point, because the clean-up runs only at the
  // end of the test. It must answer without the access objects the registry held.
  registry.reset();
  EXPECT_EQ(BookGate::refusal(), BookRefusal::notAllowed) << "a gone access layer opens nothing";
}

// Menus, tiles and links offer a screen only once its page is registered;
// the router's guard still lets an old link through to say it is out of date.
TEST(AccessRoutesTest, OnlyRegisteredPagesAreOffered) {
  ServiceRegistry registry;
  ClinicSession session;
  session.clinicId = QStringLiteral("c1");
  session.status = MemberStatus::active;
  session.scopeKnown = true;
  // The owner holds the rights to all the locations below, so a location that is not offered can
  // only be lacking its page.
  session.role = UserRole::owner;
  registry.registerExisting(session);
  registry.registerSingleton(std::make_unique<PageRegistry>());
  registerAccess(registry);
  const auto cleanUp = qScopeGuard([] {
    BookGate::setAccessCheck({});
    RecordDelete::setPermissionCheck({});
  });
  auto& pages = registry.get<PageRegistry>();
  for (const char* page : {"PatientListPage", "PatientProfilePage", "OdontogramPage", "AdminShellPage"})
    pages.add(QString::fromLatin1(page), [](const PageRequest&) { return new QLabel; });
  const Access& access = registry.get<Access>();

  struct Case {
    const char* location;
    bool offered;
  };
  // A query does not change the answer, and a pattern with ":id" is judged like a filled-in path.
  // The chart and perio rows differ only in whether a page was registered.
  const Case cases[] = {
      {"/patients", true},
      {"/patients?q=ali", true},
      {"/patients/p1/chart", true},
      {"/patients/:id/chart", true},
      {"/patients/p1/perio", false},
      {"/patients/:id/perio", false},
      {"/reports", false},
      {"/admin", true},
      {"/ai", false},
  };
  for (const Case& c : cases) {
    const QString location = QString::fromLatin1(c.location);
    // Three questions about one location: allowsLocation on Access needs both the right and a
    // page, permitsLocation needs the right alone, and the router's AccessRights also lets a
    // missing page through.
    EXPECT_EQ(access.allowsLocation(location), c.offered) << c.location;
    EXPECT_TRUE(access.permitsLocation(location)) << c.location;
    EXPECT_TRUE(registry.get<AccessRights>().allowsLocation(location)) << c.location << " reaches its not-found page";
  }
  EXPECT_TRUE(access.canSee(u"patients.chart"));
  EXPECT_FALSE(access.canSee(u"reports"));
  EXPECT_FALSE(access.canSeeAnyScope(u"patients.perio"));

  // A feature that registers its page later is offered from then on.
  pages.add(QStringLiteral("ReportsPage"), [](const PageRequest&) { return new QLabel; });
  EXPECT_TRUE(access.canSee(u"reports"));
  EXPECT_TRUE(access.allowsLocation(u"/reports"));
}

}  // namespace
}  // namespace qiv::test
