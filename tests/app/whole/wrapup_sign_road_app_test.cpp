// Signing a visit the way the dentist does it, through the app's own wiring
// over its encrypted store and the local backend: work done with a typed fee,
// a next step for the plan, a prescription and a call without a day, then
// Sign. What the other features show afterwards is read back from the store:
// the charge with its amount and provider, the plan's lines and estimate, the
// prescription draft, the follow-up's due day, the visit's status and the
// day's board.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "data/analytics/operations_service.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/chart_presentation.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/status_codes.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/picked_procedure.h"
#include "domain/plans/plan_rules.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/clinical_notes/clinical_note_view_page.h"
#include "presentation/features/prescription/prescription_card.h"
#include "presentation/features/prescription/prescription_page.h"
#include "presentation/features/today/today_view_model.h"
#include "presentation/features/treatment_plan/procedure_picker.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/saved_files.h"
#include "support/sync/virtual_timers.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTest>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;

class WrapupSignRoadApp : public ::testing::Test {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
  }
  std::unique_ptr<VisitWrapupCubit> openAs(const char* role, QList<BackendStandIn::WrapupScriptStep> script = {},
                                           bool fa = false) {
    if (!app_.start() || !app_.signIn(QString::fromLatin1(role))) return nullptr;
    const QString clinic = app_.demoClinicId();
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { Seed::write(c, clinic); }));
    app_.backend().putRow(QStringLiteral("patients"),
                          Json{{"id", Seed::patient.toStdString()}, {"clinic_id", clinic.toStdString()}});
    app_.backend().scriptWrapupStages(Seed::draft().id, std::move(script));
    runTask(store().createDraftIfAbsent(Seed::draft()));
    auto cubit = std::make_unique<VisitWrapupCubit>(app_.registry().get<VisitWrapupCubits>().deps());
    runTask(cubit->load(Seed::draft().id, fa));
    runTask(cubit->checkWrite());
    if (!AppHarness::waitUntil([&] { return !cubit->state().running; })) return nullptr;
    return cubit;
  }
  VisitWrapupRepository& store() { return app_.registry().get<VisitWrapupRepository>(); }
  QList<ClinicalEntry> stored() { return runTask(store().entriesFor(Seed::draft().id)); }
  bool caughtUp(VisitWrapupCubit& cubit) {
    return AppHarness::waitUntil([&] { return cubit.state().rows == stored(); });
  }
  std::optional<ClinicalEntry> storedRow(const std::function<bool(const ClinicalEntry&)>& is) {
    for (const ClinicalEntry& row : stored())
      if (is(row)) return row;
    return std::nullopt;
  }
  // Seen and live visits of the seeded day, as the day's board counts them.
  std::pair<int, int> seenOfLive() {
    const DateTime at = Seed::inVisit(120);
    const TodayBoard board = runTask(app_.registry().get<OperationsService>().today(at));
    const DayPulse pulse = TodayView::pulse(board, at);
    return {pulse.seen, pulse.live};
  }

  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

