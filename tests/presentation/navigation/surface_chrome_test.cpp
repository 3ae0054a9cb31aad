/*
 * Checks what the navigation chrome offers a member and which entry it marks as current. The
 * SurfaceChrome tests pass the rights held by an AccessWorld, the language and sometimes a
 * predicate, then compare the palette, rail, routes and profile tiles that come back. The
 * ShellNavigation tests need no rights: they call static functions with plain lists, paths and
 * small predicates. No state passes from one test to the next. Expected titles and their order are
 * spelt out, so renaming or moving an entry means changing it here too.
 */
#include "presentation/features/navigation/surface_chrome.h"
#include "access_world.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The result points into the caller's list, so that list must stay alive and unchanged while the
// pointer is used; the tests keep it in a named variable for this reason. A null result means the
// id is not offered, which is what the EXPECT_FALSE checks read.
const PaletteCommandData* byId(const QList<PaletteCommandData>& list, const QString& id) {
  for (const PaletteCommandData& c : list)
    if (c.id == id) return &c;
  return nullptr;
}

QStringList labels(const QList<NavDestination>& rail) {
  QStringList out;
  for (const NavDestination& d : rail) out << d.label;
  return out;
}

TEST(SurfaceChromeTest, PaletteFollowsRoleAndAdminRight) {
  AccessWorld owner(UserRole::owner);
  // The two flags after the access are the Persian language and the admin right.
  const auto all = SurfaceChrome::paletteFor(owner.access, false, true);
  // The three AI-tool commands are never offered.
  EXPECT_FALSE(byId(all, QStringLiteral("nav:/ai/radiograph")));
  EXPECT_FALSE(byId(all, QStringLiteral("nav:/pathology")));
  ASSERT_TRUE(byId(all, QStringLiteral("nav:/admin/clinic?section=dataAndAccount")));
  // The id keeps the section as a query, while the route is a plain path with its own word for the
  // section: dataAndAccount opens /admin/clinic/data and preferences opens /admin/clinic/help.
  EXPECT_EQ(byId(all, QStringLiteral("nav:/admin/clinic?section=dataAndAccount"))->route,
            QStringLiteral("/admin/clinic/data"));
  EXPECT_EQ(byId(all, QStringLiteral("nav:/admin/clinic?section=preferences"))->route,
            QStringLiteral("/admin/clinic/help"));
  EXPECT_FALSE(byId(all, QStringLiteral("nav:/admin/clinic?section=preferences"))->isRailDestination);
  EXPECT_TRUE(byId(all, QStringLiteral("nav:/home"))->isRailDestination);
  EXPECT_EQ(byId(all, QStringLiteral("nav:/follow-ups?new=1"))->route, QStringLiteral("/follow-ups?new=1"));
  EXPECT_FALSE(byId(all, QStringLiteral("nav:/follow-ups?new=1"))->isRailDestination);

  AccessWorld lab(UserRole::lab);
  const auto labList = SurfaceChrome::paletteFor(lab.access, false, false);
  EXPECT_FALSE(byId(labList, QStringLiteral("nav:/admin/clinic?section=dataAndAccount")));
  EXPECT_FALSE(byId(labList, QStringLiteral("nav:/patients")));
  EXPECT_FALSE(byId(labList, QStringLiteral("nav:/audit")));
  // A lab member without the admin right loses the data section but keeps the clinic page itself
  // and its preferences section. The id is streamed into the message because the loop shares one
  // check.
  for (const char* open :
       {"nav:/admin/clinic", "nav:/admin/clinic?section=preferences", "nav:/help", "nav:/help/guides", "nav:/home"})
    EXPECT_TRUE(byId(labList, QString::fromLatin1(open))) << open;
}

TEST(SurfaceChromeTest, KeywordsHoldTheOtherLanguagesTitleLast) {
  AccessWorld owner;
  const auto fa = SurfaceChrome::paletteFor(owner.access, true, true);
  const auto* reports = byId(fa, QStringLiteral("nav:/reports/daily-production"));
  ASSERT_TRUE(reports);
  // The order matters: the group's name in the screen's language comes first, the command's title
  // in the other language last.
  EXPECT_EQ(reports->keywords, (QStringList{QStringLiteral("گزارش‌ها"), QStringLiteral("Daily production")}));
  const auto en = SurfaceChrome::paletteFor(owner.access, false, true);
  EXPECT_EQ(byId(en, QStringLiteral("nav:/reports/daily-production"))->keywords,
            (QStringList{QStringLiteral("Reports"), QStringLiteral("کارکرد روزانه")}));
}

TEST(SurfaceChromeTest, RailFollowsAccess) {
  AccessWorld owner;
  EXPECT_EQ(labels(SurfaceChrome::railFor(owner.access, false)),
            (QStringList{"Home", "Today board", "Follow-ups", "Schedule", "Patients", "Lab Cases", "Inventory",
                         "Reports", "AI"}));
  AccessWorld lab(UserRole::lab);
  EXPECT_EQ(labels(SurfaceChrome::railFor(lab.access, false)), (QStringList{"Home", "Lab Cases"}));
}

