// The plan store on the real encrypted store: each write commits its rows,
// the settled plan, the outbox and audit entries as one unit (a failure
// injected at any step leaves nothing); a completion writes the line, its
// charge and its stock moves in that unit and its undo takes all three back;
// stamps only move forward; the chart write right and the dentist scope are
// checked inside the unit; pulled rows and change notices.

#include "support/chart_store_fixture.h"
#include "support/test_time.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/treatment_materials_table.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/plans/plan_lines_completed_on.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/status_codes.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_line_changed.h"
#include "support/store_unit.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

// Lets expected amounts be written as plain numbers, such as m(1200), while the comparison itself
// is made between two Money values.
Money m(double amount) { return Money::fromReal(amount); }

// An exception_ptr can't be read directly, so it is rethrown and caught to get at its text. The
// pointer must not be null, which is why the caller tests it first. An exception that doesn't
// derive from std::exception is not caught here and passes on to the caller.
QString errorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  }
  return {};
}

// Puts a plan repository and an inventory repository over the same database, sync engine and
// session, so that a test can write through one and see the effect in the other. The helpers below
// read the tables directly, which shows what was stored and not just what the repositories return.
class PlanStore : public ChartStoreFixture {
 protected:
  // The base set-up comes first, because both repositories are built from its database and engine,
  // and the plan repository from its permissions too.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    plans_ = std::make_unique<OfflineTreatmentPlanRepository>(*db_, *engine_, session_, *permissions_);
    items_ = std::make_unique<OfflineInventoryRepository>(*db_, *engine_, session_);
  }
  // The repositories refer to the base's objects, so they go before the base takes those down. One
  // test calls TearDown and SetUp by hand many times, so the pair must stay repeatable.
  void TearDown() override {
    plans_.reset();
    items_.reset();
    ChartStoreFixture::TearDown();
  }

  // Uses one date for both planDate and createdAt, and sets neither an author nor a status. A test
  // that needs an order between plans passes its own date.
  static TreatmentPlan plan(const QString& id, const QString& patient = QStringLiteral("patient-1"),
                            DateTime date = DateTime::local(2024, 4, 2, 10)) {
    TreatmentPlan p;
    p.id = id;
    p.patientId = patient;
    p.planDate = date;
    p.createdAt = date;
    return p;
  }
  // Tooth 16 and the crown code D2740 are fixed here, and other tests rest on them: the chart test
  // looks for a crown on tooth 16, and the charge text ends in #16.
  static TreatmentPlanItem line(const QString& id, const QString& planId, double fee, int order = 0,
                                const QString& status = QStringLiteral("Planned")) {
    TreatmentPlanItem i;
    i.id = id;
    i.planId = planId;
    i.toothNumber = 16;
    i.procedureCode = QStringLiteral("D2740");
    i.description = QStringLiteral("Full-ceramic / zirconia crown");
    i.fee = Money::fromReal(fee);
    i.status = status;
    i.sequenceOrder = order;
    return i;
  }
  // Filled by position, so the order of the values must follow the order of the members of
  // TreatmentMaterial. The quantity given here is the planned one, which a completion takes from
  // stock unless it brings confirmed materials of its own.
  static TreatmentMaterial material(const QString& id, const QString& lineId, const QString& itemId, int qty) {
    return TreatmentMaterial{id, lineId, itemId, QStringLiteral("Zirconia block"), qty, QStringLiteral("pcs"), 0, {}};
  }
  // Returns the id the store gave the item, which the materials and the stock queries of a test
  // then refer to.
  QString newItem(qint64 quantity) {
    return runTask(items_->createItem(QStringLiteral("Zirconia block"), quantity, QStringLiteral("pcs"), {}, 0)).id;
  }
  // A plan of two lines (1200 and 300), the first with 2 of an item of 5.
  QString seedPlan() {
    const QString item = newItem(5);
    runTask(plans_->savePlanWithItems(plan("p1"), {line("l1", "p1", 1200, 0), line("l2", "p1", 300, 1)},
                                      {material("m1", "l1", item, 2)}));
    return item;
  }
  // Builds the request for a completion. shownFee is the fee the user is taken to have seen: if it
  // differs from the stored fee, the completion is refused as repriced.
  PlanLineCompletion completion(const QString& lineId, double shownFee) {
    PlanLineCompletion c;
    c.lineId = lineId;
    c.shownFee = m(shownFee);
    // The charge is worked out by a callback that is handed the line, the patient and the
    // completion time, so its amount comes from the line passed in and not from shownFee. The
    // dentist on the charge is dr-1 whoever is signed in.
    c.charge = [](const TreatmentPlanItem& fresh, const QString& patient, const DateTime& at) {
      return completionCharge(at, ProcedureCatalog::builtIn(), fresh, patient, QStringLiteral("dr-1"));
    };
    return c;
  }
  // Reads the row as stored, soft-deleted ones included, unlike getItemsForPlan. An empty result
  // therefore means that the row is gone, not that it is merely marked as deleted.
  std::optional<TreatmentPlanItemRow> lineRow(const QString& id) {
    return onStore(*db_, [id](Connection& c) {
      return c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {id});
    });
  }
  std::optional<TreatmentPlanRow> planRow(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<TreatmentPlansTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // Returns the single value of the query as an integer. It also serves for plain columns, such as
  // a quantity or consumed_qty, as long as the query picks one row.
  qint64 count(const QString& sql) {
    return onStore(*db_, [sql](Connection& c) { return c.scalar(sql).toInteger(); });
  }
  qint64 onHand(const QString& item) {
    return count(QStringLiteral("SELECT quantity FROM inventory_items WHERE id = '%1'").arg(item));
  }
  // Returns the payloads queued for one table in the order of their outbox ids. The texts are
  // copied out while the connection is at hand and parsed afterwards.
  std::vector<Json> outbox(const QString& table) {
    const auto texts = onStore(*db_, [table](Connection& c) {
      QStringList out;
      c.query(QStringLiteral("SELECT payload FROM outbox_entries WHERE remote_table = ? ORDER BY id"), {table},
              [&out](const ResultRow& r) { out << r.text(0); });
      return out;
    });
    std::vector<Json> out;
    for (const auto& t : texts) out.push_back(Json::parse(t.toStdString()));
    return out;
  }
  // Feeds a row to the sync handler of its table inside a transaction, so a test can play the
  // server without a network. The plan repository takes no part in it, nor do its right and scope
  // checks.
  void pull(const QString& table, const Json& row) {
    runTask(db_->transaction([this, table, row](Connection& c) { engine_->handlerFor(table)->applyRow(c, row); }));
  }
  // Everything a write could touch, to compare before and after a failed one.
  QString storeText() {
    // Turns whole tables into one text. With every column included, a changed stamp or one extra
    // outbox entry is enough to make two texts differ, and ordering by the first column keeps the
    // text the same when nothing has changed.
    return onStore(*db_, [](Connection& c) {
      QString out;
      for (const char* table : {"treatment_plans", "treatment_plan_items", "treatment_materials", "ledger_entries",
                                "inventory_transactions", "inventory_items", "outbox_entries", "audit_log"}) {
        for (const auto& row : c.select(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))).rows)
          for (const auto& v : row) out += v.toText() + u'|';
        out += u'\n';
      }
      return out;
    });
  }

  std::unique_ptr<OfflineTreatmentPlanRepository> plans_;
  std::unique_ptr<OfflineInventoryRepository> items_;
};