TEST_F(WrapupSignRoadApp, WhatTheDentistEnteredIsWhatSigningWritesIntoTheOtherFeatures) {
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  const auto [seenBefore, liveBefore] = seenOfLive();

  PickedProcedure exam;
  exam.code = QStringLiteral("D0140");
  exam.name = QStringLiteral("Emergency / limited exam");
  exam.fee = Money::fromReal(1500000);
  runTask(cubit->addWork({exam}, std::nullopt));
  runTask(cubit->addRow(QStringLiteral("treatment"), EntrySection::steps, QStringLiteral("Night guard for bruxism")));
  runTask(cubit->addRow(QStringLiteral("prescription"), EntrySection::entry, QStringLiteral("Ibuprofen 400 mg")));
  runTask(cubit->addRow(QStringLiteral("call"), EntrySection::followUps, QStringLiteral("Call about the pain")));
  ASSERT_TRUE(caughtUp(*cubit));
  const auto work = storedRow([](const ClinicalEntry& r) { return r.links.contains(u"proc:D0140"); });
  const auto step = storedRow([](const ClinicalEntry& r) { return r.kind == u"treatment" && !r.deleted; });
  const auto rx = storedRow([](const ClinicalEntry& r) { return r.text == u"Ibuprofen 400 mg"; });
  const auto call = storedRow([](const ClinicalEntry& r) { return r.text == u"Call about the pain"; });
  ASSERT_TRUE(work && step && rx && call);

  // Before signing the new line says what it will charge.
  const QList<SyncItem> items = cubit->state().syncItems(DateTime::now(), ClinicConfig::instance().procedureCatalog);
  const auto added = std::find_if(items.begin(), items.end(), [&](const SyncItem& i) { return i.rowId == work->id; });
  ASSERT_NE(added, items.end());
  EXPECT_EQ(added->op, SyncOp::addCompleted);
  EXPECT_EQ(added->fee, Money::fromReal(1500000));

  // The seeded visit's amoxicillin against the penicillin allergy, settled.
  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_TRUE(cubit->state().skipped.isEmpty()) << cubit->state().skipped.join(u',').toStdString();

  const QString recordId = Seed::draft().id;
  const QString line = runItemId(recordId, QStringLiteral("line/") + work->id);
  const QString nextLine = runItemId(recordId, QStringLiteral("line/") + step->id);
  struct Read {
    std::optional<TreatmentPlanItemRow> line, nextLine;
    std::optional<TreatmentPlanRow> plan;
    std::optional<LedgerEntryRow> charge;
    std::optional<PrescriptionRow> rx;
    std::optional<FollowUpRow> followUp;
    QString visitStatus;
  };
  const QString rxId = runItemId(recordId, QStringLiteral("rx/") + rx->id);
  const QString followUpId = runItemId(recordId, QStringLiteral("followup/") + call->id);
  const Read read = runTask(app_.registry().get<AppDatabase>().run([&](Connection& c) {
    Read r;
    const auto byId = QStringLiteral("WHERE id = ?");
    r.line = c.selectOne<TreatmentPlanItemsTable>(byId, {line});
    r.nextLine = c.selectOne<TreatmentPlanItemsTable>(byId, {nextLine});
    if (r.line) r.plan = c.selectOne<TreatmentPlansTable>(byId, {r.line->planId});
    r.charge = c.selectOne<LedgerEntriesTable>(byId, {ToothChartReconciler::chargeIdFor(line)});
    r.rx = c.selectOne<PrescriptionsTable>(byId, {rxId});
    r.followUp = c.selectOne<FollowUpsTable>(byId, {followUpId});
    if (const auto a = c.selectOne<AppointmentsTable>(byId, {Seed::appointment})) r.visitStatus = a->visitStatus;
    return r;
  }));

  // The typed fee: the line's, the plan's estimate and the charge, credited
  // to the visit's dentist.
  ASSERT_TRUE(read.line);
  EXPECT_EQ(read.line->status, "Completed");
  EXPECT_EQ(read.line->fee, 1500000.0);
  ASSERT_TRUE(read.plan);
  EXPECT_EQ(read.plan->id, Seed::plan) << "the visit's plan";
  QList<TreatmentPlanItem> lines, others;
  for (const TreatmentPlanItem& l :
       runTask(app_.registry().get<TreatmentPlanRepository>().getItemsForPlan(Seed::plan))) {
    lines.append(l);
    if (l.id != line) others.append(l);
  }
  EXPECT_EQ(Money::fromReal(read.plan->totalEstimate), summarizePlanValue(lines).estimate());
  EXPECT_EQ(summarizePlanValue(lines).estimate() - summarizePlanValue(others).estimate(), Money::fromReal(1500000));
  ASSERT_TRUE(read.charge) << "the completed line's charge";
  EXPECT_EQ(read.charge->amount, 1500000.0);
  EXPECT_EQ(read.charge->providerId, Seed::provider);
  EXPECT_EQ(read.charge->patientId, Seed::patient);

  // The next step is the plan's, still to be decided.
  ASSERT_TRUE(read.nextLine) << "the plan change reaches the plan";
  EXPECT_EQ(read.nextLine->description, "Night guard for bruxism");
  EXPECT_EQ(read.nextLine->status, "Planned");

  ASSERT_TRUE(read.rx);
  EXPECT_EQ(read.rx->status, "draft");
  ASSERT_EQ(decodeMedications(read.rx->medicationsJson).size(), 1);
  EXPECT_EQ(decodeMedications(read.rx->medicationsJson).first().name, "Ibuprofen");
  EXPECT_EQ(decodeMedications(read.rx->medicationsJson).first().dosage, "400 mg");
  EXPECT_EQ(read.rx->doctorName, "Dr. Karimi");

  // Without a day of its own, the call is due a week after the visit.
  ASSERT_TRUE(read.followUp);
  EXPECT_EQ(read.followUp->kind, "manual");
  EXPECT_EQ(read.followUp->sourceId, call->id);
  EXPECT_EQ(read.followUp->anchorOn, DateTime::local(2025, 3, 7));
  EXPECT_EQ(read.followUp->note, "Call about the pain");
  EXPECT_EQ(read.followUp->createdBy, app_.registry().get<ClinicSession>().userId);

  // The visit ends: completed, and the day's board counts it seen.
  EXPECT_EQ(read.visitStatus, "completed");
  const auto [seenAfter, liveAfter] = seenOfLive();
  EXPECT_EQ(liveAfter, liveBefore);
  EXPECT_EQ(seenAfter, seenBefore + 1);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().record && cubit->state().record->isSigned(); }));
}

