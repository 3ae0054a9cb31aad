// The desktop notifier's rounds over the member's alert view, on a clock that
// stands still until moved: silent at the start, one notification per change
// however many alerts are new, never twice for one raising, never for read,
// dismissed, switched-off or support alerts, rounds one at a time, and the
// words in the member's language.

#include "presentation/features/alerts/alert_notifier.h"
#include "support/backend/run_task.h"

#include "l10n/app_localizations.h"
#include "presentation/alerts/alert_test_rig.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace qiv::test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Each test starts the notifier itself, so it can decide which alerts exist before the start and
// which come later. The notifier holds references into the rig and must not outlive the fixture.
class AlertNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.prefs.setNotificationsEnabled(true);
    rig_.startCenter();
  }
  // The words come from a callback that reads texts_ on each call, and time comes from the rig's
  // clock. The caller owns the notifier, and destroying it at the end of the test comes before the
  // rig goes.
  std::unique_ptr<AlertNotifier> startNotifier() {
    auto n = std::make_unique<AlertNotifier>(
        rig_.service, rig_.prefs, rig_.center, [this]() -> const AppLocalizations& { return *texts_; }, rig_.clock);
    n->start();
    return n;
  }
  // A change of the view, and the rounds it starts, run to their end.
  void show(QList<Alert> alerts) {
    rig_.store.setOpen(std::move(alerts));
    settle();
  }
  // One pass over the pending events, not a wait for a condition, because many checks here are
  // that nothing was shown and there is nothing to wait for.
  void settle() { QCoreApplication::processEvents(); }
  QStringList bodies() const {
    QStringList out;
    // The body is optional. A missing one becomes an empty entry, so positions in this list match
    // those in shown.
    for (const auto& n : rig_.desktop.shown) out << n.body.value_or(QString());
    return out;
  }
  // An alert about an item, whose name a notification may show. The balance alert below is about a
  // patient and is only ever counted, so the body tells which of the two was announced.
  Alert stock(const QString& id, const DateTime& raised) {
    return rigAlert(id, AlertKind::lowStock, raised, QStringLiteral("Gloves"), Json{{"quantity", 1}});
  }
  Alert balance(const QString& id, const DateTime& raised) {
    return rigAlert(id, AlertKind::overdueBalance, raised, QStringLiteral("Sara Ahmadi"), Json{{"amount", 40}});
  }

  AlertRig rig_;
  // A pointer and not a reference, so that the Persian test can aim it at other texts.
  const AppLocalizations* texts_ = &lookupAppLocalizations(QLocale(QLocale::English));
};

