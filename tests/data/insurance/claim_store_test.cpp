// The insurance stores on the real encrypted store: what each write commits
// (row, outbox and audit entry as one unit, a status move with its ledger
// payment), the rights checked inside the unit, kept statuses, households'
// coverages, filings and pulled rows.

#include "support/chart_store_fixture.h"
#include "support/money_literals.h"

#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_claim_submission_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/payer_contracts_table.h"
#include "domain/access/access_refused.h"
#include "domain/insurance/claim_errors.h"
#include "domain/ledger/ledger_entry_check.h"
#include "presentation/features/claim/claim_cubit.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Runs five insurance and ledger repositories over one store, sharing its engine, session and
// permissions, so a test can write through one and see the effect in another. Writes go in through
// a repository, and rows from elsewhere come in through pull(), which hands them to the engine's
// handler for the table. Results are read back as raw rows, as outbox payloads or through the
// repositories. Tests change the signed-in role midway, and each later write is judged by the role
// of that moment. The last test needs no store: it feeds scripted answers to the Tamin service.
class InsuranceStore : public ChartStoreFixture {
 protected:
  // The base comes first, because the database, engine and permissions dereferenced here must
  // already exist. The ledger is built before the claims repository, which receives a plain
  // pointer to it and posts claim payments through it.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    ledger_ = std::make_unique<OfflineLedgerRepository>(*db_, *engine_, session_, *permissions_);
    claims_ = std::make_unique<OfflineClaimRepository>(*db_, *engine_, session_, *permissions_, ledger_.get());
    coverages_ = std::make_unique<OfflinePatientCoverageRepository>(*db_, *engine_, session_, *permissions_);
    contracts_ = std::make_unique<OfflinePayerContractRepository>(*db_, *engine_, session_, *permissions_);
    filings_ = std::make_unique<OfflineClaimSubmissionRepository>(*db_, *engine_, session_, *permissions_, nullptr);
  }
  // Takes things down in the reverse order of SetUp: the claims repository goes before the ledger
  // it points to, and all the repositories go before the base tears down the store they refer to.
  void TearDown() override {
    filings_.reset();
    contracts_.reset();
    coverages_.reset();
    claims_.reset();
    ledger_.reset();
    ChartStoreFixture::TearDown();
  }
  // A claim whose numbers agree: one procedure of 1000, split into 700 for the insurer and 300 for
  // the patient. The payer name stays unset, which the payload check of the first test relies on.
  static InsuranceClaim claim(const QString& id, const QString& status = QStringLiteral("draft"),
                              const QString& patient = QStringLiteral("patient-1")) {
    InsuranceClaim c;
    c.id = id;
    c.patientId = patient;
    c.claimDate = DateTime::local(2024, 5, 2, 9);
    c.status = status;
    c.totalAmount = 1000;
    c.proceduresList = QStringLiteral(R"([{"code":"D2740","description":"Crown","fee":1000.0,"source":"tp-1"}])");
    c.payerId = QStringLiteral("dana");
    c.insurerShare = 700;
    c.patientShare = 300;
    return c;
  }
  // Gives the queued payloads of one table in the order of their outbox ids, so back() is the
  // latest write. Audit entries and other tables are left out; outboxCount() is the figure that
  // includes them. The texts are copied out inside the store call, since a result row is only read
  // there, and parsed afterwards.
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
  // Reads the row past the repository, so a deleted claim is still found and the status appears
  // exactly as stored: "sent" stays "sent" here, while the repository's statusKey() gives
  // "submitted". Empty when there is no such row.
  std::optional<InsuranceClaimRow> storedClaim(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<InsuranceClaimsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::optional<LedgerEntryRow> storedEntry(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<LedgerEntriesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // Applies a row as the engine does for one that arrives from elsewhere, inside a transaction of
  // its own. It makes no rights check on the signed-in user and adds nothing to the outbox, so
  // counts taken around a pull stay comparable.
  void pull(const QString& table, const Json& row) {
    runTask(db_->transaction([this, table, row](Connection& c) { engine_->handlerFor(table)->applyRow(c, row); }));
  }
  // Name the expected exception type; T follows from the task. The write must fail with that type
  // and leave the outbox and audit counts as they were. The counts say nothing about the row
  // itself, so a test that cares about its contents reads it afterwards. A failed ASSERT here ends
  // only this helper, not the calling test.
  template <typename Refusal, typename T>
  void refusedLeavesNothing(QCoro::Task<T> write) {
    const int outboxBefore = outboxCount();
    const int audit = auditCount();
    auto error = failureOf(std::move(write));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), Refusal);
    EXPECT_EQ(outboxCount(), outboxBefore);
    EXPECT_EQ(auditCount(), audit);
  }

  // Declared before claims_, so that even plain member destruction, which runs in reverse order,
  // removes the claims repository before the ledger it points to.
  std::unique_ptr<OfflineLedgerRepository> ledger_;
  std::unique_ptr<OfflineClaimRepository> claims_;
  std::unique_ptr<OfflinePatientCoverageRepository> coverages_;
  std::unique_ptr<OfflinePayerContractRepository> contracts_;
  std::unique_ptr<OfflineClaimSubmissionRepository> filings_;
};

