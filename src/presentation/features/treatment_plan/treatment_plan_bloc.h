#pragma once

#include "core/utils/completer.h"
#include "core/utils/serial_tasks.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/plan_ports.h"
#include "domain/plans/plan_rules.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/stock/material_stock_service.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class AppointmentRepository;
class AppLocalizations;

// A write's refusal or failure, carried by one state to make the screens speak.
struct PlanWriteFailure {
  std::exception_ptr error;
};

struct TreatmentPlanState {
  enum class Kind { initial, loading, error, loaded };
  Kind kind = Kind::initial;
  std::exception_ptr error;  // of an error state

  std::vector<TreatmentPlan> plans;
  std::vector<TreatmentPlanItem> items;  // of the expanded plan
  std::optional<QString> expandedPlanId;
  QHash<QString, PlanValueSummary> planValues;
  QHash<QString, ItemAcceptanceSummary> acceptance;
  QHash<QString, QMap<int, DateTime>> scheduledVisits;       // plan -> visit -> booked start
  QHash<QString, std::vector<TreatmentMaterial>> materials;  // line -> planned materials
  std::optional<PlanWriteFailure> failure;
  // Lines this holder completed, shown completed, that read open again
  // though it did not undo them: the completion did not stand (another
  // device changed the line before it reached the clinic, or undid it).
  // Told once: only the state that found them carries them.
  QStringList completionsNotKept;

  bool loaded() const { return kind == Kind::loaded; }
};

// The outcome a screen awaits of its own write: no error on success.
struct PlanWriteOutcome {
  std::exception_ptr error;
};
using PlanWriteDone = Completer<PlanWriteOutcome>;

// The state behind the plans page and the plan detail page, for one patient:
// the plans with their value and acceptance sums, the expanded plan's lines
// and materials, and the booked visits. Every write goes through one queue,
// one at a time in the order asked for; change notices of the store
// (another screen, another device) reload it, at most one reload waiting,
// never over a half-finished write of its own. Writes still queued when it
// closes run to their end and complete their `done`, emitting nothing.
class TreatmentPlanBloc : public QObject {
  Q_OBJECT

 public:
  struct Deps {
    TreatmentPlanRepository& plans;
    TreatmentMaterialRepository& materials;
    MaterialStockService& stock;
    ChartWriteRights& rights;
    AppointmentRepository* appointments = nullptr;  // none: no booked visits, no visit provider
    std::function<ProcedureCatalog()> catalog;
    // The signed-in member's own provider (linked by her first work when the
    // schedule does not name her yet); the charge's fallback provider.
    std::function<QCoro::Task<std::optional<QString>>()> ownProviderId;
  };

  explicit TreatmentPlanBloc(Deps deps, QObject* parent = nullptr);
  ~TreatmentPlanBloc() override;

  const TreatmentPlanState& state() const { return state_; }

  void load(QString patientId, std::optional<QString> focusPlanId = {});
  void refreshScheduledVisits();

  void createPlanWithItems(TreatmentPlan plan, std::vector<TreatmentPlanItem> lines,
                           QHash<QString, std::vector<TreatmentMaterial>> materials, PlanWriteDone done = {});
  void addPlanItems(QString planId, std::vector<TreatmentPlanItem> lines,
                    QHash<QString, std::vector<TreatmentMaterial>> materials, PlanWriteDone done = {});
  void updateItemVisit(QString lineId, QString planId, int visitNumber, PlanWriteDone done = {});
  void updateItemAcceptance(QString lineId, QString planId, QString acceptance, PlanWriteDone done = {});
  // `shown`: the fee the member's dialog showed.
  void updateItemFee(QString lineId, QString planId, Money fee, std::optional<Money> shown = std::nullopt,
                     PlanWriteDone done = {});
  void updatePlanStatus(QString planId, QString status, PlanWriteDone done = {});
  void deletePlan(QString planId, PlanWriteDone done = {});
  void deletePlanItem(QString lineId, QString planId, PlanWriteDone done = {});
  void saveItemMaterials(TreatmentPlanItem line, std::vector<TreatmentMaterial> materials, PlanWriteDone done = {});
  // `shown` is the line as the screen showed it; `taken` receives what the
  // stock gave once the completion is stored.
  void completeItem(TreatmentPlanItem shown, std::vector<TreatmentMaterial> confirmed, DateTime at,
                    Completer<MaterialTake> taken, PlanWriteDone done = {});
  // `at`: the completion the undo was offered for (the completion notice).
  void undoCompleteItem(TreatmentPlanItem line, std::optional<DateTime> at = {}, PlanWriteDone done = {});

