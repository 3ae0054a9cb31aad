// What the worklist screens read: the follow-ups in and out of the clinic's
// window, their patients, the logged contacts and the members, from the real
// store, and the watch that reads once more however many changes come
// during a read.

#include "data/follow_ups/follow_up_list_source.h"

#include "core/utils/value_watch.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/communication_log_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/providers_table.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"

#include <gtest/gtest.h>
#include <QSemaphore>

namespace qiv::test {
namespace {

class FollowUpListSourceTest : public OfflineStoreTest {
 protected:
  // The source keeps to the store opened here, so openStore() comes first, and TearDown drops the
  // source before the store closes.
  void SetUp() override {
    openStore();
    source_ = std::make_unique<FollowUpListSource>(*db_, session_);
  }
  void TearDown() override {
    stopEngine();
    source_.reset();
    closeStore();
  }
  // Created 90 days before now_, so an open follow-up is listed for its status and not for its
  // age. A closed one takes its closing time as its last update too.
  void followUp(const QString& id, const QString& patientId, const QString& status,
                std::optional<DateTime> closedAt = std::nullopt, const QString& clinic = "c1") {
    FollowUp f;
    f.id = id;
    f.kind = QStringLiteral("recall");
    f.status = status;
    f.patientId = patientId;
    f.anchorOn = DateTime::local(2031, 5, 1);
    f.createdAt = now_.subtract(std::chrono::hours(24 * 90));
    f.updatedAt = closedAt.value_or(f.createdAt);
    f.closedAt = closedAt;
    // The unit gets copies of the row and the clinic, so it does not depend on this call's locals.
    run([f, clinic](Connection& c) { c.insert(OfflineFollowUpRepository::rowOf(f, clinic)); });
  }
  void patient(const QString& id, bool deleted = false) {
    PatientRow p;
    p.id = id;
    // The stray spaces around both names are on purpose: the read has to give "Sara Ahmadi".
    p.firstName = QStringLiteral(" Sara");
    p.lastName = QStringLiteral("Ahmadi ");
    p.phoneNumber = QStringLiteral("09121234567");
    p.clinicId = QStringLiteral("c1");
    p.createdAt = now_;
    p.updatedAt = now_;
    p.deleted = deleted;
    run([p](Connection& c) { c.insertOrUpdate(p); });
  }
  // The contact names patient p1 whether or not a test has stored that patient.
  void logged(const QString& id, std::optional<QString> followUpId, int hoursAgo, const QString& clinic = "c1") {
    CommunicationLogRow r;
    r.id = id;
    r.patientId = QStringLiteral("p1");
    r.channel = QStringLiteral("phone");
    r.sentAt = now_.subtract(std::chrono::hours(hoursAgo));
    r.followUpId = std::move(followUpId);
    r.clinicId = clinic;
    r.updatedAt = r.sentAt;
    run([r](Connection& c) { c.insert(r); });
  }
  void member(const QString& userId, const QString& role, const QString& status, std::optional<QString> name,
              std::optional<QString> providerId, bool deleted = false) {
    ClinicMemberRow m;
    m.id = QStringLiteral("m-") + userId;
    m.clinicId = QStringLiteral("c1");
    m.userId = userId;
    m.role = role;
    m.status = status;
    m.displayName = std::move(name);
    m.providerId = std::move(providerId);
    m.updatedAt = now_;
    m.deleted = deleted;
    run([m](Connection& c) { c.insert(m); });
  }
  void provider(const QString& id, const QString& name) {
    ProviderRow p;
    p.id = id;
    p.name = name;
    p.clinicId = QStringLiteral("c1");
    p.updatedAt = now_;
    run([p](Connection& c) { c.insert(p); });
  }
  // Sorted, so tests that use it compare which follow-ups were read and say nothing about their
  // order.
  static QStringList idsOf(const FollowUpListData& data) {
    QStringList ids;
    for (const FollowUp& f : data.followUps) ids << f.id;
    ids.sort();
    return ids;
  }

