// The alert center page over the member's alert view: marking what it shows
// read once it has been drawn, opening, dismissing and putting back, the
// folded section of dismissed alerts, the empty state, the nudge that turns
// notifications on (one permission request however often it is pressed), and
// the device's notification choices; pictures in both languages and themes.

#include "presentation/features/alerts/alert_center_page.h"
#include "presentation/features/alerts/alert_notification_settings.h"
#include "support/backend/run_task.h"

#include "core/utils/detached_task.h"
#include "presentation/alerts/alert_test_rig.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/fields/text_direction.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// Takes the alert by value, so the caller's copy stays as it was and a changed one comes back. The
// route depends on the entity id: the stock alert given "item-7" here opens
// "/inventory?item=item-7" in the first test.
Alert withEntity(Alert alert, const QString& entityId) {
  alert.entityId = entityId;
  return alert;
}

class AlertCenterPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second and third arguments are Persian and dark, as the look lambdas below show, so
    // every test starts in English and light. The English texts compared below rely on this, and
    // TearDown sets it again after a test that switches looks.
    applyLook(nullptr, false, false);
    rig_.startCenter();
  }
  void TearDown() override { applyLook(nullptr, false, false); }

  // Builds the page over the rig's own objects and shows it, and being shown is what starts the
  // marking as read. The page keeps plain pointers into the rig, so it must be destroyed before
  // the fixture; a local in the test body is. With false, the preferences and the notification
  // service stay unset.
  std::unique_ptr<AlertCenterPage> openPage(bool withNotifications = true) {
    AlertCenterPageDeps deps;
    deps.center = &rig_.center;
    if (withNotifications) {
      deps.prefs = &rig_.prefs;
      deps.notifications = &rig_.service;
    }
    // Stands in for running the alert rules. It counts the call and finishes without awaiting
    // anything, so rechecks_ is the one trace a check leaves and the tests wait on that number.
    deps.recheck = [this]() -> QCoro::Task<> {
      ++rechecks_;
      co_return;
    };
    deps.open = [this](const QString& route) { opened_ << route; };
    auto page = std::make_unique<AlertCenterPage>(std::move(deps));
    page->resize(820, 720);
    page->show();
    return page;
  }
  // Three alerts in an order the page must not keep: stock is 3 hours old, the cancellation 20
  // minutes, the balance 1 hour, and the page shows cancellation, balance, stock. Times count back
  // from the rig's clock, so the ages do not depend on when the test runs.
  QList<Alert> clinicAlerts() {
    const DateTime t = rig_.now;
    return {
        withEntity(
            rigAlert(QStringLiteral("stock"), AlertKind::lowStock, t.subtract(hours(3)),
                     QStringLiteral("Nitrile gloves"), Json{{"quantity", 0}, {"reorderLevel", 5}, {"unit", "box"}}),
            QStringLiteral("item-7")),
        rigAlert(QStringLiteral("cancel"), AlertKind::appointmentCancelled, t.subtract(minutes(20)),
                 QStringLiteral("Sara Ahmadi"), Json{{"startIso", t.add(hours(26)).toIso8601String()}}),
        rigAlert(QStringLiteral("balance"), AlertKind::overdueBalance, t.subtract(hours(1)),
                 QStringLiteral("مریم رضایی"), Json{{"amount", 1250000}, {"days", 60}}),
    };
  }

  AlertRig rig_;
  int rechecks_ = 0;
  QStringList opened_;
};

