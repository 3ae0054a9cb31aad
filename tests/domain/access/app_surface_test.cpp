/*
 * Checks the route table in three steps: how a location is cut into segments, whether the
 * registered surfaces are consistent among themselves, and which surface a location resolves to.
 * The matching cases use literal ids and locations, so renaming an id or changing a path in the
 * registry fails here until the row is changed too.
 */
#include "domain/access/app_surface.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSet>

namespace qiv::test {
namespace {

TEST(AppSurfaceTest, SplitRouteDropsTheQueryAndEmptySegments) {
  // The query is cut off before the slashes are split: "/a/b?c/d" gives a and b, and the slash
  // after the question mark adds no segment.
  const std::pair<const char*, QStringList> cases[] = {
      {"", {}},
      {"/", {}},
      {"//", {}},
      {"/?x=1", {}},
      {"/patients/42/?tab=notes", {"patients", "42"}},
      {"patients//42", {"patients", "42"}},
      {"/a/b?c/d", {"a", "b"}},
  };
  for (const auto& [location, segments] : cases)
    EXPECT_EQ(AppSurface::splitRoute(QString::fromUtf8(location)), segments) << location;
}

TEST(AppSurfaceTest, RegistryIdsAreUniqueAndPatternsWellFormed) {
  QSet<QString> ids;
  for (const AppSurface& s : SurfaceRegistry::all()) {
    EXPECT_FALSE(ids.contains(QString(s.id))) << QString(s.id).toStdString();
    ids.insert(QString(s.id));
    EXPECT_TRUE(QString(s.path).startsWith(u'/')) << QString(s.id).toStdString();
    // A surface open to everyone may not also ask for a capability; one that needs no capability
    // need not be public.
    EXPECT_FALSE(s.isPublic && s.capability) << QString(s.id).toStdString();
  }
  // An exact count, so adding or removing a surface means changing this number as well.
  EXPECT_EQ(ids.size(), 124);
  // Stops the test on null, because the next line dereferences the result.
  ASSERT_TRUE(SurfaceRegistry::byId(u"patients.chart"));
  EXPECT_EQ(QString(SurfaceRegistry::byId(u"patients.chart")->path), QStringLiteral("/patients/:id/chart"));
  EXPECT_FALSE(SurfaceRegistry::byId(u"Patients.chart")) << "ids are case-sensitive";
  EXPECT_FALSE(SurfaceRegistry::byId(u"no.such"));
}

TEST(AppSurfaceTest, ClinicFloorFollowsTheGroupsOfTheRequiredCapabilities) {
  // One required capability in a floor group is enough: reports.mine passes through clinicAccess
  // although its reports capability alone would not, as audit shows.
  const std::pair<const char*, bool> cases[] = {
      {"patients.new", true},    // patients
      {"patients.chart", true},  // clinical
      {"schedule.new", true},    // scheduling
      {"ai.pick.radiograph", true},
      {"reports.mine", true},  // reports, then clinicAccess (patients)
      {"audit", false},        // reports only
      {"admin.team", false},   // people
      {"lab.cases", false},    // lab
      {"home", false},         // none
      {"auth.login", false},   // public
  };
  for (const auto& [id, floor] : cases) {
    const AppSurface* s = SurfaceRegistry::byId(QString::fromLatin1(id));
    ASSERT_TRUE(s) << id;
    EXPECT_EQ(s->onClinicFloor(), floor) << id;
  }
}

struct MatchCase {
  const char* location;
  const char* expected;  // nullptr: no surface
};

class SurfaceMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SurfaceMatchTest, BestPatternWins) {
  const AppSurface* s = SurfaceRegistry::match(QString::fromUtf8(GetParam().location));
  if (!GetParam().expected) {
    // The surface is null when this check passes, so the message must not read its id unguarded.
    EXPECT_EQ(s, nullptr) << QString(s ? s->id : QLatin1String()).toStdString();
    return;
  }
  ASSERT_TRUE(s);
  EXPECT_EQ(QString(s->id), QString::fromLatin1(GetParam().expected));
}

// A literal segment beats a parameter: /patients/new gives patients.new, while /patients/42 gives
// patients.profile. The root surface is no catch-all, since /no-such-page matches nothing, and
// literals are case-sensitive, so /Patients matches nothing either.
INSTANTIATE_TEST_SUITE_P(Locations, SurfaceMatchTest,
                         ::testing::Values(MatchCase{"", "root"}, MatchCase{"/", "root"}, MatchCase{"/?x=1", "root"},
                                           MatchCase{"/patients/", "patients"},
                                           MatchCase{"/patients/new", "patients.new"},
                                           MatchCase{"/patients/42", "patients.profile"},
                                           MatchCase{"/patients/42/chart?x=1", "patients.chart"},
                                           MatchCase{"/patients/42/radiology/mounts/m7", "patients.radiology.mount"},
                                           MatchCase{"/patients/42/radiology/compare", "patients.radiology.compare"},
                                           MatchCase{"/admin/team/7/permissions", "admin.team.permissions"},
                                           MatchCase{"/admin/clinic/hours", "admin.clinic.page"},
                                           MatchCase{"/home/anything", "home"},
                                           MatchCase{"/reports/mine", "reports.mine"},
                                           MatchCase{"/interviews/5/patient", "interviews.patientMode"},
                                           MatchCase{"/no-such-page", nullptr}, MatchCase{"/Patients", nullptr}));

}  // namespace
}  // namespace qiv::test
