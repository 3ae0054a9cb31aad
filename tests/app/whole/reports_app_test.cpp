// The practice reports through the app's own wiring: a charge made on
// another device reaches the store by sync, and the registered reports
// service counts it under its provider for the clinic's day.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "data/reports/reports_service.h"
#include "data/sync/sync_engine.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDate>
#include <chrono>

namespace qiv::test {
namespace {

QString wireTime(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

TEST(WholeAppReports, APulledChargeCountsUnderItsProviderForTheClinicsDay) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  const QString clinic = app.demoClinicId();
  const QString stamp = wireTime(DateTime::now());
  const DateTime today = ClinicClock::today();
  const DateTime from = ClinicClock::dayStart(today);
  const QDate next = QDate(today.year(), today.month(), today.day()).addDays(1);
  const DateTime to = ClinicClock::dayStart(DateTime::local(next.year(), next.month(), next.day()));

  app.backend().putRow(QStringLiteral("patients"), Json{{"id", "rep-p1"},
                                                        {"clinic_id", clinic},
                                                        {"first_name", "Report"},
                                                        {"last_name", "Patient"},
                                                        {"status", "active"},
                                                        {"created_at", stamp},
                                                        {"updated_at", stamp},
                                                        {"deleted", false}});
  app.backend().putRow(QStringLiteral("providers"), Json{{"id", "rep-dr"},
                                                         {"clinic_id", clinic},
                                                         {"name", "Reza Reporter"},
                                                         {"active", true},
                                                         {"updated_at", stamp},
                                                         {"deleted", false}});
  app.backend().putRow(QStringLiteral("ledger_entries"), Json{{"id", "rep-charge"},
                                                              {"patient_id", "rep-p1"},
                                                              {"type", "Charge"},
                                                              {"amount", 1250.5},
                                                              {"date", wireTime(from.add(std::chrono::seconds(1)))},
                                                              {"description", "Filling · #14"},
                                                              {"provider_id", "rep-dr"},
                                                              {"clinic_id", clinic},
                                                              {"updated_at", stamp},
                                                              {"deleted", false}});
  runTask(app.registry().get<SyncEngine>().syncNow());

  ReportsService& reports = app.registry().get<ReportsService>();
  const QList<ProviderProductionRow> byProvider = runTask(reports.providerProduction(from, to));
  const auto row = std::find_if(byProvider.begin(), byProvider.end(),
                                [](const ProviderProductionRow& r) { return r.providerId == u"rep-dr"; });
  ASSERT_NE(row, byProvider.end());
  EXPECT_EQ(*row, (ProviderProductionRow{"rep-dr", "Reza Reporter", Money::fromReal(1250.5), 1, false}));
  const QList<ProcedureProductionRow> byProcedure = runTask(reports.productionByProcedure(from, to));
  EXPECT_TRUE(std::any_of(byProcedure.begin(), byProcedure.end(), [](const ProcedureProductionRow& r) {
    return r.name == u"Filling" && r.production >= Money::fromReal(1250.5);
  }));
}

}  // namespace
}  // namespace qiv::test
