// Treatment plans through the app's own wiring: a dentist charts a planned
// filling, generates the plan from the chart's button (the filling's
// remembered materials attached), finds it on the profile's visit card and
// plan figures; the plan reaches the server settled and without the
// device's completion author; another device's change of the line comes back
// by sync and the profile follows it.

#include "core/di/service_registry.h"
#include "core/errors/app_error_kind.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/status_codes.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/material_stock_service.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Gives the text form for created_at and updated_at in the rows these tests put straight into the
// backend. Converting to UTC first means a local time and a UTC time of the same instant give the
// same text. Fractions of a second are dropped, so two calls within one second can return equal
// strings.
QString planWireTime(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

// Answers false while the profile or its visit card does not exist yet, so a waitUntil can poll it
// from the moment the page opens. The match is by containment: the text may stand inside a longer
// line of the card. An empty text would match the first line shown, whatever it says.
bool cardSays(PatientProfilePage* profile, const QString& text) {
  if (!profile || !profile->visitCard()) return false;
  for (const QString& shown : profile->visitCard()->shownTexts())
    if (shown.contains(text)) return true;
  return false;
}

// One continuous run in which each stage uses what the one before left behind: the remembered
// materials must exist before the plan is generated, the line must be on the server before another
// device can change it, and the fee of 1500 pulled from there is the amount the ledger is checked
// against at the end.
TEST(WholeAppPlans, AChartsPlanIsGeneratedFoundOnTheProfileAndSynced) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  const QString clinic = app.demoClinicId();
  SyncEngine& sync = app.registry().get<SyncEngine>();

  // A patient of the clinic, from the server.
  const QString patient = QStringLiteral("plan-p1");
  // The row goes into the backend only. The device has no such patient until the sync below pulls
  // it, and both the finding and the chart's route refer to this id.
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", patient},
                                                        {"clinic_id", clinic},
                                                        {"first_name", "Sara"},
                                                        {"last_name", "Karimi"},
                                                        {"status", "active"},
                                                        {"created_at", planWireTime(DateTime::utc(2024, 1, 1))},
                                                        {"updated_at", planWireTime(DateTime::now())},
                                                        {"deleted", false}});
  runTask(sync.syncNow());

  // The filling's materials are remembered on this device: 2 of a block in stock.
  const InventoryItem block = runTask(app.registry().get<InventoryRepository>().createItem(
      QStringLiteral("Composite A2"), 10, QStringLiteral("pcs"), {}, 0));
  // The remembered materials are keyed by procedure code, not by finding. The caries charted below
  // names no code, so they can attach only once the generated line turns out to be D2391. The 2
  // kept here is the qty looked for in treatment_materials, and later the amount taken from the
  // stock of 10.
  app.registry().get<Preferences>().setString(kLastMaterialsPreference,
                                              encodeLastMaterials({{QStringLiteral("D2391"), {{block.id, 2}}}}));

  // A planned filling on 36, charted here.
  ClinicalRecord caries;
  caries.id = QStringLiteral("plan-f1");
  caries.patientId = patient;
  caries.toothNumber = 36;
  caries.surfaceId = QStringLiteral("O");
  caries.conditionCode = QStringLiteral("CARIES");
  caries.status = QStringLiteral("PLANNED");
  caries.dateRecorded = DateTime::now().toLocal();
  // runTask returns once the save has finished, so the finding is already stored when the chart
  // page is opened.
  runTask(app.registry().get<ClinicalRecordRepository>().saveRecord(caries));

  // The chart's "Generate treatment plan".
  ASSERT_TRUE(app.go(QStringLiteral("/patients/%1/chart").arg(patient)));
  auto* chart = app.pageAs<OdontogramPage>();
  ASSERT_TRUE(chart);
  ASSERT_TRUE(chart->plansAvailable()) << "the plan store is registered";
  // The page loads its findings after it opens. Clicking before they are there would ask for a
  // plan from a chart that still shows none.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !chart->cubit().state().records.empty(); }));
  auto* planButton = chart->findChild<QWidget*>(QStringLiteral("chartPlan"));
  ASSERT_TRUE(planButton);
  auto& plans = app.registry().get<TreatmentPlanRepository>();
  app.click(planButton);
  std::vector<TreatmentPlan> made;
  // The click returns before the plan is written, so the store is polled. The list is declared
  // outside the lambda to keep the result of the last poll for the checks below.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    made = runTask(plans.getPlansForPatient(patient));
    return !made.empty();
  }));
  // One charted finding must give one plan with one line. These two size checks stop the test
  // before made[0] or lines[0] could be read out of range.
  ASSERT_EQ(made.size(), 1u);
  const auto lines = runTask(plans.getItemsForPlan(made[0].id));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].procedureCode, "D2391");
  EXPECT_EQ(lines[0].toothNumber, 36);
  EXPECT_EQ(made[0].status, "Proposed");
  // The remembered materials came with the line, in the plan's own write.
  auto& db = app.registry().get<AppDatabase>();
  // A copy of the id, which the query below captures by value, so the work handed to the database
  // does not depend on the lines vector. The same id follows the line to the server and into the
  // ledger.
  const QString lineId = lines[0].id;
  // Asks the table itself and does not poll: the plan has only just become visible, so materials
  // written in a later step could still be missing here. A count of exactly 1 also rules out the
  // same material being attached twice.
  EXPECT_EQ(runTask(db.run([lineId](Connection& c) {
              return c
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM treatment_materials WHERE plan_item_id = ? AND "
                                         "qty = 2 AND deleted = 0"),
                          {lineId})
                  .toInteger();
            })),
            1);

  // The profile's visit card names the filling in the screen's language; the plan figures count it.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/%1").arg(patient)));
  // The QPointer turns null if the page is destroyed, which is why the later polls test it again
  // before reading the figures.
  QPointer<PatientProfilePage> profile = app.pageAs<PatientProfilePage>();
  ASSERT_TRUE(profile);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return cardSays(profile, ClinicConfig::instance().procedureCatalog.displayName(
                                 QStringLiteral("D2391"), AppDate::isFa(profile.data()), QString()));
  })) << profile->visitCard()->shownTexts().join(u'|').toStdString();
  // The figure is loaded on its own, so its value means nothing until ready() holds. The
  // comparison with the price list comes only after that.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return profile && profile->figures() && profile->figures()->state().openValue.ready(); }));
  EXPECT_EQ(profile->figures()->state().openValue.value,
            ClinicConfig::instance().procedureCatalog.feeFor(QStringLiteral("D2391"))->toReal())
      << "priced from the clinic's price list";

  // The plan reaches the server settled; the line without who completed it.
  runTask(sync.syncNow());
  // Once this holds, the row exists on the server and the optional can be dereferenced in the next
  // step.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return app.backend().row(QStringLiteral("treatment_plan_items"), lineId).has_value(); }));
  const Json sentLine = *app.backend().row(QStringLiteral("treatment_plan_items"), lineId);
  EXPECT_EQ(sentLine.value("procedure_code", std::string()), "D2391");
  ASSERT_TRUE(app.backend().row(QStringLiteral("treatment_plans"), made[0].id));

  // Another device prices the line at 1500 and accepts it; this one follows.
  Json priced = sentLine;
  // The change starts from a copy of the row this device sent, so the id and the other columns
  // stay the same and the backend receives a new version of that line, not a second one.
  priced["fee"] = 1500;
  priced["acceptance"] = "Accepted";
  // Five seconds ahead keeps this version's time later than that of the row just sent, even though
  // planWireTime cuts both to whole seconds.
  priced["updated_at"] = planWireTime(DateTime::now().add(std::chrono::seconds(5)));
  priced.erase("completed_by");
  app.backend().putRow(QStringLiteral("treatment_plan_items"), priced);
  runTask(sync.syncNow());
  // First the store, then the page: a failure here means the pulled change never reached the
  // store, while a failure in the next wait means the open profile did not follow it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto now = runTask(plans.getItemsForPlan(made[0].id));
    return !now.empty() && now[0].fee == Money::fromReal(1500);
  }));
  // The plan has a single line, now accepted, so its 1500 counts in the open value and in the
  // accepted value alike. The page is not reopened in between.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return profile && profile->figures()->state().openValue.ready() &&
           profile->figures()->state().openValue.value == 1500 &&
           profile->figures()->state().acceptedValue.value == 1500;
  }));

  // Through the plan state holder of the app's own services: the dentist
  // accepts the plan and completes the filling with its materials; the
  // charge is posted and the stock taken; the dentist may not undo a charged
  // completion.
  ServiceRegistry& r = app.registry();
  // The bloc works on the same registered repositories as the app's pages, so what it writes lands
  // in the same store. The price list is handed over as a function and is therefore read from
  // ClinicConfig at each call, not fixed when the bloc is built.
  TreatmentPlanBloc bloc({plans,
                          r.get<TreatmentMaterialRepository>(),
                          r.get<MaterialStockService>(),
                          r.get<ChartWriteRights>(),
                          &r.get<AppointmentRepository>(),
                          [] { return ClinicConfig::instance().procedureCatalog; },
                          {}});
  QSignalSpy states(&bloc, &TreatmentPlanBloc::stateChanged);
  bloc.load(patient);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return bloc.state().loaded() && bloc.state().items.size() == 1; }));
  PlanWriteDone accepted;
  // The outcome comes back through the completer passed in. An empty error in its result means the
  // write went through.
  bloc.updatePlanStatus(made[0].id, QStringLiteral("Accepted"), accepted);
  EXPECT_FALSE(runTask(accepted.future()).value().error);
  // Waits until the state holds the line at the pulled fee, because the copy taken next is what
  // gets completed and charged.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return bloc.state().items.size() == 1 && bloc.state().items[0].fee == Money::fromReal(1500); }));
  const TreatmentPlanItem shown = bloc.state().items[0];
  // value() gives an empty list for a line without materials, so the size check below fails
  // plainly in that case.
  std::vector<TreatmentMaterial> confirmed = bloc.state().materials.value(lineId);
  ASSERT_EQ(confirmed.size(), 1u);
  Completer<MaterialTake> taken;
  PlanWriteDone completed;
  const DateTime at = DateTime::now().toLocal();
  // Two results are reported apart: one completer tells how the stock was taken, the other whether
  // the completion was written. Both are awaited before the ledger and the stock are read.
  bloc.completeItem(shown, confirmed, at, taken, completed);
  EXPECT_FALSE(runTask(completed.future()).value().error);
  EXPECT_TRUE(runTask(taken.future()).value().isComplete());
  const auto ledger = runTask(r.get<LedgerRepository>().getLedgerForPatient(patient));
  ASSERT_EQ(ledger.size(), 1u);
  // The charge's id is the line's id with "tp-" in front, so the charge of a given line can be
  // found without a search.
  EXPECT_EQ(ledger[0].id, QStringLiteral("tp-") + lineId);
  EXPECT_EQ(ledger[0].amount, Money::fromReal(1500));
  const auto stock = runTask(r.get<InventoryRepository>().getAllItems());
  // 10 in stock less the 2 confirmed leaves 8, which also shows that the materials were taken once
  // and not again by another step.
  for (const auto& item : stock)
    if (item.id == block.id) EXPECT_EQ(item.quantity, 8);
  PlanWriteDone undo;
  // The line and the time are the ones the completion was called with, so the refusal is about
  // this very completion.
  bloc.undoCompleteItem(shown, at, undo);
  const auto refused = runTask(undo.future()).value().error;
  ASSERT_TRUE(refused);
  // The first argument asks for the English wording. Where there is no message, value_or turns it
  // into an empty string, and the check fails instead of throwing.
  EXPECT_TRUE(planWriteRefusalMessage(false, refused).value_or(QString()).startsWith(u"This procedure is charged"));
  bloc.close();
}

