// Completing, undoing and completing a plan line again across two devices of
// one clinic, through the local backend: each completion posts a charge of its
// own, a voided charge stays on every device as it was voided, and the
// patient owes the fee of the completion that stands. An undo on one device
// that crosses an undo and a completion again on another leaves no charge
// standing on the line it opened. A line declined on one device stays
// declined when the other, from its older copy, changes the line's visit,
// fee or text.

#include "data/ledger/offline_ledger_repository.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/sync/take_backs.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_line_changed.h"
#include "support/synced_device.h"

namespace qiv::test {
namespace {

// A device with the plan store and the ledger it charges.
class PlanLedgerDevice : public SyncedDevice {
 public:
  PlanLedgerDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                   UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    // The owner of these tests treats patients too.
    session.isOwner = role == UserRole::owner;
    session.isProvider = true;
    if (role == UserRole::owner || role == UserRole::manager)
      session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
  }
  ~PlanLedgerDevice() override {
    stop();
    plans.reset();
    ledger.reset();
  }

  PlanLineCompleted complete(const QString& lineId, double shownFee) {
    PlanLineCompletion c;
    c.lineId = lineId;
    c.shownFee = Money::fromReal(shownFee);
    c.charge = [](const TreatmentPlanItem& fresh, const QString& patient, const DateTime& at) {
      return completionCharge(at, ProcedureCatalog::builtIn(), fresh, patient, QStringLiteral("dr-1"));
    };
    return runTask(plans->completeItem(c));
  }
  void undo(const QString& lineId, const PlanLineCompleted& done) {
    PlanLineUndo u;
    u.lineId = lineId;
    u.completedAt = done.completedAt;
    u.priorStatus = done.priorStatus;
    u.priorAt = done.completedAt;
    runTask(plans->undoCompletion(u));
  }
  std::optional<LedgerEntryRow> entry(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<LedgerEntriesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  QString lineStatus(const QString& id) {
    return run([id](Connection& c) {
      const auto row = c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {id});
      return row ? row->status : QString();
    });
  }
  Money balance() { return runTask(ledger->getPatientBalance(QStringLiteral("patient-1"))); }

  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
};

class PlanTwoDevicesTest : public SyncedDeviceFixture<PlanLedgerDevice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                             QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
    dentist_ = newDevice(QStringLiteral("dentist"), dentist, UserRole::dentist);
  }
  void TearDown() override {
    dentist_.reset();
    SyncedDeviceFixture::TearDown();
  }
  static TreatmentPlanItem crown(double fee) {
    TreatmentPlanItem i;
    i.id = QStringLiteral("l1");
    i.planId = QStringLiteral("p1");
    i.toothNumber = 16;
    i.procedureCode = QStringLiteral("D2740");
    i.description = QStringLiteral("Full-ceramic / zirconia crown");
    i.fee = Money::fromReal(fee);
    i.status = QStringLiteral("Planned");
    return i;
  }
  // The entry as the server, the owner's device and the dentist's device hold
  // it: (amount, date, voided), the same on all three.
  void expectEverywhere(const QString& id, double amount, const DateTime& date, bool voided) {
    SCOPED_TRACE(id.toStdString());
    const auto onServer = standIn_->row(QStringLiteral("ledger_entries"), id);
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->value("amount", 0.0), amount);
    EXPECT_EQ(onServer->value("deleted", false), voided);
    for (PlanLedgerDevice* d : {device_.get(), dentist_.get()}) {
      const auto row = d->entry(id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->amount, amount);
      EXPECT_EQ(row->date, date);
      EXPECT_EQ(row->deleted, voided);
    }
  }

  std::unique_ptr<PlanLedgerDevice> dentist_;
};

