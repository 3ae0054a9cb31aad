#pragma once

#include "domain/entities/ledger_entry.h"
#include "domain/insurance/insurance_repositories.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class LedgerRepository;
class TaminClaimService;

struct ClaimState {
  enum class Kind { loading, loaded, error };
  Kind kind = Kind::loading;
  // Newest claim date first.
  QList<InsuranceClaim> claims;
  // Claim id to its latest filing.
  QHash<QString, ClaimSubmission> submissions;
  // Claim id to the insurer's payment in force on the patient ledger.
  QHash<QString, LedgerEntry> payments;
  // Claim id to the lines whose charge is no longer billable.
  QHash<QString, QList<ClaimProcedure>> takenBack;
  QString error;  // of a failed first load

  bool loaded() const { return kind == Kind::loaded; }
  friend bool operator==(const ClaimState&, const ClaimState&) = default;
};

// What an action did to the insurer payment on the patient ledger.
enum class ClaimPaymentChange { removed, reversed, posted };
enum class ClaimPaidAmountProblem { missing, notPositive, overTotal };

struct ClaimPaidResult {
  std::optional<ClaimPaymentChange> change;
  std::optional<LedgerEntry> payment;
  // What became of a payment of the claim still in force before the new one.
  std::optional<ClaimPaymentChange> replaced;
};

// The state holder of one patient's claims: the claims with their latest
// filing, the insurer payment in force and the lines taken back, and every
// action on a claim. A status move and the ledger change it brings (a
// payment posted, voided or reversed) commit as one. Each action re-reads
// the claim first and refuses with ClaimChangedException when it is no
// longer as the screen showed it.
class ClaimCubit : public QObject {
  Q_OBJECT
 public:
  ClaimCubit(LedgerRepository& ledger, QString patientId, ClaimRepository& claims,
             ClaimSubmissionRepository& submissions, TaminClaimService& tamin, ClinicSession& session,
             QObject* parent = nullptr);

  const ClaimState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }

  QCoro::Task<> load();
  // A new claim, or with `opened` (the claim as the builder opened it) an
  // edit that lands only what the member changed over the stored claim.
  QCoro::Task<> save(InsuranceClaim claim, std::optional<InsuranceClaim> opened = std::nullopt);
  // With `shown` (the claim as its card showed it), the move is made over it:
  // a filing over content changed since is refused (ClaimContentChanged) and
  // the claims read again, so that the card shows what stands.
  QCoro::Task<std::optional<ClaimPaymentChange>> updateStatus(QString claimId, QString status, QString shownStatus,
                                                              std::optional<InsuranceClaim> shown = std::nullopt);
  QCoro::Task<std::optional<ClaimPaymentChange>> reopen(QString claimId, QString shownStatus);
  QCoro::Task<ClaimPaidResult> markPaid(QString claimId, std::optional<double> amount, QString description,
                                        QString shownStatus, DateTime receivedAt);
  QCoro::Task<std::optional<ClaimPaymentChange>> deleteClaim(QString claimId, QString shownStatus);
  // The undo of a removal; false when the claim is not removed now.
  QCoro::Task<bool> restore(QString claimId);
  // Files the claim as its card showed it (`shown`; without one, as this
  // desk holds it): refused (ClaimContentChanged) where the stored claim's
  // content is another since, and by the server where the claim it holds is
  // another (a change not pulled here yet), the claim and its filings then
  // read again as the server holds them. The payer is sent the claim as the
  // clinic holds it, and only when that is what the card showed.
  QCoro::Task<TaminSubmitResult> submitToTamin(QString claimId, std::optional<InsuranceClaim> shown = std::nullopt);
  // The stored claim when it is as shown, else the refusal (ClaimChangedException).
  QCoro::Task<InsuranceClaim> current(QString claimId, QString shownStatus);

  static QString ledgerEntryIdFor(const QString& claimId) { return QStringLiteral("claim-") + claimId; }
  static std::optional<ClaimPaidAmountProblem> paidAmountProblem(const InsuranceClaim& claim,
                                                                 std::optional<double> amount);
  // The notice of a change (none for a posted payment or no change).
  static std::optional<QString> paymentChangeMessage(std::optional<ClaimPaymentChange> change, bool fa);
  // The sentence of what became of the payment a new one replaced (none when none stood).
  static std::optional<QString> replacedPaymentMessage(std::optional<ClaimPaymentChange> replaced, bool fa);
  // The sentence of a refusal an action raised; none for other failures.
  static std::optional<QString> refusalMessage(const std::exception& error, bool fa);
  static QString statusLabel(const QString& status, bool fa);
  // The ledger description of an insurer payment.
  static QString paymentDescription(const InsuranceClaim& claim, bool fa);
  // What the user is told after a filing.
  static QString filingMessage(const TaminSubmitResult& result, bool fa);

 Q_SIGNALS:
  void stateChanged(const qiv::ClaimState& state);

 private:
  struct PaymentsOf {
    std::optional<LedgerEntry> current;
    QString nextId;
  };
  struct TakeOff {
    ClaimLedgerChange ledger;
    std::optional<ClaimPaymentChange> change;
  };
  QCoro::Task<ClaimState> read();
  QCoro::Task<std::optional<InsuranceClaim>> find(QString claimId);
  QCoro::Task<> refresh();
  QCoro::Task<QList<LedgerEntry>> ledgerEntries();
  static std::optional<LedgerEntry> inForce(const QString& claimId, const QList<LedgerEntry>& ledger);
  // `idsInUse`: every entry id stored, voided ones too, none of which a new payment takes.
  static PaymentsOf paymentsOf(const QString& claimId, const QList<LedgerEntry>& ledger, const QSet<QString>& idsInUse);
  TakeOff takePaymentOff(const QString& claimId, const QList<LedgerEntry>& ledger) const;
  void emitState(ClaimState next);

  LedgerRepository& ledger_;
  QString patientId_;
  ClaimRepository& claims_;
  ClaimSubmissionRepository& submissions_;
  TaminClaimService& tamin_;
  ClinicSession& session_;
  // The patient's claims as stored: a pull or another window's change shows here too.
  std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watch_;
  ClaimState state_;
};

}  // namespace qiv
