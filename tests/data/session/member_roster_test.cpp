/*
 * Checks how MemberRoster turns member and provider rows into answers about people: which actor a
 * user id stands for, which member a provider link leads to, and whether that provider may sign.
 * Two helpers build rows with shared defaults, and each test changes only the fields it is about.
 * The rosters are built in memory by fromRows, so no store or event loop takes part.
 */
#include "data/session/member_roster.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The stamp is given in seconds and stored in milliseconds, so 100 becomes 100000. The helper sets
// no display name and no provider link; a test that needs one adds it.
ClinicMemberRow member(const QString& id, const QString& userId, qint64 seconds, bool deleted = false) {
  ClinicMemberRow r;
  r.id = id;
  r.clinicId = QStringLiteral("c1");
  r.userId = userId;
  r.role = QStringLiteral("dentist");
  r.status = QStringLiteral("active");
  r.capabilities = QStringLiteral("{}");
  r.updatedAt = DateTime::fromMillisecondsSinceEpoch(seconds * 1000);
  r.deleted = deleted;
  return r;
}

ProviderRow provider(const QString& id, const QString& name) {
  ProviderRow p;
  p.id = id;
  p.name = name;
  p.clinicId = QStringLiteral("c1");
  return p;
}

TEST(MemberRosterTest, ChoosesOneRowPerUser) {
  auto older = member(QStringLiteral("m1"), QStringLiteral("u1"), 100);
  older.displayName = QStringLiteral("Old");
  auto newer = member(QStringLiteral("m2"), QStringLiteral("u1"), 200);
  newer.displayName = QStringLiteral("New");
  // Ties with m2 at 200 seconds and stands after it in the list. m2 keeps the user, so a later row
  // with an equal stamp must not replace an earlier one.
  auto same = member(QStringLiteral("m3"), QStringLiteral("u1"), 200);
  same.displayName = QStringLiteral("Same time");
  // Carries the highest stamp of the four, so it would win if time were weighed before deletion.
  auto gone = member(QStringLiteral("m4"), QStringLiteral("u1"), 900, true);
  const auto roster = MemberRoster::fromRows({older, newer, same, gone}, {});
  EXPECT_EQ(roster.actorOf(QStringLiteral("u1")).name, QStringLiteral("New"));

  auto liveLater = member(QStringLiteral("m6"), QStringLiteral("u2"), 10);
  liveLater.displayName = QStringLiteral("Live");
  const auto r2 =
      MemberRoster::fromRows({member(QStringLiteral("m5"), QStringLiteral("u2"), 900, true), liveLater}, {});
  EXPECT_EQ(r2.actorOf(QStringLiteral("u2")).name, QStringLiteral("Live")) << "a live row wins whatever the times";
  // Both rows belong to u2 and both are counted: choosing one row per user does not drop the other
  // from the roster.
  EXPECT_EQ(r2.size(), 2);
}

TEST(MemberRosterTest, ActorsNamesAndRoles) {
  auto owner = member(QStringLiteral("m1"), QStringLiteral("u1"), 1);
  owner.isOwner = true;
  // With no display name of its own, the owner gets its name through this link, trimmed of the
  // outer spaces in the provider row.
  owner.providerId = QStringLiteral("p1");
  auto nameless = member(QStringLiteral("m2"), QStringLiteral("u2"), 1);
  auto removed = member(QStringLiteral("m3"), QStringLiteral("u3"), 1, true);
  removed.displayName = QStringLiteral(" Former ");
  removed.role = QStringLiteral("assistant");
  const auto roster = MemberRoster::fromRows({owner, nameless, removed},
                                             {provider(QStringLiteral("p1"), QStringLiteral("  Dr. Rahimi "))});

  const AuditActor o = roster.actorOf(QStringLiteral("u1"));
  EXPECT_EQ(o.kind, AuditActorKind::member);
  EXPECT_EQ(o.name, QStringLiteral("Dr. Rahimi"));
  EXPECT_EQ(o.role, UserRole::owner) << "the owner flag beats the stored role";
  EXPECT_FALSE(roster.actorOf(QStringLiteral("u2")).name);
  EXPECT_EQ(roster.actorOf(QStringLiteral("u3")).name, QStringLiteral("Former")) << "a deleted member keeps its name";
  EXPECT_EQ(roster.actorOf(QStringLiteral("u3")).role, UserRole::assistant);
  EXPECT_EQ(roster.actorOf(QStringLiteral("vendor")), AuditActor::support());
  EXPECT_EQ(roster.actorOf(QString()), AuditActor::unknown());
  EXPECT_EQ(roster.actorOf(std::nullopt), AuditActor::unknown());
  EXPECT_EQ(roster.actorOf(QStringLiteral("nobody")), AuditActor::unknown());
  EXPECT_EQ(roster.memberById(QStringLiteral("m3"))->name, QStringLiteral("Former"));
  EXPECT_FALSE(roster.memberById(QStringLiteral("zz")));
}

TEST(MemberRosterTest, ProviderLinksSkipDeletedAndPausedMembers) {
  auto gone = member(QStringLiteral("m1"), QStringLiteral("u1"), 1, true);
  gone.providerId = QStringLiteral("p1");
  auto paused = member(QStringLiteral("m2"), QStringLiteral("u2"), 1);
  paused.providerId = QStringLiteral("p2");
  paused.status = QStringLiteral("paused");
  auto active = member(QStringLiteral("m3"), QStringLiteral("u3"), 1);
  active.providerId = QStringLiteral("p3");
  active.capabilities = QStringLiteral(R"({"visitSign":true})");
  const auto roster = MemberRoster::fromRows({gone, paused, active}, {});
  // A capability that the member's JSON does not mention counts as not granted.
  const MemberCapabilityRule rule = [](const ClinicMember& m, const QString& cap) {
    return m.grantedCapabilities.value(cap, false);
  };
  EXPECT_FALSE(roster.memberForProvider(QStringLiteral("p1")));
  EXPECT_FALSE(roster.memberForProvider(QString()));
  EXPECT_FALSE(roster.providerMaySign(QStringLiteral("p1"), rule));
  // This rule says yes to everyone, so the refusal can only come from the roster, which must rule
  // out a paused member by itself.
  EXPECT_FALSE(roster.providerMaySign(QStringLiteral("p2"), [](auto&&, auto&&) { return true; }));
  EXPECT_TRUE(roster.providerMaySign(QStringLiteral("p3"), rule));
  EXPECT_EQ(roster.memberForProvider(QStringLiteral("p3"))->grantedCapabilities.value(QStringLiteral("visitSign")),
            true);
}

}  // namespace
}  // namespace qiv::test
