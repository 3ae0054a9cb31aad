// The member's alert center over the real encrypted store: nothing published
// before the alerts arrive, read and dismiss receipts of the current raising
// moving alerts between the view and the dismissed ones, access changes
// rebuilding the view, equal views not published, and a stop or a new member
// leaving nothing of the last one.

#include "support/backend/run_task.h"
#include "support/chart_store_fixture.h"

#include "core/utils/clock.h"
#include "data/access/access.h"
#include "data/alerts/alert_center.h"
#include "data/alerts/offline_alert_repository.h"

#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

using std::chrono::minutes;

class AlertCenterStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    signInAs(UserRole::dentist);
    alerts_ = std::make_unique<OfflineAlertRepository>(*db_, *engine_, session_);
    access_ = std::make_unique<Access>(*permissions_);
    center_ = std::make_unique<AlertCenter>(*access_, session_, [this] { return clock_.now(); });
  }
  void TearDown() override {
    runTask(center_->stop());
    center_.reset();
    access_.reset();
    alerts_.reset();
    ChartStoreFixture::TearDown();
  }
  Alert centerAlert(const QString& dedupe, AlertKind kind, const DateTime& raised) {
    Alert a;
    a.id = QStringLiteral("clinic-1:") + dedupe;
    a.kind = kind;
    a.dedupeKey = dedupe;
    a.label = QStringLiteral("Sara");
    a.raisedAt = raised;
    return a;
  }
  QStringList shownIds() const {
    QStringList out;
    for (const Alert& a : center_->view().alerts) out << a.id;
    return out;
  }
  bool waitView(const std::function<bool(const AlertView&)>& holds) {
    return waitUntil([&] { return holds(center_->view()); }, std::chrono::seconds(10));
  }

  struct StillClock {
    DateTime at = DateTime::utc(2024, 5, 1, 9, 30);
    DateTime now() const { return at; }
  } clock_;
  ClockOverride deviceClock_{DateTime::utc(2024, 5, 1, 9, 30)};
  std::unique_ptr<OfflineAlertRepository> alerts_;
  std::unique_ptr<Access> access_;
  std::unique_ptr<AlertCenter> center_;
};

TEST_F(AlertCenterStore, ReceiptsOfTheCurrentRaisingDecideWhatIsUnreadShownAndDismissed) {
  const DateTime raised = DateTime::utc(2024, 5, 1, 9, 0);
  runTask(alerts_->saveAll({centerAlert(QStringLiteral("a"), AlertKind::urgentRequest, raised),
                            centerAlert(QStringLiteral("b"), AlertKind::followUpsOverdue, raised)}));
  runTask(alerts_->markRead({QStringLiteral("clinic-1:b")}, QStringLiteral("user-dentist")));
  EXPECT_FALSE(center_->started());
  EXPECT_FALSE(center_->view().loaded) << "stopped: the empty view";

  QSignalSpy published(center_.get(), &AlertCenter::viewChanged);
  runTask(center_->start(*alerts_, QStringLiteral("user-dentist")));
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.loaded && v.readIds.size() == 1; }));
  EXPECT_EQ(shownIds(), (QStringList{"clinic-1:a", "clinic-1:b"}));
  EXPECT_EQ(center_->view().unreadCount, 1);

  // Marking all read writes one receipt, for the unread one only.
  runTask(center_->markAllRead());
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.unreadCount == 0; }));
  const int before = outboxCount();
  runTask(center_->markAllRead());
  EXPECT_EQ(outboxCount(), before) << "everything read: nothing written";

  // The engine raises "a" anew (its condition came back after 30 minutes): unread again.
  Alert again = centerAlert(QStringLiteral("a"), AlertKind::urgentRequest, DateTime::utc(2024, 5, 1, 10, 15));
  runTask(alerts_->save(again));
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.unreadCount == 1; }));

  runTask(center_->dismiss(QStringLiteral("clinic-1:b")));
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.alerts.size() == 1; }));
  EXPECT_EQ(shownIds(), QStringList{"clinic-1:a"});
  ASSERT_EQ(center_->dismissed().size(), 1);
  EXPECT_EQ(center_->dismissed().front().id, u"clinic-1:b");
  runTask(center_->undismiss(QStringLiteral("clinic-1:b")));
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.alerts.size() == 2; }));
  EXPECT_TRUE(center_->view().readIds.contains(QStringLiteral("clinic-1:b"))) << "back, and read";
  EXPECT_TRUE(center_->dismissed().isEmpty());

  const int written = outboxCount();
  // An unchanged store rebuilt again publishes nothing.
  const qsizetype count = published.size();
  center_->republish();
  EXPECT_EQ(published.size(), count);

  runTask(center_->stop());
  EXPECT_EQ(center_->view(), AlertView{});
  EXPECT_TRUE(center_->dismissed().isEmpty());
  runTask(center_->markAllRead());
  runTask(center_->dismiss(QStringLiteral("clinic-1:a")));
  EXPECT_EQ(outboxCount(), written) << "stopped: reading and dismissing write nothing";
}