TEST_F(AlertCenterPageTest, OpeningThePageMarksWhatItShowsReadOnceThenChecksAgain) {
  rig_.store.setOpen(clinicAlerts());
  // Read before the page exists, so the drop to zero further down can only come from opening it.
  // The new view is there as soon as setOpen returns, with no event loop in between.
  ASSERT_EQ(rig_.center.view().unreadCount, 3);
  auto page = openPage();
  EXPECT_EQ(page->cardIds(), (QStringList{"clinic-1:cancel", "clinic-1:balance", "clinic-1:stock"}))
      << "urgent first, then the attention ones newest first";
  // The check follows the marking, so once the first check is counted the marking has been made
  // and can be read without a wait of its own.
  ASSERT_TRUE(waitUntil([&] { return rechecks_ == 1; }));
  ASSERT_EQ(rig_.store.markReadCalls.size(), 1);
  // One call carries all three ids, rather than one call for each alert.
  EXPECT_EQ(rig_.store.markReadCalls.front().size(), 3);
  EXPECT_EQ(rig_.center.view().unreadCount, 0) << "the bell goes to zero";

  // An alert arriving while the page is open stays unread until the next visit.
  rig_.store.setOpen(clinicAlerts() + QList<Alert>{rigAlert(QStringLiteral("later"), AlertKind::followUpsOverdue,
                                                            rig_.now, {}, Json{{"count", 2}})});
  // Hiding and showing the same page object is not a new visit. Marking tied to each show event
  // would add a second call here, and the events are processed so that a deferred one would have
  // happened before the count is read.
  page->hide();
  page->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(rig_.store.markReadCalls.size(), 1);
  // Only "later" is unread. The other three were published again with it and keep their receipts.
  EXPECT_EQ(rig_.center.view().unreadCount, 1);
  EXPECT_EQ(page->cardIds().size(), 4) << "the page follows the feed in place";

  // A tap on the action or anywhere on the card opens the alert's route.
  page->card(QStringLiteral("clinic-1:stock"))->actionButton()->click();
  // The click lands on the card's own surface instead of its button. The route list below holds
  // exactly one entry for each of the two clicks, so a press on the action button does not also
  // count as a tap on the card.
  QTest::mouseClick(page->card(QStringLiteral("clinic-1:balance"))->card(), Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(opened_, (QStringList{"/inventory?item=item-7", "/patients"}))
      << "an alert without the patient it needs opens the catalog's fallback";

  // "Check again" runs the rules once more.
  page->recheckButton()->click();
  // Exactly 2 also shows that hiding and showing the page started no check of its own, since that
  // would have brought the count to 3.
  EXPECT_TRUE(waitUntil([&] { return rechecks_ == 2; }));
}

TEST_F(AlertCenterPageTest, DismissedAlertsMoveToAFoldedSectionAndComeBackWhenPutBack) {
  rig_.store.setOpen(clinicAlerts());
  auto page = openPage();
  page->card(QStringLiteral("clinic-1:stock"))->dismissButton()->click();
  page->card(QStringLiteral("clinic-1:cancel"))->dismissButton()->click();
  // Dismissing finishes later than the click, so the test waits for the view that has one card
  // left before it reads the rest.
  ASSERT_TRUE(waitUntil([&] { return page->cardIds().size() == 1; }));
  // Stock was dismissed first and is still listed second, so the section does not simply follow
  // the order of the clicks.
  EXPECT_EQ(page->dismissedIds(), (QStringList{"clinic-1:cancel", "clinic-1:stock"}));
  EXPECT_EQ(page->dismissedToggle()->text(), u"2 dismissed");
  EXPECT_FALSE(page->dismissedOpen());
  // The row already exists while the section is folded. The page itself is on screen, so a row
  // that is not visible is hidden by the fold.
  EXPECT_FALSE(page->dismissedRow(QStringLiteral("clinic-1:stock"))->isVisible()) << "it starts folded";
  EXPECT_FALSE(page->emptyShown());

  page->card(QStringLiteral("clinic-1:balance"))->dismissButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page->cardIds().isEmpty(); }));
  EXPECT_TRUE(page->emptyShown()) << "the empty state, and the dismissed section below it";
  EXPECT_EQ(page->emptyState()->title(), u"Nothing needs attention");
  EXPECT_EQ(page->dismissedToggle()->text(), u"3 dismissed");

  page->dismissedToggle()->click();
  ASSERT_TRUE(page->dismissedOpen());
  EXPECT_TRUE(page->dismissedRow(QStringLiteral("clinic-1:stock"))->isVisible());
  page->putBackButton(QStringLiteral("clinic-1:stock"))->click();
  // The one open alert is the one put back; the other two remain in the dismissed section, which
  // is why its label falls from 3 to 2.
  ASSERT_TRUE(waitUntil([&] { return page->cardIds() == QStringList{"clinic-1:stock"}; }));
  EXPECT_EQ(page->dismissedToggle()->text(), u"2 dismissed");
  EXPECT_TRUE(page->dismissedOpen()) << "the fold survives a new view";
  EXPECT_EQ(rig_.center.view().unreadCount, 0) << "put back as read";

  // The label is a static function of the count and a Persian flag, so it is checked without a
  // page. One and many share the same wording, and zero still gives a full text.
  EXPECT_EQ(AlertCenterPage::dismissedLabel(1, false), u"1 dismissed");
  EXPECT_EQ(AlertCenterPage::dismissedLabel(1, true), u"۱ مورد نادیده‌گرفته");
  EXPECT_EQ(AlertCenterPage::dismissedLabel(0, true), u"۰ مورد نادیده‌گرفته");
  EXPECT_EQ(AlertCenterPage::dismissedLabel(12, true), u"۱۲ مورد نادیده‌گرفته");
}

