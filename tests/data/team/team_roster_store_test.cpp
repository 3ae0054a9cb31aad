// The roster store on the real encrypted store: pulled member and link rows
// (older, equal, missing fields, deletes), the signed-in member's own row
// handed to the session, and the doctor scope rules.

#include "support/chart_store_fixture.h"

#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/member_doctor_links_table.h"
#include "data/team/offline_clinic_member_repository.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

const QString kRosterClinic = QStringLiteral("clinic-1");

class RosterStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    roster_ = std::make_unique<OfflineClinicMemberRepository>(*db_, session_, *engine_, nullptr);
  }
  void TearDown() override {
    roster_.reset();
    ChartStoreFixture::TearDown();
  }
  static Json member(const QString& id, const QString& userId, const QString& role, const QString& at) {
    return Json{{"id", id},           {"clinic_id", kRosterClinic}, {"user_id", userId}, {"role", role},
                {"status", "active"}, {"updated_at", at},           {"deleted", false}};
  }
  static Json link(const QString& id, const QString& memberId, const QString& doctorId, const QString& at) {
    return Json{{"id", id},
                {"clinic_id", kRosterClinic},
                {"member_id", memberId},
                {"doctor_member_id", doctorId},
                {"updated_at", at},
                {"deleted", false}};
  }
  void pullMembers(std::vector<Json> rows) {
    runTask(engine_->applyPulledPage(ClinicMemberRepository::kRemoteTable, std::move(rows)));
    runTask(roster_->sessionSettled());
  }
  void pullLinks(std::vector<Json> rows) {
    runTask(engine_->applyPulledPage(ClinicMemberRepository::kLinksTable, std::move(rows)));
    runTask(roster_->sessionSettled());
  }
  std::optional<ClinicMemberRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<ClinicMembersTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  QStringList liveIds() {
    QStringList out;
    for (const auto& m : runTask(roster_->getMembers())) out << m.id;
    return out;
  }
  // The signed-in assistant ("user-dentist" in the fixture) and its member row.
  void signInAsAssistant(QStringList scopedTo) {
    signInAs(UserRole::assistant, scopedTo);
    pullMembers({member(QStringLiteral("me"), QStringLiteral("user-dentist"), QStringLiteral("assistant"),
                        QStringLiteral("2024-03-01T10:00:00Z"))});
  }

  std::unique_ptr<OfflineClinicMemberRepository> roster_;
};

TEST_F(RosterStore, PulledMemberRowsTakeDefaultsAndMergeByStamp) {
  struct Case {
    const char* name;
    Json row;
    QString role, status, capabilities;
  };
  const std::vector<Case> cases = {
      {"missing role, status and capabilities",
       Json{{"id", "m1"}, {"clinic_id", kRosterClinic}, {"user_id", "u1"}, {"updated_at", "2024-03-01T10:00:00Z"}},
       "receptionist", "invited", "{}"},
      {"capabilities as text, kept as it came",
       Json{{"id", "m2"},
            {"clinic_id", kRosterClinic},
            {"user_id", "u2"},
            {"role", "dentist"},
            {"status", "active"},
            {"capabilities", "{\"rxSign\":false}"},
            {"updated_at", "2024-03-01T10:00:00Z"}},
       "dentist", "active", "{\"rxSign\":false}"},
      {"capabilities as an object",
       Json{{"id", "m3"},
            {"clinic_id", kRosterClinic},
            {"user_id", "u3"},
            {"role", "owner"},
            {"status", "paused"},
            {"capabilities", Json{{"auditRead", true}}},
            {"updated_at", "2024-03-01T10:00:00Z"}},
       "owner", "paused", "{\"auditRead\":true}"},
  };
  for (const Case& c : cases) {
    pullMembers({c.row});
    const auto row = stored(jsonString(c.row, "id"));
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->role, c.role) << c.name;
    EXPECT_EQ(row->status, c.status) << c.name;
    EXPECT_EQ(row->capabilities, c.capabilities) << c.name;
    EXPECT_FALSE(row->isOwner) << c.name;
  }

  // Older copies change nothing; an equal stamp is applied.
  Json older = member(QStringLiteral("m2"), QStringLiteral("u2"), QStringLiteral("lab"), "2024-02-01T10:00:00Z");
  pullMembers({older});
  EXPECT_EQ(stored(QStringLiteral("m2"))->role, QStringLiteral("dentist"));
  Json equal = member(QStringLiteral("m2"), QStringLiteral("u2"), QStringLiteral("manager"), "2024-03-01T10:00:00Z");
  pullMembers({equal});
  EXPECT_EQ(stored(QStringLiteral("m2"))->role, QStringLiteral("manager"));

  // Neither a row without a readable stamp nor one of another clinic is
  // stored: a made-up stamp would outrank the next real copy.
  Json noStamp = member(QStringLiteral("m4"), QStringLiteral("u4"), QStringLiteral("dentist"), "");
  noStamp.erase("updated_at");
  Json elsewhere =
      member(QStringLiteral("m5"), QStringLiteral("u5"), QStringLiteral("dentist"), "2024-03-01T10:00:00Z");
  elsewhere["clinic_id"] = "clinic-2";
  pullMembers({noStamp, elsewhere});
  EXPECT_FALSE(stored(QStringLiteral("m4")));
  EXPECT_FALSE(stored(QStringLiteral("m5")));

  // Live members in order of the stored role text; a soft delete stays
  // stored with its flag, a realtime delete removes the row.
  EXPECT_EQ(liveIds(), (QStringList{"m2", "m3", "m1"}));
  Json gone = member(QStringLiteral("m3"), QStringLiteral("u3"), QStringLiteral("owner"), "2024-03-02T10:00:00Z");
  gone["deleted"] = true;
  pullMembers({gone, Json{{"id", "m1"}, {"__deleted", true}}});
  EXPECT_TRUE(stored(QStringLiteral("m3"))->deleted);
  EXPECT_FALSE(stored(QStringLiteral("m1")));
  EXPECT_EQ(liveIds(), (QStringList{"m2"}));
}