TEST(SurfaceChromeTest, RoutesAndTiles) {
  // With an id the placeholder is filled in; without one, ":id" stays in the path. An unknown
  // surface falls back to /home instead of giving an empty route.
  EXPECT_EQ(SurfaceChrome::surfaceRoute(u"patients.chart", QStringLiteral("p1")), QStringLiteral("/patients/p1/chart"));
  EXPECT_EQ(SurfaceChrome::surfaceRoute(u"patients.chart"), QStringLiteral("/patients/:id/chart"));
  EXPECT_EQ(SurfaceChrome::surfaceRoute(u"no.such.surface"), QStringLiteral("/home"));
  // The last member is a query, which routeFor appends after a question mark once the id is in
  // place.
  ProfileTile draft{ProfileSection::ai, QStringLiteral("patients.notes"), {}, {}, true, {}, QStringLiteral("new=1")};
  EXPECT_EQ(draft.routeFor(QStringLiteral("p1")), QStringLiteral("/patients/p1/notes?new=1"));

  AccessWorld owner;
  const auto allowAll = [](Capability) { return true; };
  // The predicate allows everything, so an empty AI section cannot be blamed on a missing
  // capability.
  EXPECT_TRUE(SurfaceChrome::profileTilesFor(owner.access, ProfileSection::ai, false, allowAll).isEmpty());
  QStringList clinical;
  for (const ProfileTile& t : SurfaceChrome::profileTilesFor(owner.access, ProfileSection::clinical, false, allowAll))
    clinical << t.title;
  EXPECT_EQ(clinical, (QStringList{"Present the plan", "Periodontal Charting", "Radiology", "Prescriptions",
                                   "Clinical notes", "Timeline", "Clinical problems", "Pre-visit interviews"}));
}

TEST(ShellNavigationTest, RailSelection) {
  const QList<NavDestination> rail{{AppIconKind::home, "Home", "/home"},
                                   {AppIconKind::search, "Patients", "/patients"},
                                   {AppIconKind::search, "Patient chart", "/patients/chart"}};
  // The longest matching route wins: /patients/chart/x fits both /patients and /patients/chart and
  // selects 2. A match must end at a path segment, so /patientsx selects nothing.
  const struct {
    const char* location;
    int index;
  } cases[] = {{"/home", 0},       {"/patients/p1/chart", 1}, {"/patients/chart/x", 2},
               {"/patientsx", -1}, {"/alerts", -1},           {"/patients", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ShellNavigation::railSelectedIndex(rail, QString::fromLatin1(c.location)), c.index) << c.location;
}

TEST(ShellNavigationTest, TabsSelectionSlotsAndBook) {
  // Home matches only as a whole path, while the other tabs also cover the pages below them, as
  // /schedule/new does.
  EXPECT_EQ(ShellNavigation::tabSelectedIndex(u"/home"), 0);
  EXPECT_EQ(ShellNavigation::tabSelectedIndex(u"/home/x"), -1);
  EXPECT_EQ(ShellNavigation::tabSelectedIndex(u"/schedule/new"), 1);
  EXPECT_EQ(ShellNavigation::tabSelectedIndex(u"/lab-cases"), 5);

  const auto only = [](QStringList routes) { return [routes](const QString& r) { return routes.contains(r); }; };
  // Slots are tab indexes, not positions on the bar. Losing /schedule drops index 1 and leaves the
  // others with their numbers.
  EXPECT_EQ(ShellNavigation::tabSlots([](const QString&) { return true; }), (QList<int>{0, 1, 3, 4}));
  EXPECT_EQ(ShellNavigation::tabSlots(only({"/home", "/patients", "/ai"})), (QList<int>{0, 3, 4}));
  EXPECT_FALSE(ShellNavigation::tabShowsBook(only({"/home", "/patients", "/ai"})));
  EXPECT_TRUE(ShellNavigation::tabShowsBook(only({"/home", "/schedule"})));

  const auto refuseAll = [](const QString&) { return false; };
  // An empty or pending first argument passes even though the predicate refuses every route; any
  // settled value, such as c1, is put to the predicate.
  for (const char* pending : {"", "pending:abc"})
    EXPECT_TRUE(ShellNavigation::tabRouteAllowed(QString::fromLatin1(pending), refuseAll, "/schedule")) << pending;
  EXPECT_FALSE(ShellNavigation::tabRouteAllowed("c1", refuseAll, "/schedule"));
}

TEST(ShellNavigationTest, InitialsAndBadges) {
  // A leading title is skipped unless it is the whole name, so "Dr." gives D. Degrees after a
  // comma are dropped, but "Jr." counts as the last word and gives JJ. Persian initials are parted
  // by a zero-width non-joiner, which keeps the two letters from joining into one shape.
  const struct {
    QString name;
    QString initials;
  } cases[] = {{"Dr. Jane Roe, DDS, MSc", "JR"},
               {"John Roe, Jr.", "JJ"},
               {"Dr.", "D"},
               {"   ", ""},
               {"jane doe", "JD"},
               {QStringLiteral("دکتر مریم احمدی"), QStringLiteral("م\u200cا")},
               {QStringLiteral("خانم سارا"), QStringLiteral("س")}};
  for (const auto& c : cases) EXPECT_EQ(ShellNavigation::initials(c.name), c.initials) << c.name.toStdString();
  EXPECT_EQ(ShellNavigation::avatarInitials(""), "?");
  EXPECT_EQ(ShellNavigation::bellBadgeText(99, false), "99");
  // 99 is the last count written in full.
  EXPECT_EQ(ShellNavigation::bellBadgeText(100, false), "99+");
  EXPECT_EQ(ShellNavigation::bellBadgeText(12, true), QStringLiteral("۱۲"));
}

}  // namespace
}  // namespace qiv::test
