#include "data/follow_ups/follow_up_pass.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDate>

namespace qiv::test {
namespace {

class FollowUpPassTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    followUps_ = std::make_unique<OfflineFollowUpRepository>(*db_, *engine_, session_);
  }
  void TearDown() override {
    stopEngine();
    followUps_.reset();
    closeStore();
  }
  void visitOn(const QString& id, int daysAgo, const QString& visitStatus, const QString& legacy = "Scheduled",
               const QString& clinic = "c1") {
    const QDate day = QDate(2031, 5, 20).addDays(-daysAgo);
    AppointmentRow r;
    r.id = id;
    r.patientId = QStringLiteral("p1");
    r.startTime = DateTime::local(day.year(), day.month(), day.day(), 10);
    r.endTime = r.startTime.add(std::chrono::minutes(30));
    r.operatoryId = QStringLiteral("op1");
    r.status = legacy;
    r.visitStatus = visitStatus;
    r.confirmationStatus = QStringLiteral("unconfirmed");
    r.clinicId = clinic;
    r.createdAt = r.startTime;
    r.updatedAt = r.startTime;
    run([r](Connection& c) { c.insertOrUpdate(r); });
  }
  std::vector<FollowUpRow> stored() {
    return run([](Connection& c) { return c.selectRows<FollowUpsTable>("ORDER BY id"); });
  }
  void pass(const DateTime& now) { runTask(runFollowUpPass(*db_, *followUps_, QStringLiteral("c1"), now)); }

  const DateTime now_ = DateTime::local(2031, 5, 20, 12);
  std::unique_ptr<OfflineFollowUpRepository> followUps_;
};

TEST_F(FollowUpPassTest, OpenDaysRaiseFollowUpsThatCloseWithoutChurn) {
  visitOn("a", 1, "scheduled");
  visitOn("b", 1, "scheduled", "Completed");  // the legacy word decides while the code says scheduled
  visitOn("c", 1, "in_chair");
  visitOn("d", 2, "no_show", "Scheduled");
  visitOn("e", 1, "scheduled", "Scheduled", "c2");  // another clinic's
  pass(now_);
  auto rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, u"c1:visits_unclosed:2031-05-19");
  EXPECT_EQ(rows[0].reasonJson, u"{\"count\":2,\"day\":\"2031-05-19\"}");
  EXPECT_EQ(rows[0].anchorOn, DateTime::local(2031, 5, 20));
  EXPECT_EQ(rows[0].status, u"open");
  EXPECT_EQ(outboxCount(), 1);

  // Nothing moved: the next pass writes nothing.
  pass(now_.add(std::chrono::minutes(10)));
  EXPECT_EQ(outboxCount(), 1);
  EXPECT_EQ(stored()[0].updatedAt, rows[0].updatedAt);

  // One visit closed: the count follows; all closed: the day is done.
  visitOn("a", 1, "checked_out");
  pass(now_.add(std::chrono::hours(1)));
  EXPECT_EQ(stored()[0].reasonJson, u"{\"count\":1,\"day\":\"2031-05-19\"}");
  visitOn("c", 1, "completed");
  pass(now_.add(std::chrono::hours(2)));
  rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, u"done");
  EXPECT_TRUE(rows[0].closedAt);
  const int queuedAfterClose = outboxCount();
  pass(now_.add(std::chrono::hours(3)));
  EXPECT_EQ(outboxCount(), queuedAfterClose);  // a finished day is never touched again
}

TEST_F(FollowUpPassTest, ADayLeftOpenTooLongExpiresAndOtherKindsStayAsTheyAre) {
  visitOn("a", 14, "arrived");
  pass(now_);
  ASSERT_EQ(stored().size(), 1u);
  FollowUp manual;
  manual.id = QStringLiteral("c1:manual:1");
  manual.kind = QStringLiteral("manual");
  manual.patientId = QStringLiteral("p1");
  manual.anchorOn = DateTime::local(2031, 5, 1);
  manual.createdAt = now_;
  manual.updatedAt = now_;
  run([manual](Connection& c) { c.insert(OfflineFollowUpRepository::rowOf(manual, QStringLiteral("c1"))); });
  pass(now_.add(std::chrono::hours(24)));  // the day now lies 15 days back
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, u"c1:manual:1");
  EXPECT_EQ(rows[0].status, u"open");
  EXPECT_EQ(rows[1].status, u"expired");
}

}  // namespace
}  // namespace qiv::test
