/*
 * Checks how a member's rights follow from clinic, status, role, overrides and doctor links. The
 * fixture changes one session and asks the same permissions object again, since rights are worked
 * out at each call; a write check, in contrast, keeps a copy. The last test applies the rules to
 * roster rows, where the rights of another member decide who may sign.
 */
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"
#include "data/session/member_roster.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv::test {
namespace {

using C = Capability;

class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.clinicId = QStringLiteral("c1");
    session_.role = UserRole::receptionist;
    session_.status = MemberStatus::active;
    session_.scopeKnown = true;
  }
  // The flag and the list are separate because an empty list means two things: with links flagged
  // the assistant is scoped to nobody, without them the assistant is not scoped at all.
  void scopeAssistant(QStringList doctors, bool hasLinks = true) {
    session_.role = UserRole::assistant;
    session_.hasDoctorLinks = hasLinks;
    session_.assignedDoctorIds = std::move(doctors);
  }

  // Has to stand above permissions_, which is built from it and reads it again at each call.
  ClinicSession session_;
  Permissions permissions_{session_};
};

TEST_F(PermissionsTest, OnlyAnActiveMemberOfARealClinicHoldsRights) {
  EXPECT_TRUE(permissions_.can(C::clinicAccess));
  for (const QString& clinic : {QStringLiteral("pending:abc"), QString()}) {
    session_.clinicId = clinic;
    EXPECT_FALSE(permissions_.can(C::clinicAccess)) << clinic.toStdString();
    // Ignoring the doctor scope lifts only that limit; a member without a real clinic still holds
    // nothing.
    EXPECT_FALSE(permissions_.can(C::labWork, {.ignoreScope = true})) << clinic.toStdString();
  }
  session_.clinicId = QStringLiteral("c1");
  // An unknown status reads as invited; neither carries rights.
  for (const char* status : {"paused", "disabled", "invited", "on_leave"}) {
    session_.status = memberStatusFromString(QString::fromLatin1(status));
    EXPECT_FALSE(permissions_.can(C::clinicAccess)) << status;
  }
  session_.status = MemberStatus::active;
  session_.role = userRoleFromString(QStringLiteral("superuser"));
  // Ownership is set as well, to show that it does not make up for a role that is not known.
  session_.isOwner = true;
  EXPECT_FALSE(permissions_.can(C::clinicAccess)) << "an unknown role grants nothing";
}

TEST_F(PermissionsTest, DoctorScopeOfAnAssistant) {
  scopeAssistant({QStringLiteral("d1"), QStringLiteral("d2")});
  // A scoped right asked for without a provider is refused, since nothing shows that the patient
  // is inside the scope. The next lines name one: "  d2 " is trimmed and matches, and a blank id
  // counts as no match.
  EXPECT_FALSE(permissions_.can(C::clinicalChartWrite));
  EXPECT_TRUE(permissions_.can(C::clinicalChartWrite, {.providerId = QStringLiteral("  d2 ")}));
  EXPECT_FALSE(permissions_.can(C::clinicalChartWrite, {.providerId = QStringLiteral("d3")}));
  EXPECT_FALSE(permissions_.can(C::imagingWrite, {.providerId = QStringLiteral("  ")}));
  EXPECT_TRUE(permissions_.can(C::clinicalChartWrite, {.ignoreScope = true}));
  EXPECT_TRUE(permissions_.can(C::clinicalChartRead)) << "reading is not scoped";
  EXPECT_TRUE(permissions_.narrowedByDoctorScope());

  scopeAssistant({}, true);
  EXPECT_FALSE(permissions_.can(C::clinicalChartWrite, {.providerId = QStringLiteral("d1")}))
      << "links flagged but none assigned: scoped to nobody";

  scopeAssistant({}, false);
  EXPECT_TRUE(permissions_.can(C::imagingWrite));
  EXPECT_FALSE(permissions_.narrowedByDoctorScope());

  // The assistant has no links at this point and was unscoped a moment ago. Losing the known scope
  // has to narrow the rights, or a session still loading would open every patient.
  session_.scopeKnown = false;
  EXPECT_FALSE(permissions_.can(C::imagingWrite, {.providerId = QStringLiteral("d1")}))
      << "a scope never read admits no patient";
  EXPECT_TRUE(permissions_.narrowedByDoctorScope(C::imagingWrite));
}

TEST_F(PermissionsTest, RightsAreReadAtEachCallAndTheRevisionIsForwarded) {
  QSignalSpy spy(&permissions_, &Permissions::revisionChanged);
  // Taken before the session changes, so that its copy can be compared with the live answers at
  // the end.
  const WriteCheck before = permissions_.writeCheck();
  session_.capabilities = {{QStringLiteral("clinicAccess"), false}};
  session_.roleMatrix = CapabilityMap{{QStringLiteral("auditRead"), true}};
  // The assignments above send no signal; this call sends the single one counted below. It returns
  // the number from before the step, hence old + 1.
  const int old = session_.bumpRevision();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(permissions_.revision(), old + 1);
  EXPECT_FALSE(permissions_.can(C::clinicAccess));
  EXPECT_TRUE(permissions_.can(C::auditRead));
  EXPECT_TRUE(before.rights().can(C::clinicAccess)) << "a write check keeps the rights it was taken with";
  EXPECT_FALSE(before.rights().can(C::auditRead));
}

TEST(MemberRuleTest, ProvidersSignByTheMembersOwnRights) {
  // The defaults describe a member without overrides; capabilities is JSON text that can grant or
  // take away single rights by name.
  const auto row = [](const char* id, const char* provider, const char* role, const char* status, bool isProvider,
                      const char* capabilities = "{}") {
    ClinicMemberRow r;
    r.id = QString::fromLatin1(id);
    r.clinicId = QStringLiteral("c1");
    r.userId = QStringLiteral("u-") + r.id;
    r.providerId = QString::fromLatin1(provider);
    r.role = QString::fromLatin1(role);
    r.status = QString::fromLatin1(status);
    r.isProvider = isProvider;
    r.capabilities = QString::fromLatin1(capabilities);
    r.updatedAt = DateTime::fromMillisecondsSinceEpoch(1000);
    return r;
  };
  // Apart from p1, who may sign, the rows each test one condition: p2 is not marked as a provider,
  // p3 has the right taken away, p5 is only invited and p6 has an unknown role. p4 is an assistant
  // and not marked as a provider, yet the explicit grant is enough.
  const auto roster = MemberRoster::fromRows(
      {row("m1", "p1", "dentist", "active", true), row("m2", "p2", "dentist", "active", false),
       row("m3", "p3", "dentist", "active", true, R"({"visitSign":false})"),
       row("m4", "p4", "assistant", "active", false, R"({"visitSign":true})"),
       row("m5", "p5", "dentist", "invited", true), row("m6", "p6", "superuser", "active", true)},
      {});
  const std::pair<const char*, bool> cases[] = {{"p1", true}, {"p2", false}, {"p3", false},
                                                {"p4", true}, {"p5", false}, {"p6", false}};
  for (const auto& [provider, maySign] : cases)
    EXPECT_EQ(roster.providerMaySign(QString::fromLatin1(provider), memberHoldsNamed), maySign) << provider;
  // Names are matched with their case: the capitalised spelling is no known right, so even p1 does
  // not hold it.
  EXPECT_FALSE(memberHoldsNamed(*roster.memberForProvider(QStringLiteral("p1")), QStringLiteral("VisitSign")));
}

}  // namespace
}  // namespace qiv::test
