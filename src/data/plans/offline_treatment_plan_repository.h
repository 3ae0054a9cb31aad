#pragma once

#include "core/utils/json.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "domain/charting/plan_ports.h"
#include "domain/plans/plan_rules.h"
#include "domain/procedures/procedure_catalog.h"

#include <QObject>
#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class InventoryLedgerStore;
class Permissions;
class SyncContract;
class SyncStatus;
class WriteCheck;
namespace planwrite {
struct Seen;
struct Derived;
}  // namespace planwrite

// A write that would move a plan or a line to another patient.
class PlanPatientMismatch : public AppException, public KnownFailure {
 public:
  explicit PlanPatientMismatch(const QString& id)
      : AppException(QStringLiteral("plan row %1 belongs to another patient").arg(id)) {}
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }
};

// Treatment plans and their lines in the local store (`treatment_plans`,
// `treatment_plan_items`), replicated through sync. Building it registers the
// two tables' pull handlers.
//
// Every write reads the rows it derives from, derives the rows to store (the
// plan settled from its live lines where the write can change them), and
// commits them with their outbox and audit entries in one unit that first
// checks the rows it read still stand (else it derives again) and the
// member's chart write right for the patient of every plan it touches. A
// completion also posts the line's charge and takes its materials from
// stock in that unit (through the stock write queue); its undo returns them.
class OfflineTreatmentPlanRepository : public TreatmentPlanRepository {
 public:
  OfflineTreatmentPlanRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                                 std::function<ProcedureCatalog()> catalog = {});
  ~OfflineTreatmentPlanRepository() override;

  QCoro::Task<std::vector<TreatmentPlan>> getPlansForPatient(QString patientId) override;
  QCoro::Task<std::vector<TreatmentPlanItem>> getItemsForPlan(QString planId) override;
  QCoro::Task<QHash<QString, std::vector<TreatmentPlanItem>>> getItemsForPlans(QStringList planIds) override;
  std::unique_ptr<ValueWatch<QList<TreatmentPlan>>> watchPlansForPatient(QString patientId) override;
  std::unique_ptr<PlanChangeWatch> watchPlanChanges(QString patientId) override;

  QCoro::Task<> savePlanWithItems(TreatmentPlan plan, std::vector<TreatmentPlanItem> items,
                                  std::vector<TreatmentMaterial> materials) override;
  QCoro::Task<> savePlan(TreatmentPlan plan) override;
  QCoro::Task<> savePlanItems(QString planId, std::vector<TreatmentPlanItem> items,
                              std::vector<TreatmentMaterial> materials) override;
  QCoro::Task<> savePlanItem(TreatmentPlanItem item) override;
  QCoro::Task<> startVisit(QString planId, int visitNumber) override;
  QCoro::Task<> updateItemStatus(QString itemId, QString status) override;
  QCoro::Task<> undoItemCompletion(QString itemId, QString status) override;
  QCoro::Task<> updateItemAcceptance(QString itemId, QString acceptance) override;
  QCoro::Task<> updateItemVisit(QString itemId, int visitNumber) override;
  QCoro::Task<> updateItemFee(QString itemId, Money fee, std::optional<Money> shown = std::nullopt) override;
  QCoro::Task<> updatePlanStatus(QString planId, QString status) override;
  QCoro::Task<> deletePlan(QString planId) override;
  QCoro::Task<> deletePlanItem(QString itemId) override;
  QCoro::Task<PlanLineCompleted> completeItem(PlanLineCompletion completion) override;
  QCoro::Task<> undoCompletion(PlanLineUndo undo) override;
  // Two devices that cross an undo and a completion again of one line can
  // leave a charge standing on the line the later undo opened (the undo
  // voids only the charges its device knew). Voids, as an owner or manager,
  // every completion charge that stands on an open line stamped no earlier
  // than the charge; answers how many. Run after pulls; others leave it.
  QCoro::Task<int> settleStrayCharges();
  // A plan's estimate and status follow its lines as this device holds them:
  // a pulled line or plan (another desk added or took off a line, or saved
  // the plan from its own lines) leaves the plan settled again from the lines
  // stored now, the write queued; answers how many plans moved. Run after
  // pulls; without the chart right nothing is written.
  QCoro::Task<int> settlePulledPlans();
  // Settles after every completed sync the status tells of, while this store lives.
  void settleAfterEachSync(SyncStatus& status);

  // The acceptance stamp after a write: `now` when the line becomes accepted,
  // else the prior stamp.
  static std::optional<DateTime> acceptedAtAfter(const std::optional<QString>& priorAcceptance,
                                                 const std::optional<DateTime>& priorAcceptedAt,
                                                 const QString& newAcceptance, const DateTime& now);
  // Who completed the line after a write: the user when it becomes completed
  // or its completion stamp changes; otherwise unchanged (none: keep it).
  struct CompletedBy {
    bool keep = true;
    std::optional<QString> value;
  };
  static CompletedBy completedByAfter(const std::optional<CompletionTriple>& prior, const CompletionTriple& after,
                                      const std::optional<QString>& userId);

  // Pulled rows, on the database thread inside the page's transaction.
  static void applyRemotePlan(Connection& c, const Json& row);
  static void applyRemoteItem(Connection& c, const Json& row);
  static TreatmentPlan toEntity(const TreatmentPlanRow& row);
  static TreatmentPlanItem toEntity(const TreatmentPlanItemRow& row);

 private:
  using Seen = planwrite::Seen;
  using Derived = planwrite::Derived;
  // Reads, derives and commits the write in one unit that checks first that
  // what it read still stands (else it derives again) and the chart write
  // right for every patient it touches; with `stockQueue`, behind the stock
  // writes queued before it.
  QCoro::Task<Derived> commitUnit(std::function<Seen(Connection&)> read, std::function<Derived(const Seen&)> derive,
                                  bool stockQueue = false);
  QCoro::Task<> commit(std::function<Seen(Connection&)> read, std::function<Derived(const Seen&)> derive,
                       bool stockQueue = false);
  QCoro::Task<> writeLine(
      QString itemId,
      std::function<std::optional<TreatmentPlanItemRow>(const TreatmentPlanItemRow& line, const DateTime& now)> change,
      bool settles);
  QCoro::Task<> writeCompletion(QString itemId, QString status, bool undo);
  QCoro::Task<> saveLines(std::optional<TreatmentPlan> plan, QString planId, std::vector<TreatmentPlanItem> items,
                          std::vector<TreatmentMaterial> materials);
  // Refuses before anything is read without the chart write right.
  WriteCheck mayPlan() const;
  QString stockNote(const TreatmentPlanItemRow& line) const;

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  std::function<ProcedureCatalog()> catalog_;
  std::unique_ptr<InventoryLedgerStore> stock_;
  std::unique_ptr<QObject> settling_;
  // The plans pulled rows touched since the last settling, noted on the store's thread.
  struct PulledPlans;
  std::shared_ptr<PulledPlans> pulled_;
  std::optional<DateTime> settledAfter_;
};

}  // namespace qiv