TEST_F(AlertNotifierTest, WhatWasShownAtTheStartIsTakenInSilentlyAndLaterAlertsAreAnnouncedOncePerChange) {
  show({balance(QStringLiteral("before"), rig_.now.subtract(minutes(30)))});
  auto notifier = startNotifier();
  show({balance(QStringLiteral("before"), rig_.now.subtract(minutes(30)))});
  EXPECT_TRUE(rig_.desktop.shown.empty()) << "the first view is never announced";

  // Moving the clock 10 minutes leaves "before" as the same raising: 40 minutes before the new
  // time is 30 minutes before the start, as it was first published.
  rig_.now = rig_.now.add(minutes(10));
  // Raised 5 minutes before the start but first seen now: known. 60 s before: new.
  show({balance(QStringLiteral("before"), rig_.now.subtract(minutes(40))),
        stock(QStringLiteral("old"), rig_.now.subtract(minutes(15))),
        stock(QStringLiteral("recent"), rig_.now.subtract(minutes(11)))});
  ASSERT_EQ(rig_.desktop.shown.size(), 1u);
  const DesktopNotification& first = rig_.desktop.shown.front();
  EXPECT_EQ(first.id, 41447);
  EXPECT_EQ(first.title, u"Alerts");
  EXPECT_EQ(first.payload, u"/alerts");
  EXPECT_EQ(first.body, QChar(0x2068) + QStringLiteral("Gloves") + QChar(0x2069) + QStringLiteral(" is running low"))
      << "one alert about stock is named";

  // Three new ones in one change: one notification with the count.
  const DateTime t = rig_.now;
  QList<Alert> three{balance(QStringLiteral("b1"), t), balance(QStringLiteral("b2"), t),
                     stock(QStringLiteral("s1"), t)};
  // The store takes the full list of open alerts, so the earlier three are passed again. They are
  // already known, and the count says 3, not 6.
  show(rig_.store.open + three);
  ASSERT_EQ(rig_.desktop.shown.size(), 2u);
  EXPECT_EQ(rig_.desktop.shown.back().body, u"3 new alerts");

  // One patient's balance: the count, never the name.
  show(rig_.store.open + QList<Alert>{balance(QStringLiteral("b3"), t)});
  EXPECT_EQ(bodies().last(), u"1 new alert");

  // The same raising with other words is not new; a raising after its close is.
  QList<Alert> relabelled = rig_.store.open;
  relabelled[0].label = QStringLiteral("Sara A.");
  relabelled[0].args["amount"] = 80;
  // Entry 0 is "before". Its label and amount differ now but its raising time does not, and that
  // is what decides, so the number shown stays at 3.
  show(relabelled);
  EXPECT_EQ(rig_.desktop.shown.size(), 3u);
  QList<Alert> reraised = rig_.store.open;
  for (Alert& a : reraised)
    if (a.id.endsWith(u"b1")) a.raisedAt = t.add(minutes(31));
  show(reraised);
  ASSERT_EQ(rig_.desktop.shown.size(), 4u);
  EXPECT_EQ(bodies().last(), u"1 new alert");
  // Seven alerts were seen: before, old, recent, b1, b2, s1 and b3. The second raising of b1 adds
  // a key beside its first and makes 8. Those taken in silently count too; the relabelled one adds
  // nothing.
  EXPECT_EQ(rig_.prefs.notifiedIds().size(), 8) << "every raising taken in, the re-raised one by its new key";
}

TEST_F(AlertNotifierTest, ReadDismissedSupportAndSwitchedOffAlertsAreNeverAnnounced) {
  auto notifier = startNotifier();
  // An empty first view uses up the silent start. Without it, the alerts below could be taken in
  // as the first view and stay silent for that reason alone.
  show({});
  const DateTime t = rig_.now;
  Alert read = balance(QStringLiteral("read"), t);
  rig_.store.receiptOf(read.id, QStringLiteral("user-1")).readAt = t;
  Alert dismissed = balance(QStringLiteral("dismissed"), t);
  rig_.store.receiptOf(dismissed.id, QStringLiteral("user-1")).dismissedAt = t;
  // The receipts are published before the alerts. The other way round, the notifier would see both
  // as unread first and announce them.
  rig_.store.publishReceipts();
  Alert support = rigAlert(QStringLiteral("support"), AlertKind::supportReply, t, QStringLiteral("Fixed?"),
                           Json{{"startIso", t.toIso8601String()}});
  rig_.prefs.setKindEnabled(AlertKind::followUpsOverdue, false);
  Alert off = rigAlert(QStringLiteral("off"), AlertKind::followUpsOverdue, t, {}, Json{{"count", 2}});
  show({read, dismissed, support, off});
  EXPECT_TRUE(rig_.desktop.shown.empty());
  // The three are read, support and off; the dismissed one has left the list of open alerts.
  EXPECT_TRUE(rig_.center.view().alerts.size() == 3) << "support and the switched-off kind still show";

  // Switching the kind on later does not announce what it had then.
  rig_.prefs.setKindEnabled(AlertKind::followUpsOverdue, true);
  // The alert of the re-enabled kind is still open and is passed again. If it counted as new, the
  // body would say "2 new alerts" and could not name the gloves.
  show({read, dismissed, support, off, stock(QStringLiteral("new"), t)});
  ASSERT_EQ(rig_.desktop.shown.size(), 1u);
  EXPECT_TRUE(rig_.desktop.shown.back().body->contains(u"Gloves"));
}