TEST_F(PlanStore, ANewPlanWithLinesAndMaterialsIsOneSettledWrite) {
  const QString item = seedPlan();
  const auto stored = planRow("p1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "Proposed");
  EXPECT_EQ(stored->totalEstimate, 1500);
  EXPECT_EQ(stored->createdBy, "user-dentist") << "the author is the signed-in member when the plan names none";
  EXPECT_EQ(count("SELECT COUNT(*) FROM treatment_materials WHERE plan_item_id = 'l1' AND deleted = 0"), 1);

  const auto plansQueued = outbox(QStringLiteral("treatment_plans"));
  ASSERT_EQ(plansQueued.size(), 1u) << "the plan is queued once, already settled";
  EXPECT_EQ(plansQueued[0]["total_estimate"].get<double>(), 1500);
  const auto lines = outbox(QStringLiteral("treatment_plan_items"));
  ASSERT_EQ(lines.size(), 2u);
  QStringList keys;
  for (const auto& [key, value] : lines[0].items()) keys << QString::fromStdString(key);
  // The exact list is compared, order included, so a column added to the payload or dropped from
  // it fails here.
  EXPECT_EQ(keys, (QStringList{"id", "plan_id", "tooth_number", "procedure_code", "description", "fee", "status",
                               "sequence_order", "acceptance", "visit_number", "completed_at", "undone_at",
                               "accepted_at", "clinic_id", "updated_at", "deleted"}))
      << "never completed_by";
  EXPECT_EQ(outbox(QStringLiteral("treatment_materials")).size(), 1u);

  // Reads: newest plan first, lines in order, removed lines left out.
  runTask(plans_->savePlan(plan("p0", QStringLiteral("patient-1"), DateTime::local(2023, 1, 1))));
  const auto listed = runTask(plans_->getPlansForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 2u);
  // p0 was saved after p1 but is dated 2023 against 2024, so p1 in first place shows that the
  // dates decide the order and not the order of writing.
  EXPECT_EQ(listed[0].id, "p1");
  EXPECT_EQ(listed[0].totalEstimate, m(1500));
  runTask(plans_->deletePlanItem(QStringLiteral("l1")));
  const auto left = runTask(plans_->getItemsForPlan(QStringLiteral("p1")));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "l2");
  EXPECT_EQ(planRow("p1")->totalEstimate, 300) << "removing a line settles the plan";
  EXPECT_EQ(count("SELECT COUNT(*) FROM treatment_materials WHERE plan_item_id = 'l1' AND deleted = 0"), 0)
      << "its planned materials go with it";
  // Planning a material takes nothing from stock, so removing its line has nothing to give back:
  // the item stood at 5 before and still does.
  EXPECT_EQ(onHand(item), 5);
}

