// The tables of money, treatment and stock between two devices of one clinic,
// through the local backend on 127.0.0.1: a row of each goes from one device to
// the other and back, and the backend, not the devices, says who wrote it and
// what the payer answered a filing.

#include "data/local/connection.h"
#include "data/local/tables/claim_submissions_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/inventory_transactions_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/payer_contracts_table.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/treatment_materials_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Pulled rows stored as a repository of these tables will: whole, with the
// declared defaults, skipped when they cannot be (no stamp).
template <typename Table>
std::shared_ptr<SyncTableHandler> moneyHandler() {
  // The handler takes its name from the table's own sqlName, so a pulled row reaches the store
  // under the same name pushRow queues it with. The lambda captures nothing and works only on the
  // connection it is handed.
  return std::make_shared<FunctionSyncHandler>(QString::fromLatin1(Table::sqlName), [](Connection& c, const Json& row) {
    const QString id = jsonString(row, "id");
    // A missing "__deleted" counts as false, so an ordinary row needs no flag. A deletion returns
    // before fromPulled, so it needs only the id and still works when the rest of the row could
    // not be stored.
    if (row.value("__deleted", false) == true) {
      c.deleteWhere<Table>(QStringLiteral("id = ?"), {id});
      return;
    }
    // An empty result from fromPulled leaves the store as it was, with no error raised. A row lost
    // this way shows up only later, as an empty optional in MoneyRows.
    if (auto change = Table::Companion::fromPulled(row)) c.insertOrUpdate(*change);
  });
}

// Makes fresh handlers at each call, so the two devices share none. A table added to MoneyRows
// needs its line here too, or a pulled row of it has no handler from this test.
void registerMoneyHandlers(SyncContract& sync) {
  sync.registerHandler(moneyHandler<TreatmentPlansTable>());
  sync.registerHandler(moneyHandler<TreatmentPlanItemsTable>());
  sync.registerHandler(moneyHandler<TreatmentMaterialsTable>());
  sync.registerHandler(moneyHandler<InsuranceClaimsTable>());
  sync.registerHandler(moneyHandler<ClaimSubmissionsTable>());
  sync.registerHandler(moneyHandler<PayerContractsTable>());
  sync.registerHandler(moneyHandler<LedgerEntriesTable>());
  sync.registerHandler(moneyHandler<PaymentRequestsTable>());
  sync.registerHandler(moneyHandler<PrescriptionsTable>());
  sync.registerHandler(moneyHandler<LabCasesTable>());
  sync.registerHandler(moneyHandler<InventoryItemsTable>());
  sync.registerHandler(moneyHandler<InventoryTransactionsTable>());
}

// The local write and its payload, queued together as the repositories do.
template <typename Row>
void pushRow(PatientDevice& device, const Row& row) {
  // Whole where the device holds no row, else naming what changes, as the
  // repositories write.
  using Table = typename Row::Table;
  // Read before the upsert is queued. After it the stored row would equal the new one, and the
  // comparison with the old wire form would find nothing to name. The id is copied into the
  // lambda, so the query does not lean on the caller's row.
  const std::optional<Row> held = onStore(
      *device.db, [id = row.id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); });
  // The payload is worked out here, while the store write is handed over as a callback for the
  // engine to run. The callback holds its own copy of the row. An absent old row is passed on as
  // nullopt, which is how a first write differs from a later one.
  runTask(device.engine->enqueueUpsert(
      QString::fromLatin1(Table::sqlName), row.id,
      withChangedColumns(row.toWire(), held ? std::optional(held->toWire()) : std::nullopt),
      [row](Connection& c) { c.insertOrUpdate(row); }));
}

template <typename Table>
std::optional<typename Table::Row> storedRow(PatientDevice& device, const QString& id) {
  // A row the device does not hold comes back as nullopt, not as a failure, so callers must check
  // before they dereference.
  return onStore(*device.db, [id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); });
}

// Every row of the twelve tables that a device holds.
struct MoneyRows {
  // The fields are copies taken when of() ran. A later sync does not alter them, which lets the
  // test hold the states before and after a sync side by side.
  std::optional<TreatmentPlanRow> plan;
  std::optional<TreatmentPlanItemRow> line;
  std::optional<TreatmentMaterialRow> material;
  std::optional<InsuranceClaimRow> claim;
  std::optional<ClaimSubmissionRow> filing;
  std::optional<PayerContractRow> contract;
  // The charge carries the plan line's id inside its own: line "li1" gives entry "tp-li1".
  std::optional<LedgerEntryRow> entry;
  std::optional<PaymentRequestRow> request;
  std::optional<PrescriptionRow> rx;
  std::optional<LabCaseRow> labCase;
  std::optional<InventoryItemRow> item;
  std::optional<InventoryTransactionRow> movement;