TEST_F(AlertNotifierTest, WithNotificationsOffOrAPatientAtTheKioskAlertsAreTakenInAndNeverAnnouncedLater) {
  rig_.prefs.setNotificationsEnabled(false);
  auto notifier = startNotifier();
  show({});
  const DateTime t = rig_.now;
  // Taken in while notifications are off: no notification, but remembered as known.
  show({stock(QStringLiteral("while-off"), t)});
  rig_.prefs.setNotificationsEnabled(true);
  rig_.patientMode = true;
  show({stock(QStringLiteral("while-off"), t), balance(QStringLiteral("at-kiosk"), t)});
  rig_.patientMode = false;
  // All three alerts are open now and nothing holds notifications back. Had the first two been
  // skipped without being remembered, the body would say "3 new alerts".
  show(
      {stock(QStringLiteral("while-off"), t), balance(QStringLiteral("at-kiosk"), t), balance(QStringLiteral("n"), t)});
  ASSERT_EQ(rig_.desktop.shown.size(), 1u);
  EXPECT_EQ(rig_.desktop.shown.front().body, u"1 new alert") << "only the alert that came afterwards";
}

TEST_F(AlertNotifierTest, AChangeDuringARoundGivesExactlyOneMoreRoundOnTheLatestView) {
  auto notifier = startNotifier();
  show({});
  const DateTime t = rig_.now;
  // The desktop records the notification but does not finish showing it, which keeps the first
  // round running.
  rig_.desktop.holdShows = true;
  rig_.store.setOpen({stock(QStringLiteral("one"), t)});
  QCoreApplication::processEvents();
  ASSERT_EQ(rig_.desktop.shown.size(), 1u) << "the first round waits on the desktop";
  rig_.store.setOpen({stock(QStringLiteral("one"), t), balance(QStringLiteral("two"), t)});
  // The second of two changes during the same round. They must not queue up as two rounds.
  rig_.store.setOpen(
      {stock(QStringLiteral("one"), t), balance(QStringLiteral("two"), t), balance(QStringLiteral("three"), t)});
  QCoreApplication::processEvents();
  EXPECT_EQ(rig_.desktop.shown.size(), 1u) << "no second round while one runs";
  // Cleared before the release, so that the round that follows is not held as well.
  rig_.desktop.holdShows = false;
  rig_.desktop.release();
  ASSERT_TRUE(waitUntil([&] { return rig_.desktop.shown.size() == 2u; }));
  // The two are "two" and "three"; "one" was announced by the first round.
  EXPECT_EQ(rig_.desktop.shown.back().body, u"2 new alerts") << "one round for both changes, on the latest view";
  // Gives a surplus third round the chance to show itself before the last count.
  QCoreApplication::processEvents();
  EXPECT_EQ(rig_.desktop.shown.size(), 2u);
}

TEST_F(AlertNotifierTest, TheWordsFollowTheMembersLanguageAndAStoppedNotifierIsSilent) {
  texts_ = &lookupAppLocalizations(QLocale(QLocale::Persian));
  auto notifier = startNotifier();
  show({});
  const DateTime t = rig_.now;
  show({balance(QStringLiteral("a"), t), balance(QStringLiteral("b"), t)});
  ASSERT_EQ(rig_.desktop.shown.size(), 1u);
  EXPECT_EQ(rig_.desktop.shown.front().title, u"هشدارها");
  EXPECT_EQ(rig_.desktop.shown.front().body, u"۲ هشدار جدید");

  notifier->stop();
  EXPECT_FALSE(notifier->attached());
  // "c" is new and would be announced by a running notifier, so the unchanged count is due to the
  // stop.
  show({balance(QStringLiteral("a"), t), balance(QStringLiteral("b"), t), balance(QStringLiteral("c"), t)});
  EXPECT_EQ(rig_.desktop.shown.size(), 1u);
}

}  // namespace
}  // namespace qiv::test