  // Stops following the store; what is queued still runs, silently.
  void close();
  bool closed() const { return closed_; }

 Q_SIGNALS:
  void stateChanged(const qiv::TreatmentPlanState& state);

 private:
  struct RecentCompletion {
    DateTime at;
    QString prior;
    // Shown completed since; and being undone here.
    bool shown = false;
    bool undoing = false;
  };

  void emitState(TreatmentPlanState next);
  QCoro::Task<> onLoad(QString patientId, std::optional<QString> focus);
  QCoro::Task<> onLoadItems(QString planId);
  QCoro::Task<> onRefreshScheduledVisits();
  QCoro::Task<> onPlansChanged();
  void watch(const QString& patientId);
  void changed();
  // Runs `body` behind every earlier write; reports and completes `done`.
  void write(std::function<QCoro::Task<>()> body, std::optional<QString> planId, PlanWriteDone done);
  void report(std::exception_ptr error, std::optional<QString> planId);
  void reloadItems(const std::optional<QString>& planId);
  void reloadPlans(std::optional<QString> focus);
  std::optional<QString> loadedExpandedId() const;
  // What the queued writes need, kept alive by them past the holder's end.
  struct Shared {
    Deps deps;
    QHash<QString, RecentCompletion> recentCompletions;
  };

  // Reads hold what they need themselves: the holder may end while they wait.
  // A read stops at its first wait after the holder closed or went, and asks
  // the stores for nothing more: no one would be shown what it reads, and the
  // stores behind the holder may be gone with it. Its result is then an
  // empty state no caller shows.
  static QCoro::Task<TreatmentPlanState> buildLoaded(QPointer<TreatmentPlanBloc> holder, std::shared_ptr<Shared> shared,
                                                     QString patientId, std::optional<QString> expandedId);
  static bool wanted(const QPointer<TreatmentPlanBloc>& holder) { return holder && !holder->closed_; }
  static QCoro::Task<QHash<QString, QMap<int, DateTime>>> loadScheduledVisits(std::shared_ptr<Shared> shared,
                                                                              QString patientId, QStringList planIds);
  static QCoro::Task<QHash<QString, std::vector<TreatmentMaterial>>> loadMaterials(
      std::shared_ptr<Shared> shared, std::vector<TreatmentPlanItem> items);

  static QCoro::Task<> runWrite(QPointer<TreatmentPlanBloc> self, std::shared_ptr<SerialTasks> queue,
                                std::shared_ptr<Shared> shared, std::function<QCoro::Task<>()> body,
                                std::optional<QString> planId, PlanWriteDone done);

  std::shared_ptr<Shared> shared_;
  Deps& deps_;
  TreatmentPlanState state_;
  std::optional<QString> patientId_;
  std::optional<QString> watchedPatientId_;
  std::unique_ptr<PlanChangeWatch> watch_;
  bool reloadQueued_ = false;
  bool closed_ = false;
  // The write queue lives with the writes: a closed holder's writes still run.
  std::shared_ptr<SerialTasks> writes_;
};

// None when the member may change plans, else the refusal (ChartWriteRefused, noPermission).
std::optional<ChartWriteRefusal> planWriteBlocker(const ChartWriteRights& rights);
// The English or Persian sentence of a refusal; none for any other error.
std::optional<QString> planWriteRefusalMessage(bool fa, const std::exception_ptr& error);

}  // namespace qiv