// Runs 5 writes against 12 injected failures, 60 tries in all. failsAt works in both directions: a
// listed step must make the write fail and leave the store as it was, and a step not listed must
// let it through, which pins down the tables that a write touches.
TEST_F(PlanStore, AFailureAtAnyStepOfAWriteLeavesNothing) {
  struct Step {
    const char* name;
    const char* trigger;
  };
  // Each trigger text is the middle part of a CREATE TRIGGER statement. Inserts and updates of a
  // table are separate steps, so that the lists below can tell a new row from a changed one.
  const Step steps[] = {
      {"plan", "BEFORE UPDATE ON treatment_plans"},
      {"new plan", "BEFORE INSERT ON treatment_plans"},
      {"line", "BEFORE UPDATE ON treatment_plan_items"},
      {"new line", "BEFORE INSERT ON treatment_plan_items"},
      {"material", "BEFORE UPDATE ON treatment_materials"},
      {"new material", "BEFORE INSERT ON treatment_materials"},
      {"charge", "BEFORE INSERT ON ledger_entries"},
      {"void", "BEFORE UPDATE ON ledger_entries"},
      {"stock move", "BEFORE INSERT ON inventory_transactions"},
      {"stock figure", "BEFORE UPDATE ON inventory_items"},
      {"outbox", "BEFORE INSERT ON outbox_entries"},
      {"audit", "BEFORE INSERT ON audit_log"},
  };
  // Drops the result so that the completion fits the plain task type of Write::run. A coroutine
  // lambda reads its captures from the lambda object, so this one is a named local that outlives
  // the tasks it starts.
  const auto complete = [this]() -> QCoro::Task<> { (void)co_await plans_->completeItem(completion("l1", 1200)); };
  // completedFirst is for the undo, which needs a completed line to work on. That completion is
  // made before the failure is injected, so it does not count as part of the write under test.
  struct Write {
    const char* name;
    std::function<QCoro::Task<>(const QString& item)> run;
    bool completedFirst;
    QStringList failsAt;
  };
  const Write writes[] = {
      {"new plan",
       [this](const QString& item) {
         // The list for this write has "new plan" but not "plan": the plan is inserted with its
         // settled figures already in it, and no update of treatment_plans follows the insert.
         return plans_->savePlanWithItems(plan("p9"), {line("n1", "p9", 50)}, {material("m9", "n1", item, 1)});
       },
       false,
       {"new plan", "new line", "new material", "outbox", "audit"}},
      {"acceptance",
       [this](const QString&) { return plans_->updateItemAcceptance(QStringLiteral("l2"), PlanCodes::declined); },
       false,
       {"plan", "line", "outbox", "audit"}},
      {"completion",
       [&](const QString&) { return complete(); },
       false,
       {"plan", "line", "material", "charge", "stock move", "stock figure", "outbox", "audit"}},
      {"undo",
       [this](const QString&) {
         // The undo voids the charge by an update of its ledger row, hence "void" and not
         // "charge". Its stock move is again an insert: the stock comes back through a new
         // movement, and the earlier one is left in place.
         PlanLineUndo undo;
         undo.lineId = QStringLiteral("l1");
         return plans_->undoCompletion(undo);
       },
       true,
       {"plan", "line", "material", "void", "stock move", "stock figure", "outbox", "audit"}},
      {"plan removal",
       [this](const QString&) { return plans_->deletePlan(QStringLiteral("p1")); },
       false,
       {"plan", "line", "material", "outbox", "audit"}},
  };
  for (const Write& write : writes) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(write.name) + " / " + step.name);
      // Each try on a store of its own, as the write finds it.
      TearDown();
      // The files can go now that TearDown has let go of the store, and SetUp then starts from an
      // empty folder. The framework's own SetUp and TearDown still frame the test, so the calls
      // stay paired.
      for (const QString& name : QDir(dir_.path()).entryList(QDir::Files)) QFile::remove(dir_.filePath(name));
      SetUp();
      const QString item = seedPlan();
      // A dentist who is not the owner is refused the undo of a charged completion, so the whole
      // table of writes runs as owner.
      session_.isOwner = true;
      session_.bumpRevision();
      if (write.completedFirst) runTask(complete());
      // Taken after the seed and the first completion but before the trigger exists, so it holds
      // the state that a failed write must leave behind.
      const QString before = storeText();
      // A temporary trigger lives in the SQLite connection that made it and not in the database
      // file. It takes effect because the write under test runs on that same connection.
      // RAISE(ABORT) makes the statement fail at the chosen table, and the repository then has to
      // roll back the rest of its unit.
      sql(QStringLiteral("CREATE TEMP TRIGGER injected %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END;")
              .arg(QLatin1String(step.trigger)));
      const auto error = failureOf(write.run(item));
      sql(QStringLiteral("DROP TRIGGER injected;"));
      // The error text is shown when the result is not the expected one, which helps to tell an
      // injected failure from a real one.
      EXPECT_EQ(bool(error), write.failsAt.contains(QLatin1String(step.name)))
          << (error ? errorText(error).toStdString() : std::string());
      // Compared after a failure alone, because a write that went through is meant to change the
      // store.
      if (error) EXPECT_EQ(storeText(), before);
    }
  }
}

TEST_F(PlanStore, ACompletionChargesTakesStockAndSettlesInOneUnitAndItsUndoTakesAllBack) {
  const QString item = seedPlan();
  session_.isOwner = true;
  session_.bumpRevision();
  PlanLineCompletion c = completion("l1", 1200);
  // Confirms 3 blocks where the plan had 2, so the stock figures below tell a take of the
  // confirmed quantity from a take of the planned one.
  c.confirmedMaterials = std::vector<TreatmentMaterial>{material("m1", "l1", item, 3)};
  const PlanLineCompleted done = runTask(plans_->completeItem(c));
  EXPECT_EQ(done.priorStatus, "Planned");
  EXPECT_TRUE(done.take.isComplete());
  ASSERT_TRUE(done.charge);
  // The id of the charge is derived from the line: "tp-" followed by l1. Completing the same line
  // on two devices thus yields the same ledger row.
  EXPECT_EQ(done.charge->id, "tp-l1");
  EXPECT_EQ(done.charge->amount, m(1200));
  EXPECT_EQ(done.charge->description, u"Full-ceramic / zirconia crown · #16");

  const auto row = lineRow("l1");
  EXPECT_EQ(row->status, "Completed");
  EXPECT_EQ(row->completedAt, done.completedAt);
  EXPECT_EQ(row->completedBy, "user-dentist");
  // Neither part can be negative, so a sum of 0 means that both are 0.
  EXPECT_EQ(done.completedAt.microsecond() + done.completedAt.millisecond(), 0) << "whole seconds";
  // One of the two lines is completed and the other is still planned, which settles the plan at
  // In-Progress.
  EXPECT_EQ(planRow("p1")->status, "In-Progress");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_entries WHERE id = 'tp-l1' AND deleted = 0"), 1);
  EXPECT_EQ(onHand(item), 2) << "the confirmed 3 were taken";
  EXPECT_EQ(count("SELECT consumed_qty FROM treatment_materials WHERE id = 'm1'"), 3);

  // Twice: refused before anything is written.
  const QString before = storeText();
  auto error = failureOf(plans_->completeItem(completion("l1", 1200)));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), PlanLineChanged);
  EXPECT_EQ(storeText(), before);

  // The undo from the notice of that completion.
  PlanLineUndo undo;
  undo.lineId = QStringLiteral("l1");
  // completedAt says which completion is to be undone. The store compares it with the stored
  // stamp, so an undo kept from an earlier completion can't reach a later one.
  undo.completedAt = done.completedAt;
  undo.priorStatus = done.priorStatus;
  undo.priorAt = done.completedAt;
  runTask(plans_->undoCompletion(undo));
  EXPECT_EQ(lineRow("l1")->status, "Planned");
  // The undo leaves completedAt in place and adds a later undoneAt. Both stamps stay on the row,
  // and their order tells that the line is open.
  EXPECT_TRUE(lineRow("l1")->undoneAt->isAfter(*lineRow("l1")->completedAt));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_entries WHERE id = 'tp-l1' AND deleted = 0"), 0);
  EXPECT_EQ(onHand(item), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM treatment_materials WHERE id = 'm1' AND consumed_at IS NULL"), 1);
  // With neither line completed or begun any more, the plan settles back to Proposed.
  EXPECT_EQ(planRow("p1")->status, "Proposed");

  // A new completion is stamped at least a second after the undo, and takes again.
  const PlanLineCompleted again = runTask(plans_->completeItem(completion("l1", 1200)));
  // Written as "not before", so a gap of exactly one second passes too.
  EXPECT_FALSE(again.completedAt.isBefore(lineRow("l1")->undoneAt->add(std::chrono::seconds(1))));
  // 5 - 3 = 2, although this request confirms no materials and the plan began with 2: the quantity
  // confirmed at the first completion is still on the material after the undo and is taken again.
  EXPECT_EQ(onHand(item), 2);
  // Its charge is one of its own: the voided one keeps its row as it was voided.
  ASSERT_TRUE(again.charge);
  EXPECT_EQ(again.charge->id, "tp-l1~2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_entries WHERE id = 'tp-l1' AND deleted = 1 AND amount = 1200"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_entries WHERE id = 'tp-l1~2' AND deleted = 0 AND amount = 1200"), 1);
  // An undo offered for the first completion does not undo this one.
  error = failureOf(plans_->undoCompletion(undo));
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const PlanLineChanged& e) {
    EXPECT_EQ(e.change(), PlanLineChange::changedSinceCompleted);
  }
  // Its own undo voids its charge; a charge left standing on the open line
  // (two devices crossed) is rewritten by the next completion, never doubled.
  PlanLineUndo second;
  second.lineId = QStringLiteral("l1");
  second.completedAt = again.completedAt;
  runTask(plans_->undoCompletion(second));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_entries WHERE deleted = 0"), 0);
  // Brings the voided charge back by writing to the table directly, since the repository's own
  // undo leaves no live charge on an open line.
  onStore(*db_,
          [](Connection& c) { c.execute(QStringLiteral("UPDATE ledger_entries SET deleted = 0 WHERE id = 'tp-l1'")); });
  // The id is tp-l1 again and not a third one such as tp-l1~3: a live charge is reused, whereas a
  // voided one makes the next completion open a new row.
  EXPECT_EQ(runTask(plans_->completeItem(completion("l1", 1200))).charge->id, "tp-l1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_entries WHERE deleted = 0"), 1);
}

