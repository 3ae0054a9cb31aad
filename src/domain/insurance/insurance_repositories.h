#pragma once

// The stores of the insurance records: claims, electronic filings, patient
// coverages and payer contracts. Each write checks the member's right inside
// the unit that commits its row, outbox entry and audit entry: contracts need
// clinicSettingsWrite; claims, filings and coverages patientRecordsWrite
// within the patient's dentist scope (for a stored row, for its patient too);
// deleting a claim that is no draft also needs clinicSettingsWrite.

#include "core/utils/value_watch.h"
#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

// What the patient ledger does together with a claim's status move or
// deletion, in its one transaction: post an entry (a payment, or the
// reversal of one), or void an entry.
// Written in this order: the void, the reversal, the new entry.
struct ClaimLedgerChange {
  std::optional<LedgerEntry> post;
  std::optional<QString> voidEntryId;
  std::optional<LedgerEntry> reversal;
  bool isEmpty() const { return !post && !voidEntryId && !reversal; }
};

class ClaimRepository {
 public:
  static constexpr const char* kRemoteTable = "insurance_claims";
  virtual ~ClaimRepository() = default;
  // Not deleted, newest claim date first.
  virtual QCoro::Task<QList<InsuranceClaim>> getClaimsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watchClaimsForPatient(QString patientId) = 0;
  // Claims whose payer id is present (a blank one counts).
  virtual QCoro::Task<QList<InsuranceClaim>> getClaimsWithPayer() = 0;
  virtual QCoro::Task<QList<InsuranceClaim>> getClaimsForPayer(QString payerId) = 0;
  // Inserts or updates; a stored claim keeps its status (and the queued
  // payload then carries none). A soft-deleted claim comes back.
  virtual QCoro::Task<> saveClaim(InsuranceClaim claim) = 0;
  // An editor's save of `edited`, made from `opened`, the claim as the editor
  // opened it: only what the member changed lands over the claim as stored
  // now, so what another device changed meanwhile stays. Throws as saveClaim.
  virtual QCoro::Task<> saveClaimEdit(InsuranceClaim edited, InsuranceClaim opened) {
    (void)opened;
    return saveClaim(std::move(edited));
  }
  // Writes the status and the ledger change together; false, with nothing
  // written, when no live claim has the id.
  virtual QCoro::Task<bool> updateClaimStatus(QString id, QString status, ClaimLedgerChange ledger = {}) = 0;
  // The move made over `shown`, the claim as the screen showed it: its bases
  // are the shown claim's, and a filing (a move out of the draft) whose
  // stored content is another since is refused (ClaimContentChanged), with
  // nothing written. Else as updateClaimStatus.
  virtual QCoro::Task<bool> moveShownClaim(InsuranceClaim shown, QString status, ClaimLedgerChange ledger = {}) {
    return updateClaimStatus(shown.id, std::move(status), std::move(ledger));
  }
  // Soft-deletes the claim with the ledger change; an unknown id does nothing.
  virtual QCoro::Task<> deleteClaim(QString id, ClaimLedgerChange ledger = {}) = 0;
  // The undo of a removal: the claim as it stands now comes back, with what
  // another device changed of it; false, with nothing written, when it is not
  // removed now.
  virtual QCoro::Task<bool> restoreClaim(QString id) = 0;
};

class ClaimSubmissionRepository {
 public:
  static constexpr const char* kRemoteTable = "claim_submissions";
  virtual ~ClaimSubmissionRepository() = default;
  // Records a new filing, "pending".
  virtual QCoro::Task<> createPending(ClaimSubmission submission) = 0;
  // Sends the filing and its claim now; true once the backend holds both.
  virtual QCoro::Task<bool> deliver(ClaimSubmission submission) = 0;
  // Claim id to its filing updated last.
  virtual QCoro::Task<QHash<QString, ClaimSubmission>> latestByClaim(QStringList claimIds) = 0;
  // The server refused the filing, as the claim it holds is not the one
  // filed: the claim and the filing (taken off the log there) are read
  // again as it holds them. Never fails: what it could not read comes with
  // a later pull.
  virtual QCoro::Task<> readRefused(ClaimSubmission submission) = 0;
};

class PatientCoverageRepository {
 public:
  static constexpr const char* kRemoteTable = "patient_coverages";
  virtual ~PatientCoverageRepository() = default;
  // The patient's own, basic before supplementary, each by English payer name.
  virtual QCoro::Task<QList<PatientCoverage>> getForPatient(QString patientId) = 0;
  // The own ones, then the household head's coverages of the family.
  virtual QCoro::Task<QList<PatientCoverage>> getEffectiveForPatient(QString patientId) = 0;
  // Stores the coverage whole: a new one, or a removed one brought back.
  virtual QCoro::Task<> upsert(PatientCoverage coverage) = 0;
  // An editor's save of `edited`, made from `opened`, the coverage as the
  // editor opened it: only what the member changed lands over the coverage
  // as stored now, so what another device changed meanwhile stays.
  virtual QCoro::Task<> upsertEdit(PatientCoverage edited, PatientCoverage opened) {
    (void)opened;
    return upsert(std::move(edited));
  }
  virtual QCoro::Task<> softDelete(QString id) = 0;
  // The undo of a removal: the coverage as it stands now comes back, with
  // what another device changed of it meanwhile. False, with nothing
  // written, when it is not removed now (brought back already) or is gone.
  virtual QCoro::Task<bool> restore(QString id) = 0;
};

class PayerContractRepository {
 public:
  static constexpr const char* kRemoteTable = "payer_contracts";
  virtual ~PayerContractRepository() = default;
  // Active or not, by kind then English payer name.
  virtual QCoro::Task<QList<PayerContract>> getAll() = 0;
  virtual QCoro::Task<> upsert(PayerContract contract) = 0;
  // The contracts list's save of a contract it showed (`opened`): only what
  // the member changed goes over the contract as stored now, and a value
  // another device also changed is refused (ChangedElsewhereRefused).
  virtual QCoro::Task<> upsertEdit(PayerContract edited, PayerContract opened) {
    (void)opened;
    co_await upsert(std::move(edited));
  }
  virtual QCoro::Task<> softDelete(QString id) = 0;
};

// What the server function "tamin-submit-claim" answered.
struct TaminSubmitResult {
  bool ok = false;
  bool notConfigured = false;
  std::optional<QString> error;
  // Refused, nothing transmitted: the claim the server holds is not the one
  // filed (another device changed it since this desk read it).
  bool changedElsewhere = false;
  friend bool operator==(const TaminSubmitResult&, const TaminSubmitResult&) = default;
};

}  // namespace qiv