TEST_F(PlanTwoDevicesTest, ALineCompletedAgainAfterAVoidPostsAChargeOfItsOwnAndTheVoidedOneStaysAsItWas) {
  PlanLedgerDevice& owner = *device_;
  PlanLedgerDevice& dentist = *dentist_;
  TreatmentPlan plan;
  plan.id = QStringLiteral("p1");
  plan.patientId = QStringLiteral("patient-1");
  plan.planDate = plan.createdAt = DateTime::local(2024, 4, 2, 10);
  runTask(owner.plans->savePlanWithItems(plan, {crown(1200)}, {}));

  // The dentist completes the crown; the owner takes the completion back and
  // lowers the fee; the dentist completes it again at the new fee.
  owner.sync();
  dentist.sync();
  const PlanLineCompleted first = dentist.complete(QStringLiteral("l1"), 1200);
  ASSERT_TRUE(first.charge);
  EXPECT_EQ(first.charge->id, "tp-l1");
  dentist.sync();
  owner.sync();
  owner.undo(QStringLiteral("l1"), first);
  runTask(owner.plans->updateItemFee(QStringLiteral("l1"), Money::fromReal(900)));
  owner.sync();
  dentist.sync();
  ASSERT_EQ(dentist.lineStatus(QStringLiteral("l1")), "Planned");
  const PlanLineCompleted again = dentist.complete(QStringLiteral("l1"), 900);
  ASSERT_TRUE(again.charge);
  EXPECT_EQ(again.charge->id, "tp-l1~2") << "the voided charge's id stays its own";
  dentist.sync();
  owner.sync();

  expectEverywhere(QStringLiteral("tp-l1"), 1200, first.completedAt, true);
  expectEverywhere(QStringLiteral("tp-l1~2"), 900, again.completedAt, false);
  EXPECT_EQ(owner.balance(), Money::fromReal(900));
  EXPECT_EQ(dentist.balance(), Money::fromReal(900));
  EXPECT_EQ(owner.lineStatus(QStringLiteral("l1")), "Completed");

  // The owner's undo of the second completion finds its charge by the line,
  // and a third completion takes the third round.
  owner.undo(QStringLiteral("l1"), again);
  owner.sync();
  dentist.sync();
  expectEverywhere(QStringLiteral("tp-l1~2"), 900, again.completedAt, true);
  EXPECT_EQ(dentist.balance(), Money());
  EXPECT_EQ(dentist.complete(QStringLiteral("l1"), 900).charge->id, "tp-l1~3");
  EXPECT_EQ(dentist.balance(), Money::fromReal(900));
}

TEST_F(PlanTwoDevicesTest, AnUndoCrossingAnUndoAndACompletionAgainLeavesNoChargeOnTheOpenLine) {
  const auto managerAccount = standIn_->addMember(owner_.clinicId, QStringLiteral("manager@clinic.test"),
                                                  QStringLiteral("manager-pass-1"), QStringLiteral("manager"));
  std::unique_ptr<PlanLedgerDevice> managerDevice =
      newDevice(QStringLiteral("manager"), managerAccount, UserRole::manager);
  PlanLedgerDevice& owner = *device_;
  PlanLedgerDevice& manager = *managerDevice;
  TreatmentPlan plan;
  plan.id = QStringLiteral("p1");
  plan.patientId = QStringLiteral("patient-1");
  plan.planDate = plan.createdAt = DateTime::local(2024, 4, 2, 10);
  runTask(owner.plans->savePlanWithItems(plan, {crown(1200)}, {}));
  owner.sync();
  manager.sync();
  const PlanLineCompleted first = manager.complete(QStringLiteral("l1"), 1200);
  manager.sync();
  owner.sync();

  // The owner takes it back and completes it again; the manager, not yet
  // told, takes the first completion back and reaches the server later.
  owner.undo(QStringLiteral("l1"), first);
  const PlanLineCompleted again = owner.complete(QStringLiteral("l1"), 1200);
  ASSERT_EQ(again.charge->id, "tp-l1~2");
  manager.undo(QStringLiteral("l1"), first);
  owner.sync();
  manager.sync();
  owner.sync();
  ASSERT_EQ(owner.lineStatus(QStringLiteral("l1")), "Planned");
  ASSERT_EQ(manager.lineStatus(QStringLiteral("l1")), "Planned");

  ASSERT_FALSE(owner.entry(QStringLiteral("tp-l1~2"))->deleted);  // standing on the open line
  // After their pulls each device settles the line: the later undo stands, with no charge.
  EXPECT_GE(runTask(owner.plans->settleStrayCharges()) + runTask(manager.plans->settleStrayCharges()), 1);
  owner.sync();
  manager.sync();
  owner.sync();
  EXPECT_EQ(runTask(owner.plans->settleStrayCharges()) + runTask(manager.plans->settleStrayCharges()), 0);
  for (PlanLedgerDevice* d : {&owner, &manager}) {
    EXPECT_EQ(d->lineStatus(QStringLiteral("l1")), "Planned");
    EXPECT_EQ(d->balance(), Money());
    ASSERT_TRUE(d->entry(QStringLiteral("tp-l1~2")));
    EXPECT_TRUE(d->entry(QStringLiteral("tp-l1~2"))->deleted);
  }
  EXPECT_EQ(standIn_->row(QStringLiteral("ledger_entries"), QStringLiteral("tp-l1~2"))->value("deleted", false), true);
  managerDevice.reset();
}