  // Reads by the fixed ids the test writes with, so an id changed in one place must change in the
  // other. The list fills the fields by position and has to keep their order. Both devices are
  // read through this one function, so their snapshots compare field by field.
  static MoneyRows of(PatientDevice& d) {
    return {storedRow<TreatmentPlansTable>(d, "pl1"),     storedRow<TreatmentPlanItemsTable>(d, "li1"),
            storedRow<TreatmentMaterialsTable>(d, "ma1"), storedRow<InsuranceClaimsTable>(d, "cl1"),
            storedRow<ClaimSubmissionsTable>(d, "fi1"),   storedRow<PayerContractsTable>(d, "co1"),
            storedRow<LedgerEntriesTable>(d, "tp-li1"),   storedRow<PaymentRequestsTable>(d, "pr1"),
            storedRow<PrescriptionsTable>(d, "rx1"),      storedRow<LabCasesTable>(d, "lab1"),
            storedRow<InventoryItemsTable>(d, "it1"),     storedRow<InventoryTransactionsTable>(d, "mv1")};
  }
};

// Adds a second device, signed in as a dentist of the owner's clinic, to the one the base fixture
// gives. With two different users, a changed author can be told from a kept one.
class MoneyTablesSyncTest : public PatientFixture {
 protected:
  // The base runs first because standIn_, owner_ and device_ are used right after it. The member
  // must exist before a device can sign in as him, and both engines get their handlers before a
  // test syncs, so the first pull already finds them.
  void SetUp() override {
    PatientFixture::SetUp();
    dentist_ = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                   QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
    other_ = newDevice(QStringLiteral("dentist"), dentist_, UserRole::dentist);
    registerMoneyHandlers(*device_->engine);
    registerMoneyHandlers(*other_->engine);
  }
  // Undoes SetUp in reverse: the second device is gone before the base takes down what it set up
  // itself.
  void TearDown() override {
    other_.reset();
    PatientFixture::TearDown();
  }
  // A stamp in whole seconds, as the store keeps it, and later than any before.
  DateTime stamp() {
    // Integer division drops the milliseconds, and the growing tick keeps two calls within one
    // second apart. At 10.7 s the first call gives 10 + 1 = 11 s; at 10.9 s the second gives 10 +
    // 2 = 12 s. Stamps therefore run slightly ahead of the clock.
    const qint64 seconds = SyncClock::now().millisecondsSinceEpoch() / 1000 + ++ticks_;
    return DateTime::fromMillisecondsSinceEpoch(seconds * 1000);
  }

  BackendStandIn::Account dentist_;
  std::unique_ptr<PatientDevice> other_;
  // Starts at 0 for each test, since the test framework builds a new fixture object for each one.
  int ticks_ = 0;
};