// A completed plan line is done work on the chart too: the planned composite
// of its tooth reads completed there, in the store, after a restart and on
// the server, in the same unit as the charge.
TEST(WholeAppPlans, CompletingAPlannedLineCompletesItsChartFinding) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  const QString clinic = app.demoClinicId();
  SyncEngine& sync = app.registry().get<SyncEngine>();
  const QString patient = QStringLiteral("plan-p2");
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", patient},
                                                        {"clinic_id", clinic},
                                                        {"first_name", "Reza"},
                                                        {"last_name", "Tavakoli"},
                                                        {"status", "active"},
                                                        {"created_at", planWireTime(DateTime::utc(2024, 1, 1))},
                                                        {"updated_at", planWireTime(DateTime::now())},
                                                        {"deleted", false}});
  runTask(sync.syncNow());

  // A planned composite on 37 O, and a caries beside it on 37 M that it does not treat.
  auto& records = app.registry().get<ClinicalRecordRepository>();
  ClinicalRecord composite;
  composite.id = QStringLiteral("plan-f37");
  composite.patientId = patient;
  composite.toothNumber = 37;
  composite.surfaceId = QStringLiteral("O");
  composite.conditionCode = QStringLiteral("COMPOSITE");
  composite.status = QStringLiteral("PLANNED");
  composite.dateRecorded = DateTime::now().toLocal();
  runTask(records.saveRecord(composite));
  // Copied from the composite, so patient, tooth, status and date are equal. Only the id, surface
  // and condition differ, which leaves those to tell the finding to complete from the one to leave
  // alone.
  ClinicalRecord caries = composite;
  caries.id = QStringLiteral("plan-f37m");
  caries.surfaceId = QStringLiteral("M");
  caries.conditionCode = QStringLiteral("CARIES");
  runTask(records.saveRecord(caries));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/%1/chart").arg(patient)));
  QPointer<OdontogramPage> chart = app.pageAs<OdontogramPage>();
  ASSERT_TRUE(chart);
  // Both findings must be on the chart before the plan is generated, or the caries could be absent
  // from the start and prove nothing by staying planned.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chart->cubit().state().records.size() == 2; }));
  auto& plans = app.registry().get<TreatmentPlanRepository>();
  app.click(chart->findChild<QWidget*>(QStringLiteral("chartPlan")));
  std::vector<TreatmentPlan> made;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    made = runTask(plans.getPlansForPatient(patient));
    return !made.empty();
  }));

  ServiceRegistry& r = app.registry();
  TreatmentPlanBloc bloc({plans,
                          r.get<TreatmentMaterialRepository>(),
                          r.get<MaterialStockService>(),
                          r.get<ChartWriteRights>(),
                          &r.get<AppointmentRepository>(),
                          [] { return ClinicConfig::instance().procedureCatalog; },
                          {}});
  bloc.load(patient);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return bloc.state().loaded() && !bloc.state().items.empty(); }));
  TreatmentPlanItem filling;
  for (const auto& item : bloc.state().items)
    if (item.procedureCode == u"D2391" && item.toothNumber == 37) filling = item;
  // The item starts out empty, so an empty id here means that no line with this code on tooth 37
  // was found.
  ASSERT_FALSE(filling.id.isEmpty());
  PlanWriteDone accepted;
  bloc.updatePlanStatus(made[0].id, QStringLiteral("Accepted"), accepted);
  EXPECT_FALSE(runTask(accepted.future()).value().error);
  Completer<MaterialTake> taken;
  PlanWriteDone completed;
  // No materials are passed, as this test is about the finding. The completer for the stock is
  // still required by the call, but its result is not read.
  bloc.completeItem(filling, {}, DateTime::now().toLocal(), taken, completed);
  ASSERT_FALSE(runTask(completed.future()).value().error);
  bloc.close();

  // The chart shows the composite done; the caries of another surface stays to do.
  auto composites = [](const std::vector<ClinicalRecord>& rows) {
    // Turns the findings of tooth 37 into one comparable text. Sorting makes it independent of the
    // order in which the page or the repository lists them, and an extra or missing finding
    // changes the text as surely as a wrong status does.
    QStringList out;
    for (const auto& f : rows)
      if (f.toothNumber == 37) out << f.surfaceId + u' ' + f.conditionCode + u' ' + f.status;
    out.sort();
    return out.join(u',');
  };
  const QString done = QStringLiteral("M CARIES PLANNED,O COMPOSITE COMPLETED");
  // The open chart has to follow the completion by itself, as it is not navigated to again. The
  // store is then held to the same text.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chart && composites(chart->cubit().state().records) == done; }))
      << composites(chart->cubit().state().records).toStdString();
  EXPECT_EQ(composites(runTask(records.getRecordsForPatient(patient))), done);
  // One unit: the charge stands beside the completed finding, dated alike.
  const auto ledger = runTask(r.get<LedgerRepository>().getLedgerForPatient(patient));
  ASSERT_EQ(ledger.size(), 1u);
  QString completedId;
  for (const auto& f : runTask(records.getRecordsForPatient(patient)))
    if (f.status == ToothStatus::completed) {
      // The id is read from the store and not assumed to be the composite's own, because the
      // server check below expects the planned row to be deleted and the completed one to stand
      // under this id.
      completedId = f.id;
      // Compared as seconds since the epoch, so neither the time zone nor a fraction of a second
      // can make two equal moments look different.
      EXPECT_EQ(f.dateRecorded.secondsSinceEpoch(), ledger[0].date.secondsSinceEpoch());
    }

  runTask(sync.syncNow());
  // Both halves must arrive: the completed finding, and the planned one marked deleted. Its row
  // stays on the server with that mark, and without the second half another device could still
  // show the work as to be done. A missing field reads as an empty status or as not deleted, so it
  // keeps the wait going.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto sent = app.backend().row(QStringLiteral("clinical_records"), completedId);
    const auto old = app.backend().row(QStringLiteral("clinical_records"), composite.id);
    return sent && sent->value("status", std::string()) == "COMPLETED" && old && old->value("deleted", false);
  }));

  // The services and pages from before the restart are not used past this point. The session is
  // waited for without signing in again, and the chart is fetched anew.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.go(QStringLiteral("/patients/%1/chart").arg(patient)));
  chart = app.pageAs<OdontogramPage>();
  ASSERT_TRUE(chart);
  // The same text after a restart shows that the completed finding is read back from what was
  // stored, not kept only in the earlier page's state.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return chart && composites(chart->cubit().state().records) == done; }))
      << composites(chart->cubit().state().records).toStdString();
}

}  // namespace
}  // namespace qiv::test
