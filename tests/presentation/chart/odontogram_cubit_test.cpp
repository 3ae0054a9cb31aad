// The chart's state holder over the real findings store: its writes, what
// they retire and put back, the write guard, the viewed day and the scope.

#include "presentation/features/chart/odontogram_cubit.h"

#include "chart_fakes.h"
#include "core/utils/clinic_clock.h"
#include "domain/entities/status_codes.h"
#include "support/chart_store_fixture.h"

#include <QTest>

namespace qiv::test {
namespace {

class OdontogramCubitTest : public ChartStoreFixture {
 protected:
  std::unique_ptr<OdontogramCubit> open() {
    auto cubit = std::make_unique<OdontogramCubit>(
        QStringLiteral("patient-1"),
        OdontogramDeps{*repo_, rights_, &plans_, &ledger_, &session_,
                       [this] { return QStringLiteral("row-%1").arg(++ids_, 3, 10, QChar(u'0')); },
                       [this] { return clock_ = clock_.add(std::chrono::seconds(1)); }});
    cubit->load();
    EXPECT_TRUE(
        waitUntil([&] { return !cubit->state().loading && cubit->state().history && cubit->state().scopeKnown; }));
    return cubit;
  }
  // Waits until the store's list has replaced the mirrored one.
  void settle(OdontogramCubit& cubit) {
    const auto stored = runTask(repo_->getRecordsForPatient(QStringLiteral("patient-1")));
    EXPECT_TRUE(waitUntil([&] { return cubit.state().records == stored; }, std::chrono::seconds(5)));
  }
  ChartWriteOutcome run(QCoro::Task<ChartWriteOutcome> task) { return runTask(std::move(task)); }
  static QStringList live(const OdontogramCubit& cubit) {
    QStringList out;
    for (const auto& r : cubit.state().records) out << r.conditionCode + u'/' + r.surfaceId + u'/' + r.status;
    return out;
  }
  static bool refusedFor(const ChartWriteOutcome& o, ChartWriteRefusal reason) {
    if (o.kind != ChartWriteKind::refused) return false;
    try {
      std::rethrow_exception(o.error);
    } catch (const ChartWriteRefused& r) {
      return r.reason() == reason;
    } catch (...) {
    }
    return false;
  }

