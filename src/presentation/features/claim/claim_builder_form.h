#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/ledger_entry.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/procedures/procedure_catalog.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

class ClaimRepository;
class FamilyRepository;
class LedgerRepository;
class PatientCoverageRepository;
class PatientRepository;
class PayerContractRepository;
class TreatmentPlanRepository;

// What the claim builder reads once, when it opens.
struct ClaimBuilderLoaded {
  QList<ClaimSource> sources;
  // The coverages the payer field offers, in display order.
  QList<PatientCoverage> coverages;
  // Family policies an edited claim was billed under that no longer reach the patient.
  QSet<QString> notSharedNow;
  QList<PayerContract> contracts;
  QList<InsuranceClaim> patientClaims;
  QList<InsuranceClaim> householdClaims;
  QHash<QString, QList<InsuranceClaim>> claimsByPayer;
  std::optional<QString> headId;
};

struct ClaimBuilderReads {
  TreatmentPlanRepository* plans = nullptr;
  LedgerRepository* ledger = nullptr;
  PatientCoverageRepository* coverages = nullptr;
  PayerContractRepository* contracts = nullptr;
  ClaimRepository* claims = nullptr;
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
};

// The reads one after another; a failed one throws (the household's and the
// members' coverage reads are absorbed).
QCoro::Task<ClaimBuilderLoaded> loadClaimBuilder(ClaimBuilderReads reads, QString patientId,
                                                 std::optional<InsuranceClaim> edited);

// One entry of the payer field.
struct ClaimPayerItem {
  QString key;  // "cov:" + coverage id, "payer:" + payer id, or "__other__"
  QString label;
  friend bool operator==(const ClaimPayerItem&, const ClaimPayerItem&) = default;
};

// A source shown under its day.
struct ClaimSourceRow {
  bool header = false;
  QString dayText;  // a header's day
  QString sourceId;
  QString title;
  QString details;
  QString amount;
  QString note;  // "On this claim", the other claims billing it, or empty
  bool onClaim = false;
  friend bool operator==(const ClaimSourceRow&, const ClaimSourceRow&) = default;
};

// A claim line as shown.
struct ClaimLineRow {
  QString title;
  QString details;
  QString fee;
  std::optional<QString> warning;  // no service code under a contract
  std::optional<QString> danger;   // its charge was taken back
  friend bool operator==(const ClaimLineRow&, const ClaimLineRow&) = default;
};

// The claim builder page's state and everything it shows, worked out from the
// loaded lists and the user's input without reading anything again: the
// payer entries, the selection, the estimate and what Save stores. The texts
// of the other claims billing each charge are worked out once, when the
// load is applied, so that an edit never decodes those claims again.
class ClaimBuilderForm {
 public:
  static inline const QString kOther = QStringLiteral("__other__");

  // `today`: a new claim's date, the clinic's day (a calendar day, as the
  // date picker gives one).
  ClaimBuilderForm(QString patientId, std::optional<InsuranceClaim> edited, ProcedureCatalog catalog, bool fa,
                   DateTime today);

  // The load's results, in one step; the lines added meanwhile stay.
  void apply(ClaimBuilderLoaded loaded);
  void loadFailed();
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }

  const std::optional<InsuranceClaim>& edited() const { return edited_; }
  const QString& patientId() const { return patientId_; }
  bool fa() const { return fa_; }
  void setFa(bool fa);

  // Input.
  const std::optional<QString>& payerKey() const { return payerKey_; }
  // The new key; the member number it leads to (the user's own typing kept).
  QString pickPayer(const QString& key, const QString& typedMember);
  QString insurerName;
  QString memberId;
  QString referralNumber;
  QString referralCap;
  const DateTime& claimDate() const { return claimDate_; }
  const std::optional<DateTime>& dateOfService() const { return dateOfService_; }
  bool dayFollowsLines() const { return dayFollowsLines_; }
  void setClaimDate(const DateTime& day) { claimDate_ = day; }
  // A date picked by the user: the lines no longer move it.
  void setDateOfService(const DateTime& day);
  const QList<ClaimLine>& lines() const { return lines_; }
  // False when the charge is already on this claim.
  bool addSource(const QString& sourceId);
  void addCustomLine(const ClaimProcedure& procedure);
  void removeLine(int index);

  // Derived.
  const QList<ClaimSource>& sources() const { return loaded_.sources; }
  const ClaimBuilderLoaded& loadedData() const { return loaded_; }
  DateTime serviceDay() const;
  std::optional<PatientCoverage> selectedCoverage() const;
  std::optional<PayerContract> selectedContract() const;
  QList<ClaimPayerItem> payerItems() const;
  std::optional<QString> payerId() const;
  std::optional<QString> payerNameToStore() const;
  QList<ClaimProcedure> procedures() const;
  double total() const;
  std::optional<Money> ceilingBefore() const;
  std::optional<InsuranceEstimate> estimate() const;
  bool billedAlone() const;
  // The approved amount as the estimate and the claim take it: only under a
  // contract, and only a finite amount of at least 0.
  std::optional<double> referralCeiling() const;
  bool referralCapInvalid() const;
  ClaimSplit split() const;
  std::optional<double> splitToClear() const;
  QSet<QString> billedHere() const;
  QList<ClaimSourceRow> sourceRows() const;
  QList<ClaimLineRow> lineRows() const;
  QString sourceTitle(const QString& sourceId) const;

  enum class SaveCheck { ok, loading, noLines, badReferral };
  SaveCheck saveCheck() const;
  InsuranceClaim claim() const;

 private:
  void followLines();
  void prepareSourceTexts();
  const ClaimSource* sourceById(const QString& id) const;
  bool reachesHousehold(const PatientCoverage& coverage) const;

  QString patientId_;
  std::optional<InsuranceClaim> edited_;
  ProcedureCatalog catalog_;
  bool fa_;
  QString newId_;
  std::optional<QString> payerKey_;
  DateTime claimDate_;
  std::optional<DateTime> dateOfService_;
  bool dayFollowsLines_ = true;
  QList<ClaimLine> lines_;
  bool loading_ = true;
  bool failed_ = false;
  ClaimBuilderLoaded loaded_;
  QSet<QString> sourceIds_;
  QHash<QString, qsizetype> sourceIndex_;
  // Made once per load (and language): each source's line, tile texts and
  // the note naming the other claims that bill it.
  std::vector<ClaimLine> sourceLines_;
  QStringList sourceTitles_;
  QStringList sourceDetails_;
  QStringList sourceAmounts_;
  QStringList billingNotes_;
  QList<ClaimSourceDay> days_;
  QStringList dayTexts_;
};

}  // namespace qiv