// The first save creates the row and sends its status; a later save of the same id sends the other
// fields without one. The status then changes only through updateClaimStatus, and an edit made
// from an old copy cannot carry "draft" over a later status.
TEST_F(InsuranceStore, ASaveKeepsAStoredStatusAndSendsNone) {
  runTask(claims_->saveClaim(claim("k1")));
  auto sent = outbox(QStringLiteral("insurance_claims"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["status"], "draft");
  QStringList keys;
  for (const auto& [key, value] : sent[0].items()) keys << QString::fromStdString(key);
  // The keys are compared in order as well as by name. payer_name is among them although the claim
  // has none, so an unset value still travels as a key.
  EXPECT_EQ(keys,
            (QStringList{"id", "patient_id", "claim_date", "status", "total_amount", "procedures_list", "payer_name",
                         "member_id", "date_of_service", "payer_id", "insurer_share", "patient_share",
                         "referral_number", "referral_ceiling", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(outboxCount(), 2) << "the row and its audit entry";

  InsuranceClaim edited = claim("k1");
  edited.payerName = std::nullopt;
  edited.totalAmount = 900;
  runTask(claims_->saveClaim(edited));
  EXPECT_EQ(storedClaim("k1")->totalAmount, 900);
  sent = outbox(QStringLiteral("insurance_claims"));
  EXPECT_FALSE(sent.back().contains("status"));

  // Past its draft a live claim is no longer edited: the save is refused inside its unit.
  ASSERT_TRUE(runTask(claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("submitted"))));
  // Counted after the move to submitted, which queues entries of its own; the refused save must
  // add nothing to this figure.
  const int queuedBefore = outboxCount();
  InsuranceClaim late = edited;
  late.totalAmount = 5;
  const auto refused = failureOf(claims_->saveClaim(late));
  ASSERT_TRUE(refused);
  EXPECT_THROW(std::rethrow_exception(refused), ClaimChangedException);
  EXPECT_EQ(storedClaim("k1")->totalAmount, 900);
  EXPECT_EQ(outboxCount(), queuedBefore);

  // A deleted claim comes back with its status when saved again (undo of a delete).
  signInAs(UserRole::owner);
  // Needs the owner, because the claim is submitted by now. The delete only marks the row: the
  // patient's list no longer shows it, and a status move on it answers false instead of throwing.
  runTask(claims_->deleteClaim(QStringLiteral("k1")));
  EXPECT_TRUE(runTask(claims_->getClaimsForPatient(QStringLiteral("patient-1"))).isEmpty());
  EXPECT_FALSE(runTask(claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("denied"))));
  runTask(claims_->saveClaim(edited));
  // The saved copy still says "draft", yet the claim returns as submitted: the status kept in the
  // deleted row wins over the one in the argument.
  EXPECT_EQ(runTask(claims_->getClaimsForPatient(QStringLiteral("patient-1"))).at(0).statusKey(), "submitted");
}

// A status move is conditioned on the status it moves from, inside its unit:
// a Paid pulled between the move's read and its write stays, with its payment.
// Before, the move wrote Denied over it while the payment stayed on the ledger.
TEST_F(InsuranceStore, AStatusMoveNeverOverwritesAStatusPulledMeanwhile) {
  runTask(claims_->saveClaim(claim("k1")));
  ASSERT_TRUE(runTask(claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("submitted"))));
  const int queuedBefore = outboxCount();
  // The move reads the claim first; the pull is posted to the store before the move's unit.
  QCoro::Task<bool> move = claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("denied"));
  // The 2030 stamp makes this row newer than the local one, as an older copy would be skipped and
  // the move would then meet no conflict.
  pull(QStringLiteral("insurance_claims"), Json{{"id", "k1"},
                                                {"patient_id", "patient-1"},
                                                {"claim_date", "2024-05-02T05:30:00Z"},
                                                {"status", "paid"},
                                                {"total_amount", 1000},
                                                {"procedures_list", "[]"},
                                                {"clinic_id", "clinic-1"},
                                                {"updated_at", "2030-01-01T00:00:00Z"}});
  // The move is awaited only now, after the pull has committed. Awaiting it earlier would let it
  // finish on the submitted claim, and the race would not be tested.
  const auto refused = failureOf(std::move(move));
  ASSERT_TRUE(refused);
  EXPECT_THROW(std::rethrow_exception(refused), ClaimChangedException);
  EXPECT_EQ(storedClaim("k1")->status, "paid");
  EXPECT_EQ(outboxCount(), queuedBefore) << "nothing of the move is queued";
}