// The chart reads what the plan did: a completed crown line completes the
// tooth's pending crown finding (work begun first, then the latest) in the
// line's own unit, the pending diagnoses the crown treats (a caries of its
// tooth) leave the chart with it, and its undo puts that finding back to
// planned work. With no pending finding behind it (a line made on the plan
// page or by a signing) the crown goes on the chart as done here, and its
// undo takes it off; a crown the chart already marked done that day is that
// work.
TEST_F(PlanStore, ACompletedLineCompletesItsChartFindingAndItsUndoPutsItBack) {
  // A finding put on the chart before the completion. minute sets the order between findings of a
  // case: it counts minutes past nine on 1 April 2024, or seconds back from now when today is set.
  struct Finding {
    const char* id;
    int tooth;
    const char* condition;
    const char* status;
    int minute;
    bool today = false;  // recorded on the completion's day, not long before
  };
  // completed and made together name the outcome. With completed set, a finding is replaced; with
  // made set, a crown is added; with neither, the chart must stay as it was, which is the case of
  // the crown already marked done that day.
  const struct {
    const char* name;
    std::vector<Finding> chart;
    const char* completed;               // the finding the completion takes over, or none
    std::vector<const char*> retired{};  // the diagnoses that leave the chart with it
    bool made = false;                   // the completion puts the crown on the chart itself
  } cases[] = {
      {"a planned crown", {{"f1", 16, "CROWN", "PLANNED", 0}}, "f1"},
      {"the crown begun over a later planned one",
       {{"f1", 16, "CROWN", "IN_PROGRESS", 0}, {"f2", 16, "CROWN", "PLANNED", 5}},
       "f1"},
      {"the later of two planned crowns", {{"f1", 16, "CROWN", "PLANNED", 0}, {"f2", 16, "CROWN", "PLANNED", 5}}, "f2"},
      {"no finding at all", {}, nullptr, {}, true},
      {"a crown of another tooth", {{"f1", 26, "CROWN", "PLANNED", 0}}, nullptr, {}, true},
      {"a filling on the tooth", {{"f1", 16, "COMPOSITE", "PLANNED", 0}}, nullptr, {}, true},
      {"a crown done long before", {{"f1", 16, "CROWN", "COMPLETED", 0}}, nullptr, {}, true},
      {"a crown marked done on the chart that day", {{"f1", 16, "CROWN", "COMPLETED", 0, true}}, nullptr},
      {"a caries beside the planned crown",
       {{"f1", 16, "CROWN", "PLANNED", 0}, {"f2", 16, "CARIES", "PLANNED", 1}},
       "f1",
       {"f2"}},
      {"a caries with no crown finding", {{"f2", 16, "CARIES", "PLANNED", 1}}, nullptr, {"f2"}, true},
      {"a caries of another tooth", {{"f1", 16, "CROWN", "PLANNED", 0}, {"f2", 26, "CARIES", "PLANNED", 1}}, "f1"},
  };
  session_.isOwner = true;
  session_.bumpRevision();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The number goes up once for each case and is then shared by plan, line and patient: the
    // first case gets cp1, cl1 and patient-1. The cases run in one store, and a patient of its own
    // keeps the findings of one case away from the next.
    const QString planId = QStringLiteral("cp%1").arg(++n), lineId = QStringLiteral("cl%1").arg(n);
    const QString patient = QStringLiteral("patient-%1").arg(n);
    QMap<QString, QString> ids;
    for (const auto& f : c.chart) {
      ClinicalRecord r;
      // The short id of the table gets the number of the case, so f1 of the third case is stored
      // as f1-3. ids keeps the way back from the short id for the checks below.
      r.id = QStringLiteral("%1-%2").arg(QLatin1String(f.id)).arg(n);
      ids[QLatin1String(f.id)] = r.id;
      r.patientId = patient;
      r.toothNumber = f.tooth;
      r.surfaceId = QStringLiteral("WHOLE");
      r.conditionCode = QLatin1String(f.condition);
      r.status = QLatin1String(f.status);
      // Puts the finding at least one second before now, so that it is already on the chart when
      // the completion is stamped.
      r.dateRecorded = f.today ? SyncClock::now().toLocal().subtract(std::chrono::seconds(f.minute + 1))
                               : DateTime::local(2024, 4, 1, 9, f.minute);
      runTask(repo_->saveRecord(r));
    }
    runTask(plans_->savePlanWithItems(plan(planId, patient), {line(lineId, planId, 1200)}, {}));
    // Counts the rows of all patients, deleted ones included, so a finding that was replaced would
    // show up as well as one that was added.
    const qint64 rowsBefore = count("SELECT COUNT(*) FROM clinical_records");
    const PlanLineCompleted done = runTask(plans_->completeItem(completion(lineId, 1200)));
    const auto live = runTask(repo_->getRecordsForPatient(patient));
    if (!c.completed && !c.made) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM clinical_records"), rowsBefore) << "the chart untouched";
      // Nothing was changed on the chart, so there is no made crown to find and no undo to follow
      // here.
      continue;
    }
    if (c.completed) {
      const QString taken = ids[QLatin1String(c.completed)];
      // The finding taken over is marked as removed, and the finished crown is found below as a
      // live row. The completion does not change the status of the old row in place.
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM clinical_records WHERE id = '%1' AND deleted = 1 AND "
                                     "removed_at IS NOT NULL")
                          .arg(taken)),
                1);
    }
    std::optional<ClinicalRecord> crown;
    // The time is compared in whole seconds with the stamp of the completion. This keeps the crown
    // of 2024 in "a crown done long before" from being mistaken for the one just made.
    for (const auto& f : live)
      if (f.status == ToothStatus::completed && f.toothNumber == 16 &&
          f.dateRecorded.secondsSinceEpoch() == done.completedAt.secondsSinceEpoch())
        crown = f;
    ASSERT_TRUE(crown) << "the crown is on the chart as done here";
    EXPECT_EQ(crown->conditionCode, "CROWN");
    EXPECT_FALSE(crown->establishedAt);
    // Worked through: a caries beside the planned crown gives 2 - 1 + 0 = 1, the finished crown
    // alone. A caries with no crown finding gives 1 - 1 + 1 = 1, where the caries leaves and the
    // crown is added.
    EXPECT_EQ(live.size(), c.chart.size() - c.retired.size() + (c.made ? 1 : 0))
        << (c.made ? "the crown added" : "one finding replaced, none added");
    for (const char* gone : c.retired) {
      const QString id = ids[QLatin1String(gone)];
      EXPECT_TRUE(std::none_of(live.begin(), live.end(), [&](const ClinicalRecord& f) { return f.id == id; }))
          << gone << " is treated by the completed work and leaves the chart";
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM clinical_records WHERE id = '%1' AND deleted = 1 AND "
                                     "removed_at IS NOT NULL")
                          .arg(id)),
                1)
          << gone;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE remote_table = 'clinical_records' AND "
                                   "row_id = '%1'")
                        .arg(crown->id)),
              1)
        << "queued for the server with the line";

    // No prior status is given, as when the undo does not come from the notice of the completion;
    // completedAt is enough to name it.
    PlanLineUndo undo;
    undo.lineId = lineId;
    undo.completedAt = done.completedAt;
    runTask(plans_->undoCompletion(undo));
    int planned = 0, completedNow = 0;
    const auto after = runTask(repo_->getRecordsForPatient(patient));
    for (const auto& f : after) {
      if (f.conditionCode == u"CROWN" && f.status == ToothStatus::planned) ++planned;
      if (f.status == ToothStatus::completed) ++completedNow;
    }
    // Just the crowns that were done before the completion may remain. That is 1 for "a crown done
    // long before" and 0 for a chart that held no completed finding.
    EXPECT_EQ(completedNow, int(std::count_if(c.chart.begin(), c.chart.end(),
                                              [](const Finding& f) { return QLatin1String(f.status) == "COMPLETED"; })))
        << "the crown the completion made comes off";
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const ClinicalRecord& f) { return f.id == crown->id; }));
    // A crown that was in progress counts as planned here. In the second case f1 was begun and f2
    // planned, and after the undo both are planned, which makes 2. Crowns of other teeth are
    // counted on both sides.
    EXPECT_EQ(planned, int(std::count_if(c.chart.begin(), c.chart.end(),
                                         [](const Finding& f) {
                                           return QLatin1String(f.condition) == "CROWN" &&
                                                  QLatin1String(f.status) != "COMPLETED";
                                         })))
        << "a finding it completed is planned work again";
  }
}

