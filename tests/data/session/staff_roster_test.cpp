/*
 * Covers StaffRoster, which answers questions about people from member and provider rows, and
 * StaffRosterReader, which reads those rows from a store and publishes a fresh roster after
 * changes. The first three tests build rosters directly from rows in memory. The last one uses a
 * store in a temporary folder and depends on its order: the member row goes in, the reader starts,
 * the provider row follows, and the reader is disposed before the store closes.
 */
#include "data/local/connection.h"
#include "data/session/staff_roster.h"
#include "support/ui_test_helpers.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Capabilities are left unset here, and the one test that needs them writes its own JSON text.
// Seconds are multiplied by 1000, so 200 is stored as 200000 milliseconds.
RosterMemberRow member(const QString& id, const QString& userId, qint64 seconds, bool deleted = false) {
  RosterMemberRow r;
  r.id = id;
  r.clinicId = QStringLiteral("c1");
  r.userId = userId;
  r.role = QStringLiteral("dentist");
  r.status = QStringLiteral("active");
  r.updatedAt = DateTime::fromMillisecondsSinceEpoch(seconds * 1000);
  r.deleted = deleted;
  return r;
}

TEST(StaffRosterTest, ChoosesOneRowPerUser) {
  auto older = member(QStringLiteral("m1"), QStringLiteral("u1"), 100);
  older.displayName = QStringLiteral("Old");
  auto newer = member(QStringLiteral("m2"), QStringLiteral("u1"), 200);
  newer.displayName = QStringLiteral("New");
  auto same = member(QStringLiteral("m3"), QStringLiteral("u1"), 200);
  same.displayName = QStringLiteral("Same time");
  auto gone = member(QStringLiteral("m4"), QStringLiteral("u1"), 900, true);
  // Among the live rows 200 beats 100, and of the two rows at 200 the one listed first is kept,
  // which gives "New". The deleted row at 900 takes no part while a live one exists.
  const auto roster = StaffRoster::fromRows({older, newer, same, gone}, {});
  EXPECT_EQ(roster.actorOf(QStringLiteral("u1")).name, QStringLiteral("New"));

  auto liveLater = member(QStringLiteral("m6"), QStringLiteral("u2"), 10);
  liveLater.displayName = QStringLiteral("Live");
  // The deleted row is both first in the list and 890 seconds newer, so neither position nor time
  // may decide before the deleted flag does.
  const auto r2 = StaffRoster::fromRows({member(QStringLiteral("m5"), QStringLiteral("u2"), 900, true), liveLater}, {});
  EXPECT_EQ(r2.actorOf(QStringLiteral("u2")).name, QStringLiteral("Live")) << "a live row wins whatever the times";
  // The size counts rows, not users: m5 and m6 share u2 and still make two.
  EXPECT_EQ(r2.size(), 2);
}

TEST(StaffRosterTest, ActorsNamesAndRoles) {
  auto owner = member(QStringLiteral("m1"), QStringLiteral("u1"), 1);
  owner.isOwner = true;
  owner.providerId = QStringLiteral("p1");
  // Has neither a display name nor a provider link, so its actor carries no name at all.
  auto nameless = member(QStringLiteral("m2"), QStringLiteral("u2"), 1);
  auto removed = member(QStringLiteral("m3"), QStringLiteral("u3"), 1, true);
  removed.displayName = QStringLiteral(" Former ");
  removed.role = QStringLiteral("assistant");
  const auto roster = StaffRoster::fromRows({owner, nameless, removed}, {{QStringLiteral("p1"), QStringLiteral("  Dr. Rahimi ")}});

  const AuditActor o = roster.actorOf(QStringLiteral("u1"));
  EXPECT_EQ(o.kind, AuditActorKind::member);
  EXPECT_EQ(o.name, QStringLiteral("Dr. Rahimi"));
  EXPECT_EQ(o.role, UserRole::owner) << "the owner flag beats the stored role";
  EXPECT_FALSE(roster.actorOf(QStringLiteral("u2")).name);
  EXPECT_EQ(roster.actorOf(QStringLiteral("u3")).name, QStringLiteral("Former")) << "a deleted member keeps its name";
  EXPECT_EQ(roster.actorOf(QStringLiteral("u3")).role, UserRole::assistant);
  // No row belongs to "vendor", so the id itself decides here. "nobody" has no row either and ends
  // as unknown.
  EXPECT_EQ(roster.actorOf(QStringLiteral("vendor")), AuditActor::support());
  EXPECT_EQ(roster.actorOf(QString()), AuditActor::unknown());
  EXPECT_EQ(roster.actorOf(std::nullopt), AuditActor::unknown());
  EXPECT_EQ(roster.actorOf(QStringLiteral("nobody")), AuditActor::unknown());
  EXPECT_EQ(roster.memberById(QStringLiteral("m3"))->name, QStringLiteral("Former"));
  EXPECT_FALSE(roster.memberById(QStringLiteral("zz")));
}