TEST_F(InsuranceStore, AStatusMoveAndItsPaymentCommitTogether) {
  session_.role = UserRole::owner;
  session_.bumpRevision();
  runTask(claims_->saveClaim(claim("k1", QStringLiteral("submitted"))));
  ASSERT_TRUE(runTask(claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("submitted"))));
  // The amount, 650, differs on purpose from the claim's insurer share of 700: finding 650 on the
  // ledger shows that the entry is stored as given and not worked out from the claim.
  LedgerEntry payment;
  payment.id = QStringLiteral("claim-k1");
  payment.patientId = QStringLiteral("patient-1");
  payment.type = QStringLiteral("Payment");
  payment.amount = 650_money;
  payment.date = DateTime::local(2024, 5, 9, 12);
  payment.description = QStringLiteral("Insurance payment — Dana Insurance");
  const int before = outboxCount();
  ASSERT_TRUE(runTask(claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("paid"), {.post = payment})));
  EXPECT_EQ(storedClaim("k1")->status, "paid");
  EXPECT_EQ(storedEntry("claim-k1")->amount, 650);
  EXPECT_EQ(outboxCount(), before + 4) << "two rows and two audit entries";

  // A payment the ledger refuses leaves the status as it was: one unit.
  LedgerEntry bad = payment;
  // A new id makes this a separate entry and not a second write of the stored payment. The entry
  // is what gets refused, and the status move to submitted has to be undone with it.
  bad.id = QStringLiteral("claim-k1~2");
  bad.amount = Money::fromReal(-1);
  bad.type = QStringLiteral("Charge");
  refusedLeavesNothing<InvalidLedgerEntry>(
      claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("submitted"), {.post = bad}));
  EXPECT_EQ(storedClaim("k1")->status, "paid");

  // The void of the payment goes with the move off paid.
  ASSERT_TRUE(runTask(
      claims_->updateClaimStatus(QStringLiteral("k1"), QStringLiteral("submitted"), {.voidEntryId = "claim-k1"})));
  // Voiding keeps the ledger row and marks it deleted, so the entry can still be read by its id.
  EXPECT_TRUE(storedEntry("claim-k1")->deleted);
  EXPECT_EQ(storedClaim("k1")->status, "submitted");
}