// Runs in rounds whose order matters: the owner's device pushes, the backend answers the filing,
// the dentist's device pulls, rewrites the rows and pushes, then the owner's device pulls. Each
// check reads a store or the server after the sync that should have changed it.
TEST_F(MoneyTablesSyncTest, ARowOfEachTableTravelsBothWaysKeepingItsAuthorAndThePayersAnswer) {
  const QString owner = owner_.userId;
  const QString clinic = owner_.clinicId;
  // One stamp serves all rows of the first round, so the second round needs only one later stamp
  // to be newer than each of them.
  const DateTime at = stamp();
  // A local calendar day rather than a moment. A shift between local time and UTC on the way would
  // show as another day or hour in the lab case.
  const DateTime day = DateTime::local(2024, 5, 10);
  // The owner also treats, and signs scripts by a grant of her own.
  Json ownerMember = *standIn_->row(QStringLiteral("clinic_members"), owner_.memberId);
  // The whole row was read first and goes back with only its capabilities replaced, so the
  // membership keeps its other columns. This happens before the first sync because the
  // prescription below leaves the device already signed.
  ownerMember["capabilities"] = Json{{"rxSign", true}};
  standIn_->putRow(QStringLiteral("clinic_members"), ownerMember);
  // The owner's device writes one row of each table, as its writers would:
  // authors from the signed-in member, a completed plan line, a pending filing.
  pushRow(*device_, TreatmentPlanRow{.id = "pl1",
                                     .patientId = "p1",
                                     .planDate = at,
                                     .status = "In-Progress",
                                     .totalEstimate = 250.5,
                                     .createdAt = at,
                                     .createdBy = owner,
                                     .clinicId = clinic,
                                     .updatedAt = at});
  // Completed, with both a time and an author. The dentist's device later moves the line out of
  // this status, and the author must then disappear.
  pushRow(*device_, TreatmentPlanItemRow{.id = "li1",
                                         .planId = "pl1",
                                         .toothNumber = 16,
                                         .procedureCode = "D2391",
                                         .description = "Composite",
                                         .fee = 250.5,
                                         .status = "Completed",
                                         .acceptance = "Accepted",
                                         .visitNumber = 1,
                                         .completedAt = at,
                                         .completedBy = owner,
                                         .clinicId = clinic,
                                         .updatedAt = at});
  // Refers to item "it1", which is pushed only further down, so the local write of this row comes
  // before the item's.
  pushRow(*device_, TreatmentMaterialRow{.id = "ma1",
                                         .planItemId = "li1",
                                         .itemId = "it1",
                                         .itemName = "Composite",
                                         .qty = 2,
                                         .unit = "g",
                                         .consumedQty = 2,
                                         .consumedAt = at,
                                         .clinicId = clinic,
                                         .updatedAt = at});
  // The shares follow the 30 percent of the contract below: 250.5 × 0.30 = 75.15 for the patient,
  // and 250.5 − 75.15 = 175.35 for the insurer.
  pushRow(*device_, InsuranceClaimRow{.id = "cl1",
                                      .patientId = "p1",
                                      .claimDate = at,
                                      .status = "submitted",
                                      .totalAmount = 250.5,
                                      .proceduresList = R"([{"code":"D2391","description":"x","fee":250.5}])",
                                      .payerName = "Tamin",
                                      .payerId = "tamin",
                                      .insurerShare = 175.35,
                                      .patientShare = 75.15,
                                      .clinicId = clinic,
                                      .updatedAt = at});
  // Sent without a reference, a message or a submission time. Whatever the other device later
  // finds in those fields cannot have come from this push.
  pushRow(*device_, ClaimSubmissionRow{.id = "fi1",
                                       .claimId = "cl1",
                                       .payer = "tamin",
                                       .responseStatus = "pending",
                                       .clinicId = clinic,
                                       .updatedAt = at});
  // The Persian name checks that text outside ASCII comes through the wire format and both stores
  // unchanged.
  pushRow(*device_, PayerContractRow{.id = "co1",
                                     .payerId = "tamin",
                                     .payerNameEn = "Tamin",
                                     .payerNameFa = "تامین",
                                     .kind = "basic",
                                     .patientSharePercent = 30,
                                     .requiresReferral = true,
                                     .coverageRules = "[]",
                                     .active = true,
                                     .clinicId = clinic,
                                     .updatedAt = at});
  // The amount is the fee of the completed line, and the description names its tooth, 16.
  pushRow(*device_, LedgerEntryRow{.id = "tp-li1",
                                   .patientId = "p1",
                                   .type = "Charge",
                                   .amount = 250.5,
                                   .date = at,
                                   .description = "Composite · #16",
                                   .createdBy = owner,
                                   .clinicId = clinic,
                                   .updatedAt = at});
  // Asks for the patient's share of the claim, 75.15, not for the full 250.5.
  pushRow(*device_, PaymentRequestRow{.id = "pr1",
                                      .patientId = "p1",
                                      .amount = 75.15,
                                      .reference = "PR-ABC123",
                                      .status = "pending",
                                      .createdAt = at,
                                      .createdBy = owner,
                                      .clinicId = clinic,
                                      .updatedAt = at});
  pushRow(*device_, PrescriptionRow{.id = "rx1",
                                    .patientId = "p1",
                                    .date = at,
                                    .medicationsJson = R"([{"name":"Amoxicillin"}])",
                                    .doctorName = "Dr Owner",
                                    .createdBy = owner,
                                    .imagesJson = "[]",
                                    .status = "signed",
                                    .signedAt = at,
                                    .clinicId = clinic,
                                    .updatedAt = at});
  pushRow(*device_, LabCaseRow{.id = "lab1",
                               .patientId = "p1",
                               .labName = "Lab",
                               .sentDate = day,
                               .expectedReturnDate = DateTime::local(2024, 5, 17),
                               .status = "Sent",
                               .createdAt = at,
                               .createdBy = owner,
                               .clinicId = clinic,
                               .updatedAt = at});
  // The quantity is the stock after the movement below: 10 before it, 2 used, 8 left.
  pushRow(*device_, InventoryItemRow{.id = "it1",
                                     .name = "Composite",
                                     .quantity = 8,
                                     .reorderLevel = 2,
                                     .unit = "g",
                                     .clinicId = clinic,
                                     .updatedAt = at});
  // The movement carries both the change and the result, −2 and 8, and the result agrees with the
  // quantity stored on the item.
  pushRow(*device_, InventoryTransactionRow{.id = "mv1",
                                            .itemId = "it1",
                                            .delta = -2,
                                            .resultingQty = 8,
                                            .reason = "used",
                                            .at = at,
                                            .byUserId = owner,
                                            .clinicId = clinic,
                                            .updatedAt = at});
  // One sync sends all that was queued. The empty outbox shows that no upsert stayed behind, but
  // not what the server stored, so its rows are looked at next.
  device_->sync();
  EXPECT_EQ(device_->outboxCount(), 0);

  // The server recorded the authors from the session; the payer answers the filing.
  for (const auto& [table, id] : {std::pair{"ledger_entries", "tp-li1"}, std::pair{"treatment_plan_items", "li1"},
                                  std::pair{"inventory_transactions", "mv1"}})
    ASSERT_TRUE(standIn_->row(table, id)) << table << " " << id << " did not reach the server";
  // The loop above has to assert first, because these lines dereference the server's rows. A
  // missing column reads as JSON null and fails the comparison instead of throwing. The device
  // sent these same authors, so the stronger proof comes later, when the dentist writes.
  EXPECT_EQ(standIn_->row("ledger_entries", "tp-li1")->value("created_by", Json()), owner.toStdString());
  EXPECT_EQ(standIn_->row("treatment_plan_items", "li1")->value("completed_by", Json()), owner.toStdString());
  EXPECT_EQ(standIn_->row("inventory_transactions", "mv1")->value("by_user_id", Json()), owner.toStdString());
  // Answered after the owner's sync and before the dentist's, so the dentist's device is the first
  // to see the answer while the owner's still holds "pending".
  ASSERT_TRUE(standIn_->answerFiling("fi1", "accepted", "TM-42", "Accepted by the payer"));
  // An answer outside the accepted words must be refused and leave the first one standing. Had it
  // been stored, the message checked below would read "no such answer".
  EXPECT_FALSE(standIn_->answerFiling("fi1", "approved", "TM-42", "no such answer"));

  // Read without another sync, so this is the owner's view from before the answer. Its filing is
  // out of date by now, which is why filings are left out of the comparisons that follow.
  const MoneyRows sent = MoneyRows::of(*device_);
  other_->sync();
  const MoneyRows received = MoneyRows::of(*other_);
  // Two empty optionals compare equal, so a row missing on both devices would pass here. The
  // assertion after the comparisons closes that gap before anything is dereferenced.
  EXPECT_EQ(received.plan, sent.plan);
  EXPECT_EQ(received.line, sent.line);
  EXPECT_EQ(received.material, sent.material);
  EXPECT_EQ(received.claim, sent.claim);
  EXPECT_EQ(received.contract, sent.contract);
  EXPECT_EQ(received.entry, sent.entry);
  EXPECT_EQ(received.request, sent.request);
  EXPECT_EQ(received.rx, sent.rx);
  EXPECT_EQ(received.labCase, sent.labCase);
  EXPECT_EQ(received.item, sent.item);
  EXPECT_EQ(received.movement, sent.movement);
  // What follows reads and writes back every row the other device received.
  ASSERT_TRUE(received.plan && received.line && received.material && received.claim && received.filing &&
              received.contract && received.entry && received.request && received.rx && received.labCase &&
              received.item && received.movement)
      << "a row did not reach the other device";
  ASSERT_TRUE(received.filing);
  EXPECT_EQ(received.filing->responseStatus, "accepted");
  EXPECT_EQ(received.filing->submissionRef, "TM-42");
  EXPECT_EQ(received.filing->responseMessage, "Accepted by the payer");
  // The owner's push left this unset and the dentist has written nothing yet, so the time was
  // filled in by the backend.
  EXPECT_TRUE(received.filing->submittedAt);
  EXPECT_EQ(received.labCase->sentDate, day);

  // The dentist's device writes each row back: its own name never replaces the
  // author, its late "pending" never the answer; it undoes the line's completion.
  const DateTime later = stamp();
  // A copy, so received keeps the state as pulled while the rows to send are edited.
  auto back = received;
  back.plan->createdBy = dentist_.userId;  // a plan's author travels, and is not believed
  // completedBy still names the owner in this row. The device does not clear it, so the empty
  // author checked at the end is the backend's doing.
  back.line->status = "In-Progress";
  back.line->completedAt = std::nullopt;
  // The local store takes both of these values when the row is pushed, so until the answer is
  // pulled again this device disagrees with the server.
  back.filing->responseStatus = "pending";
  back.filing->submissionRef = "forged";
  // For rows not edited above, the stamp is the only change. Their pushes check that a plain
  // rewrite by another member leaves content and author alone.
  for (auto* stamped :
       {&back.plan->updatedAt, &back.line->updatedAt, &back.material->updatedAt, &back.claim->updatedAt,
        &back.filing->updatedAt, &back.contract->updatedAt, &back.entry->updatedAt, &back.request->updatedAt,
        &back.rx->updatedAt, &back.labCase->updatedAt, &back.item->updatedAt, &back.movement->updatedAt})
    *stamped = later;
  // Each row is already held here, so pushRow now compares against a stored version, unlike in the
  // owner's round. For the plan the author and the stamp differ, for the material the stamp alone.
  pushRow(*other_, *back.plan);
  pushRow(*other_, *back.line);
  pushRow(*other_, *back.material);
  pushRow(*other_, *back.claim);
  pushRow(*other_, *back.filing);
  pushRow(*other_, *back.contract);
  pushRow(*other_, *back.entry);
  pushRow(*other_, *back.request);
  pushRow(*other_, *back.rx);
  pushRow(*other_, *back.labCase);
  pushRow(*other_, *back.item);
  pushRow(*other_, *back.movement);
  other_->sync();
  // The overruled author and answer must not leave their rows stuck in the queue: the pushes are
  // taken and only those fields give way.
  EXPECT_EQ(other_->outboxCount(), 0);

  device_->sync();
  const MoneyRows home = MoneyRows::of(*device_);
  // The plan was sent with the dentist's id as its author. The other rows still named the owner,
  // so they check that the dentist's session does not replace the author on an update.
  EXPECT_EQ(home.plan->createdBy, owner);
  EXPECT_EQ(home.entry->createdBy, owner);
  EXPECT_EQ(home.request->createdBy, owner);
  EXPECT_EQ(home.rx->createdBy, owner);
  EXPECT_EQ(home.labCase->createdBy, owner);
  EXPECT_EQ(home.movement->byUserId, owner);
  EXPECT_EQ(home.line->status, "In-Progress");
  EXPECT_EQ(home.line->completedBy, std::nullopt) << "nobody completed a line that left Completed";
  // The owner's device last synced before the answer was given, so this is where it first learns
  // of it, and without the dentist's "pending" or "forged".
  EXPECT_EQ(home.filing->responseStatus, "accepted");
  EXPECT_EQ(home.filing->submissionRef, "TM-42");
  EXPECT_EQ(home.filing->responseMessage, "Accepted by the payer");
  // Equal stamps on both devices show that the dentist's write did arrive. Without this check, a
  // plan refused as a whole would also have kept its author.
  EXPECT_EQ(home.plan->updatedAt, storedRow<TreatmentPlansTable>(*other_, "pl1")->updatedAt) << "the dentist's write";
  // Compared exactly, so a share rounded or passed through a narrower number type on its two trips
  // would fail.
  EXPECT_EQ(home.claim->insurerShare, 175.35);
  EXPECT_EQ(home.contract->payerNameFa, "تامین");
  EXPECT_EQ(home.labCase->expectedReturnDate, DateTime::local(2024, 5, 17));
  // Stock and movement travel as separate rows, and a pulled movement must not be applied to the
  // stock again: 8 would turn into 6.
  EXPECT_EQ(home.item->quantity, 8);
  EXPECT_EQ(home.movement->delta, -2);
  // The dentist's device agrees.
  other_->sync();
  // This device stored its own id and "pending" when it pushed. After the sync its store must hold
  // the server's values in place of those.
  EXPECT_EQ(MoneyRows::of(*other_).plan->createdBy, owner);
  EXPECT_EQ(MoneyRows::of(*other_).filing->responseStatus, "accepted");
}

}  // namespace
}  // namespace qiv::test