// The note a signing made its visit's stands signed with it: its page offers
// no plain delete, says it is signed, and offers an addendum instead, which
// opens the signed visit where its addenda are written. A note of its own
// keeps its Delete.
TEST_F(WrapupSignRoadApp, TheSignedVisitsNoteOffersAnAddendumInsteadOfADelete) {
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  const std::optional<VisitRecord> record = runTask(store().getRecord(Seed::draft().id));
  ASSERT_TRUE(record && record->isSigned() && record->soapNoteId);
  const QString noteId = *record->soapNoteId;
  ASSERT_NE(noteId, Seed::noteOld);

  const auto viewOf = [this](const QString& id) -> ClinicalNoteViewPage* {
    ClinicalNoteViewPage* found = nullptr;
    AppHarness::waitUntil([&] {
      for (ClinicalNoteViewPage* p : app_.appWindow()->findChildren<ClinicalNoteViewPage*>())
        if (p->isVisible() && p->shown().id == id && p->cubit().state().notes) found = p;
      return found != nullptr;
    });
    return found;
  };
  const QString patientPage = QStringLiteral("/patients/") + Seed::patient;
  ASSERT_TRUE(app_.go(patientPage + QStringLiteral("/notes?note=") + Seed::noteOld));
  ClinicalNoteViewPage* ownNote = viewOf(Seed::noteOld);
  ASSERT_TRUE(ownNote);
  ASSERT_TRUE(app_.waitSettled());
  EXPECT_FALSE(ownNote->shown().signedRecordId);
  EXPECT_TRUE(ownNote->deleteButton()->isVisible());
  EXPECT_FALSE(ownNote->addendumButton()->isVisible());
  EXPECT_FALSE(ownNote->signedLine()->isVisible());

  ASSERT_TRUE(app_.go(patientPage + QStringLiteral("/timeline")));
  ASSERT_TRUE(app_.go(patientPage + QStringLiteral("/notes?note=") + noteId));
  ClinicalNoteViewPage* signedNote = viewOf(noteId);
  ASSERT_TRUE(signedNote);
  ASSERT_TRUE(app_.waitSettled());
  EXPECT_EQ(signedNote->shown().signedRecordId, std::optional(record->id));
  EXPECT_FALSE(signedNote->deleteButton()->isVisible()) << "no plain delete of what the visit signed";
  EXPECT_TRUE(signedNote->signedLine()->isVisible());
  ASSERT_TRUE(signedNote->addendumButton()->isVisible());
  EXPECT_EQ(widgetWhereShown(signedNote->addendumButton()), signedNote->addendumButton())
      << "the addendum is reached by the mouse";
  clickWhereShown(signedNote->addendumButton());
  EXPECT_TRUE(app_.waitForRoute(patientPage + QStringLiteral("/wrapup/") + record->id))
      << app_.location().toStdString();
}

// Work done on a line of the plan: a fee the dentist typed is that line's fee,
// its plan's estimate and its charge; the price list's fee left as the
// picker showed it leaves the line's own.
struct FeeOnPlannedWork {
  const char* name;
  std::optional<double> typed;  // nothing: the price list's fee, untouched
  double lineFee;
};

std::ostream& operator<<(std::ostream& out, const FeeOnPlannedWork& c) { return out << c.name; }

class WrapupSignRoadFee : public WrapupSignRoadApp, public ::testing::WithParamInterface<FeeOnPlannedWork> {};

TEST_P(WrapupSignRoadFee, AFeeTypedOnPlannedWorkReachesThatLineItsPlanAndTheLedger) {
  const FeeOnPlannedWork& c = GetParam();
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  const ProcedureCatalog& catalog = ClinicConfig::instance().procedureCatalog;
  PickedProcedure filling;
  filling.code = QStringLiteral("D2391");
  filling.tooth = 36;
  const std::optional<Money> listed = catalog.feeFor(filling.code);
  ASSERT_TRUE(listed) << "the demo's price list names the filling";
  filling.fee = c.typed ? Money::fromReal(*c.typed) : *listed;
  filling.feeTyped = c.typed.has_value();
  ASSERT_NE(filling.fee, Money::fromReal(150)) << "the seeded line's own fee";
  runTask(cubit->addWork({filling}, std::nullopt));
  ASSERT_TRUE(caughtUp(*cubit));
  const auto work = storedRow([](const ClinicalEntry& r) { return r.links.contains(u"proc:D2391"); });
  ASSERT_TRUE(work);
  ASSERT_TRUE(work->linked(u"plan:")) << "the work is the plan's filling";
  EXPECT_EQ(*work->linked(u"plan:"), Seed::fillingLine);

  const QList<SyncItem> items = cubit->state().syncItems(DateTime::now(), catalog);
  const auto done =
      std::find_if(items.begin(), items.end(), [](const SyncItem& i) { return i.op == SyncOp::complete; });
  ASSERT_NE(done, items.end());
  EXPECT_EQ(done->fee, Money::fromReal(c.lineFee)) << "what the review says it charges";

  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_TRUE(cubit->state().skipped.isEmpty()) << cubit->state().skipped.join(u',').toStdString();

  struct Read {
    std::optional<TreatmentPlanItemRow> line;
    std::optional<TreatmentPlanRow> plan;
    std::optional<LedgerEntryRow> charge;
  };
  const Read read = runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
    Read r;
    const auto byId = QStringLiteral("WHERE id = ?");
    r.line = c.selectOne<TreatmentPlanItemsTable>(byId, {Seed::fillingLine});
    r.plan = c.selectOne<TreatmentPlansTable>(byId, {Seed::plan});
    r.charge = c.selectOne<LedgerEntriesTable>(byId, {ToothChartReconciler::chargeIdFor(Seed::fillingLine)});
    return r;
  }));
  ASSERT_TRUE(read.line && read.plan);
  EXPECT_EQ(read.line->status, "Completed");
  EXPECT_EQ(read.line->fee, c.lineFee);
  QList<TreatmentPlanItem> lines;
  for (const TreatmentPlanItem& l : runTask(app_.registry().get<TreatmentPlanRepository>().getItemsForPlan(Seed::plan)))
    lines.append(l);
  EXPECT_EQ(Money::fromReal(read.plan->totalEstimate), summarizePlanValue(lines).estimate());
  ASSERT_TRUE(read.charge) << "the completed line's charge";
  EXPECT_EQ(read.charge->amount, c.lineFee);
  EXPECT_EQ(read.charge->providerId, Seed::provider);
}