TEST_F(InsuranceStore, RightsAreCheckedInsideTheWrites) {
  runTask(claims_->saveClaim(claim("k1", QStringLiteral("draft"))));
  runTask(claims_->saveClaim(claim("k2")));
  // Leaving the draft is the only difference between k1 and k2, so the two deletes below differ by
  // status alone.
  ASSERT_TRUE(runTask(claims_->updateClaimStatus(QStringLiteral("k2"), QStringLiteral("submitted"))));
  // A dentist deletes a draft, but a submitted claim needs the clinic settings right.
  runTask(claims_->deleteClaim(QStringLiteral("k1")));
  refusedLeavesNothing<AccessRefused>(claims_->deleteClaim(QStringLiteral("k2")));
  // The same contract is refused here and accepted from the owner further down, which shows that
  // the role decides and not the contents.
  PayerContract contract{.id = QStringLiteral("c1"), .payerId = QStringLiteral("dana")};
  refusedLeavesNothing<AccessRefused>(contracts_->upsert(contract));
  // An assistant linked to another dentist writes none of this patient's insurance.
  signInAs(UserRole::assistant, {QStringLiteral("dr-other")});
  // k3 is an id not used before, so the refusal rests on the patient and not on a claim already
  // stored.
  refusedLeavesNothing<AccessRefused>(claims_->saveClaim(claim("k3")));
  PatientCoverage cover{
      .id = QStringLiteral("cov"), .patientId = QStringLiteral("patient-1"), .payerId = QStringLiteral("dana")};
  refusedLeavesNothing<AccessRefused>(coverages_->upsert(cover));
  // The clinic settings right writes the contract.
  signInAs(UserRole::owner);
  runTask(contracts_->upsert(contract));
  EXPECT_EQ(runTask(contracts_->getAll()).size(), 1);
}

// A claim that went past its draft stays part of the books once reopened,
// whichever way the device learnt of its status: its delete keeps needing the
// clinic settings right, and neither an edit of the draft nor a pulled draft
// takes the mark away. Nothing of it travels.
TEST_F(InsuranceStore, AClaimThatLeftItsDraftStaysLockedOnceReopened) {
  // A draft is stamped one day later than any other status. Pulled after "denied", it is therefore
  // the newer copy and really replaces the status; with equal or earlier stamps the test could
  // pass without the draft being applied. Comparing with a std::string compares the text, not the
  // pointers.
  const auto pulledAs = [](const char* id, const char* status) {
    return Json{{"id", id},
                {"patient_id", "patient-1"},
                {"claim_date", "2024-05-02T05:30:00Z"},
                {"status", status},
                {"total_amount", 1000},
                {"procedures_list", "[]"},
                {"clinic_id", "clinic-1"},
                {"updated_at", status == std::string("draft") ? "2030-01-02T00:00:00Z" : "2030-01-01T00:00:00Z"}};
  };
  // Four claims cover the ways in: "moved" leaves its draft and returns by this device's own moves
  // and is then edited, "pulled" does so by pulls alone, while "fresh" and "pulledDraft" never
  // leave it and serve as the counterpart.
  runTask(claims_->saveClaim(claim("moved")));
  ASSERT_TRUE(runTask(claims_->updateClaimStatus(QStringLiteral("moved"), QStringLiteral("submitted"))));
  ASSERT_TRUE(runTask(claims_->updateClaimStatus(QStringLiteral("moved"), QStringLiteral("draft"))));
  runTask(claims_->saveClaim(claim("moved")));
  pull(QStringLiteral("insurance_claims"), pulledAs("pulled", "denied"));
  pull(QStringLiteral("insurance_claims"), pulledAs("pulled", "draft"));
  runTask(claims_->saveClaim(claim("fresh")));
  pull(QStringLiteral("insurance_claims"), pulledAs("pulledDraft", "draft"));
  for (const char* id : {"moved", "pulled"}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(storedClaim(id)->status.toLower(), "draft");
    EXPECT_TRUE(storedClaim(id)->leftDraft);
    refusedLeavesNothing<AccessRefused>(claims_->deleteClaim(QString::fromLatin1(id)));
  }
  for (const auto& sent : outbox(QStringLiteral("insurance_claims"))) EXPECT_FALSE(sent.contains("left_draft"));
  QHash<QString, bool> read;
  // The mark must also reach the domain object, not only the row, so that callers of the
  // repository can tell a reopened claim from a draft that never left.
  for (const InsuranceClaim& c : runTask(claims_->getClaimsForPatient(QStringLiteral("patient-1"))))
    read.insert(c.id, c.leftDraft);
  EXPECT_EQ(read, (QHash<QString, bool>{{"moved", true}, {"pulled", true}, {"fresh", false}, {"pulledDraft", false}}));
  // Drafts that never left are the dentist's to delete; the settings right deletes the others.
  runTask(claims_->deleteClaim(QStringLiteral("fresh")));
  runTask(claims_->deleteClaim(QStringLiteral("pulledDraft")));
  signInAs(UserRole::owner);
  runTask(claims_->deleteClaim(QStringLiteral("moved")));
  EXPECT_TRUE(storedClaim("moved")->deleted);
}