// The first part runs four refused writes from a table and checks that each leaves the store
// unchanged. The second part goes through what a dentist who is not the owner may undo, and what
// completed work rules out.
TEST_F(PlanStore, RefusalsOfACompletionAndOfItsUndo) {
  const QString item = seedPlan();
  // run makes its task when it is called, so the store can be captured before the write begins.
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> run;
    std::function<void(std::exception_ptr)> expect;
  };
  // Makes a check for one kind of change. The inner lambda copies the expected value, because it
  // is called long after the parameter of the outer one is gone.
  const auto change = [](PlanLineChange expected) {
    return [expected](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const PlanLineChanged& refused) {
        EXPECT_EQ(refused.change(), expected);
      } catch (...) {
        ADD_FAILURE() << "another error";
      }
    };
  };
  // Discards the result so that completions fit the same task type as the other writes. The task
  // is taken by value and so lives in the coroutine itself for as long as it is awaited.
  const auto wrap = [](QCoro::Task<PlanLineCompleted> t) -> QCoro::Task<> { (void)co_await std::move(t); };
  const Case cases[] = {
      {"repriced", [&] { return wrap(plans_->completeItem(completion("l1", 1100))); },
       change(PlanLineChange::repriced)},
      {"removed", [&] { return wrap(plans_->completeItem(completion("gone", 0))); }, change(PlanLineChange::removed)},
      // Each fee fits in money, their sum does not: refused inside the unit, not thrown out of a sum.
      {"fees past money",
       [&] {
         // The two fees add up to 1e15, and it is that sum which is too large, so the check has to
         // be made when the plan is settled and not line by line.
         return plans_->savePlanWithItems(plan("p1"), {line("b1", "p1", 5e14, 2), line("b2", "p1", 5e14, 3)}, {});
       },
       change(PlanLineChange::feesBeyondMoney)},
      {"undo of an open line",
       [&] {
         // With no completedAt given there is no stamp to compare, yet the undo is refused all the
         // same, because l1 has not been completed.
         PlanLineUndo u;
         u.lineId = QStringLiteral("l1");
         return plans_->undoCompletion(u);
       },
       change(PlanLineChange::changedSinceCompleted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = storeText();
    const auto error = failureOf(c.run());
    ASSERT_TRUE(error);
    c.expect(error);
    EXPECT_EQ(storeText(), before);
  }

  // A dentist completes a charged line but may not undo it; a line without a fee may be.
  runTask(wrap(plans_->completeItem(completion("l1", 1200))));
  runTask(plans_->updateItemFee(QStringLiteral("l2"), Money()));
  runTask(wrap(plans_->completeItem(completion("l2", 0))));
  // The count takes in voided rows as well, so the 1 is the charge of l1 and nothing was posted
  // and then voided for l2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_entries"), 1) << "no charge for a line without a fee";
  PlanLineUndo charged;
  charged.lineId = QStringLiteral("l1");
  const QString before = storeText();
  const auto error = failureOf(plans_->undoCompletion(charged));
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const ChartWriteRefused& e) {
    // The reason is checked along with the type, since a ChartWriteRefused is also what a missing
    // chart right gives.
    EXPECT_EQ(e.reason(), ChartWriteRefusal::chargedCompletion);
  }
  EXPECT_EQ(storeText(), before);
  PlanLineUndo free;
  free.lineId = QStringLiteral("l2");
  runTask(plans_->undoCompletion(free));
  EXPECT_EQ(lineRow("l2")->status, "Planned");
  // 5 - 2 = 3: the completion of l1 took the planned quantity, and it still stands because its
  // undo was refused. Undoing l2, which has no materials, changed nothing in stock.
  EXPECT_EQ(onHand(item), 3);

  // A plan with completed work is not removed, nor is its completed line
  // removed or repriced (its fee is what its charge posted).
  const QString completed = storeText();
  // The plus sign turns each lambda into a plain function pointer. Lambdas each have a type of
  // their own, and the list needs a single one.
  for (auto* write : {+[](OfflineTreatmentPlanRepository& r) { return r.deletePlan(QStringLiteral("p1")); },
                      +[](OfflineTreatmentPlanRepository& r) { return r.deletePlanItem(QStringLiteral("l1")); },
                      +[](OfflineTreatmentPlanRepository& r) { return r.updateItemFee(QStringLiteral("l1"), m(1)); }}) {
    const auto refused = failureOf(write(*plans_));
    ASSERT_TRUE(refused);
    EXPECT_THROW(std::rethrow_exception(refused), PlanLineChanged);
  }
  EXPECT_EQ(storeText(), completed);
  EXPECT_EQ(lineRow("l1")->fee, 1200);
}

