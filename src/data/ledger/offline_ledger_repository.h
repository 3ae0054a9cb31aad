#pragma once

#include "core/utils/json.h"
#include "data/sync/sync_contract.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/payment_ledger.h"
#include "domain/patients/household_sources.h"

#include <functional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
class WriteCheck;
struct LedgerEntryRow;

// Patients' accounts in the local store (`ledger_entries`), replicated
// through sync; every write of the table goes through here. Building it
// registers the table's pull handler.
//
// Each write commits the row, its outbox entry and its audit entry in one
// transaction, and checks inside it the member's ledger right for the
// patient (and, for a stored id, for the patient it is stored under, which
// it must keep). The author stays on the device: set on the first write,
// kept after, taken from pulled rows that name one.
class OfflineLedgerRepository : public LedgerRepository, public PaymentLedger, public PatientLedgerSource {
 public:
  // The patient's insurance claims; absent while no claim repository is
  // registered, and then nothing counts as awaiting insurance.
  using ClaimsOfPatient = std::function<QCoro::Task<QList<InsuranceClaim>>(QString patientId)>;

  OfflineLedgerRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                          ClaimsOfPatient claims = {});

  QCoro::Task<std::vector<LedgerEntry>> getLedgerForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString patientId) override;
  QCoro::Task<Money> getPatientBalance(QString patientId) override;
  QCoro::Task<> addLedgerEntry(LedgerEntry entry) override;
  QCoro::Task<> deleteLedgerEntry(QString id) override;
  QCoro::Task<> restoreLedgerEntry(QString id) override;
  QCoro::Task<QSet<QString>> entryIdsInUse() override;

  QCoro::Task<Money> patientBalance(QString patientId) override;
  QCoro::Task<Money> awaitingInsurance(QString patientId) override;
  QCoro::Task<std::optional<QString>> paymentProvider(QString patientId) override;

  // One ledger write made ready to commit inside another record's unit (an
  // insurer payment with its claim's status): the queued row with its local
  // write, which checks the right as addLedgerEntry and deleteLedgerEntry do.
  struct Step {
    QueuedUpsert upsert;
    LocalWrite write;
  };
  // Checks the entry first (InvalidLedgerEntry).
  Step prepareAdd(const LedgerEntry& entry);
  // None for a missing or voided id; LedgerVoidNeedsAdmin for a member who is no admin.
  QCoro::Task<std::optional<Step>> prepareVoid(QString id);
  // The same steps from rows a caller's unit has read already (a plan line's
  // completion charge), with the writer and stamp given; the caller checks
  // the entry, and for a void the owner-or-manager rule.
  static Step addStep(const LedgerEntry& entry, const WriteCheck& check, const QString& clinicId,
                      const std::optional<QString>& userId, const DateTime& stamp);
  static Step voidStep(const LedgerEntryRow& stored, const WriteCheck& check, const DateTime& stamp);

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  // The wire payload: every column but the author.
  static Json payloadOf(const LedgerEntryRow& row);

 private:
  static Step voidedStep(const LedgerEntryRow& stored, bool voided, const WriteCheck& check, const DateTime& stamp);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  ClaimsOfPatient claims_;
};

}  // namespace qiv