// What the dentist's device changes of a line from its own copy, which
// predates the owner's decline of it.
struct StaleLineEdit {
  const char* name;
  std::function<void(OfflineTreatmentPlanRepository&, const TreatmentPlanItem& copy)> save;
  const char* column;  // the wire column it changes
  Json value;          // and the value it leaves there
};

TEST_F(PlanTwoDevicesTest, ALineDeclinedOnOneDeviceSurvivesAnotherDevicesEditFromAnOlderCopy) {
  const std::vector<StaleLineEdit> edits = {
      {"its visit",
       [](OfflineTreatmentPlanRepository& plans, const TreatmentPlanItem& copy) {
         runTask(plans.updateItemVisit(copy.id, 3));
       },
       "visit_number", Json(3)},
      {"its fee",
       [](OfflineTreatmentPlanRepository& plans, const TreatmentPlanItem& copy) {
         runTask(plans.updateItemFee(copy.id, Money::fromReal(950)));
       },
       "fee", Json(950.0)},
      {"its text, the line saved from the copy",
       [](OfflineTreatmentPlanRepository& plans, const TreatmentPlanItem& copy) {
         TreatmentPlanItem edited = copy;
         edited.description = QStringLiteral("Zirconia crown, shade A2");
         runTask(plans.savePlanItem(edited));
       },
       "description", Json("Zirconia crown, shade A2")},
  };
  int n = 0;
  for (const StaleLineEdit& edit : edits) {
    SCOPED_TRACE(edit.name);
    ++n;
    TreatmentPlan plan;
    plan.id = QStringLiteral("plan-%1").arg(n);
    plan.patientId = QStringLiteral("patient-1");
    plan.planDate = plan.createdAt = DateTime::local(2024, 4, 2, 10);
    TreatmentPlanItem line = crown(1200);
    line.id = QStringLiteral("line-%1").arg(n);
    line.planId = plan.id;
    line.acceptance = QStringLiteral("Accepted");
    runTask(device_->plans->savePlanWithItems(plan, {line}, {}));
    device_->sync();
    dentist_->sync();
    const std::vector<TreatmentPlanItem> copies = runTask(dentist_->plans->getItemsForPlan(plan.id));
    ASSERT_EQ(copies.size(), 1u);

    runTask(device_->plans->updateItemAcceptance(line.id, QStringLiteral("Declined")));
    device_->sync();
    edit.save(*dentist_->plans, copies.front());
    dentist_->sync();
    device_->sync();
    dentist_->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("treatment_plan_items"), line.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("acceptance", Json()), Json("Declined")) << server->dump();
    EXPECT_EQ(server->value(edit.column, Json()), edit.value) << server->dump();
    for (PlanLedgerDevice* d : {device_.get(), dentist_.get()}) {
      const std::vector<TreatmentPlanItem> lines = runTask(d->plans->getItemsForPlan(plan.id));
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines.front().acceptance, QStringLiteral("Declined"));
      const auto row = d->run([id = line.id](Connection& c) {
        return c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {id});
      });
      ASSERT_TRUE(row);
      EXPECT_EQ(row->toWire().value(edit.column, Json()), edit.value);
      EXPECT_EQ(d->outboxCount(), 0);
    }
  }
}