TEST_F(InsuranceStore, AClaimIdOfOnePatientIsNotTakenUnderAnother) {
  runTask(claims_->saveClaim(claim("k1")));
  // An assistant of the dentist who sees patient-2, not patient-1.
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-2', 0, 1800, 'op1', 'dr-other', "
                     "'clinic-1', 0, 0);"));
  // The appointment just inserted is what links dr-other to patient-2. Without it the save of k2
  // would be refused too, and the refusal of k1 below would prove nothing about the claim's stored
  // patient.
  signInAs(UserRole::assistant, {QStringLiteral("dr-other")});
  runTask(claims_->saveClaim(claim("k2", QStringLiteral("draft"), QStringLiteral("patient-2"))));
  EXPECT_EQ(storedClaim("k2")->patientId, "patient-2") << "the assistant writes its own dentist's patient's claims";
  // The same save under the id of patient-1's claim would move that claim into the assistant's reach.
  refusedLeavesNothing<AccessRefused>(
      claims_->saveClaim(claim("k1", QStringLiteral("draft"), QStringLiteral("patient-2"))));
  // The helper compared only counts; this shows that the row still belongs to patient-1. The
  // rights check must therefore look at the stored claim's patient as well as the one in the
  // argument.
  EXPECT_EQ(storedClaim("k1")->patientId, "patient-1");
}

TEST_F(InsuranceStore, EffectiveCoveragesFollowTheHouseholdHead) {
  sql(
      QStringLiteral("INSERT INTO families (id, created_at, clinic_id, updated_at, head_of_household_patient_id) "
                     "VALUES ('f1', 0, 'clinic-1', 0, 'head')"));
  for (const char* id : {"head", "member"})
    sql(QStringLiteral("INSERT INTO patients (id, first_name, last_name, clinic_id, updated_at, created_at, family_id) "
                       "VALUES ('%1', 'A', 'B', 'clinic-1', 0, 0, 'f1')")
            .arg(QString::fromLatin1(id)));
  // The payer names run against the expected order: Z on the head's basic cover and A on the
  // supplementary one, C and B on the member's. Sorting by name would give the reverse within each
  // person.
  const auto cover = [](const char* id, const char* patient, const char* kind, const char* name, bool family) {
    return PatientCoverage{.id = QString::fromLatin1(id),
                           .patientId = QString::fromLatin1(patient),
                           .payerId = QStringLiteral("dana"),
                           .payerNameEn = QString::fromLatin1(name),
                           .kind = QString::fromLatin1(kind),
                           .active = true,
                           .coversFamily = family};
  };
  runTask(coverages_->upsert(cover("h-basic", "head", "basic", "Z", true)));
  runTask(coverages_->upsert(cover("h-own", "head", "supplementary", "A", false)));
  runTask(coverages_->upsert(cover("m-sup", "member", "supplementary", "B", false)));
  runTask(coverages_->upsert(cover("m-basic", "member", "basic", "C", false)));
  QStringList ids;
  for (const auto& c : runTask(coverages_->getEffectiveForPatient(QStringLiteral("member")))) ids << c.id;
  // Own coverages come first, basic before supplementary although m-sup was saved earlier. The
  // head's follow, and only those that cover the family: h-basic is last despite being basic, and
  // h-own is missing.
  EXPECT_EQ(ids, (QStringList{"m-basic", "m-sup", "h-basic"}));
  ids.clear();
  for (const auto& c : runTask(coverages_->getEffectiveForPatient(QStringLiteral("head")))) ids << c.id;
  EXPECT_EQ(ids, (QStringList{"h-basic", "h-own"})) << "the head gets only the own ones";
  // Only the head's patient row changes; the family f1 still names that patient as its head. The
  // lookup must therefore compare the head's own family too, which leaves m-basic and m-sup.
  sql(QStringLiteral("UPDATE patients SET family_id = 'f2' WHERE id = 'head'"));
  EXPECT_EQ(runTask(coverages_->getEffectiveForPatient(QStringLiteral("member"))).size(), 2)
      << "a head who left the household covers nobody";
  const int before = outboxCount();
  // Deleting an unknown id is quietly ignored: no exception, and nothing queued for a row that
  // does not exist.
  runTask(coverages_->softDelete(QStringLiteral("no-such")));
  EXPECT_EQ(outboxCount(), before);
}

