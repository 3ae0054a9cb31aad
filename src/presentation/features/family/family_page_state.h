#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient.h"
#include "domain/ledger/statement_totals.h"
#include "domain/patients/patient_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace qiv {

class FamilyRepository;
class PatientClaimSource;
class PatientLedgerSource;
class PatientRepository;

// What the household page shows, as its streams last reported it.
struct FamilyPageState {
  bool patientLoaded = false;
  std::optional<Patient> patient;
  std::optional<QString> familyId;
  bool familyLoaded = false;
  std::optional<Family> family;
  std::optional<FamilyRowState> rowState;
  bool membersLoaded = false;
  QList<Patient> members;
  // Per followed member, as last reported; a member without an entry has not reported yet.
  QHash<QString, QList<LedgerEntry>> ledgers;
  QHash<QString, QList<InsuranceClaim>> claims;
  // Whether the ledger and the claims are on this device at all.
  bool ledgerAvailable = false;
  bool claimsAvailable = false;

  // The head, only when it names a live member.
  std::optional<QString> validHead() const;
  // Members whose ledger arrived; awaited insurance from the claims read so far.
  QHash<QString, StatementTotals> totals() const;
  bool live() const { return family && familyId; }
  bool deleted() const { return !family && rowState == FamilyRowState::deleted; }
  bool notOnDevice() const { return !family && !deleted(); }
  // Every member's ledger has arrived.
  bool balanceReady() const;

  friend bool operator==(const FamilyPageState&, const FamilyPageState&) = default;
};

// Keeps the household of one patient current: the patient, the household
// row and its state, the members, and each member's ledger and claims. A
// patient moved to another household (here or elsewhere) takes the page with
// them; events of a household no longer watched are dropped.
class FamilyPageBloc : public QObject {
  Q_OBJECT
 public:
  // `ledger` and `claims` may be null: not on this device.
  FamilyPageBloc(QString patientId, PatientRepository& patients, FamilyRepository& families,
                 PatientLedgerSource* ledger, PatientClaimSource* claims, QObject* parent = nullptr);
  ~FamilyPageBloc() override;

  const FamilyPageState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }

 Q_SIGNALS:
  void stateChanged(const FamilyPageState& state);

 private:
  void onPatient();
  void watchFamily(std::optional<QString> id);
  void unwatchFamily();
  void followMembers(const QList<Patient>& members);
  void emitState();

  QString patientId_;
  PatientRepository& patients_;
  FamilyRepository& families_;
  PatientLedgerSource* ledger_;
  PatientClaimSource* claims_;
  FamilyPageState state_;
  std::unique_ptr<ValueWatch<std::optional<Patient>>> patientWatch_;
  std::unique_ptr<ValueWatch<std::optional<Family>>> familyWatch_;
  std::unique_ptr<ValueWatch<FamilyRowState>> rowStateWatch_;
  std::unique_ptr<ValueWatch<QList<Patient>>> membersWatch_;
  std::map<QString, std::unique_ptr<ValueWatch<QList<LedgerEntry>>>> ledgerWatches_;
  std::map<QString, std::unique_ptr<ValueWatch<QList<InsuranceClaim>>>> claimWatches_;
};

}  // namespace qiv