// Lines added and taken off one plan on two desks, each on its own copy: the
// lines merge on the server, and the estimate stored there and on both desks
// is the sum of the lines that stand, where it read the estimate of the desk
// that sent last (the lines' 1,500,000 read 1,100,000).
struct PlanLinesOnTwoDesks {
  const char* name;
  QStringList firstAdds, firstRemoves, secondAdds, secondRemoves;
  double stands;
};

TEST_F(PlanTwoDevicesTest, APlansEstimateIsTheSumOfTheLinesBothDesksLeft) {
  auto front = newDevice(QStringLiteral("front-desk"), owner_, UserRole::owner);
  const std::map<QString, std::pair<const char*, double>> catalog{
      {"a", {"D2391", 700000}}, {"b", {"D2392", 400000}}, {"c", {"D2740", 400000}}, {"d", {"D3310", 400000}}};
  const std::vector<PlanLinesOnTwoDesks> cases{
      {"desk 1 adds a line, desk 2 takes one off and adds another", {"c"}, {}, {"d"}, {"b"}, 1500000},
      {"desk 1 takes a line off, desk 2 adds one", {}, {"b"}, {"c"}, {}, 1100000},
  };
  int n = 0;
  for (const PlanLinesOnTwoDesks& c : cases) {
    SCOPED_TRACE(c.name);
    const QString planId = QStringLiteral("plan-%1").arg(++n);
    const auto line = [&](const QString& key) {
      TreatmentPlanItem i;
      i.id = planId + u'-' + key;
      i.planId = planId;
      i.toothNumber = 16;
      i.procedureCode = QString::fromLatin1(catalog.at(key).first);
      i.description = i.procedureCode;
      i.fee = Money::fromReal(catalog.at(key).second);
      return i;
    };
    TreatmentPlan plan;
    plan.id = planId;
    plan.patientId = QStringLiteral("patient-1");
    plan.planDate = plan.createdAt = DateTime::local(2024, 4, 2, 10);
    runTask(device_->plans->savePlanWithItems(plan, {line("a"), line("b")}, {}));
    device_->sync();
    front->sync();
    const auto change = [&](PlanLedgerDevice& d, const QStringList& adds, const QStringList& removes) {
      std::vector<TreatmentPlanItem> added;
      for (const QString& key : adds) added.push_back(line(key));
      if (!added.empty()) runTask(d.plans->savePlanItems(planId, added, {}));
      for (const QString& key : removes) runTask(d.plans->deletePlanItem(planId + u'-' + key));
    };
    change(*device_, c.firstAdds, c.firstRemoves);
    change(*front, c.secondAdds, c.secondRemoves);
    for (int round = 0; round < 2; ++round)
      for (PlanLedgerDevice* d : {device_.get(), front.get()}) {
        d->sync();
        runTask(d->plans->settlePulledPlans());
      }
    device_->sync();
    front->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("treatment_plans"), planId);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("total_estimate", 0.0), c.stands) << server->dump();
    for (PlanLedgerDevice* d : {device_.get(), front.get()}) {
      SCOPED_TRACE(d == front.get() ? "desk 2" : "desk 1");
      const std::vector<TreatmentPlan> plans = runTask(d->plans->getPlansForPatient(QStringLiteral("patient-1")));
      const auto it = std::find_if(plans.begin(), plans.end(), [&](const TreatmentPlan& p) { return p.id == planId; });
      ASSERT_NE(it, plans.end());
      EXPECT_EQ(it->totalEstimate, Money::fromReal(c.stands));
      EXPECT_TRUE(runTask(d->engine->bothChangedValues()).empty());
      EXPECT_EQ(d->outboxCount(), 0);
    }
  }
}