TEST(StaffRosterTest, ProviderLinksSkipDeletedAndPausedMembers) {
  auto gone = member(QStringLiteral("m1"), QStringLiteral("u1"), 1, true);
  gone.providerId = QStringLiteral("p1");
  auto paused = member(QStringLiteral("m2"), QStringLiteral("u2"), 1);
  paused.providerId = QStringLiteral("p2");
  paused.status = QStringLiteral("paused");
  auto active = member(QStringLiteral("m3"), QStringLiteral("u3"), 1);
  active.providerId = QStringLiteral("p3");
  active.capabilities = QStringLiteral(R"({"visitSign":true})");
  const auto roster = StaffRoster::fromRows({gone, paused, active}, {});
  const MemberCapabilityRule rule = [](const ClinicMember& m, const QString& cap) {
    return m.grantedCapabilities.value(cap, false);
  };
  EXPECT_FALSE(roster.memberForProvider(QStringLiteral("p1")));
  EXPECT_FALSE(roster.memberForProvider(QString()));
  EXPECT_FALSE(roster.providerMaySign(QStringLiteral("p1"), rule));
  // The rule would allow anybody, which leaves the paused status as the reason for the refusal.
  EXPECT_FALSE(roster.providerMaySign(QStringLiteral("p2"), [](auto&&, auto&&) { return true; }));
  EXPECT_TRUE(roster.providerMaySign(QStringLiteral("p3"), rule));
  EXPECT_EQ(roster.memberForProvider(QStringLiteral("p3"))->grantedCapabilities.value(QStringLiteral("visitSign")), true);
}

TEST(StaffRosterReaderTest, PublishesANewRosterWhenEitherTableChanges) {
  QTemporaryDir dir;
  Database db(fixedKeyStore(dir.filePath(QStringLiteral("s.db"))), clinicDataSchema());
  test::waitFor(db.run([](Connection& c) {
    TMemberRow m;
    m.id = QStringLiteral("m1");
    m.clinicId = QStringLiteral("c1");
    m.userId = QStringLiteral("u1");
    // Points to a provider that is not stored yet, so the first roster knows u1 but has no name
    // for it.
    m.providerId = QStringLiteral("p1");
    m.updatedAt = DateTime::utc(2024, 1, 1);
    c.insert(m);
  }));
  StaffRosterReader names(db);
  QSignalSpy spy(&names, &StaffRosterReader::rosterChanged);
  names.start();
  names.start();
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_FALSE(names.roster()->actorOf(QStringLiteral("u1")).name);

  // Only the provider table changes here. The member row stays as it was, so the new name shows
  // that the reader follows both tables.
  test::waitFor(db.run([](Connection& c) {
    TProviderRow p;
    p.id = QStringLiteral("p1");
    p.clinicId = QStringLiteral("c1");
    p.name = QStringLiteral(" Dr. Karimi ");
    p.updatedAt = DateTime::utc(2024, 1, 1);
    c.insert(p);
  }));
  while (names.roster()->actorOf(QStringLiteral("u1")).name != QStringLiteral("Dr. Karimi")) ASSERT_TRUE(spy.wait(5000));
  // The reader lets go of the store before the store is closed under it.
  names.dispose();
  test::waitFor(db.close());
}

}  // namespace
}  // namespace qiv::test