TEST_F(PlanStore, StampsOnlyMoveForwardAndStaleCopiesCannotFlipALine) {
  seedPlan();
  runTask(plans_->updateItemStatus(QStringLiteral("l1"), PlanCodes::completed));
  const auto done = lineRow("l1");
  ASSERT_EQ(done->status, "Completed");
  // The length of the queue serves as a mark: if it has not grown after the next two writes,
  // nothing was sent to the server for them.
  const int queued = int(outbox(QStringLiteral("treatment_plan_items")).size());
  // Completing again writes nothing; a status write cannot reopen it.
  runTask(plans_->updateItemStatus(QStringLiteral("l1"), PlanCodes::completed));
  runTask(plans_->updateItemStatus(QStringLiteral("l1"), PlanCodes::planned));
  // Compares the whole row, so a completion stamp moved forward by the repeated write would be
  // noticed too.
  EXPECT_EQ(lineRow("l1"), done);
  EXPECT_EQ(int(outbox(QStringLiteral("treatment_plan_items")).size()), queued);
  // A stale copy saying "Planned" keeps it completed.
  runTask(plans_->savePlanItem(line("l1", "p1", 1200)));
  EXPECT_EQ(lineRow("l1")->status, "Completed");
  // Only an undo reopens it; then a stale copy saying "Completed" keeps it open.
  runTask(plans_->undoItemCompletion(QStringLiteral("l1"), PlanCodes::inProgress));
  EXPECT_EQ(lineRow("l1")->status, "In-Progress");
  runTask(plans_->savePlanItem(line("l1", "p1", 1200, 0, PlanCodes::completed)));
  EXPECT_EQ(lineRow("l1")->status, "In-Progress");
  // The member who completed the line stays recorded after the undo, just as the completion stamp
  // does.
  EXPECT_EQ(lineRow("l1")->completedBy, "user-dentist");

  // Acceptance: stamped when it becomes accepted, kept while it stays and when declined.
  runTask(plans_->updateItemAcceptance(QStringLiteral("l2"), PlanCodes::accepted));
  const auto accepted = lineRow("l2")->acceptedAt;
  ASSERT_TRUE(accepted);
  // The copy has no acceptedAt of its own. Saving it must neither clear the stored stamp nor set a
  // new one, since the line was accepted before and still is.
  TreatmentPlanItem copy = line("l2", "p1", 300, 1);
  copy.acceptance = PlanCodes::accepted;
  runTask(plans_->savePlanItem(copy));
  EXPECT_EQ(lineRow("l2")->acceptedAt, accepted);
  runTask(plans_->updateItemAcceptance(QStringLiteral("l2"), PlanCodes::declined));
  EXPECT_EQ(lineRow("l2")->acceptedAt, accepted);
  EXPECT_EQ(planRow("p1")->totalEstimate, 1200) << "a declined line leaves the estimate";
  // A plan whose lines are all declined settles to 0; removing every line settles it to Proposed.
  runTask(plans_->updatePlanStatus(QStringLiteral("p1"), PlanCodes::completed));
  EXPECT_EQ(planRow("p1")->status, "In-Progress") << "a requested status stands only where the lines allow it";
}

