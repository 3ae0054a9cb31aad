// Alerts raised by the app's own session services over the real store and
// the local backend, shared with a second device of the clinic.

#include "core/di/service_registry.h"
#include "data/alerts/alert_engine.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/sync/sync_engine.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>

namespace qiv::test {
namespace {

QString isoIn(const DateTime& t) { return t.toUtc().toIso8601String(); }

Json visitOnChair9(const QString& id, const QString& clinicId, const DateTime& start, const QString& status) {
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

bool resolvedOnServer(AppHarness& app, const QString& id) {
  const auto row = app.backend().row(QStringLiteral("alerts"), id);
  return row && row->contains("resolved_at") && !(*row)["resolved_at"].is_null();
}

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
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !engine.isStopped() && !engine.isHolding(); }));

  const QString clinic = app.demoClinicId();
  const DateTime start = DateTime::now().truncatedToSeconds().add(std::chrono::hours(30));
  const QString id = clinic + QStringLiteral(":appointment_cancelled:visit-cancelled");
  app.backend().putRow(QStringLiteral("appointments"),
                       visitOnChair9(QStringLiteral("visit-cancelled"), clinic, start, QStringLiteral("cancelled")));
  SyncEngine& sync = app.registry().get<SyncEngine>();
  auto open = app.registry().get<AlertRepository>().watchAlerts();
  // The pulled visit wakes the engine; its alert goes up with the next push.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return isOpen(*open, id); }));
  // A cycle that was running when the alert was queued takes the request and
  // sends it with its next pass: the push is waited for, not the call.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.backend().row(QStringLiteral("alerts"), id).has_value(); }));
  int raised = 0;
  for (const Json& row : app.backend().rows(QStringLiteral("alerts")))
    if (row.value("dedupe_key", std::string()) == "appointment_cancelled:visit-cancelled") ++raised;
  EXPECT_EQ(raised, 1);

  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(clinic, QStringLiteral("second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  SyncedDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member,
                      UserRole::dentist);
  OfflineAlertRepository secondAlerts(*second.db, *second.engine, second.session);
  second.sync();
  auto there = runTask(secondAlerts.getAlerts());
  auto found = std::find_if(there.begin(), there.end(), [&](const Alert& a) { return a.id == id; });
  ASSERT_NE(found, there.end());
  EXPECT_FALSE(found->resolvedAt);
  EXPECT_EQ(AlertCatalog::routeOf(found->kind, found->args, found->entityId, found->patientId),
            QStringLiteral("/waitlist?slot=") + QString::fromLatin1(QUrl::toPercentEncoding(start.toIso8601String())));

  // Another visit takes the chair: resolved here, then there.
  app.backend().putRow(QStringLiteral("appointments"),
                       visitOnChair9(QStringLiteral("visit-rebooked"), clinic, start, QStringLiteral("scheduled")));
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return open->value() && !isOpen(*open, id); }));
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return resolvedOnServer(app, id); }));
  second.sync();
  there = runTask(secondAlerts.getAlerts());
  found = std::find_if(there.begin(), there.end(), [&](const Alert& a) { return a.id == id; });
  ASSERT_NE(found, there.end());
  EXPECT_TRUE(found->resolvedAt);
}

}  // namespace
}  // namespace qiv::test