  FakeRights rights_;
  FakePlans plans_;
  FakeLedger ledger_;
  int ids_ = 0;
  DateTime clock_ = DateTime::local(2024, 5, 1, 9, 0);
};

TEST_F(OdontogramCubitTest, QuickChartWritesTogglesAndUndoes) {
  auto cubit = open();
  auto first = cubit->applyQuickChart("CARIES", "PLANNED", "O", 36);
  auto second = cubit->applyQuickChart("CARIES", "PLANNED", "O", 36);  // while the first still runs
  EXPECT_EQ(runTask(std::move(second)).kind, ChartWriteKind::busy);
  const auto written = runTask(std::move(first));
  ASSERT_EQ(written.kind, ChartWriteKind::saved);
  EXPECT_EQ(live(*cubit), QStringList({"CARIES/O/PLANNED"}));

  const auto toggled = run(cubit->applyQuickChart("CARIES", "PLANNED", "O", 36));
  ASSERT_EQ(toggled.kind, ChartWriteKind::saved);
  EXPECT_EQ(toggled.removed->id, written.record->id);
  EXPECT_TRUE(cubit->state().records.empty());
  const auto undone = run(cubit->restore(*toggled.removed));
  EXPECT_EQ(undone.kind, ChartWriteKind::saved);
  settle(*cubit);
  EXPECT_EQ(live(*cubit), QStringList({"CARIES/O/PLANNED"}));
  EXPECT_FALSE(row(written.record->id)->deleted);
}

// A quick tap on a mark the chart already showed when it opened, or one an
// editor wrote, takes nothing off: it answers the finding, and the page opens
// its tooth. Only a mark the quick chart just put there goes off again.
TEST_F(OdontogramCubitTest, AQuickTapNeverRemovesAFindingItDidNotChart) {
  struct Case {
    const char* name;
    // The finding already there; none: the editor writes it on the chart opened.
    std::function<std::optional<ClinicalRecord>()> chart;
  };
  const Case cases[] = {
      {"charted on an earlier visit of the page",
       [this] {
         auto earlier = open();
         return run(earlier->applyQuickChart("CARIES", "PLANNED", "O", 36)).record;
       }},
      {"written by the tooth's editor", [] { return std::optional<ClinicalRecord>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ClinicalRecord> before = c.chart();
    auto cubit = open();
    const ClinicalRecord there = before ? *before : *run(cubit->addCondition("CARIES", "PLANNED", "O", 36)).record;
    const auto tapped = run(cubit->applyQuickChart("CARIES", "PLANNED", "O", 36));
    EXPECT_EQ(tapped.kind, ChartWriteKind::unchanged);
    EXPECT_FALSE(tapped.removed);
    ASSERT_TRUE(tapped.record);
    EXPECT_EQ(tapped.record->id, there.id);
    EXPECT_EQ(live(*cubit), QStringList({"CARIES/O/PLANNED"}));
    EXPECT_FALSE(row(there.id)->deleted);
    run(cubit->deleteRecord(there.id));
  }
}

TEST_F(OdontogramCubitTest, CompletingTakesOverTheOpenTwinAndFollowsTheSuccessor) {
  auto cubit = open();
  const auto planned = run(cubit->applyQuickChart("COMPOSITE", "PLANNED", "O", 36));
  const auto done = run(cubit->applyQuickChart("COMPOSITE", "COMPLETED", "O", 36));
  ASSERT_EQ(done.kind, ChartWriteKind::saved);
  EXPECT_EQ(done.replaced->id, planned.record->id);
  EXPECT_EQ(done.record->establishedAt, std::nullopt);  // work done now
  EXPECT_EQ(live(*cubit), QStringList({"COMPOSITE/O/COMPLETED"}));
  EXPECT_TRUE(row(planned.record->id)->deleted);
  // The same tap again: nothing left to complete.
  EXPECT_EQ(run(cubit->applyQuickChart("COMPOSITE", "COMPLETED", "O", 36)).kind, ChartWriteKind::unchanged);
  // A screen still holding the old row deletes the row that replaced it.
  const auto removed = run(cubit->deleteRecord(planned.record->id));
  EXPECT_EQ(removed.removed->id, done.record->id);
  EXPECT_EQ(run(cubit->deleteRecord(QStringLiteral("nowhere"))).kind, ChartWriteKind::unchanged);
}

TEST_F(OdontogramCubitTest, ALostToothTakesOnlyAReplacement) {
  auto cubit = open();
  run(cubit->addCondition("EXTRACT", "COMPLETED", "WHOLE", 46));
  EXPECT_TRUE(refusedFor(run(cubit->applyQuickChart("CARIES", "PLANNED", "O", 46)), ChartWriteRefusal::toothGone));
  EXPECT_EQ(run(cubit->applyQuickChart("IMPLANT", "PLANNED", "WHOLE", 46)).kind, ChartWriteKind::saved);
}

TEST_F(OdontogramCubitTest, CompletionRetiresTreatedFindingsAndTakingItBackPutsThemBackAfterTheChartWasReopened) {
  TreatmentPlan plan;
  plan.id = QStringLiteral("plan-1");
  plans_.plans = {plan};
  TreatmentPlanItem line;
  line.id = QStringLiteral("line-1");
  line.planId = plan.id;
  line.toothNumber = 36;
  line.procedureCode = QStringLiteral("D2391");
  line.status = QStringLiteral("Planned");
  plans_.items[plan.id] = {line};

  auto cubit = open();
  const auto composite = run(cubit->addCondition("COMPOSITE", "PLANNED", "O", 36));
  const auto caries = run(cubit->addCondition("CARIES", "PLANNED", "O", 36));
  // Completing the caries from its menu completes the composite that treats it.
  const auto done = run(cubit->setFindingStatus(*caries.record, "completed"));
  ASSERT_EQ(done.kind, ChartWriteKind::saved);
  EXPECT_EQ(done.replaced->id, composite.record->id);
  EXPECT_EQ(done.record->status, "completed");  // stored as the caller wrote it
  ASSERT_EQ(done.retired.size(), 1u);
  EXPECT_EQ(done.retired[0].id, caries.record->id);
  ASSERT_TRUE(done.planNote);
  EXPECT_EQ(done.planNote->kind, ChartPlanNoteKind::toCharge);
  EXPECT_EQ(done.planNote->route(), "/patients/patient-1/treatment-plans/plan-1");
  EXPECT_EQ(live(*cubit), QStringList({"COMPOSITE/O/completed"}));

  // The plan line was completed and charged that day (completed again after
  // a voided completion, so its charge is of the second round); the chart is
  // closed and opened again.
  cubit.reset();
  ASSERT_EQ(plans_.items[plan.id].size(), 1u);
  line.status = QStringLiteral("Completed");
  plans_.items[plan.id] = {line};
  LedgerEntry charge;
  charge.id = QStringLiteral("tp-line-1~2");
  charge.date = done.record->dateRecorded.add(std::chrono::minutes(5));
  ledger_.entries = {charge};
  auto reopened = open();
  const auto back = run(reopened->setFindingStatus(*done.record, "PLANNED"));
  ASSERT_EQ(back.kind, ChartWriteKind::saved);
  EXPECT_FALSE(back.planError);
  EXPECT_EQ(back.record->establishedAt, std::nullopt);
  ASSERT_TRUE(back.planNote);
  EXPECT_EQ(back.planNote->kind, ChartPlanNoteKind::stillCharged);
  settle(*reopened);
  EXPECT_EQ(live(*reopened), QStringList({"CARIES/O/PLANNED", "COMPOSITE/O/PLANNED"}));
}

TEST_F(OdontogramCubitTest, CorrectionsKeepTheirPlaceInTime) {
  auto cubit = open();
  const auto existing = run(cubit->addCondition("CARIES", "EXISTING", "O", 36));
  run(cubit->addCondition("COMPOSITE", "PLANNED", "O", 36));
  // An existing caries completed hands the completion to the composite but stays itself.
  const auto done = run(cubit->setFindingStatus(*existing.record, "COMPLETED"));
  EXPECT_EQ(done.record->conditionCode, "COMPOSITE");
  EXPECT_TRUE(done.retired.empty());
  settle(*cubit);
  EXPECT_EQ(live(*cubit), QStringList({"CARIES/O/EXISTING", "COMPOSITE/O/COMPLETED"}));

  const auto watch = run(cubit->setFindingStatus(*existing.record, "WATCH"));
  EXPECT_EQ(watch.record->establishedAt, existing.record->dateRecorded);
  EXPECT_FALSE(watch.planNote);
  EXPECT_EQ(run(cubit->setFindingStatus(*watch.record, "watch")).kind, ChartWriteKind::unchanged);
  // Editing only the surface saves in place under the same id.
  const auto moved = run(cubit->updateFinding(*watch.record, "CARIES", "WATCH", "M"));
  EXPECT_EQ(moved.record->id, watch.record->id);
  EXPECT_EQ(row(watch.record->id)->surfaceId, "M");
  EXPECT_EQ(run(cubit->updateFinding(*moved.record, "CARIES", "WATCH", "M")).kind, ChartWriteKind::unchanged);
}

TEST_F(OdontogramCubitTest, AStatusChangeThatFailsLeavesNoSecondLiveRow) {
  auto cubit = open();
  const auto planned = run(cubit->addCondition("CROWN", "PLANNED", "WHOLE", 16));
  sql(
      QStringLiteral("CREATE TEMP TRIGGER injected BEFORE UPDATE ON clinical_records BEGIN SELECT RAISE(ABORT, "
                     "'injected'); END;"));
  const auto failed = run(cubit->setFindingStatus(*planned.record, "COMPLETED"));
  sql(QStringLiteral("DROP TRIGGER injected;"));
  EXPECT_EQ(failed.kind, ChartWriteKind::failed);
  settle(*cubit);
  EXPECT_EQ(live(*cubit), QStringList({"CROWN/WHOLE/PLANNED"}));
  EXPECT_EQ(rows().size(), 1u);

  // Retiring fails: the completion stands and says so.
  run(cubit->addCondition("CARIES", "PLANNED", "M", 16));
  sql(
      QStringLiteral("CREATE TEMP TRIGGER injected BEFORE UPDATE OF removed_at ON clinical_records WHEN NEW.status = "
                     "'PLANNED' AND NEW.condition_code = 'CARIES' BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
  const auto done = run(cubit->setFindingStatus(*planned.record, "COMPLETED"));
  sql(QStringLiteral("DROP TRIGGER injected;"));
  EXPECT_EQ(done.kind, ChartWriteKind::saved);
  EXPECT_TRUE(done.planError);
  EXPECT_TRUE(done.retired.empty());
}

TEST_F(OdontogramCubitTest, APastDayIsReadOnlyAndEndsAtTheNextDaysStart) {
  auto cubit = open();
  run(cubit->addCondition("CARIES", "PLANNED", "O", 36));
  settle(*cubit);
  const DateTime day = ClinicClock::today(cubit->state().records[0].dateRecorded);
  cubit->viewDay(day);
  EXPECT_EQ(cubit->state().asOf, ClinicClock::dayStart(DateTime::local(day.year(), day.month(), day.day() + 1)));
  EXPECT_EQ(cubit->state().viewedDay(), day);
  EXPECT_EQ(cubit->state().asOfRecords().size(), 1u);
  EXPECT_TRUE(refusedFor(run(cubit->applyQuickChart("CARIES", "PLANNED", "M", 36)), ChartWriteRefusal::history));
  cubit->viewDay(std::nullopt);
  EXPECT_EQ(run(cubit->applyQuickChart("CARIES", "PLANNED", "M", 36)).kind, ChartWriteKind::saved);
  cubit->setFilter(QStringLiteral("WATCH"));
  cubit->setFilter(std::nullopt);
  EXPECT_FALSE(cubit->state().filterStatus);
}

TEST_F(OdontogramCubitTest, ASecondLoadKeepsTheChartOnScreenAndListensOnce) {
  rights_.narrowed = true;  // every scope question reaches the rights
  auto cubit = open();
  run(cubit->addCondition("CARIES", "PLANNED", "O", 36));
  const int asked = rights_.questions;
  cubit->load();
  EXPECT_FALSE(cubit->state().loading);
  session_.bumpRevision();
  ASSERT_TRUE(waitUntil([&] { return rights_.questions == asked + 2; }));  // the reload's and the change's
  QTest::qWait(30);
  EXPECT_EQ(rights_.questions, asked + 2);
  EXPECT_EQ(cubit->state().records.size(), 1u);
}

TEST_F(OdontogramCubitTest, AFailedReadKeepsTheFindingsAndARetryClearsIt) {
  auto cubit = open();
  run(cubit->addCondition("CARIES", "PLANNED", "O", 36));
  settle(*cubit);
  sql(QStringLiteral("ALTER TABLE clinical_records RENAME TO clinical_records_away;"));
  cubit->load();  // the new watch cannot read the table
  ASSERT_TRUE(waitUntil([&] { return cubit->state().error.has_value(); }));
  EXPECT_FALSE(cubit->state().loading);
  EXPECT_EQ(cubit->state().records.size(), 1u);
  sql(QStringLiteral("ALTER TABLE clinical_records_away RENAME TO clinical_records;"));
  cubit->load();
  EXPECT_FALSE(cubit->state().error);
  settle(*cubit);
  EXPECT_FALSE(cubit->state().error);
}

struct Suggestion {
  int tooth;
  QString condition;
};

TEST_F(OdontogramCubitTest, TheStateOffersItsDaysAndTheAiFindingsNeverCharted) {
  auto cubit = open();
  const auto caries = run(cubit->addCondition("CARIES", "PLANNED", "O", 36));
  run(cubit->deleteRecord(caries.record->id));
  ASSERT_TRUE(waitUntil([&] { return cubit->state().history && cubit->state().history->size() == 1; }));
  EXPECT_EQ(cubit->state().historyDays(), std::vector<DateTime>{ClinicClock::today(caries.record->dateRecorded)});
  const std::map<int, std::vector<Suggestion>> ai = {{36, {{36, "CARIES"}, {36, "FRACTURE"}}}, {11, {{11, "CROWN"}}}};
  // A caries once charted on 36, though taken off since, counts as charted.
  const auto uncharted = cubit->state().unchartedAi(std::optional(ai), [](const Suggestion& s) { return s.condition; });
  ASSERT_EQ(uncharted.size(), 2u);
  ASSERT_EQ(uncharted.at(36).size(), 1u);
  EXPECT_EQ(uncharted.at(36)[0].condition, "FRACTURE");
  EXPECT_TRUE(cubit->state()
                  .unchartedAi(std::optional<std::map<int, std::vector<Suggestion>>>(),
                               [](const Suggestion& s) { return s.condition; })
                  .empty());
}

TEST_F(OdontogramCubitTest, TheScopeDecidesAndAnUndecidedScopeKeepsTheChartViewOnly) {
  rights_.narrowed = true;
  rights_.scope = ChartScope::undecided;
  auto cubit = std::make_unique<OdontogramCubit>(
      QStringLiteral("patient-1"), OdontogramDeps{.records = *repo_, .rights = rights_, .session = &session_});
  cubit->load();
  // The undecided scope is asked again on a timer: on a slow build that may
  // already have happened once the records are in.
  ASSERT_TRUE(waitUntil([&] { return !cubit->state().loading && rights_.questions >= 1; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(cubit->state().scopeKnown);
  EXPECT_TRUE(chartWriteBlockerFor(rights_, cubit->state()));
  const auto refused = run(cubit->addCondition("CARIES", "PLANNED", "O", 36));
  EXPECT_EQ(refused.kind, ChartWriteKind::refused);
  EXPECT_THROW(std::rethrow_exception(refused.error), AccessRefused);
  EXPECT_TRUE(rows().empty());

  // Two changes of rights whose answers arrive in reverse order: the second one counts.
  rights_.answers = {{ChartScope::inScope, std::chrono::milliseconds(80)},
                     {ChartScope::outOfScope, std::chrono::milliseconds(5)}};
  session_.bumpRevision();
  session_.bumpRevision();
  ASSERT_TRUE(waitUntil([&] { return cubit->state().scopeKnown; }));
  QTest::qWait(150);
  EXPECT_TRUE(cubit->state().outOfScope);
  EXPECT_THROW(std::rethrow_exception(chartWriteBlockerFor(rights_, cubit->state())), DoctorScopeRefused);

  // Closed: stream events change nothing.
  cubit->close();
  const auto before = cubit->state().records.size();
  rights_.narrowed = false;
  runTask(repo_->saveRecord(finding("late")));
  QTest::qWait(50);
  EXPECT_EQ(cubit->state().records.size(), before);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Taking a completion back with a failure injected at each step of it: the
// status change (its new row, the old row's removal, their outbox and audit
// entries) is all or nothing, and so is putting back what the completion
// retired; a failed put-back leaves the change standing and says so.
struct TakeBackStep {
  const char* name;
  const char* trigger;  // the statement that fails, by its table and rows
  ChartWriteKind kind;
  bool planError;
};

void PrintTo(const TakeBackStep& step, std::ostream* os) { *os << step.name; }

class TakingBackACompletion : public OdontogramCubitTest, public ::testing::WithParamInterface<TakeBackStep> {};

TEST_P(TakingBackACompletion, FailsWholeOrPutsBackAllOrNone) {
  const TakeBackStep& step = GetParam();
  // Once with the chart that completed the work, once with a chart opened since.
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "reopened" : "same chart");
    const int tooth = reopened ? 46 : 36;
    auto liveOnTooth = [tooth](const OdontogramCubit& cubit) {
      QStringList out;
      for (const auto& r : cubit.state().records)
        if (r.toothNumber == tooth) out << r.conditionCode + u'/' + r.status;
      return out;
    };
    auto cubit = open();
    const auto composite = run(cubit->addCondition("COMPOSITE", "PLANNED", "O", tooth));
    run(cubit->addCondition("CARIES", "PLANNED", "O", tooth));
    run(cubit->addCondition("FRACTURE", "PLANNED", "O", tooth));
    const auto done = run(cubit->setFindingStatus(*composite.record, "COMPLETED"));
    ASSERT_EQ(done.retired.size(), 2u);
    if (reopened) {
      cubit.reset();
      cubit = open();
    }
    settle(*cubit);
    const int outboxBefore = outboxCount(), auditBefore = auditCount();

    if (*step.trigger)
      sql(QStringLiteral("CREATE TEMP TRIGGER injected %1 BEGIN SELECT RAISE(ABORT, 'injected'); END;")
              .arg(QLatin1String(step.trigger)));
    const auto back = run(cubit->setFindingStatus(*done.record, "PLANNED"));
    if (*step.trigger) sql(QStringLiteral("DROP TRIGGER injected;"));

    EXPECT_EQ(back.kind, step.kind);
    EXPECT_EQ(bool(back.planError), step.planError);
    settle(*cubit);
    if (step.kind == ChartWriteKind::failed) {
      EXPECT_EQ(liveOnTooth(*cubit), QStringList({"COMPOSITE/COMPLETED"}));
      EXPECT_EQ(outboxCount(), outboxBefore);
      EXPECT_EQ(auditCount(), auditBefore);
    } else if (step.planError) {
      EXPECT_EQ(liveOnTooth(*cubit), QStringList({"COMPOSITE/PLANNED"}));
      EXPECT_EQ(outboxCount(), outboxBefore + 4);  // the change's two rows and their audit entries only
    } else {
      EXPECT_EQ(liveOnTooth(*cubit), QStringList({"CARIES/PLANNED", "FRACTURE/PLANNED", "COMPOSITE/PLANNED"}));
      EXPECT_EQ(outboxCount(), outboxBefore + 8);
    }
  }
}

const TakeBackStep kTakeBackSteps[] = {
    {"nothing fails", "", ChartWriteKind::saved, false},
    {"the new row", "BEFORE INSERT ON clinical_records", ChartWriteKind::failed, false},
    {"the old row's removal", "BEFORE UPDATE OF deleted ON clinical_records WHEN OLD.condition_code = 'COMPOSITE'",
     ChartWriteKind::failed, false},
    {"the change's outbox entries", "BEFORE INSERT ON outbox_entries", ChartWriteKind::failed, false},
    {"the change's audit entries", "BEFORE INSERT ON audit_log", ChartWriteKind::failed, false},
    {"putting back the second finding", "BEFORE UPDATE ON clinical_records WHEN OLD.condition_code = 'FRACTURE'",
     ChartWriteKind::saved, true},
    {"the put-back's outbox entries",
     "BEFORE INSERT ON outbox_entries WHEN NEW.row_id IN (SELECT id FROM clinical_records WHERE condition_code = "
     "'FRACTURE')",
     ChartWriteKind::saved, true},
    {"the put-back's audit entries",
     "BEFORE INSERT ON audit_log WHEN NEW.row_id IN (SELECT id FROM clinical_records WHERE condition_code = "
     "'FRACTURE')",
     ChartWriteKind::saved, true},
};

INSTANTIATE_TEST_SUITE_P(Steps, TakingBackACompletion, ::testing::ValuesIn(kTakeBackSteps), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Deleting a completion puts back what it retired, and its undo retires them
// again; when either follow-up fails, the delete or the undo stands and says so.
TEST_F(OdontogramCubitTest, DeletingACompletionAndItsUndoWithTheirFollowUpsFailing) {
  auto cubit = open();
  const auto composite = run(cubit->addCondition("COMPOSITE", "PLANNED", "O", 36));
  run(cubit->addCondition("CARIES", "PLANNED", "O", 36));
  const auto done = run(cubit->setFindingStatus(*composite.record, "COMPLETED"));
  ASSERT_EQ(done.retired.size(), 1u);

  const auto removed = run(cubit->deleteRecord(done.record->id));
  ASSERT_EQ(removed.kind, ChartWriteKind::saved);
  EXPECT_FALSE(removed.planError);
  settle(*cubit);
  EXPECT_EQ(live(*cubit), QStringList({"CARIES/O/PLANNED"}));
  const auto undone = run(cubit->restore(*removed.removed));
  EXPECT_EQ(undone.retired.size(), 1u);
  settle(*cubit);
  EXPECT_EQ(live(*cubit), QStringList({"COMPOSITE/O/COMPLETED"}));

  const QString failCaries = QStringLiteral(
      "CREATE TEMP TRIGGER injected BEFORE UPDATE ON clinical_records WHEN OLD.condition_code = 'CARIES' "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  // The undo cannot retire the caries again: the completion is back beside it.
  run(cubit->deleteRecord(done.record->id));
  sql(failCaries);
  const auto failedUndo = run(cubit->restore(*removed.removed));
  sql(QStringLiteral("DROP TRIGGER injected;"));
  EXPECT_EQ(failedUndo.kind, ChartWriteKind::saved);
  EXPECT_TRUE(failedUndo.planError);
  EXPECT_TRUE(failedUndo.retired.empty());
  settle(*cubit);
  EXPECT_EQ(live(*cubit), QStringList({"CARIES/O/PLANNED", "COMPOSITE/O/COMPLETED"}));

  // The caries cannot be put back: the completion is deleted all the same.
  const auto filling = run(cubit->addCondition("COMPOSITE", "PLANNED", "M", 46));
  run(cubit->addCondition("CARIES", "PLANNED", "M", 46));
  const auto filled = run(cubit->setFindingStatus(*filling.record, "COMPLETED"));
  ASSERT_EQ(filled.retired.size(), 1u);
  sql(failCaries);
  const auto deleted = run(cubit->deleteRecord(filled.record->id));
  sql(QStringLiteral("DROP TRIGGER injected;"));
  EXPECT_EQ(deleted.kind, ChartWriteKind::saved);
  EXPECT_TRUE(deleted.planError);
  settle(*cubit);
  EXPECT_EQ(live(*cubit), QStringList({"CARIES/O/PLANNED", "COMPOSITE/O/COMPLETED"}));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A scope that could not be decided is asked again, less and less often,
// until it is known; then, and once the chart is closed, no more questions.
TEST_F(OdontogramCubitTest, AnUndecidedScopeIsAskedAgainUntilItIsKnown) {
  rights_.narrowed = true;
  rights_.scope = ChartScope::undecided;
  OdontogramDeps deps{.records = *repo_, .rights = rights_, .session = &session_};
  deps.scopeRetry = std::chrono::milliseconds(10);
  auto cubit = std::make_unique<OdontogramCubit>(QStringLiteral("patient-1"), deps);
  cubit->load();
  ASSERT_TRUE(waitUntil([&] { return rights_.questions >= 3; }));
  EXPECT_FALSE(cubit->state().scopeKnown);
  EXPECT_TRUE(chartWriteBlockerFor(rights_, cubit->state()));

  rights_.scope = ChartScope::inScope;
  ASSERT_TRUE(waitUntil([&] { return cubit->state().scopeKnown; }));
  EXPECT_FALSE(chartWriteBlockerFor(rights_, cubit->state()));
  int asked = rights_.questions;
  QTest::qWait(200);
  EXPECT_EQ(rights_.questions, asked);
  EXPECT_EQ(run(cubit->addCondition("CARIES", "PLANNED", "O", 36)).kind, ChartWriteKind::saved);

  rights_.scope = ChartScope::undecided;
  session_.bumpRevision();
  ASSERT_TRUE(waitUntil([&] { return !cubit->state().scopeKnown; }));
  cubit->close();
  asked = rights_.questions;
  QTest::qWait(200);
  EXPECT_EQ(rights_.questions, asked);
}

}  // namespace
}  // namespace qiv::test
