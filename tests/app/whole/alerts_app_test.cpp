// Alerts raised by the app's own session services over the real store and
// the local backend, shared with a second device of the clinic.

#include "app/notifications/dbus_notification_presenter.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/alerts/alert_center.h"
#include "data/alerts/alert_engine.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/notifications/alarm_notifier.h"
#include "data/settings/alert_prefs.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/alerts/alert_view.h"
#include "presentation/features/alerts/alert_center_page.h"
#include "presentation/features/alerts/alert_notification_settings.h"
#include "presentation/features/navigation/alert_bell.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_home.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/notifications/test_notification_bus.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>

namespace qiv::test {
namespace {

// Visits go to the backend with their times in UTC, so the zone of the machine running the test
// does not shift a start.
QString isoIn(const DateTime& t) { return t.toUtc().toIso8601String(); }

// Builds the row as the server holds it, so it can be put in the backend as if another device had
// written it. The chair and the half-hour length are fixed: two rows built with the same start
// claim the same slot, which is how a scheduled visit takes the chair a cancelled one left. A
// start of 10:00 gives an end of 10:30.
Json visitOnChair9(const QString& id, const QString& clinicId, const DateTime& start, const QString& status) {
  // Read once, so that created_at and updated_at carry the same instant.
  const QString now = isoIn(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinicId},
              {"patient_id", ""},
              {"operatory_id", "Chair 9"},
              {"start_time", isoIn(start)},
              {"end_time", isoIn(start.add(std::chrono::minutes(30)))},
              {"visit_status", status},
              {"confirmation_status", "unconfirmed"},
              {"created_at", now},
              {"updated_at", now},
              {"deleted", false}};
}

// Looks at the backend's row, not at this device's store, so it turns true when the resolution has
// been pushed. No row, no resolved_at column and a null one all count as unresolved, which lets a
// wait poll it from the start.
bool resolvedOnServer(AppHarness& app, const QString& id) {
  const auto row = app.backend().row(QStringLiteral("alerts"), id);
  return row && row->contains("resolved_at") && !(*row)["resolved_at"].is_null();
}

// False also while the watch has delivered nothing yet. A caller that waits for an alert to leave
// the list must therefore check the watch's value too, or an empty watch would pass for a resolved
// alert.
bool isOpen(const ValueWatch<QList<Alert>>& watch, const QString& id) {
  if (!watch.value()) return false;
  return std::any_of(watch.value()->begin(), watch.value()->end(), [&](const Alert& a) { return a.id == id; });
}

TEST(WholeAppAlerts, ACancelledVisitOnAFreeChairIsOneAlertOnBothDevicesUntilTheChairIsBookedAgain) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  AlertEngine& engine = app.registry().get<AlertEngine>();
  // The engine comes up with the session. The visit goes in after the engine runs and no longer
  // holds, so that the sync below meets an engine ready to look at it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !engine.isStopped() && !engine.isHolding(); }));

  const QString clinic = app.demoClinicId();
  // Thirty hours ahead keeps the visit in the future. The start is cut to whole seconds because it
  // travels as text and is compared as text again in the alert's route on the second device.
  const DateTime start = DateTime::now().truncatedToSeconds().add(std::chrono::hours(30));
  // An alert's id is the clinic's id, the kind and the visit's id joined by colons. The server
  // row's dedupe_key is the same text without the clinic: "appointment_cancelled:visit-cancelled".
  const QString id = clinic + QStringLiteral(":appointment_cancelled:visit-cancelled");
  // Written straight to the backend; this device learns of the visit from its next sync.
  app.backend().putRow(QStringLiteral("appointments"),
                       visitOnChair9(QStringLiteral("visit-cancelled"), clinic, start, QStringLiteral("cancelled")));
  SyncEngine& sync = app.registry().get<SyncEngine>();
  // One watch is held for the whole test, since both the alert's arrival and its later departure
  // are read from it.
  auto open = app.registry().get<AlertRepository>().watchAlerts();
  // The pulled visit wakes the engine; its alert goes up with the next push.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return isOpen(*open, id); }));
  // A cycle that was running when the alert was queued takes the request and
  // sends it with its next pass: the push is waited for, not the call.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("alerts"), id).has_value(); }));
  int raised = 0;
  // Counted by key and not by id, so a second alert for the same visit would show up even under
  // another id. A row without the key reads as an empty string and does not match.
  for (const Json& row : app.backend().rows(QStringLiteral("alerts")))
    if (row.value("dedupe_key", std::string()) == "appointment_cancelled:visit-cancelled") ++raised;
  EXPECT_EQ(raised, 1);