// A fee set from the fee dialog is set over the fee the dialog offered: a new
// fee another desk set since, pulled by the desk while its dialog stood open
// or not yet pulled, is never replaced unseen.
TEST_F(PlanTwoDevicesTest, AFeeIsSetOverTheFeeItsDialogOffered) {
  PlanLedgerDevice& owner = *device_;
  PlanLedgerDevice& dentist = *dentist_;
  int n = 0;
  for (const bool pulledWhileOpen : {true, false}) {
    SCOPED_TRACE(pulledWhileOpen ? "pulled while the dialog stood open" : "not yet pulled");
    TreatmentPlan plan;
    plan.id = QStringLiteral("fee-plan-%1").arg(++n);
    plan.patientId = QStringLiteral("patient-1");
    plan.planDate = plan.createdAt = DateTime::local(2024, 4, 2, 10);
    TreatmentPlanItem line = crown(1200);
    line.id = plan.id + QStringLiteral("-l1");
    line.planId = plan.id;
    runTask(owner.plans->savePlanWithItems(plan, {line}, {}));
    owner.sync();
    dentist.sync();

    const Money offered = Money::fromReal(1200);  // what the dentist's dialog offers
    runTask(owner.plans->updateItemFee(line.id, Money::fromReal(1400)));
    owner.sync();
    if (pulledWhileOpen) {
      dentist.sync();
      try {
        runTask(dentist.plans->updateItemFee(line.id, Money::fromReal(1500), offered));
        ADD_FAILURE() << "set over a fee the dialog never offered";
      } catch (const PlanLineChanged& e) {
        EXPECT_EQ(e.change(), PlanLineChange::feeChangedSinceShown);
      }
      EXPECT_EQ(dentist.outboxCount(), 0);
    } else {
      runTask(dentist.plans->updateItemFee(line.id, Money::fromReal(1500), offered));
    }
    // Each desk settles its plans after its syncs, as the app does.
    for (int round = 0; round < 2; ++round)
      for (PlanLedgerDevice* d : {&dentist, &owner}) {
        d->sync();
        runTask(d->plans->settlePulledPlans());
      }

    const std::optional<Json> server = standIn_->row(QStringLiteral("treatment_plan_items"), line.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("fee", 0.0), 1400.0) << server->dump();
    const std::optional<Json> planThere = standIn_->row(QStringLiteral("treatment_plans"), plan.id);
    ASSERT_TRUE(planThere);
    EXPECT_EQ(planThere->value("total_estimate", 0.0), 1400.0) << planThere->dump();
    // Refused on the desk, nothing left it; refused by the server, the desk
    // that set it is asked which fee stands or told it was not kept.
    const auto told = runTask(dentist.engine->takenBackChanges());
    const auto asked = runTask(dentist.engine->bothChangedValues());
    if (pulledWhileOpen) {
      EXPECT_TRUE(told.empty());
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(dentist.count(QStringLiteral("SELECT fee FROM treatment_plan_items WHERE id = ?"), {line.id}), 1400);
    } else {
      EXPECT_EQ(told.size() + asked.size(), 1u);
      // A fee waiting for her choice names its line as the server holds it.
      for (const both_changed::WaitingValue& v : asked) {
        EXPECT_EQ(v.procedureCode, line.procedureCode);
        EXPECT_EQ(v.procedureDescription, line.description);
        EXPECT_EQ(v.tooth, std::optional<qint64>(16));
      }
    }
  }
}

}  // namespace
}  // namespace qiv::test
