#pragma once

// What the chart needs of treatment plans, the ledger, the procedure catalog
// and stock. The chart reads plan lines and ledger entries and writes only a
// generated plan; the plan, ledger and stock features implement these.

#include "core/utils/money.h"
#include "core/utils/value_watch.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/ledger_entry.h"
#include "domain/stock/treatment_material_repository.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

// One line of a treatment plan.
struct TreatmentPlanItem {
  QString id;
  QString planId;
  std::optional<int> toothNumber;  // FDI; none for a line without a tooth
  QString procedureCode;           // "D2391"
  QString description;
  double fee = 0;                              // 0 or below: not priced
  QString status = QStringLiteral("Planned");  // exactly "Planned", "In-Progress" or "Completed"
  int sequenceOrder = 0;
  QString acceptance = QStringLiteral("Undecided");  // "Undecided", "Accepted" or "Declined"
  int visitNumber = 1;

  friend bool operator==(const TreatmentPlanItem&, const TreatmentPlanItem&) = default;
};

// The treatment plan repository as the chart uses it.
class TreatmentPlanRepository {
 public:
  virtual ~TreatmentPlanRepository() = default;
  // The patient's live plans, newest plan date first.
  virtual QCoro::Task<std::vector<TreatmentPlan>> getPlansForPatient(QString patientId) = 0;
  // The plan's live lines, in sequence order.
  virtual QCoro::Task<std::vector<TreatmentPlanItem>> getItemsForPlan(QString planId) = 0;
  // Writes a new plan with its lines, their sync entries and the plan's derived
  // status and total in ONE transaction, under the plan write guard (refusals
  // as ChartWriteRefused): a failure leaves no part of it.
  virtual QCoro::Task<> savePlanWithItems(TreatmentPlan plan, std::vector<TreatmentPlanItem> items) = 0;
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
};

// One catalog procedure as plan generation prices it.
struct CatalogProcedure {
  QString nameEn;
  std::optional<double> fee;  // the clinic's fee; none when not set
};

// The clinic's procedure catalog (built-in procedures, clinic fees, custom ones).
class ProcedureCatalogSource {
 public:
  virtual ~ProcedureCatalogSource() = default;
  virtual std::optional<CatalogProcedure> byCode(const QString& code) const = 0;
};

}  // namespace qiv
