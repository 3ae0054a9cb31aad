#pragma once

// What the chart needs of treatment plans, the ledger, the procedure catalog
// and stock. The chart reads plan lines and ledger entries and writes only a
// generated plan; the plan, ledger and stock features implement these.

#include "core/utils/money.h"
#include "core/utils/value_watch.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/ledger_entry.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/treatment_material_repository.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

// One line of a treatment plan. The completion and acceptance stamps stay
// with the plan repository.
struct TreatmentPlanItem {
  QString id;
  QString planId;
  std::optional<int> toothNumber;  // FDI; none for a line without a tooth
  QString procedureCode;           // "D2391"
  QString description;
  Money fee;                                   // 0 or below: not priced
  QString status = QStringLiteral("Planned");  // exactly "Planned", "In-Progress" or "Completed"
  int sequenceOrder = 0;
  QString acceptance = QStringLiteral("Undecided");  // "Undecided", "Accepted" or "Declined"
  int visitNumber = 1;
  std::optional<QString> completedBy;  // who completed it, on this device only

  friend bool operator==(const TreatmentPlanItem&, const TreatmentPlanItem&) = default;
};

// A completion of one line: its status, its charge and the stock moves of its
// materials, written in one unit.
struct PlanLineCompletion {
  QString lineId;
  // The fee the screen showed; another stored fee refuses the completion.
  Money shownFee;
  // The line as the screen showed it: the completion is made over it, and
  // refused where the stored line's work (tooth, procedure, description,
  // plan) is another since. None: the caller read the stored line itself.
  std::optional<TreatmentPlanItem> shown;
  // When given, the line's planned materials first (the unconsumed ones not
  // listed are removed).
  std::optional<std::vector<TreatmentMaterial>> confirmedMaterials;
  // The charge of the line as stored, for the patient of its stored plan,
  // dated at the completion stamp, or none (a line without a fee).
  std::function<std::optional<LedgerEntry>(const TreatmentPlanItem& line, const QString& patientId, const DateTime& at)>
      charge;
};

struct PlanLineCompleted {
  DateTime completedAt;               // the line's completion stamp (whole seconds)
  QString priorStatus;                // the line's status just before
  std::optional<LedgerEntry> charge;  // as posted
  MaterialTake take;
};

// The undo of a completion: stock back, the charge voided, the status restored.
struct PlanLineUndo {
  QString lineId;
  // The completion instant the undo was offered for: a charge dated in
  // another second means the line was completed again since.
  std::optional<DateTime> completedAt;
  // The status to restore when the charge (if any) is that completion's;
  // otherwise "Planned".
  std::optional<QString> priorStatus;
  std::optional<DateTime> priorAt;
};

// Bare notices: `changed` after each committed change of a patient's plan or
// line rows; none on subscribing.
class PlanChangeWatch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void changed();
};

// The one store of treatment plans and their lines. Every write commits its
// rows, the settled plan (status and estimate from its lines), the outbox and
// audit entries in one unit, under the plan write guard: the chart write
// right (ChartWriteRefused) and the dentist scope of the patient of the
// stored and of the incoming rows (DoctorScopeRefused, or a retryable
// AccessRefused while the scope is not known).
class TreatmentPlanRepository {
 public:
  static constexpr const char* kPlansTable = "treatment_plans";
  static constexpr const char* kItemsTable = "treatment_plan_items";

  virtual ~TreatmentPlanRepository() = default;
  // The patient's live plans, newest plan date first.
  virtual QCoro::Task<std::vector<TreatmentPlan>> getPlansForPatient(QString patientId) = 0;
  // The plan's live lines, in sequence order.
  virtual QCoro::Task<std::vector<TreatmentPlanItem>> getItemsForPlan(QString planId) = 0;
  // The same for several plans in one read; a plan without lines has no entry.
  virtual QCoro::Task<QHash<QString, std::vector<TreatmentPlanItem>>> getItemsForPlans(QStringList planIds) = 0;
  // Writes a new plan with its lines, their planned materials, their sync
  // entries and the plan's derived status and total in ONE transaction: a
  // failure leaves no part of it.
  virtual QCoro::Task<> savePlanWithItems(TreatmentPlan plan, std::vector<TreatmentPlanItem> items,
                                          std::vector<TreatmentMaterial> materials = {}) = 0;

  virtual std::unique_ptr<ValueWatch<QList<TreatmentPlan>>> watchPlansForPatient(QString patientId) = 0;
  virtual std::unique_ptr<PlanChangeWatch> watchPlanChanges(QString patientId) = 0;