TEST_F(PlanStore, TheChartRightAndTheDentistScopeOfStoredAndIncomingPatients) {
  seedPlan();
  // A receptionist lacks the right to write to the chart, so the fee change is refused before the
  // scope of a dentist comes into play.
  signInAs(UserRole::receptionist);
  auto error = failureOf(plans_->updateItemFee(QStringLiteral("l1"), m(10)));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), ChartWriteRefused);
  // Unlike the fee change, a visit started without the right gives no error, so the untouched line
  // is the evidence here.
  runTask(plans_->startVisit(QStringLiteral("p1"), 1));  // quietly nothing
  EXPECT_EQ(lineRow("l1")->status, "Planned");

  // An assistant of dr-1 writes only for dr-1's patients, judged by the stored plan.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  error = failureOf(plans_->updateItemFee(QStringLiteral("l1"), m(10)));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), DoctorScopeRefused);
  // The appointment with dr-1 is what brings patient-1 into the assistant's scope. It is inserted
  // directly, and the call that was refused just before then goes through unchanged.
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  runTask(plans_->updateItemFee(QStringLiteral("l1"), m(10)));
  EXPECT_EQ(lineRow("l1")->fee, 10);
  // Moving the plan, or a line, to another patient is refused.
  error = failureOf(plans_->savePlan(plan("p1", QStringLiteral("patient-2"))));
  // Still signed in as the assistant, who has no link to patient-2. The error is nevertheless the
  // mismatch of patients and not the refusal of scope.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), PlanPatientMismatch);
  // The dentist is not bound to dr-1's patients, so a plan for patient-2 can be made. It serves as
  // the target for the attempt to move l1.
  signInAs(UserRole::dentist);
  runTask(plans_->savePlan(plan("other", QStringLiteral("patient-2"))));
  error = failureOf(plans_->savePlanItem(line("l1", "other", 10)));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), PlanPatientMismatch);
  EXPECT_EQ(lineRow("l1")->planId, "p1");

  // startVisit moves the visit's planned lines that are not declined.
  runTask(plans_->updateItemAcceptance(QStringLiteral("l2"), PlanCodes::declined));
  // line() sets no visit number, and l1 moves all the same, so a line without one of its own
  // belongs to visit 1.
  runTask(plans_->startVisit(QStringLiteral("p1"), 1));
  EXPECT_EQ(lineRow("l1")->status, "In-Progress");
  EXPECT_EQ(lineRow("l2")->status, "Planned");
}

TEST_F(PlanStore, PulledRows) {
  seedPlan();
  const QString stamp = QStringLiteral("2030-01-01T00:00:00Z");
  // Builds a pulled row without status, acceptance, completed_by or accepted_at. The keys in extra
  // are laid over these values, so a call names just what it changes.
  const auto lineJson = [&](Json extra) {
    Json row = {{"id", "l1"},  {"plan_id", "p1"},         {"procedure_code", "D2740"},        {"description", "Crown"},
                {"fee", 1500}, {"clinic_id", "clinic-1"}, {"updated_at", stamp.toStdString()}};
    for (auto& [k, v] : extra.items()) row[k] = v;
    return row;
  };
  // Sets the two local values directly, so the pull that follows has something to keep. The pulled
  // row does not mention them at all.
  sql(QStringLiteral("UPDATE treatment_plan_items SET completed_by = 'user-x', accepted_at = 100 WHERE id = 'l1'"));
  // Without completed_by and accepted_at the local values stay; status and acceptance take their defaults.
  pull(QStringLiteral("treatment_plan_items"), lineJson({}));
  auto row = lineRow("l1");
  // The fee went from 1200 to 1500, which proves that the row was applied. Without this, the kept
  // values below could also come from a row that was ignored.
  EXPECT_EQ(row->fee, 1500);
  EXPECT_EQ(row->completedBy, "user-x");
  EXPECT_TRUE(row->acceptedAt);
  EXPECT_EQ(row->status, "Planned");
  EXPECT_EQ(row->acceptance, "Undecided");
  // An older row is ignored; a soft deletion hides the line; a deletion notice removes it.
  pull(QStringLiteral("treatment_plan_items"), lineJson({{"fee", 1}, {"updated_at", "2020-01-01T00:00:00Z"}}));
  EXPECT_EQ(lineRow("l1")->fee, 1500);
  // Stamped one day after the row applied before it, since a deletion with an older stamp would be
  // ignored like any other old row.
  pull(QStringLiteral("treatment_plan_items"), lineJson({{"deleted", true}, {"updated_at", "2030-01-02T00:00:00Z"}}));
  EXPECT_TRUE(lineRow("l1")->deleted);
  // l1 is still in the table but hidden from the list, which leaves l2.
  EXPECT_EQ(runTask(plans_->getItemsForPlan(QStringLiteral("p1"))).size(), 1u);
  // The notice carries an id and no stamp, and it removes the row itself, where the soft deletion
  // before it just marked the row.
  pull(QStringLiteral("treatment_plan_items"), Json{{"id", "l1"}, {"__deleted", true}});
  EXPECT_FALSE(lineRow("l1"));
  // A plan without a readable plan date, created_at or stamp is skipped, never dated here.
  pull(QStringLiteral("treatment_plans"), Json{{"id", "p7"},
                                               {"patient_id", "patient-1"},
                                               {"clinic_id", "clinic-1"},
                                               {"updated_at", "2030-01-01T00:00:00Z"},
                                               {"created_at", "2024-01-01T00:00:00Z"}});
  EXPECT_FALSE(planRow("p7"));
  pull(QStringLiteral("treatment_plans"), Json{{"id", "p7"},
                                               {"patient_id", "patient-1"},
                                               {"clinic_id", "clinic-1"},
                                               {"plan_date", "2024-01-01T00:00:00Z"},
                                               {"created_at", "2024-01-01T00:00:00Z"}});
  EXPECT_FALSE(planRow("p7"));
  pull(QStringLiteral("treatment_plans"), Json{{"id", "p7"},
                                               {"patient_id", "patient-1"},
                                               {"clinic_id", "clinic-1"},
                                               {"plan_date", "2024-01-01T00:00:00Z"},
                                               {"created_at", "2024-01-01T00:00:00Z"},
                                               {"updated_at", "2030-01-01T00:00:00Z"},
                                               {"status", "Accepted"}});
  ASSERT_TRUE(planRow("p7"));
  EXPECT_EQ(planRow("p7")->status, "Accepted");
}