TEST_F(InsuranceStore, PulledRowsTakeTheirDefaultsAndNeverTheDevicesTime) {
  // The row has no kind and no active flag, so the values read back below, supplementary and
  // active, are the defaults for absent keys.
  pull(QStringLiteral("payer_contracts"), Json{{"id", "c9"},
                                               {"payer_id", "dana"},
                                               {"patient_share_percent", 30},
                                               {"clinic_id", "clinic-1"},
                                               {"updated_at", "2024-05-01T10:00:00Z"}});
  const auto contracts = runTask(contracts_->getAll());
  ASSERT_EQ(contracts.size(), 1);
  EXPECT_EQ(contracts[0].kind, "supplementary");
  EXPECT_EQ(contracts[0].patientSharePercent, 30.0);
  EXPECT_TRUE(contracts[0].active);
  // A claim without a readable claim date is skipped; one with "sent" keeps it.
  pull(QStringLiteral("insurance_claims"), Json{{"id", "k-nodate"},
                                                {"patient_id", "patient-1"},
                                                {"clinic_id", "clinic-1"},
                                                {"updated_at", "2024-05-01T10:00:00Z"}});
  EXPECT_FALSE(storedClaim("k-nodate"));
  pull(QStringLiteral("insurance_claims"), Json{{"id", "k-sent"},
                                                {"patient_id", "patient-1"},
                                                {"claim_date", "2024-05-01T08:00:00Z"},
                                                {"status", "sent"},
                                                {"clinic_id", "clinic-1"},
                                                {"updated_at", "2024-05-01T10:00:00Z"}});
  EXPECT_EQ(storedClaim("k-sent")->status, "sent");
  // The only claim listed, as the undated one was never stored. Its raw status "sent" is read as
  // submitted without the row being rewritten.
  EXPECT_EQ(runTask(claims_->getClaimsForPatient(QStringLiteral("patient-1"))).at(0).statusKey(), "submitted");
  // An older copy does not overwrite the newer one stored here.
  pull(QStringLiteral("insurance_claims"), Json{{"id", "k-sent"},
                                                {"patient_id", "patient-1"},
                                                {"claim_date", "2024-05-01T08:00:00Z"},
                                                {"status", "paid"},
                                                {"clinic_id", "clinic-1"},
                                                {"updated_at", "2024-04-01T10:00:00Z"}});
  EXPECT_EQ(storedClaim("k-sent")->status, "sent");

  // Filings: the one updated last wins; a status outside the four reads pending.
  for (const auto& [id, stamp, status] :
       {std::tuple{"s1", "2024-05-01T10:00:00Z", "ACCEPTED"}, std::tuple{"s2", "2024-05-02T10:00:00Z", "queued"}})
    pull(QStringLiteral("claim_submissions"), Json{{"id", id},
                                                   {"claim_id", "k-sent"},
                                                   {"response_status", status},
                                                   {"clinic_id", "clinic-1"},
                                                   {"updated_at", stamp}});
  // s2 is a day newer than s1, so its unknown "queued" gives pending even though the older filing
  // was accepted: the choice goes by time, not by how good the answer is.
  auto latest = runTask(filings_->latestByClaim({QStringLiteral("k-sent")}));
  EXPECT_EQ(latest.value(QStringLiteral("k-sent")).id, "s2");
  EXPECT_EQ(latest.value(QStringLiteral("k-sent")).statusKey(), "pending");
  EXPECT_TRUE(runTask(filings_->latestByClaim({})).isEmpty());

  runTask(filings_->createPending({QStringLiteral("s3"), QStringLiteral("k-sent"), QStringLiteral("tamin"), {}, {}}));
  // Pulled filings queue nothing, so the last payload is that of s3. Its two empty fields do not
  // appear as keys, unlike the unset payer name of a claim.
  const Json sent = outbox(QStringLiteral("claim_submissions")).back();
  QStringList keys;
  for (const auto& [key, value] : sent.items()) keys << QString::fromStdString(key);
  EXPECT_EQ(keys, (QStringList{"id", "claim_id", "payer", "response_status", "clinic_id", "updated_at", "deleted"}));
  // A filing needs a stored claim; for an unknown id the unit fails and neither the filing nor its
  // audit entry is queued.
  refusedLeavesNothing<ClaimChangedException>(
      filings_->createPending({QStringLiteral("s4"), QStringLiteral("no-claim"), QStringLiteral("tamin"), {}, {}}));
}