  // Declared before the device whose database file lies in it, so the directory is removed after
  // that device is gone.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(clinic, QStringLiteral("second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  // Another member, with a database file of its own; it shares nothing but the backend with the
  // app above.
  SyncedDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member,
                      UserRole::dentist);
  OfflineAlertRepository secondAlerts(*second.db, *second.engine, second.session);
  // The second store has to pull before it is asked, as getAlerts reads what that device holds.
  second.sync();
  auto there = runTask(secondAlerts.getAlerts());
  auto found = std::find_if(there.begin(), there.end(), [&](const Alert& a) { return a.id == id; });
  ASSERT_NE(found, there.end());
  EXPECT_FALSE(found->resolvedAt);
  // The route is worked out from the fields that came through the sync. The start is
  // percent-encoded because it stands in a query: "T10:00:00" becomes "T10%3A00%3A00".
  EXPECT_EQ(AlertCatalog::routeOf(found->kind, found->args, found->entityId, found->patientId),
            QStringLiteral("/waitlist?slot=") + QString::fromLatin1(QUrl::toPercentEncoding(start.toIso8601String())));

  // Another visit takes the chair: resolved here, then there.
  app.backend().putRow(QStringLiteral("appointments"),
                       visitOnChair9(QStringLiteral("visit-rebooked"), clinic, start, QStringLiteral("scheduled")));
  runTask(sync.syncNow());
  // The value is checked first because isOpen is false for a watch without one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return open->value() && !isOpen(*open, id); }));
  // The sync before brought the booking in; this one carries the resolution out.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return resolvedOnServer(app, id); }));
  second.sync();
  there = runTask(secondAlerts.getAlerts());
  found = std::find_if(there.begin(), there.end(), [&](const Alert& a) { return a.id == id; });
  // A resolved alert leaves the watched list but is still returned by getAlerts, now with
  // resolvedAt set. It is marked, not deleted.
  ASSERT_NE(found, there.end());
  EXPECT_TRUE(found->resolvedAt);
}

// Minus one stands for a missing bell or one without a count yet, so neither can be mistaken for a
// bell that shows zero.
int unreadOn(AlertBell* bell) { return bell ? bell->unread().value_or(-1) : -1; }