// The store keeps a member's change time to the second, the server to the
// millisecond. A page fetched before a change can land after the change's
// own notice: its copy, stamped earlier in the same second, changes nothing,
// and the watched roster never goes back to it; a later copy of that second
// is taken. Before, the copy that came last won within a second, and the team
// list showed a disabled member as active again for a while.
TEST_F(RosterStore, ACopyStampedEarlierInTheSameSecondNeverReplacesTheStoredOne) {
  auto watch = roster_->watchMembers();
  QStringList seen;
  QObject::connect(watch.get(), &ValueWatchBase::updated, [&] {
    for (const ClinicMember& m : *watch->value())
      if (m.id == u"m7") seen.append(code(m.status));
  });
  Json disabled =
      member(QStringLiteral("m7"), QStringLiteral("u7"), QStringLiteral("assistant"), "2024-03-01T10:00:05.900Z");
  disabled["status"] = "disabled";
  pullMembers({disabled});
  ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
  const Json active =
      member(QStringLiteral("m7"), QStringLiteral("u7"), QStringLiteral("assistant"), "2024-03-01T10:00:05.300Z");
  pullMembers({active});
  EXPECT_EQ(stored(QStringLiteral("m7"))->status, QStringLiteral("disabled"));
  Json paused =
      member(QStringLiteral("m7"), QStringLiteral("u7"), QStringLiteral("assistant"), "2024-03-01T10:00:05.950Z");
  paused["status"] = "paused";
  pullMembers({paused});
  EXPECT_EQ(stored(QStringLiteral("m7"))->status, QStringLiteral("paused"));
  ASSERT_TRUE(waitUntil([&] { return seen.last() == u"paused"; }));
  EXPECT_FALSE(seen.contains(QStringLiteral("active"))) << seen.join(u',').toStdString();
}

TEST_F(RosterStore, TheWatchServesMembersWithTheirDoctorLinks) {
  auto watch = roster_->watchMembers();
  pullMembers({member(QStringLiteral("a"), QStringLiteral("ua"), QStringLiteral("assistant"), "2024-03-01T10:00:00Z"),
               member(QStringLiteral("d"), QStringLiteral("ud"), QStringLiteral("dentist"), "2024-03-01T10:00:00Z")});
  pullLinks({link(QStringLiteral("l1"), QStringLiteral("a"), QStringLiteral("d"), "2024-03-01T10:00:00Z"),
             link(QStringLiteral("l2"), QStringLiteral("a"), QStringLiteral("d"), "2024-03-01T10:00:00Z")});
  // A change of the members brings the links read afresh.
  pullMembers(
      {member(QStringLiteral("r"), QStringLiteral("ur"), QStringLiteral("receptionist"), "2024-03-01T10:00:00Z")});
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->size() == 3; }));
  const QList<ClinicMember> members = *watch->value();
  EXPECT_EQ(members[0].id, QStringLiteral("a"));
  EXPECT_EQ(members[0].assignedDoctorMemberIds, (QList<QString>{"d", "d"}));
  EXPECT_TRUE(members[1].assignedDoctorMemberIds.isEmpty());
  EXPECT_EQ(runTask(roster_->getLinks()).size(), 2);
}

TEST_F(RosterStore, PulledLinksAloneBringTheWatchedMembersReadAfresh) {
  auto watch = roster_->watchMembers();
  pullMembers({member(QStringLiteral("a"), QStringLiteral("ua"), QStringLiteral("assistant"), "2024-03-01T10:00:00Z"),
               member(QStringLiteral("d"), QStringLiteral("ud"), QStringLiteral("dentist"), "2024-03-01T10:00:00Z")});
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->size() == 2; }));
  const auto doctorsOfA = [&] { return watch->value()->at(0).assignedDoctorMemberIds; };
  // The links change on the server without the assistant's own row, as a new choice of doctors does.
  pullLinks({link(QStringLiteral("l1"), QStringLiteral("a"), QStringLiteral("d"), "2024-03-01T10:00:00Z")});
  ASSERT_TRUE(waitUntil([&] { return doctorsOfA() == QList<QString>{"d"}; })) << doctorsOfA().join(u',').toStdString();
  Json ended = link(QStringLiteral("l1"), QStringLiteral("a"), QStringLiteral("d"), "2024-03-02T10:00:00Z");
  ended["deleted"] = true;
  pullLinks({ended});
  EXPECT_TRUE(waitUntil([&] { return doctorsOfA().isEmpty(); })) << doctorsOfA().join(u',').toStdString();
}