TEST_F(AlertCenterStore, AccessAndTheMemberDecideTheViewAndANewMemberStartsClean) {
  const DateTime raised = DateTime::utc(2024, 5, 1, 9, 0);
  Alert interview = centerAlert(QStringLiteral("i"), AlertKind::interviewUrgent, raised);
  interview.args = Json{{"providerId", "prov-b"}, {"startIso", "2024-05-01T09:00:00Z"}};
  Alert cancelled = centerAlert(QStringLiteral("c"), AlertKind::appointmentCancelled, raised);
  cancelled.args = Json{{"startIso", "2024-05-01T10:00:00Z"}};
  runTask(alerts_->saveAll({interview, cancelled, centerAlert(QStringLiteral("s"), AlertKind::lowStock, raised)}));

  // An assistant bound to dentist A.
  signInAs(UserRole::assistant, {QStringLiteral("prov-a")});
  runTask(center_->start(*alerts_, QStringLiteral("user-assistant")));
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.loaded; }));
  EXPECT_FALSE(shownIds().contains(QStringLiteral("clinic-1:i"))) << "another dentist's interview";
  EXPECT_EQ(center_->view().unreadCount, int(shownIds().size())) << "a new member has read nothing";

  // The owner sees it as soon as the session says so.
  session_.role = UserRole::owner;
  session_.isOwner = true;
  session_.hasDoctorLinks = false;
  session_.assignedDoctorIds.clear();
  session_.bumpRevision();
  ASSERT_TRUE(waitView([](const AlertView& v) {
    for (const Alert& a : v.alerts)
      if (a.id == u"clinic-1:i") return true;
    return false;
  }));

  // The freed slot begins: gone at the next rebuild, before the engine resolves it.
  clock_.at = DateTime::utc(2024, 5, 1, 10, 0);
  center_->republish();
  EXPECT_FALSE(shownIds().contains(QStringLiteral("clinic-1:c")));

  runTask(center_->markAllRead());
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.unreadCount == 0; }));
  // Another member signs in on this device: none of the first one's receipts.
  runTask(center_->start(*alerts_, QStringLiteral("user-other")));
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.loaded; }));
  EXPECT_EQ(center_->view().unreadCount, int(center_->view().alerts.size()));
  EXPECT_GT(center_->view().unreadCount, 0);

  // Without a user the alerts show, all unread, and nothing can be marked.
  runTask(center_->start(*alerts_, QString()));
  ASSERT_TRUE(waitView([](const AlertView& v) { return v.loaded; }));
  const int written = outboxCount();
  runTask(center_->markAllRead());
  EXPECT_EQ(outboxCount(), written);
  EXPECT_EQ(center_->view().unreadCount, int(center_->view().alerts.size()));
}

}  // namespace
}  // namespace qiv::test