// A member of the demo clinic on this device, and a second device of the same
// member: the bells count what the member has not read, a new alert is
// announced on the desktop once notifications are on (turned on from the
// alert center's nudge), its click opens the alert center, opening it reads
// everything, and a dismissal on this device hides the alert on the other.
TEST(WholeAppAlerts, TheBellsCountTheMembersAlertsTheDesktopAnnouncesANewOneAndADismissalReachesTheOtherDevice) {
  // Stands before the app because the override below keeps a reference to it and uses it whenever
  // the notifier is first built.
  TestNotificationBus bus;
  ASSERT_TRUE(bus.ok());
  AppHarness app;
  // Set before start, while the registry is still to be filled. The notifier and its presenter are
  // the real ones; just the connection leads to the test's bus.
  app.overrides = [&bus](ServiceRegistry& registry) {
    registry.registerLazySingleton<DesktopNotifier>([&bus] {
      std::vector<std::unique_ptr<NotificationPresenter>> presenters;
      presenters.push_back(std::make_unique<DbusNotificationPresenter>(bus.appConnection(QStringLiteral("qiv-app"))));
      return std::make_unique<AlarmNotifier>(std::move(presenters), std::make_shared<QtSyncTimers>());
    });
  };
  ASSERT_TRUE(app.start());
  const QString clinic = app.demoClinicId();
  // Kept for later: the receipt's id and the second device both need this same member.
  const auto member = app.backend().addMember(clinic, QStringLiteral("nasrin") + app.backend().syntheticDomain(),
                                              QStringLiteral("Nasrin-pass-1"), QStringLiteral("dentist"),
                                              QStringLiteral("Nasrin"), QStringLiteral("nasrin"));
  ASSERT_TRUE(app.signInWith(QStringLiteral("nasrin"), QStringLiteral("Nasrin-pass-1")));
  ASSERT_TRUE(app.waitForSession());
  AlertEngine& engine = app.registry().get<AlertEngine>();
  AlertCenter& center = app.registry().get<AlertCenter>();
  // At least one finished pass and a loaded center are needed before the counts are compared, or
  // the demo clinic's own alerts could still be arriving between the two reads.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !engine.isStopped() && !engine.isHolding() && engine.passCount() > 0 && !engine.isEvaluating() &&
           center.view().loaded;
  }));
  AlertBell* rail = app.frame()->railBell();
  ASSERT_TRUE(rail->unread().has_value()) << "the bell follows the member's alerts";
  EXPECT_EQ(unreadOn(rail), center.view().unreadCount);
  EXPECT_EQ(unreadOn(app.frame()->appBarBell()), center.view().unreadCount);

  // The rail's bell opens the alert center; its nudge turns notifications on.
  ASSERT_TRUE(app.click(rail));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/alerts"))) << app.location().toStdString();
  auto* page = app.pageAs<AlertCenterPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->nudgeShown(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return center.view().unreadCount == 0; })) << "opening reads everything";
  EXPECT_EQ(unreadOn(rail), 0);
  page->turnOnButton()->click();
  AlertPrefs& prefs = app.registry().get<AlertPrefs>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return prefs.notificationsEnabled(); }));
  EXPECT_FALSE(page->nudgeShown());
  // The alert center reads what it shows, so the page is left before the next alert is raised;
  // otherwise the count could not rise.
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  // What the demo clinic raised meanwhile stays unread until the next visit.
  const int before = unreadOn(rail);
  EXPECT_EQ(before, center.view().unreadCount);

  // A visit cancelled on another device frees a chair: one new alert, on the bells and the desktop.
  const DateTime start = DateTime::now().truncatedToSeconds().add(std::chrono::hours(30));
  const QString id = clinic + QStringLiteral(":appointment_cancelled:visit-freed");
  app.backend().putRow(QStringLiteral("appointments"),
                       visitOnChair9(QStringLiteral("visit-freed"), clinic, start, QStringLiteral("cancelled")));
  SyncEngine& sync = app.registry().get<SyncEngine>();
  runTask(sync.syncNow());
  RecordingNotificationServer& server = bus.server();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !server.notified.empty(); }))
      << AppHarness::logLines(QStringLiteral("Alerts")).join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(server.notified.back().summary, u"Alerts");
  EXPECT_EQ(server.notified.back().body, u"1 new alert") << "about a patient's visit: no name on the desktop";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return unreadOn(rail) == before + 1; }));
  EXPECT_EQ(unreadOn(app.frame()->appBarBell()), before + 1);

  // Its click opens the alert center, which reads it.
  server.click(server.notified.back().id);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/alerts"))) << app.location().toStdString();
  // Fetched again, since the earlier pointer belongs to the visit to the page before home.
  page = app.pageAs<AlertCenterPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(id) != nullptr; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return unreadOn(rail) == 0; }));
  QWidget* window = page->window();
  shootEveryLook(QStringLiteral("alerts"), QStringLiteral("whole_app_alerts"), window,
                 [&](bool fa, bool dark) { applyLook(window, fa, dark); });

  // Dismissed here, hidden on the member's other device.
  page->card(id)->dismissButton()->click();
  // A card also goes when its alert is resolved; the id among the dismissed ones tells the two
  // apart.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(id) == nullptr && page->dismissedIds().contains(id); }));
  runTask(sync.syncNow());
  // A dismissal is kept in a receipt whose id is made from the alert and the member, not in the
  // alert's own row.
  const QString receiptId = AlertReceipt::receiptId(id, member.userId);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = app.backend().row(QStringLiteral("alert_receipts"), receiptId);
    return row && row->contains("dismissed_at") && !(*row)["dismissed_at"].is_null();
  }));
  QTemporaryDir otherHome;
  SyncedDevice other(QDir(otherHome.path()).filePath(QStringLiteral("other.db")), app.backend(), member,
                     UserRole::dentist);
  OfflineAlertRepository otherAlerts(*other.db, *other.engine, other.session);
  // Receipts are asked for by member, so this finds the ones written on the first device.
  auto otherReceipts = otherAlerts.watchReceipts(member.userId);
  other.sync();
  // The first value may be an empty list from before the pull, so the wait is for a filled one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return otherReceipts->value() && !otherReceipts->value()->isEmpty(); }));
  const QList<Alert> there = runTask(otherAlerts.getAlerts());
  // This predicate lets everything through, so it cannot be what hides the alert.
  const AlertVisibility all{[](QStringView) { return true; }, {}};
  const AlertView otherView = buildAlertView(there, all, DateTime::now(), *otherReceipts->value());
  EXPECT_TRUE(
      std::none_of(otherView.alerts.begin(), otherView.alerts.end(), [&](const Alert& a) { return a.id == id; }));
  // The check above would also pass if the alert had not arrived at all; finding it among the
  // dismissed ones proves it came and was hidden.
  EXPECT_EQ(dismissedAlerts(there, all, DateTime::now(), *otherReceipts->value()).size(), 1);

  // The device's choices live on the Notifications page, reached from the settings home.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic")));
  // Filled inside the wait: each poll asks for the page again until it exists and its editor has
  // loaded.
  SettingsShell* shell = nullptr;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (shell = app.pageAs<SettingsShell>()) && shell->editor()->loaded(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shell->home()->row(SettingsPageId::notifications) != nullptr; }));
  ASSERT_TRUE(app.click(shell->home()->row(SettingsPageId::notifications)));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return shell->pageView() && shell->pageView()->page() == SettingsPageId::notifications; }));
  AlertNotificationSettings* choices = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (choices = shell->pageView()->findChild<AlertNotificationSettings*>()) && choices->enabled(); }));
  ASSERT_TRUE(choices->kindSwitch(AlertKind::appointmentCancelled));
  // A kind that is not offered here has no switch, and the lookup gives null.
  EXPECT_FALSE(choices->kindSwitch(AlertKind::supportReply));
  // Unticked there, a kind is no longer announced on this device.
  ASSERT_TRUE(choices->kindSwitch(AlertKind::appointmentCancelled)->isChecked());
  ASSERT_TRUE(app.click(choices->kindSwitch(AlertKind::appointmentCancelled)));
  EXPECT_FALSE(prefs.kindEnabled(AlertKind::appointmentCancelled));
  // Ticked again, which also shows that the choice works both ways.
  ASSERT_TRUE(app.click(choices->kindSwitch(AlertKind::appointmentCancelled)));
  EXPECT_TRUE(prefs.kindEnabled(AlertKind::appointmentCancelled));

  // Signing out forgets what was announced on this device.
  runTask(app.registry().get<BackendClient>().auth().signOut(), std::chrono::seconds(30));
  // The center stops and the announced ids are cleared as a consequence of the sign-out, so both
  // are waited for.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !center.started() && prefs.notifiedIds().isEmpty(); }));
  // Equal to a fresh view: no alert and no count of the former member is left.
  EXPECT_EQ(center.view(), AlertView{});
}

}  // namespace
}  // namespace qiv::test