TEST(TaminServiceTest, AnswersBecomeResults) {
  struct Case {
    const char* name;
    int status;
    Json body;
    // When set, the sender throws instead of answering, and the status and body of the case are
    // not used.
    bool throws;
    TaminSubmitResult expected;
    // Both an input and a switch for the expected request: with a digest the body carries
    // filedDigest, without one the key is absent. The default lets most cases leave it out.
    std::optional<QString> filedDigest = std::nullopt;
  };
  // Expected values by position: accepted, which 200 gives whatever the body; service unavailable,
  // for 501 and the unconfigured 503; the error text, taken from the "error" key, a non-empty
  // plain string or the exception; and last the changed claim, set for 409 with "claim_changed"
  // but not for 409 with another code.
  const Case cases[] = {
      {"accepted", 200, Json{{"anything", 1}}, false, {true, false, std::nullopt}},
      {"accepted over the content named", 200, Json(), false, {true, false, std::nullopt}, QStringLiteral("d1")},
      {"the claim held there is another",
       409,
       Json{{"error", "claim_changed"}},
       false,
       {false, false, QStringLiteral("claim_changed"), true},
       QStringLiteral("d1")},
      {"another refusal of that status", 409, Json{{"error", "QV409"}}, false, {false, false, QStringLiteral("QV409")}},
      {"not configured",
       503,
       Json{{"error", "tamin_not_configured"}},
       false,
       {false, true, QStringLiteral("tamin_not_configured")}},
      {"not implemented", 501, Json(), false, {false, true, std::nullopt}},
      {"plain text", 500, Json("gateway down"), false, {false, false, QStringLiteral("gateway down")}},
      {"no body", 500, Json(""), false, {false, false, std::nullopt}},
      {"object without error", 422, Json{{"message", "x"}}, false, {false, false, std::nullopt}},
      {"no answer", 0, Json(), true, {false, false, QStringLiteral("unreachable")}},
  };
  for (const Case& c : cases) {
    Json sentBody;
    // The lambda is a coroutine that reaches sentBody and c by reference through its closure, so
    // these and the service must outlive the task; runTask finishes it within the same pass of the
    // loop.
    TaminClaimService service([&](Json body) -> QCoro::Task<TaminClaimService::Answer> {
      // Kept before the possible throw, so the request can be checked even in the case that gets
      // no answer.
      sentBody = body;
      if (c.throws) throw AppException(QStringLiteral("unreachable"));
      co_return TaminClaimService::Answer{c.body, c.status};
    });
    EXPECT_EQ(runTask(service.submit(QStringLiteral("k1"), QStringLiteral("s1"), c.filedDigest)), c.expected) << c.name;
    // Compared as text, which fixes the order of the keys as well as their values.
    EXPECT_EQ(toJsonText(sentBody), c.filedDigest
                                        ? QStringLiteral(R"({"submissionId":"s1","claimId":"k1","filedDigest":"d1"})")
                                        : QStringLiteral(R"({"submissionId":"s1","claimId":"k1"})"))
        << c.name;
  }
}

}  // namespace
}  // namespace qiv::test