TEST_F(AlertCenterPageTest, TheNudgeTurnsNotificationsOnWithOneRequestAndLeavesWhenTheyAreOn) {
  auto page = openPage();
  EXPECT_TRUE(page->emptyShown());
  ASSERT_TRUE(page->nudgeShown());
  // Keeps the permission request unanswered, so the presses that follow arrive while the first is
  // still running. With an immediate answer they would not overlap and the single request would
  // prove little.
  rig_.desktop.holdAnswer = true;
  page->turnOnButton()->click();
  page->turnOnButton()->click();
  // Calls the method directly, because a disabled button ignores click() and would hide a missing
  // guard. The method itself must refuse to start a second request while one is pending.
  startDetached(page->turnOnNotifications(), QStringLiteral("test"), QStringLiteral("again"));
  EXPECT_TRUE(page->busy());
  EXPECT_FALSE(page->turnOnButton()->isEnabled());
  rig_.desktop.answerSoon();
  ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
  EXPECT_EQ(rig_.desktop.permissionRequests, 1);
  EXPECT_TRUE(rig_.prefs.notificationsEnabled());
  EXPECT_FALSE(page->nudgeShown()) << "notifications are on";

  // Off again, and the nudge closed: it stays away.
  rig_.prefs.setNotificationsEnabled(false);
  // The page follows the preferences while it is open: the nudge is back right after the change,
  // with no events processed.
  EXPECT_TRUE(page->nudgeShown());
  page->nudgeCloseButton()->click();
  EXPECT_FALSE(page->nudgeShown());
  EXPECT_TRUE(rig_.prefs.notifyNudgeDismissed());

  // Without the preferences or the notifications there is no nudge.
  auto bare = openPage(false);
  EXPECT_FALSE(bare->nudgeShown());
}

TEST_F(AlertCenterPageTest, APermissionRefusedKeepsNotificationsOffAndADeviceWithoutThemShowsNoNudge) {
  rig_.desktop.grants = false;
  auto page = openPage();
  page->turnOnButton()->click();
  // Both conditions are needed. The page is also not busy before the press has taken effect, and
  // the request is counted before its refusal has been handled.
  ASSERT_TRUE(waitUntil([&] { return rig_.desktop.permissionRequests == 1 && !page->busy(); }));
  EXPECT_FALSE(rig_.prefs.notificationsEnabled());
  EXPECT_TRUE(page->nudgeShown());

  // A second rig for a device without desktop notifications. It is declared before the page that
  // points into it, so the page is destroyed first. The recheck and open callbacks stay unset, as
  // nothing here is pressed.
  AlertRig silent(false);
  silent.startCenter();
  AlertCenterPageDeps deps;
  deps.center = &silent.center;
  deps.prefs = &silent.prefs;
  deps.notifications = &silent.service;
  AlertCenterPage other(std::move(deps));
  EXPECT_FALSE(other.nudgeShown()) << "desktop notifications are not available here";
}