const FeeOnPlannedWork kFeesOnPlannedWork[] = {
    {"TypedIsCharged", 1750000, 1750000},
    {"TypedBelowTheLinesOwnIsCharged", 100, 100},
    {"PriceListUntouchedKeepsTheLinesOwn", std::nullopt, 150},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrapupSignRoadFee, ::testing::ValuesIn(kFeesOnPlannedWork),
                         [](const auto& info) { return std::string(info.param.name); });

// A fee typed on planned work is set over the line's fee as the wrap-up
// showed it: another desk's fee for the line, pulled before the signing, is
// neither written over nor charged over; the work is told as not done.
TEST_F(WrapupSignRoadApp, AFeeTypedOverALineWhoseFeeAnotherDeskChangedSinceIsRefusedAndTold) {
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  PickedProcedure filling;
  filling.code = QStringLiteral("D2391");
  filling.tooth = 36;
  filling.fee = Money::fromReal(1750000);
  filling.feeTyped = true;
  runTask(cubit->addWork({filling}, std::nullopt));
  ASSERT_TRUE(caughtUp(*cubit));
  const auto work = storedRow([](const ClinicalEntry& r) { return r.links.contains(u"proc:D2391"); });
  ASSERT_TRUE(work && work->linked(u"plan:"));

  // Another desk sets the line's fee; this desk pulls it before signing.
  const auto line = [&] {
    return runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
      return c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {Seed::fillingLine});
    }));
  };
  TreatmentPlanItemRow there = *line();
  ASSERT_EQ(there.fee, 150) << "the seeded line's own fee, the one the wrap-up showed";
  there.fee = 200;
  there.updatedAt = there.updatedAt.add(std::chrono::seconds(5));
  app_.backend().putRow(QStringLiteral("treatment_plan_items"), there.toWire());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(app_.registry().get<SyncEngine>().syncNow());
    return line()->fee == 200;
  }));

  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_FALSE(cubit->state().skipped.isEmpty()) << "the work not done is told";
  const std::optional<TreatmentPlanItemRow> after = line();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->fee, 200) << "the other desk's fee stands";
  EXPECT_NE(after->status, "Completed");
  EXPECT_FALSE(runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
    return c.selectOne<LedgerEntriesTable>(QStringLiteral("WHERE id = ?"),
                                           {ToothChartReconciler::chargeIdFor(Seed::fillingLine)});
  }))) << "nothing charged over it";
}

// A fee as the picker hands it on: the field's text read as the detail
// dialog reads it (empty is no fee), typed when it differs from the price
// list's; none: the price list's fee left as shown.
PickedProcedure pickedAt(const char* code, std::optional<int> tooth, std::optional<const char*> feeText) {
  PickedProcedure p;
  p.code = QString::fromLatin1(code);
  p.tooth = tooth;
  const std::optional<Money> listed = ClinicConfig::instance().procedureCatalog.feeFor(p.code);
  p.fee = feeText ? ProcedureDetailDialog::typedFee(QString::fromLatin1(*feeText)).value_or(Money())
                  : listed.value_or(Money());
  p.feeTyped = p.fee != listed.value_or(Money());
  return p;
}

// The fee the member gave, 0 and an emptied field included, on each road
// into the plan: work done as a new line, work done on the plan's own line,
// and a next step. Signing plans, completes and charges at that fee; the
// price list's fee left as shown is the catalog's (or the line's own).
struct FeeOnEveryRoad {
  const char* name;
  std::optional<const char*> typed;  // none: the price list's fee, untouched
  bool free;                         // nothing is billed on any road
};