  const DateTime now_ = DateTime::local(2031, 5, 20, 12);
  std::unique_ptr<FollowUpListSource> source_;
};

TEST_F(FollowUpListSourceTest, TheClinicsWindowAndOnePatientsWholeList) {
  patient("p1");
  patient("p2", true);
  patient("demo-1");
  followUp("open", "p1", "open");
  followUp("waiting", "p2", "waiting");
  followUp("yesterday", "p1", "done", now_.subtract(std::chrono::hours(24)));
  // The window counts calendar days. Midnight on 20 April is 30 days and 12 hours before now_, at
  // noon on 20 May, and is still in; one minute earlier, on 19 April, is out.
  followUp("day30", "p1", "closed", DateTime::local(2031, 4, 20));  // the window's first day
  followUp("day31", "p1", "closed", DateTime::local(2031, 4, 19, 23, 59));
  // Open and in clinic c1, yet the clinic's list leaves it out; only the read for demo-1 itself
  // returns it.
  followUp("demo", "demo-1", "open");
  // The same patient in another clinic: neither the clinic's list nor p1's own list may show it.
  followUp("other", "p1", "open", std::nullopt, "c2");

  const FollowUpListData clinic = runTask(source_->read(now_));
  EXPECT_EQ(idsOf(clinic), QStringList({"day30", "open", "waiting", "yesterday"}));
  // The deleted patient's follow-up is listed, without its patient.
  EXPECT_EQ(clinic.patients.keys(), QStringList({"p1"}));
  EXPECT_EQ(clinic.patients.value("p1"),
            (FollowUpPatient{"p1", "Sara Ahmadi", QStringLiteral("09121234567"), std::nullopt}));

  // One patient's list has no window, so day31 is back in it.
  EXPECT_EQ(idsOf(runTask(source_->read(now_, QStringLiteral("p1")))),
            QStringList({"day30", "day31", "open", "yesterday"}));
  const FollowUpListData demo = runTask(source_->read(now_, QStringLiteral("demo-1")));
  EXPECT_EQ(idsOf(demo), QStringList({"demo"}));
  EXPECT_TRUE(demo.patients.contains("demo-1"));
}

TEST_F(FollowUpListSourceTest, ContactsOfTheListedFollowUpsNewestFirstAndTheMembersWhoCanTakeThem) {
  followUp("f1", "p1", "open");
  followUp("old", "p1", "closed", DateTime::local(2031, 1, 1));
  logged("a", QStringLiteral("f1"), 5);
  logged("b", QStringLiteral("f1"), 1);
  logged("none", std::nullopt, 2);
  // Its follow-up closed in January and is outside the window, so the contact is left out with it.
  logged("outside", QStringLiteral("old"), 3);
  logged("elsewhere", QStringLiteral("f1"), 4, "c2");
  provider("d1", "  Dr. Karimi ");
  provider("d2", "");
  member("u1", "receptionist", "active", QStringLiteral("Nika"), std::nullopt);
  // A display name of spaces counts as none, and the provider's trimmed name takes its place, as
  // it does for u3, who has no display name at all.
  member("u2", "dentist", "active", QStringLiteral("   "), QStringLiteral("d1"));
  member("u3", "dentist", "active", std::nullopt, QStringLiteral("d1"));
  // Neither the member nor provider d2 has a name, so the name stays null; an empty string would
  // show below as "u4=" instead of "u4=-".
  member("u4", "assistant", "active", std::nullopt, QStringLiteral("d2"));
  // These three are left out, each for one reason: the lab role, a status other than active, and
  // the deleted mark.
  member("lab", "lab", "active", QStringLiteral("Lab"), std::nullopt);
  member("away", "dentist", "paused", QStringLiteral("Away"), std::nullopt);
  member("gone", "dentist", "active", QStringLiteral("Gone"), std::nullopt, true);

  const FollowUpListData data = runTask(source_->read(now_));
  QStringList contacts;
  for (const CommunicationEntry& e : data.communications) contacts << e.id;
  // Compared unsorted, because the order is under test: b was sent 1 hour ago, a 5 hours ago.
  EXPECT_EQ(contacts, QStringList({"b", "a"}));
  // No row for p1 was stored in this test, so the contact comes without a patient name.
  EXPECT_EQ(data.communications.front().patientName, std::nullopt);

  QStringList members;
  for (const FollowUpTeamMember& m : data.members) members << m.userId + u'=' + m.name.value_or(QStringLiteral("-"));
  members.sort();
  EXPECT_EQ(members, QStringList({"u1=Nika", "u2=Dr. Karimi", "u3=Dr. Karimi", "u4=-"}));
  EXPECT_EQ(data.memberForProvider(QStringLiteral("d1")), u"u2");  // the first of two read
  // An empty provider id matches nobody, not even u1, who has no provider.
  EXPECT_EQ(data.memberForProvider(QString()), std::nullopt);
  EXPECT_EQ(data.memberForProvider(QStringLiteral("nobody")), std::nullopt);
}

// Changes that come while a read runs make exactly one read more. The store's
// thread is held by a unit of the test, so the read started by the first
// change waits behind it while ten more changes come.
TEST_F(FollowUpListSourceTest, TenChangesDuringAReadMakeOneMoreRead) {
  followUp("f1", "p1", "open");
  int reads = 0;
  // The watch asks for the time once per read, as the read starts, so this callback counts reads
  // that have started, not ones that have ended.
  const auto watch = source_->watch([&] {
    ++reads;
    return now_;
  });
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  ASSERT_EQ(reads, 1);
  ASSERT_TRUE(watch->value());
  EXPECT_EQ(idsOf(*watch->value()), QStringList({"f1"}));

  QSemaphore gate;
  // Queued before the first change, so that the read it starts has to wait behind this unit. The
  // unit blocks the store's thread until the gate is released.
  QCoro::Task<> held = db_->run([&gate](Connection&) { gate.acquire(); });
  Q_EMIT db_->tablesChanged({QStringLiteral("follow_ups")});
  // EXPECT and not ASSERT until the gate is released: leaving the test here would destroy the
  // semaphore while the store's thread still waits on it.
  EXPECT_EQ(reads, 2);  // started, and waiting behind the held unit
  for (int i = 0; i < 10; ++i) Q_EMIT db_->tablesChanged({QStringLiteral("communication_log")});
  Q_EMIT db_->tablesChanged({QStringLiteral("appointments")});  // not one it reads
  EXPECT_EQ(reads, 2);
  // Released before the held task is awaited; the other way round, the wait would never end.
  gate.release();
  runTask(std::move(held));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  // One read when the watch began, one for the first change and one for the ten that came during
  // it.
  EXPECT_EQ(reads, 3);
}

}  // namespace
}  // namespace qiv::test