TEST_F(AlertCenterPageTest, TheDevicesChoicesOfferTheKindsTheMemberMaySeeAndKeepThemAcrossOffAndOn) {
  rig_.prefs.setNotificationsEnabled(true);
  AlertNotificationSettings block(rig_.prefs, rig_.service, &rig_.access);
  block.show();
  // The stored switch is on, but the block reports enabled only after it has asked about the
  // permission, which takes a turn of the event loop.
  ASSERT_TRUE(waitUntil([&] { return block.enabled(); }));
  // Every kind that notifies, but the orphaned prescriptions: this owner signs none.
  EXPECT_EQ(block.offeredKinds().size(), 12);
  // A kind that is not offered has no switch and gives null, which is why the low stock switch is
  // asserted before it is used.
  EXPECT_FALSE(block.kindSwitch(AlertKind::orphanedRxDrafts));
  EXPECT_FALSE(block.kindSwitch(AlertKind::supportReply)) << "replies from support never notify";
  ASSERT_TRUE(block.kindSwitch(AlertKind::lowStock));
  EXPECT_EQ(block.kindSwitch(AlertKind::lowStock)->text(), u"Low stock");
  EXPECT_TRUE(block.kindSwitch(AlertKind::lowStock)->isChecked());

  block.kindSwitch(AlertKind::lowStock)->click();
  EXPECT_FALSE(rig_.prefs.kindChecked(AlertKind::lowStock));
  // Clearing one kind is stored at once and leaves the others as they were.
  EXPECT_TRUE(rig_.prefs.kindChecked(AlertKind::overdueBalance));
  block.masterSwitch()->click();
  EXPECT_FALSE(rig_.prefs.notificationsEnabled());
  EXPECT_FALSE(block.kindsHeading()->isVisibleTo(&block)) << "kinds are chosen only with notifications on";
  block.masterSwitch()->click();
  ASSERT_TRUE(waitUntil([&] { return block.enabled(); }));
  // The choice of kinds is stored apart from the master switch, so the round trip leaves low stock
  // cleared.
  EXPECT_FALSE(block.kindSwitch(AlertKind::lowStock)->isChecked()) << "off and on again keeps the kinds";

  // A member who may see none of the surfaces: the heading and no switch, at once.
  rig_.session.role = UserRole::lab;
  rig_.session.isOwner = false;
  // Changing the session's fields alone announces nothing; the revision makes the block work out
  // its kinds again. Switches come and go with it, so they are looked up anew after every bump
  // instead of being kept in a variable.
  rig_.session.bumpRevision();
  EXPECT_FALSE(block.kindSwitch(AlertKind::lowStock));
  EXPECT_FALSE(block.kindSwitch(AlertKind::appointmentCancelled));
  EXPECT_TRUE(block.kindsHeading()->isVisibleTo(&block));
  // The front desk reads no interview report, and is told of an urgent interview all the same.
  rig_.session.role = UserRole::receptionist;
  rig_.session.bumpRevision();
  EXPECT_TRUE(block.kindSwitch(AlertKind::interviewUrgent)) << "told of on the board";
  rig_.session.role = UserRole::dentist;
  rig_.session.isProvider = true;
  rig_.session.bumpRevision();
  EXPECT_TRUE(block.kindSwitch(AlertKind::orphanedRxDrafts)) << "a dentist signs prescriptions";
  EXPECT_TRUE(block.kindSwitch(AlertKind::lowStock));

  // Permission withdrawn in the system's settings: the next block turns the switch off and says why.
  rig_.desktop.grants = false;
  AlertNotificationSettings later(rig_.prefs, rig_.service, &rig_.access);
  // The block learns of the refusal after it is built, so the notice is what to wait for. Once it
  // is there, both the block and the stored preference are off.
  ASSERT_TRUE(waitUntil([&] { return later.notice() == NotifyPermission::blocked; }));
  EXPECT_FALSE(later.enabled());
  EXPECT_FALSE(rig_.prefs.notificationsEnabled());
  EXPECT_TRUE(later.problemLine()->text().startsWith(u"Notifications for Qiv are turned off"));

  // A device without desktop notifications: off, disabled, and a stored switch is turned off.
  AlertRig silent(false);
  silent.prefs.setNotificationsEnabled(true);
  AlertNotificationSettings none(silent.prefs, silent.service, &silent.access);
  // Without desktop notifications the block is off from construction on. The stored preference is
  // corrected a little later, so only that last check waits.
  EXPECT_FALSE(none.enabled());
  EXPECT_FALSE(none.masterSwitch()->isEnabled());
  EXPECT_EQ(none.notice(), NotifyPermission::unavailable);
  ASSERT_TRUE(waitUntil([&] { return !silent.prefs.notificationsEnabled(); }));
}

TEST_F(AlertCenterPageTest, ThePageAndTheChoicesInEveryLook) {
  rig_.store.setOpen(clinicAlerts() + QList<Alert>{rigAlert(QStringLiteral("urgent"), AlertKind::urgentRequest,
                                                            rig_.now.subtract(hours(2)), QStringLiteral("Ali Karimi"),
                                                            Json{{"reason", "Swollen cheek, fever"}})});
  auto page = openPage();
  // Marking as read changes the view. Waiting for the check that follows it keeps that change from
  // falling between two pictures.
  ASSERT_TRUE(waitUntil([&] { return rechecks_ == 1; }));
  page->card(QStringLiteral("clinic-1:stock"))->dismissButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page->dismissedIds().size() == 1; }));
  // Unfolded so that the dismissed stock alert is in the pictures, below the three cards still
  // open.
  page->setDismissedOpen(true);
  shootEveryLook(QStringLiteral("alerts"), QStringLiteral("alert_center"), page.get(),
                 [&](bool fa, bool dark) { applyLook(page.get(), fa, dark); });
  // Looked up after the pictures, since changing the look may rebuild the cards. The English texts
  // expected next also need the look to be back in English by then.
  const AlertCard* card = page->card(QStringLiteral("clinic-1:cancel"));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->titleText(), u"Appointment cancelled");
  EXPECT_TRUE(card->metaText().startsWith(u"Urgent · "));

  rig_.prefs.setNotificationsEnabled(true);
  QWidget frame;
  auto* column = new QVBoxLayout(&frame);
  auto* block = new AlertNotificationSettings(rig_.prefs, rig_.service, &rig_.access, &frame);
  column->addWidget(block);
  frame.resize(560, 640);
  frame.show();
  // The picture must show the switch on and the kinds below it, and these appear only after the
  // permission has been confirmed.
  ASSERT_TRUE(waitUntil([&] { return block->enabled(); }));
  shootEveryLook(QStringLiteral("alerts"), QStringLiteral("notify_choices"), &frame,
                 [&](bool fa, bool dark) { applyLook(&frame, fa, dark); });
}

}  // namespace
}  // namespace qiv::test