std::ostream& operator<<(std::ostream& out, const FeeOnEveryRoad& c) { return out << c.name; }

class WrapupSignRoadFeeRoads : public WrapupSignRoadApp, public ::testing::WithParamInterface<FeeOnEveryRoad> {};

TEST_P(WrapupSignRoadFeeRoads, TheFeeGivenIsTheFeePlannedCompletedAndCharged) {
  const FeeOnEveryRoad& c = GetParam();
  auto cubit = openAs("dentist");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  const ProcedureCatalog& catalog = ClinicConfig::instance().procedureCatalog;
  const std::optional<Money> examListed = catalog.feeFor(QStringLiteral("D0140"));
  const std::optional<Money> crownListed = catalog.feeFor(QStringLiteral("D2740"));
  ASSERT_TRUE(examListed && crownListed) << "the demo's price list names the exam and the crown";
  const auto expected = [&](Money whenUntouched) {
    if (c.free) return Money();
    return c.typed ? *ProcedureDetailDialog::typedFee(QString::fromLatin1(*c.typed)) : whenUntouched;
  };

  runTask(cubit->addWork({pickedAt("D0140", std::nullopt, c.typed), pickedAt("D2391", 36, c.typed)}, std::nullopt));
  ASSERT_TRUE(caughtUp(*cubit));
  const int withoutStep = cubit->state().changesAtSigning(DateTime::now(), catalog);
  runTask(cubit->addSteps({pickedAt("D2740", 26, c.typed)}, std::nullopt, 0, false));
  ASSERT_TRUE(caughtUp(*cubit));
  const auto exam = storedRow([](const ClinicalEntry& r) { return r.links.contains(u"proc:D0140"); });
  const auto filling = storedRow([](const ClinicalEntry& r) { return r.links.contains(u"proc:D2391"); });
  const auto step = storedRow([](const ClinicalEntry& r) { return r.section == EntrySection::steps && !r.deleted; });
  ASSERT_TRUE(exam && filling && step);
  ASSERT_EQ(filling->linked(u"plan:"), std::optional<QString>(Seed::fillingLine)) << "the plan's own filling";

  // The sign page: what it says each line charges, and a count of every row
  // signing writes, the next step's plan line among them.
  EXPECT_EQ(cubit->state().changesAtSigning(DateTime::now(), catalog), withoutStep + 1);
  const QList<SyncItem> items = cubit->state().syncItems(DateTime::now(), catalog);
  const auto itemOf = [&](const QString& rowId) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const SyncItem& i) { return i.rowId == rowId; });
    return it == items.end() ? std::optional<SyncItem>() : std::optional(*it);
  };
  const auto examItem = itemOf(exam->id);
  const auto fillingItem = itemOf(filling->id);
  ASSERT_TRUE(examItem && fillingItem);
  EXPECT_EQ(examItem->fee, expected(*examListed));
  EXPECT_EQ(fillingItem->fee, expected(Money::fromReal(150)));
  for (const SyncItem& item : {*examItem, *fillingItem})
    EXPECT_EQ(item.note.startsWith(u"No fee set"), c.free) << item.note.toStdString();

  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_TRUE(cubit->state().skipped.isEmpty()) << cubit->state().skipped.join(u',').toStdString();

  const QString recordId = Seed::draft().id;
  const QString examLine = runItemId(recordId, QStringLiteral("line/") + exam->id);
  const QString stepLine = runItemId(recordId, QStringLiteral("line/") + step->id);
  struct Read {
    std::optional<TreatmentPlanItemRow> exam, filling, step;
    std::optional<LedgerEntryRow> examCharge, fillingCharge;
    std::optional<TreatmentPlanRow> plan;
  };
  const Read read = runTask(app_.registry().get<AppDatabase>().run([&](Connection& db) {
    Read r;
    const auto byId = QStringLiteral("WHERE id = ?");
    r.exam = db.selectOne<TreatmentPlanItemsTable>(byId, {examLine});
    r.filling = db.selectOne<TreatmentPlanItemsTable>(byId, {Seed::fillingLine});
    r.step = db.selectOne<TreatmentPlanItemsTable>(byId, {stepLine});
    r.examCharge = db.selectOne<LedgerEntriesTable>(byId, {ToothChartReconciler::chargeIdFor(examLine)});
    r.fillingCharge = db.selectOne<LedgerEntriesTable>(byId, {ToothChartReconciler::chargeIdFor(Seed::fillingLine)});
    r.plan = db.selectOne<TreatmentPlansTable>(byId, {Seed::plan});
    return r;
  }));
  ASSERT_TRUE(read.exam && read.filling && read.step && read.plan);
  EXPECT_EQ(read.exam->status, "Completed");
  EXPECT_EQ(read.filling->status, "Completed");
  EXPECT_EQ(read.step->status, "Planned");
  EXPECT_EQ(Money::fromReal(read.exam->fee), expected(*examListed));
  EXPECT_EQ(Money::fromReal(read.filling->fee), expected(Money::fromReal(150)));
  EXPECT_EQ(Money::fromReal(read.step->fee), expected(*crownListed));
  // The ledger: a charge of the fee, or none at all for a free line.
  EXPECT_EQ(read.examCharge.has_value(), !c.free);
  EXPECT_EQ(read.fillingCharge.has_value(), !c.free);
  if (read.examCharge) EXPECT_EQ(Money::fromReal(read.examCharge->amount), expected(*examListed));
  if (read.fillingCharge) EXPECT_EQ(Money::fromReal(read.fillingCharge->amount), expected(Money::fromReal(150)));
  QList<TreatmentPlanItem> lines;
  for (const TreatmentPlanItem& l : runTask(app_.registry().get<TreatmentPlanRepository>().getItemsForPlan(Seed::plan)))
    lines.append(l);
  EXPECT_EQ(Money::fromReal(read.plan->totalEstimate), summarizePlanValue(lines).estimate());
}