// Checks planLineCompletedOn around the edges of a day. The day begins and ends where the
// appointment book's own window does, so both parts of the program agree on what falls on a date.
TEST_F(PlanStore, ALineCountsAsCompletedOnTheClinicDayItsCompletionFallsIn) {
  seedPlan();
  const DateTime day = DateTime::local(2024, 4, 2);
  // The window includes its start and leaves out its end: a completion at end - 1 counts for this
  // day, and one at end belongs to the next.
  const auto [from, to] = OfflineAppointmentRepository::dayWindow(day);
  struct Case {
    // patient is the one asked about and not the owner of the line, which is patient-1 throughout.
    // l2 stays planned, so l1 alone decides the answer.
    const char* name;
    qint64 completedAt;
    const char* status;
    bool lineDeleted;
    bool planDeleted;
    const char* patient;
    bool counts;
  };
  const qint64 start = from.secondsSinceEpoch(), end = to.secondsSinceEpoch();
  const Case cases[] = {
      {"at the day's start", start, "Completed", false, false, "patient-1", true},
      {"the day's last second", end - 1, "Completed", false, false, "patient-1", true},
      {"at the next day's start", end, "Completed", false, false, "patient-1", false},
      {"the day before", start - 1, "Completed", false, false, "patient-1", false},
      {"started, not completed", start + 60, "In-Progress", false, false, "patient-1", false},
      {"a deleted line", start + 60, "Completed", true, false, "patient-1", false},
      {"a deleted plan", start + 60, "Completed", false, true, "patient-1", false},
      {"another patient's", start + 60, "Completed", false, false, "patient-2", false},
  };
  for (const Case& c : cases) {
    // Written directly because the repository stamps a completion with the present time, and these
    // cases need exact seconds. All three columns are set each time, so nothing is left over from
    // the case before.
    sql(QStringLiteral("UPDATE treatment_plan_items SET status = '%1', completed_at = %2, deleted = %3 WHERE id = 'l1'")
            .arg(QLatin1String(c.status))
            .arg(c.completedAt)
            .arg(c.lineDeleted ? 1 : 0));
    sql(QStringLiteral("UPDATE treatment_plans SET deleted = %1 WHERE id = 'p1'").arg(c.planDeleted ? 1 : 0));
    EXPECT_EQ(runTask(planLineCompletedOn(*db_, QLatin1String(c.patient), day)), c.counts) << c.name;
  }
}

TEST_F(PlanStore, OneChangeNoticePerCommittedChangeAndNoneOnSubscribing) {
  seedPlan();
  auto watch = plans_->watchPlanChanges(QStringLiteral("patient-1"));
  // Attached before events are processed, so a notice given merely for subscribing would be
  // counted.
  QSignalSpy notices(watch.get(), &PlanChangeWatch::changed);
  // The first fingerprint is taken, and gives no notice.
  QTest::qWait(0);
  // A count that has not risen proves nothing until the watch has had its turn. settle waits for
  // that, so the checks after it can say that no notice came, without a fixed delay.
  const auto settle = [&] {
    // Another watched query on the same tables runs after ours: once it has a value, ours has run.
    auto probe = plans_->watchPlansForPatient(QStringLiteral("patient-1"));
    QSignalSpy ran(probe.get(), &ValueWatchBase::updated);
    EXPECT_TRUE(ran.wait(safetyNetMs(5000)));
  };
  // Waits until at least n notices have come, and gives up with false if one wait runs out of
  // time. It can't tell that there were too many, so an exact count follows after settle.
  const auto reach = [&](int n) {
    while (notices.count() < n)
      if (!notices.wait(safetyNetMs(5000))) return false;
    return true;
  };
  settle();
  EXPECT_EQ(notices.count(), 0);
  // Removes the line and settles the plan, so several rows change in a single commit, and still
  // one notice is expected.
  runTask(plans_->deletePlanItem(QStringLiteral("l2")));
  ASSERT_TRUE(reach(1));
  settle();
  EXPECT_EQ(notices.count(), 1) << "one commit, one notice";
  // A write to another patient's plan gives none.
  runTask(plans_->savePlan(plan("x", QStringLiteral("patient-2"))));
  settle();
  EXPECT_EQ(notices.count(), 1);
  // A pulled change of one of the patient's plans gives one.
  pull(QStringLiteral("treatment_plans"), Json{{"id", "p1"},
                                               {"patient_id", "patient-1"},
                                               {"clinic_id", "clinic-1"},
                                               {"plan_date", "2024-01-01T00:00:00Z"},
                                               {"created_at", "2024-01-01T00:00:00Z"},
                                               {"updated_at", "2030-01-01T00:00:00Z"},
                                               {"status", "Accepted"}});
  // Makes sure the pulled row was applied. Had it been ignored as old, the wait for the second
  // notice would fail for another reason.
  ASSERT_EQ(planRow("p1")->status, "Accepted");
  ASSERT_TRUE(reach(2));
  settle();
  EXPECT_EQ(notices.count(), 2);
}

}  // namespace
}  // namespace qiv::test
