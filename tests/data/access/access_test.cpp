/*
 * Asks which surfaces and page locations a member may open, by changing a plain session object and
 * putting the question again. Answers pass from the session through the permissions to the access
 * object, so a change to role, clinic or capability shows at the next call without a rebuild.
 */
#include "data/access/access.h"
#include "data/session/clinic_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv::test {
namespace {

using C = Capability;

class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.clinicId = QStringLiteral("c1");
    session_.status = MemberStatus::active;
    session_.scopeKnown = true;
    session_.role = UserRole::receptionist;
  }

  // The order of these three matters: members are built from top to bottom, and each of the later
  // two is given the one before it.
  ClinicSession session_;
  Permissions permissions_{session_};
  Access access_{permissions_};
};

TEST_F(AccessTest, UnknownIdsAndUnmatchedLocationsAreRefused) {
  EXPECT_FALSE(access_.canSee(u"no.such"));
  EXPECT_FALSE(access_.canSeeAnyScope(u"no.such"));
  EXPECT_FALSE(access_.allowsLocation(u"/no-such-page"));
  EXPECT_TRUE(access_.allowsLocation(u"/schedule"));
  session_.role = UserRole::lab;
  EXPECT_FALSE(access_.allowsLocation(u"/no-such-page"));
}

TEST_F(AccessTest, PublicAndOpenSurfaces) {
  session_.clinicId = QStringLiteral("pending:x");
  session_.role = UserRole::none;
  for (const char* id : {"auth.login", "root", "gate.clinicUnknown", "onboarding.createClinic"})
    EXPECT_TRUE(access_.canSee(QString::fromLatin1(id))) << id;
  EXPECT_TRUE(access_.canSee(u"home")) << "a surface that needs no right is open to every member";
  EXPECT_FALSE(access_.canSee(u"lab.cases")) << "without a real clinic and a known role nothing is held";

  session_.clinicId = QStringLiteral("c1");
  session_.role = UserRole::lab;
  for (const char* id : {"help", "home", "settings", "admin.clinic", "admin.clinic.page", "lab.cases"})
    EXPECT_TRUE(access_.canSee(QString::fromLatin1(id))) << id;
  EXPECT_FALSE(access_.canSee(u"schedule"));
  EXPECT_FALSE(access_.allowsLocation(u"/schedule"));
  // The query string takes no part in matching the location to a surface.
  EXPECT_TRUE(access_.allowsLocation(u"/lab-cases?due=1"));
}

TEST_F(AccessTest, ClinicFloorNeedsClinicAccessToo) {
  EXPECT_TRUE(access_.canSee(u"patients.new"));
  // Only clinicAccess is taken away. The next check shows that the write right itself is still
  // held, so the refusals after it come from the clinic floor.
  session_.roleMatrix = CapabilityMap{{QStringLiteral("clinicAccess"), false}};
  EXPECT_TRUE(permissions_.can(C::patientRecordsWrite));
  EXPECT_FALSE(access_.canSee(u"patients.new"));
  EXPECT_FALSE(access_.allowsLocation(u"/patients/new"));

  session_.roleMatrix.reset();
  session_.role = UserRole::manager;
  EXPECT_TRUE(access_.canSee(u"reporting"));
  EXPECT_TRUE(access_.canSee(u"reports.mine"));
  // Without reportsAll the clinic-wide reports close, while the member's own stay open until
  // clinicAccess goes as well.
  session_.capabilities = {{QStringLiteral("reportsAll"), false}};
  EXPECT_FALSE(access_.canSee(u"reporting"));
  EXPECT_TRUE(access_.canSee(u"reports.mine"));
  session_.capabilities = {{QStringLiteral("clinicAccess"), false}};
  EXPECT_FALSE(access_.canSee(u"reports.mine"));
}

TEST_F(AccessTest, ScopedAssistantSeesScopedSurfacesForSomePatients) {
  session_.role = UserRole::assistant;
  session_.hasDoctorLinks = true;
  session_.assignedDoctorIds = {QStringLiteral("d1")};
  // No patient is named here, so the plain question is refused for a scoped assistant. The
  // location check follows the wider question, since the page may still serve some patients.
  EXPECT_FALSE(access_.canSee(u"ai.pick.scribe"));
  EXPECT_TRUE(access_.canSeeAnyScope(u"ai.pick.scribe"));
  EXPECT_TRUE(access_.allowsLocation(u"/ai/pick/scribe"));
}

TEST_F(AccessTest, RevisionFollowsTheSession) {
  QSignalSpy spy(&access_, &Access::revisionChanged);
  // The signal has to arrive through both layers, carrying the number that access_ itself reports.
  session_.bumpRevision();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), access_.revision());
}

}  // namespace
}  // namespace qiv::test