  // Status and estimate stored as given.
  virtual QCoro::Task<> savePlan(TreatmentPlan plan) = 0;
  // Lines (with their materials) added to a stored plan, settled with it.
  virtual QCoro::Task<> savePlanItems(QString planId, std::vector<TreatmentPlanItem> items,
                                      std::vector<TreatmentMaterial> materials = {}) = 0;
  virtual QCoro::Task<> savePlanItem(TreatmentPlanItem item) = 0;
  // Starts the visit's planned lines that are not declined; quietly nothing
  // without the right or the scope.
  virtual QCoro::Task<> startVisit(QString planId, int visitNumber) = 0;
  virtual QCoro::Task<> updateItemStatus(QString itemId, QString status) = 0;
  virtual QCoro::Task<> undoItemCompletion(QString itemId, QString status) = 0;
  virtual QCoro::Task<> updateItemAcceptance(QString itemId, QString acceptance) = 0;
  virtual QCoro::Task<> updateItemVisit(QString itemId, int visitNumber) = 0;
  // `shown` is the fee the screen showed: another fee stored since refuses
  // the write (PlanLineChanged), so nobody's price is replaced unseen.
  virtual QCoro::Task<> updateItemFee(QString itemId, Money fee, std::optional<Money> shown = std::nullopt) = 0;
  virtual QCoro::Task<> updatePlanStatus(QString planId, QString status) = 0;
  // The plan and its live lines; their unconsumed materials go with them and
  // what was taken for them returns to stock. Refused (PlanLineChanged) while
  // a line is completed.
  virtual QCoro::Task<> deletePlan(QString planId) = 0;
  // Likewise for one line.
  virtual QCoro::Task<> deletePlanItem(QString itemId) = 0;

  // Refused with PlanLineChanged (removed, alreadyCompleted, repriced) before
  // anything is written.
  virtual QCoro::Task<PlanLineCompleted> completeItem(PlanLineCompletion completion) = 0;
  // Refused with PlanLineChanged (removed, changedSinceCompleted), and with
  // ChartWriteRefused(chargedCompletion) when the line carries a charge and
  // the member is neither an owner nor a manager.
  virtual QCoro::Task<> undoCompletion(PlanLineUndo undo) = 0;
};

// The patient ledger: every write of `ledger_entries` goes through it.
class LedgerRepository {
 public:
  static constexpr const char* kRemoteTable = "ledger_entries";

  virtual ~LedgerRepository() = default;
  // The patient's entries that are not voided, newest first.
  virtual QCoro::Task<std::vector<LedgerEntry>> getLedgerForPatient(QString patientId) = 0;
  // The same list, again after every change of the ledger.
  virtual std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString patientId) = 0;
  // The rounded balance of those entries; positive: the patient owes.
  virtual QCoro::Task<Money> getPatientBalance(QString patientId) = 0;
  // Checks the entry (InvalidLedgerEntry) and writes it, live, with its sync
  // and audit rows in one unit; the member's ledger right for the patient is
  // checked inside it (AccessRefused). An id already stored is written over
  // and made live again, keeping its author, but never under another patient.
  virtual QCoro::Task<> addLedgerEntry(LedgerEntry entry) = 0;
  // Voids the entry (it stays, marked deleted): owners and managers only
  // (LedgerVoidNeedsAdmin). A missing or voided id does nothing.
  virtual QCoro::Task<> deleteLedgerEntry(QString id) = 0;
  // Brings a voided entry back as it was posted (its amount, type, patient
  // and day are never written anew): owners and managers only
  // (LedgerVoidNeedsAdmin). A missing or live id does nothing.
  virtual QCoro::Task<> restoreLedgerEntry(QString id) = 0;
  // Every entry id stored, voided ones too: a new entry's id (and so its
  // receipt number) is chosen among the ones not taken.
  virtual QCoro::Task<QSet<QString>> entryIdsInUse() = 0;
};

// One catalog procedure as plan generation prices it.
struct CatalogProcedure {
  QString nameEn;
  std::optional<Money> fee;  // the clinic's fee; none when not set
};

// The clinic's procedure catalog (built-in procedures, clinic fees, custom ones).
class ProcedureCatalogSource {
 public:
  virtual ~ProcedureCatalogSource() = default;
  virtual std::optional<CatalogProcedure> byCode(const QString& code) const = 0;
};

}  // namespace qiv