TEST_F(RosterStore, TheOwnRowReachesTheSessionOnlyWhenItIsTheMembersLiveRowOfThisClinic) {
  Json own =
      member(QStringLiteral("me"), QStringLiteral("user-dentist"), QStringLiteral("manager"), "2024-03-01T10:00:00Z");
  own["capabilities"] = Json{{"auditRead", false}};
  own["is_provider"] = true;
  own["provider_id"] = "prov-1";
  pullMembers({own});
  EXPECT_EQ(session_.role, UserRole::manager);
  EXPECT_EQ(session_.capabilities.value(QStringLiteral("auditRead")), false);
  EXPECT_EQ(session_.providerId, QStringLiteral("prov-1"));

  // An older copy changes nothing, not even the session.
  Json older = own;
  older["role"] = "receptionist";
  older["updated_at"] = "2024-02-01T10:00:00Z";
  pullMembers({older});
  EXPECT_EQ(session_.role, UserRole::manager);

  // The member's row of another clinic, or deleted, is not taken.
  Json deleted = own;
  deleted["role"] = "lab";
  deleted["deleted"] = true;
  deleted["updated_at"] = "2024-03-02T10:00:00Z";
  pullMembers({deleted});
  EXPECT_EQ(session_.role, UserRole::manager);

  // A newer live row is; its status too.
  Json newer = own;
  newer["role"] = "receptionist";
  newer["status"] = "disabled";
  newer["updated_at"] = "2024-03-03T10:00:00Z";
  pullMembers({newer});
  EXPECT_EQ(session_.role, UserRole::receptionist);
  EXPECT_EQ(session_.status, MemberStatus::disabled);
}

TEST_F(RosterStore, AScopeIsNeverNarrowedOnIncompleteDataAndOnlyLinkChangesLiftIt) {
  signInAsAssistant({QStringLiteral("prov-d1")});
  // Linked to a doctor whose row has not come yet: the scope is incomplete
  // and would narrow the session's, so the session keeps its own.
  pullLinks({link(QStringLiteral("l1"), QStringLiteral("me"), QStringLiteral("d1"), "2024-03-01T10:00:00Z"),
             link(QStringLiteral("l2"), QStringLiteral("me"), QStringLiteral("d2"), "2024-03-01T10:00:00Z")});
  EXPECT_EQ(session_.assignedDoctorIds, (QStringList{"prov-d1"}));

  // Both doctors' rows arrive: the scope is complete and applied. A doctor
  // with a blank provider id adds nothing but counts for completeness.
  Json d1 = member(QStringLiteral("d1"), QStringLiteral("u-d1"), QStringLiteral("dentist"), "2024-03-01T10:00:00Z");
  d1["provider_id"] = " prov-d1 ";
  Json d2 = member(QStringLiteral("d2"), QStringLiteral("u-d2"), QStringLiteral("dentist"), "2024-03-01T10:00:00Z");
  d2["provider_id"] = "prov-d2";
  pullMembers({d1, d2});
  EXPECT_TRUE(session_.hasDoctorLinks);
  EXPECT_EQ(session_.assignedDoctorIds, (QStringList{"prov-d1", "prov-d2"}));

  // The assistant's own row alone never lifts the scope.
  pullMembers({member(QStringLiteral("me"), QStringLiteral("user-dentist"), QStringLiteral("assistant"),
                      "2024-03-05T10:00:00Z")});
  EXPECT_TRUE(session_.isScoped());

  // Deleting every link does.
  pullLinks({Json{{"id", "l1"}, {"__deleted", true}}, Json{{"id", "l2"}, {"__deleted", true}}});
  EXPECT_FALSE(session_.hasDoctorLinks);
  EXPECT_TRUE(session_.assignedDoctorIds.isEmpty());
  EXPECT_FALSE(session_.isScoped());
}

TEST(RosterScopeRule, NarrowingIsJudgedAgainstTheSessionsScope) {
  struct Case {
    QStringList current;
    bool currentScoped;
    bool nextHasLinks;
    QStringList next;
    bool narrows;
  };
  const std::vector<Case> cases = {
      {{"a"}, true, false, {}, false},         // no links: never narrows
      {{"a"}, true, true, {"a", "b"}, false},  // a superset
      {{"a", "b"}, true, true, {"a"}, true},   // drops b
      {{}, false, true, {"a"}, true},          // from everyone to some
      {{"a"}, true, true, {"a"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OfflineClinicMemberRepository::narrowsDoctorScope(c.current, c.currentScoped, c.nextHasLinks, c.next),
              c.narrows)
        << c.current.join(u',').toStdString() << " -> " << c.next.join(u',').toStdString();
}

}  // namespace
}  // namespace qiv::test