const FeeOnEveryRoad kFeesOnEveryRoad[] = {
    {"TypedZero", "0", true},
    {"Emptied", "", true},
    {"Typed", "1750000", false},
    {"PriceListUntouched", std::nullopt, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrapupSignRoadFeeRoads, ::testing::ValuesIn(kFeesOnEveryRoad),
                         [](const auto& info) { return std::string(info.param.name); });

// Work the signing started (a composite on 16 with no finding on the chart)
// is completed later from its plan line: the chart then has it as done here,
// and undoing the completion takes it off again.
TEST_F(WrapupSignRoadApp, WorkTheSigningStartedReachesTheChartWhenItsLineIsCompleted) {
  auto cubit = openAs("owner");
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  runTask(cubit->addWork({pickedAt("D2391", 16, std::nullopt)}, std::nullopt));
  ASSERT_TRUE(caughtUp(*cubit));
  auto work = storedRow([](const ClinicalEntry& r) { return r.subject.teeth == QList<int>{16}; });
  ASSERT_TRUE(work);
  runTask(cubit->editRow(*work, {.progress = QStringLiteral("started")}));
  ASSERT_TRUE(caughtUp(*cubit));
  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_TRUE(cubit->state().skipped.isEmpty()) << cubit->state().skipped.join(u',').toStdString();

  auto& plans = app_.registry().get<TreatmentPlanRepository>();
  auto& chart = app_.registry().get<ClinicalRecordRepository>();
  const QString lineId = runItemId(Seed::draft().id, QStringLiteral("line/") + work->id);
  const auto lineNow = [&]() -> std::optional<TreatmentPlanItem> {
    for (const TreatmentPlanItem& l : runTask(plans.getItemsForPlan(Seed::plan)))
      if (l.id == lineId) return l;
    return std::nullopt;
  };
  const auto doneOn16 = [&] {
    int n = 0;
    for (const ClinicalRecord& f : runTask(chart.getRecordsForPatient(Seed::patient)))
      n += f.toothNumber == 16 && f.conditionCode == u"COMPOSITE" && f.status == ToothStatus::completed;
    return n;
  };
  const std::optional<TreatmentPlanItem> started = lineNow();
  ASSERT_TRUE(started) << "the signing made the started line";
  EXPECT_EQ(started->status, "In-Progress");
  EXPECT_EQ(doneOn16(), 0);

  // "Mark completed" on the plan.
  PlanLineCompletion completion;
  completion.lineId = lineId;
  completion.shownFee = started->fee;
  completion.charge = [](const TreatmentPlanItem& fresh, const QString& patient, const DateTime& at) {
    return completionCharge(at, ClinicConfig::instance().procedureCatalog, fresh, patient, Seed::provider);
  };
  const PlanLineCompleted done = runTask(plans.completeItem(completion));
  EXPECT_EQ(lineNow()->status, "Completed");
  EXPECT_EQ(doneOn16(), 1) << "done here, on the chart";

  PlanLineUndo undo;
  undo.lineId = lineId;
  undo.completedAt = done.completedAt;
  undo.priorStatus = done.priorStatus;
  undo.priorAt = done.completedAt;
  runTask(plans.undoCompletion(undo));
  EXPECT_EQ(lineNow()->status, "In-Progress");
  EXPECT_EQ(doneOn16(), 0) << "the undo takes it off";
}

// A stage's answer is kept only under the record and patient it was asked
// for: one naming another patient's record is refused and nothing is stored.
TEST_F(WrapupSignRoadApp, AStageAnswerNamingAnotherRecordIsNotKept) {
  BackendStandIn::WrapupScriptStep stray;
  stray.action = QStringLiteral("prepare");
  stray.body = Json{{"run",
                     {{"id", "stray-run"},
                      {"clinic_id", "stray-clinic"},
                      {"patient_id", "another-patient"},
                      {"record_id", "another-record"},
                      {"stage", "prepare"},
                      {"status", "done"},
                      {"seq", 1},
                      {"client_run_id", "c"},
                      {"contract", "wrapup.prepare/2"},
                      {"output_json", "{}"},
                      {"started_at", "2025-02-28T10:00:00.000Z"},
                      {"created_at", "2025-02-28T10:00:00.000Z"},
                      {"updated_at", "2025-02-28T10:00:00.000Z"}}}};
  auto cubit = openAs("dentist", {stray});
  ASSERT_TRUE(cubit);
  ASSERT_EQ(app_.backend().wrapupStageCalls().size(), 1) << "the prepare stage was asked";
  const qint64 runs = runTask(app_.registry().get<AppDatabase>().run(
      [](Connection& c) { return c.scalar(QStringLiteral("SELECT count(*) FROM visit_wrapup_runs")).toInteger(); }));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(runTask(store().runsFor(QStringLiteral("another-record"))).isEmpty());
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A prescription the dentist types into the wrap-up as one line, in the
// wrap-up's language, and the parts the prescription keeps of it.
struct TypedRxOnSigning {
  bool fa;
  const char* typed;
  Medication parts;
  const char* instructions;
  bool kept;  // the instructions are words the reader could not read into parts
};

std::ostream& operator<<(std::ostream& out, const TypedRxOnSigning& c) { return out << (c.fa ? "fa" : "en"); }

const TypedRxOnSigning kTypedRx[] = {
    {false, "Metronidazole 400 mg, 1 tablet three times a day for 5 days, 15 tablets, no alcohol during the course",
     Medication{.name = QStringLiteral("Metronidazole"),
                .dosage = QStringLiteral("400 mg"),
                .frequency = QStringLiteral("Three times daily"),
                .duration = QStringLiteral("5 days"),
                .dose = QStringLiteral("1 tablet"),
                .quantity = QStringLiteral("15"),
                .form = QStringLiteral("tablet"),
                .code = QStringLiteral("metronidazole")},
     "no alcohol during the course", false},
    {true,
     "ایبوپروفن ۴۰۰ میلی‌گرم، هر ۸ ساعت یک قرص به مدت ۳ روز، ۹ عدد، بعد از غذا",
     Medication{.name = QStringLiteral("ایبوپروفن"),
                .dosage = QStringLiteral("۴۰۰ میلی‌گرم"),
                .frequency = QStringLiteral("هر ۸ ساعت"),
                .duration = QStringLiteral("۳ روز"),
                .dose = QStringLiteral("یک قرص"),
                .quantity = QStringLiteral("۹"),
                .form = QStringLiteral("tablet"),
                .code = QStringLiteral("ibuprofen")},
     "بعد از غذا", false},
    // A number with thousands, a limit and a second regimen: never read as a
    // dose, a quantity or a frequency they do not say.
    {false, "Paracetamol 1,000 mg, 1 tablet every 6 hours, max 4 tablets a day",
     Medication{.name = QStringLiteral("Paracetamol"),
                .dosage = QStringLiteral("1,000 mg"),
                .frequency = QStringLiteral("Every 6 hours"),
                .dose = QStringLiteral("1 tablet")},
     "max 4 tablets a day", true},
    {true,
     "استامینوفن ۱٬۰۰۰ میلی‌گرم، اول ۲ قرص سپس هر ۶ ساعت ۱ قرص، به مدت ۳ روز",
     Medication{.name = QStringLiteral("استامینوفن"),
                .dosage = QStringLiteral("۱٬۰۰۰ میلی‌گرم"),
                .duration = QStringLiteral("۳ روز"),
                .form = QStringLiteral("tablet"),
                .code = QStringLiteral("acetaminophen")},
     "اول ۲ قرص سپس هر ۶ ساعت ۱ قرص", true},
};

class WrapupSignRoadRx : public WrapupSignRoadApp, public ::testing::WithParamInterface<TypedRxOnSigning> {};

// The prescription typed as one line reaches the draft part by part: the
// prescription page and its PDF show each part in its place, the
// instructions as the script's note, and the signed note keeps the line as
// the dentist wrote it.
TEST_P(WrapupSignRoadRx, APrescriptionTypedAsOneLineIsStoredPartByPart) {
  const TypedRxOnSigning& c = GetParam();
  auto cubit = openAs("dentist", {}, c.fa);
  ASSERT_TRUE(cubit);
  ASSERT_TRUE(caughtUp(*cubit));
  // No note of the day yet: the signing writes the visit's own.
  runTask(app_.registry().get<AppDatabase>().run([](Connection& db) {
    db.execute(QStringLiteral("DELETE FROM clinical_notes WHERE id = ?"), {Seed::noteToday});
  }));
  runTask(cubit->load(Seed::draft().id, c.fa));
  const QString typed = QString::fromUtf8(c.typed);
  runTask(cubit->addRow(QStringLiteral("prescription"), EntrySection::entry, typed));
  ASSERT_TRUE(caughtUp(*cubit));
  const auto row = storedRow([&](const ClinicalEntry& r) { return r.kind == u"prescription" && r.text == typed; });
  ASSERT_TRUE(row);
  // The sign page says which words stay as typed, before the signature.
  const QList<SyncItem> before = cubit->state().syncItems(SyncClock::now(), cubit->procedures());
  const auto draftItem = std::find_if(before.begin(), before.end(),
                                      [&](const SyncItem& i) { return i.id == QStringLiteral("rx:") + row->id; });
  ASSERT_NE(draftItem, before.end());
  EXPECT_EQ(draftItem->note.contains(u'\u201C' + QString::fromUtf8(c.instructions) + u'\u201D'), c.kept)
      << draftItem->note.toStdString();
  for (const WrapupWarning& w : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(w, QStringLiteral("tolerated before")));
  ASSERT_TRUE(runTask(cubit->sign(QStringLiteral("Dr. Karimi"))));
  EXPECT_TRUE(cubit->state().skipped.isEmpty()) << cubit->state().skipped.join(u',').toStdString();

  const QString rxId = runItemId(Seed::draft().id, QStringLiteral("rx/") + row->id);
  const auto stored = runTask(app_.registry().get<PrescriptionRepository>().getPrescriptionById(rxId));
  ASSERT_TRUE(stored) << "the signing's prescription draft";
  EXPECT_EQ(stored->status, "draft");
  const QList<Medication> lines = decodeMedications(stored->medicationsJson);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines.first(), c.parts) << stored->medicationsJson.toStdString();
  EXPECT_EQ(stored->notes, QString::fromUtf8(c.instructions));

  // The signed note keeps the line whole, as the dentist wrote it.
  const QString plan = runTask(app_.registry().get<AppDatabase>().run([](Connection& db) {
    return db.scalar(QStringLiteral("SELECT plan FROM clinical_notes WHERE id = ?"), {soapNoteIdFor(Seed::draft().id)})
        .toText();
  }));
  EXPECT_TRUE(plan.contains(typed)) << plan.toStdString();

  // The patient's prescriptions page shows the parts in their places, and
  // prints them so.
  ASSERT_TRUE(app_.waitForSplashDone());
  app_.setLook(c.fa, false);
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/prescriptions")));
  auto* page = app_.pageAs<PrescriptionPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->tileFor(rxId) != nullptr; }));
  const RxCardTexts& card = page->tileFor(rxId)->texts();
  ASSERT_EQ(card.lines.size(), 1);
  const RxDocumentLine shown = medicationForDocument(c.parts, c.fa);
  EXPECT_EQ(card.lines.first().name, rxIsolate(shown.name));
  EXPECT_EQ(card.lines.first().detail, rxMedicationDetail(c.parts, c.fa));
  EXPECT_TRUE(card.notes.contains(QString::fromUtf8(c.instructions))) << card.notes.toStdString();
  app_.shootEveryLook(
      QStringLiteral("wrapup_sign_road_app"),
      QStringLiteral("prescription_from_the_wrapup_") + (c.fa ? QStringLiteral("fa") : QStringLiteral("en")), 1280);
  app_.setLook(c.fa, false);

  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->actionRect(rxId, QStringLiteral("print")).isEmpty(); }));
  const QRect print = page->actionRect(rxId, QStringLiteral("print"));
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, print.center());
  QStringList saved;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return !(saved = savedFiles(app_.home(), QStringLiteral("prescription-*.pdf"))).isEmpty(); }, 30000));
  // Kept beside the pictures, to be looked at.
  const QString shots = testBuildDir() + QStringLiteral("/shots/wrapup_sign_road_app");
  QDir().mkpath(shots);
  const QString kept = shots + QStringLiteral("/prescription_from_the_wrapup_") +
                       (c.fa ? QStringLiteral("fa") : QStringLiteral("en")) + QStringLiteral(".pdf");
  QFile::remove(kept);
  QFile::copy(saved.first(), kept);
  const QStringList read = pdfWords(pdftotextOfFile(saved.first(), false));
  const QStringList drawn{shown.name,
                          shown.dosage,
                          shown.dose,
                          shown.frequency,
                          shown.duration,
                          shown.quantity,
                          QString::fromUtf8(c.instructions)};
  EXPECT_EQ(textsNotReadInOrder(read, drawn, c.fa), QStringList{}) << read.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapupSignRoadRx, ::testing::ValuesIn(kTypedRx), [](const auto& info) {
  return std::string(info.param.fa ? "Persian" : "English") + (info.param.kept ? "KeptAsTyped" : "");
});

}  // namespace
}  // namespace qiv::test
