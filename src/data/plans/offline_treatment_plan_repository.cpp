/*
 * Keeps treatment plans and their lines in the local store, queues local changes for sync and
 * applies rows pulled from the server. Local writes go through commitUnit: a read gives a Seen, a
 * derive step turns it into rows and writes, and the transaction repeats the read and compares
 * before writing. Pulled rows take another path: the handlers registered in the constructor apply
 * them and note the plan ids in a shared set. settlePulledPlans drains that set and brings each
 * plan's estimate and status in line through commitUnit. Derive steps can run more than once, so
 * they must depend only on their inputs.
 */
#include "data/plans/offline_treatment_plan_repository.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "data/access/clinical_refusal.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/database_errors.h"
#include "data/local/watched_query.h"
#include "data/plans/plan_write_unit.h"
#include "data/session/clinic_session.h"
#include "data/stock/inventory_ledger_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/plans/plan_line_changed.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace qiv {
namespace {

const QString kPlans = QString::fromLatin1(TreatmentPlanRepository::kPlansTable);
const QString kItems = QString::fromLatin1(TreatmentPlanRepository::kItemsTable);
const QString kOfflineTreatmentPlanRepositoryTag = QStringLiteral("Plans");

// Shared by the one-off read and the watch, so both show the same plans in the same order. The id
// breaks ties between plans of one date and keeps the list steady from read to read.
std::vector<TreatmentPlanRow> livePlans(Connection& c, const QString& patientId) {
  return c.selectRows<TreatmentPlansTable>(
      QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY plan_date DESC, id"), {patientId});
}

// The change notices' fingerprint: every column of every plan of the patient
// (deleted ones included) and of every line of those plans, in id order.
size_t planFingerprint(Connection& c, const QString& patientId) {
  size_t seed = 0;
  const auto plans = c.selectRows<TreatmentPlansTable>(QStringLiteral("WHERE patient_id = ? ORDER BY id"), {patientId});
  // A patient without plans has the fingerprint 0, and the second query is spared.
  if (plans.empty()) return seed;
  const auto lines = c.selectRows<TreatmentPlanItemsTable>(
      QStringLiteral("WHERE plan_id IN (SELECT id FROM treatment_plans WHERE patient_id = ?) ORDER BY plan_id, id"),
      {patientId});
  // Both lists are sorted by plan id, so one index passes over the lines once. With plans A and B
  // and lines A1, A2, B1, it moves from 0 to 2 under A and from 2 to 3 under B. This needs the SQL
  // order of ids and QString's comparison to agree.
  size_t next = 0;
  for (const auto& plan : plans) {
    seed = qHashMulti(seed, qHash(plan));
    while (next < lines.size() && lines[next].planId < plan.id) ++next;
    for (; next < lines.size() && lines[next].planId == plan.id; ++next) seed = qHashMulti(seed, qHash(lines[next]));
    // Mixed in after each plan's lines, so that the place where one plan ends and the next begins
    // is part of the hash too.
    seed = qHashMulti(seed, 0x5eedu);
  }
  return seed;
}

// Folds the watched fingerprints into bare notices: none for the first one,
// none for a run that changed no value.
class FingerprintWatch : public PlanChangeWatch {
 public:
  // Watches both tables, since a line can change while its plan row stays as it was. A change to
  // another patient's rows may rerun the query, but it leaves this fingerprint as it was and so
  // raises no notice.
  FingerprintWatch(Database& db, QString patientId)
      : query_(db, QSet<QString>{kPlans, kItems},
               [patientId](Connection& c) { return planFingerprint(c, patientId); }) {
    // The query is a member and dies with this object, so it must have no QObject parent that
    // would delete it as well.
    query_.setParent(nullptr);
    connect(&query_, &ValueWatchBase::updated, this, [this] {
      const size_t now = *query_.value();
      const bool first = !last_;
      const bool same = last_ && *last_ == now;
      // Stored before the signal goes out, so a slot that causes another run is compared with the
      // new value. Fingerprints 7, 7, 9 give one notice, at the 9.
      last_ = now;
      if (!first && !same) Q_EMIT changed();
    });
  }

 private:
  WatchedQuery<size_t> query_;
  // Empty until the first run has reported. A plain 0 could not mark that state, because 0 is also
  // the fingerprint of a patient without plans.
  std::optional<size_t> last_;
};

}  // namespace

// Plans touched by pulled rows and waiting to be settled. Pull handlers add ids on the database
// thread while settlePulledPlans takes them from its caller's, hence the mutex. Being a set, it
// holds a plan once even when ten of its lines arrive in one pull.
struct OfflineTreatmentPlanRepository::PulledPlans {
  std::mutex mutex;
  QSet<QString> ids;
  void note(const std::optional<QString>& id) {
    if (!id || id->isEmpty()) return;
    const std::lock_guard lock(mutex);
    ids.insert(*id);
  }
  // Copies and clears under one lock, so an id noted meanwhile is either in this list or kept for
  // the next call, never lost between the two. Sorting replaces the set's arbitrary order with a
  // repeatable one.
  QStringList take() {
    const std::lock_guard lock(mutex);
    QStringList out(ids.begin(), ids.end());
    ids.clear();
    out.sort();
    return out;
  }
};

OfflineTreatmentPlanRepository::OfflineTreatmentPlanRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                               Permissions& permissions,
                                                               std::function<ProcedureCatalog()> catalog)
    : db_(db),
      sync_(sync),
      session_(session),
      permissions_(permissions),
      catalog_(std::move(catalog)),
      stock_(std::make_unique<InventoryLedgerStore>(db, sync, session)) {
  // Must exist before the handlers are registered, because each copies the pointer into its
  // capture. They hold the set rather than the repository, so a handler that outlives this object
  // still has a valid place to note ids.
  pulled_ = std::make_shared<PulledPlans>();
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kPlans, [pulled = pulled_](Connection& c, const Json& row) {
        applyRemotePlan(c, row);
        // Noted after the row is applied: a row that throws leaves no id behind.
        pulled->note(jsonOptString(row, "id"));
      }));
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kItems, [pulled = pulled_](Connection& c, const Json& row) {
        applyRemoteItem(c, row);
        std::optional<QString> plan = jsonOptString(row, "plan_id");
        if (const auto id = jsonOptString(row, "id"); !plan && id)
          if (const auto line = c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {*id}))
            plan = line->planId;
        pulled->note(plan);
      }));
}

// Defined here, where InventoryLedgerStore and PulledPlans are complete types, as destroying the
// ledger store through its smart pointer requires.
OfflineTreatmentPlanRepository::~OfflineTreatmentPlanRepository() = default;

// Returns how many plans were rewritten. A single read first picks the plans that need it, then
// each gets its own commit, so one that fails does not hold back the others.
QCoro::Task<int> OfflineTreatmentPlanRepository::settlePulledPlans() {
  const QStringList pulled = pulled_->take();
  // The ids are taken before the right is checked, so for a member without the chart right the set
  // is emptied and nothing is written. Scope is ignored here because it depends on the patient,
  // whom commitUnit checks for each plan.
  if (pulled.isEmpty() || !permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true})) co_return 0;
  try {
    sync_.assertCanWrite(kPlans);
  } catch (const LocalDataChangedException&) {
    co_return 0;
  }
  // In one read, the plans whose lines now call for another estimate or status.
  const QStringList plans = co_await db_.run([pulled](Connection& c) {
    QStringList out;
    for (const QString& id : pulled) {
      const Seen seen = planwrite::readPlan(c, id);
      if (!seen.plan || seen.plan->deleted) continue;
      try {
        if (planwrite::settled(*seen.plan, seen.lines, seen.plan->updatedAt)) out << id;
      } catch (const std::exception&) {
        // A plan whose totals cannot be worked out stays on the list, so that the commit pass
        // meets the same error and logs it, and the scan goes on to the next plan.
        out << id;  // told below
      }
    }
    return out;
  });
  int moved = 0;
  for (const QString& planId : plans) {
    bool here = false;
    auto derive = [&here](const Seen& seen) -> Derived {
      // Reset on each run, because derive is called again when the stored rows changed under it.
      // If the first run finds a row to write and the second finds none, the plan must not be
      // counted as moved.
      here = false;
      Derived d;
      if (!seen.plan || seen.plan->deleted) return d;
      // Naming the patient is what makes commitUnit check the member's scope inside the
      // transaction.
      d.patients << seen.plan->patientId;
      planwrite::settleInto(d, seen.plan, seen.lines, {}, SyncClock::now().truncatedToSeconds());
      here = !d.rows.empty();
      return d;
    };
    try {
      co_await commitUnit([planId](Connection& c) { return planwrite::readPlan(c, planId); }, derive);
    } catch (const std::exception& e) {
      // A plan of a patient out of this member's reach, or fees past money: its own desk settles it.
      AppLogger::warning(kOfflineTreatmentPlanRepositoryTag,
                         QStringLiteral("pulled plan not settled: ") + errorLogText(e));
      continue;
    }
    if (here) ++moved;
  }
  co_return moved;
}

TreatmentPlan OfflineTreatmentPlanRepository::toEntity(const TreatmentPlanRow& row) {
  TreatmentPlan p;
  p.id = row.id;
  p.patientId = row.patientId;
  p.planDate = row.planDate;
  p.status = row.status;
  // Amounts are stored as reals and become Money at this boundary. updateItemFee converts the
  // other way with toReal.
  p.totalEstimate = Money::fromReal(row.totalEstimate);
  p.notes = row.notes;
  p.createdAt = row.createdAt;
  p.createdBy = row.createdBy;
  return p;
}

// The completion, undo and acceptance times are not carried over, so code that needs them has to
// work on the row, as writeLine's change functions do.
TreatmentPlanItem OfflineTreatmentPlanRepository::toEntity(const TreatmentPlanItemRow& row) {
  TreatmentPlanItem i;
  i.id = row.id;
  i.planId = row.planId;
  if (row.toothNumber) i.toothNumber = int(*row.toothNumber);
  i.procedureCode = row.procedureCode;
  i.description = row.description;
  i.fee = Money::fromReal(row.fee);
  i.status = row.status;
  i.sequenceOrder = int(row.sequenceOrder);
  i.acceptance = row.acceptance;
  i.visitNumber = int(row.visitNumber);
  i.completedBy = row.completedBy;
  return i;
}

// Rows are mapped where they were read: a row handed to the caller's thread
// would be freed there, against the store thread's own allocations.
QCoro::Task<std::vector<TreatmentPlan>> OfflineTreatmentPlanRepository::getPlansForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    const auto rows = livePlans(c, patientId);
    std::vector<TreatmentPlan> plans;
    plans.reserve(rows.size());
    for (const auto& row : rows) plans.push_back(toEntity(row));
    return plans;
  });
}

QCoro::Task<std::vector<TreatmentPlanItem>> OfflineTreatmentPlanRepository::getItemsForPlan(QString planId) {
  co_return co_await db_.run([planId](Connection& c) {
    const auto rows = planwrite::liveLines(c, planId);
    std::vector<TreatmentPlanItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(toEntity(row));
    return items;
  });
}

QCoro::Task<QHash<QString, std::vector<TreatmentPlanItem>>> OfflineTreatmentPlanRepository::getItemsForPlans(
    QStringList planIds) {
  // Without ids the query would have an empty IN list, so the answer is given without a read.
  if (planIds.isEmpty()) co_return {};
  co_return co_await db_.run([planIds](Connection& c) {
    QStringList marks;
    SqlParams params;
    for (const QString& id : planIds) {
      // One placeholder for each id, with the id itself bound as a parameter: three plans give
      // "?,?,?".
      marks << QStringLiteral("?");
      params.push_back(id);
    }
    QHash<QString, std::vector<TreatmentPlanItem>> out;
    for (const auto& row : c.selectRows<TreatmentPlanItemsTable>(
             QStringLiteral("WHERE plan_id IN (%1) AND deleted = 0 ORDER BY plan_id, sequence_order, id")
                 .arg(marks.join(u',')),
             params))
      out[row.planId].push_back(toEntity(row));
    // A plan without live lines has no key here, so a caller must read a missing entry as an empty
    // list.
    return out;
  });
}

// Follows the plans table alone: a changed line shows up only if it also moves its plan row.
// watchPlanChanges is the watch that covers the lines.
std::unique_ptr<ValueWatch<QList<TreatmentPlan>>> OfflineTreatmentPlanRepository::watchPlansForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<QList<TreatmentPlan>>>(db_, QSet<QString>{kPlans}, [patientId](Connection& c) {
    QList<TreatmentPlan> out;
    for (const auto& row : livePlans(c, patientId)) out.append(toEntity(row));
    return out;
  });
}

std::unique_ptr<PlanChangeWatch> OfflineTreatmentPlanRepository::watchPlanChanges(QString patientId) {
  return std::make_unique<FingerprintWatch>(db_, std::move(patientId));
}

// Stamps the step into acceptance, not each save. Accepted at 10:00 gives 10:00, and accepted
// again at 11:00 still gives 10:00. Declining keeps that time, and accepting once more at 12:00
// gives 12:00.
std::optional<DateTime> OfflineTreatmentPlanRepository::acceptedAtAfter(const std::optional<QString>& priorAcceptance,
                                                                        const std::optional<DateTime>& priorAcceptedAt,
                                                                        const QString& newAcceptance,
                                                                        const DateTime& now) {
  const bool wasAccepted = priorAcceptance && *priorAcceptance == PlanCodes::accepted;
  if (newAcceptance == PlanCodes::accepted && !wasAccepted) return now;
  return priorAcceptedAt;
}

// Names the user only when this write makes a new completion. A line completed at 09:00 and saved
// again with 09:00 gives the default result, while a completion time of 10:00 counts as a new
// completion by the current user. A line with no prior state gets the user if it arrives
// completed, and nobody otherwise.
OfflineTreatmentPlanRepository::CompletedBy OfflineTreatmentPlanRepository::completedByAfter(
    const std::optional<CompletionTriple>& prior, const CompletionTriple& after, const std::optional<QString>& userId) {
  const bool done = after.status == PlanCodes::completed;
  if (!prior) return {false, done ? userId : std::nullopt};
  if (!done) return {};
  if (prior->status == PlanCodes::completed && prior->completedAt == after.completedAt) return {};
  return {false, userId};
}

// The first of two checks: here only the right itself, before any patient is known. The returned
// check is run by commitUnit inside the transaction for each patient involved.
WriteCheck OfflineTreatmentPlanRepository::mayPlan() const {
  // Without the right at all nothing is read or prepared.
  if (!permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true}))
    throw ChartWriteRefused(ChartWriteRefusal::noPermission);
  return permissions_.writeCheck();
}

// The catalogue supplier is called each time rather than once at construction, and the built-in
// catalogue stands in when none was given.
QString OfflineTreatmentPlanRepository::stockNote(const TreatmentPlanItemRow& line) const {
  const ProcedureCatalog catalog = catalog_ ? catalog_() : ProcedureCatalog::builtIn();
  std::optional<int> tooth;
  if (line.toothNumber) tooth = int(*line.toothNumber);
  return materialServiceNote(catalog.displayName(line.procedureCode, false, line.description), tooth);
}

QCoro::Task<> OfflineTreatmentPlanRepository::commit(std::function<Seen(Connection&)> read,
                                                     std::function<Derived(const Seen&)> derive, bool stockQueue) {
  (void)co_await commitUnit(std::move(read), std::move(derive), stockQueue);
}

QCoro::Task<OfflineTreatmentPlanRepository::Derived> OfflineTreatmentPlanRepository::commitUnit(
    std::function<Seen(Connection&)> read, std::function<Derived(const Seen&)> derive, bool stockQueue) {
  // Both tables are checked whichever one the caller means to change, since a write to a line can
  // also move its plan.
  sync_.assertCanWrite(kItems);
  sync_.assertCanWrite(kPlans);
  const WriteCheck check = mayPlan();
  auto attempt = [this, read, derive, check]() -> QCoro::Task<Derived> {
    // This read is separate from the write's transaction, so the rows may change before that
    // begins. The comparison inside the transaction covers the gap.
    const Seen seen = co_await db_.run(read);
    Derived derived = derive(seen);
    // No rows means no transaction. The writes and the patient checks are skipped as well, so a
    // derive step that fills only `writes` has no effect.
    if (derived.rows.empty()) co_return derived;
    auto writes = derived.writes;
    auto patients = derived.patients;
    co_await sync_.enqueueUpserts(kItems, derived.rows, [read, seen, writes, patients, check](Connection& c) {
      // Derived from rows that still stand, or derived again.
      if (read(c) != seen) throw StoredRowChanged();
      // Stands before the first local write, so a refusal for one patient leaves nothing of the
      // operation behind.
      for (const QString& patient : patients) check.require(c, Capability::clinicalChartWrite, patient);
      for (const LocalWrite& write : writes) write(c);
    });
    co_return derived;
  };
  auto run = [attempt]() -> QCoro::Task<Derived> {
    Derived out;
    co_await inClinicalTerms([&]() -> QCoro::Task<> { out = co_await whileStoredRowHolds(attempt); }());
    co_return out;
  };
  // With stockQueue set the whole unit, including its fresh reads after a conflict, runs inside
  // the ledger store's serial queue rather than just the final write.
  if (!stockQueue) co_return co_await run();
  co_return co_await stock_->serial<Derived>(run);
}

// ---- plans and lines

QCoro::Task<> OfflineTreatmentPlanRepository::savePlan(TreatmentPlan plan) {
  // Taken from the session before the first suspension, so a derive step that runs later, or
  // again, works with the context of the moment of the call.
  const planwrite::Context ctx = planwrite::contextOf(session_);
  co_await commit([id = plan.id](Connection& c) { return planwrite::readPlan(c, id); },
                  [plan, ctx](const Seen& seen) { return planwrite::savePlan(seen, plan, ctx); });
}

QCoro::Task<> OfflineTreatmentPlanRepository::savePlanWithItems(TreatmentPlan plan,
                                                                std::vector<TreatmentPlanItem> items,
                                                                std::vector<TreatmentMaterial> materials) {
  co_await saveLines(std::move(plan), {}, std::move(items), std::move(materials));
}

QCoro::Task<> OfflineTreatmentPlanRepository::savePlanItems(QString planId, std::vector<TreatmentPlanItem> items,
                                                            std::vector<TreatmentMaterial> materials) {
  co_await saveLines(std::nullopt, std::move(planId), std::move(items), std::move(materials));
}

QCoro::Task<> OfflineTreatmentPlanRepository::savePlanItem(TreatmentPlanItem item) {
  // Copied first, because the item is moved from within the same call that needs its plan id.
  const QString planId = item.planId;
  co_await saveLines(std::nullopt, planId, {std::move(item)}, {});
}

// Serves two cases: with a plan, the plan is saved together with its lines and its id replaces
// `planId`; without one, the lines go to the existing plan named by `planId`.
QCoro::Task<> OfflineTreatmentPlanRepository::saveLines(std::optional<TreatmentPlan> plan, QString planId,
                                                        std::vector<TreatmentPlanItem> items,
                                                        std::vector<TreatmentMaterial> materials) {
  if (plan) planId = plan->id;
  // Checked before anything is read, so a single line of another plan refuses the whole batch.
  for (const auto& item : items)
    if (item.planId != planId) throw AppException(QStringLiteral("a line of another plan in one write"));
  const planwrite::Context ctx = planwrite::contextOf(session_);
  // These ids tell readLines which stored lines and materials to fetch. What it returns is also
  // what the transaction compares.
  QStringList lineIds, materialIds;
  for (const auto& item : items) lineIds << item.id;
  for (const auto& m : materials) materialIds << m.id;
  co_await commit(
      [planId, lineIds, materialIds](Connection& c) { return planwrite::readLines(c, planId, lineIds, materialIds); },
      [plan, items, materials, ctx](const Seen& seen) {
        return planwrite::saveLines(seen, plan, items, materials, ctx);
      });
}

// The common path for changing one line. `change` receives the stored line and returns its new
// form, or nothing to leave it alone; it may throw to refuse. `settles` says whether the plan is
// brought in line with it. A line that is not found ends quietly, without an error.
QCoro::Task<> OfflineTreatmentPlanRepository::writeLine(
    QString itemId,
    std::function<std::optional<TreatmentPlanItemRow>(const TreatmentPlanItemRow& line, const DateTime& now)> change,
    bool settles) {
  const planwrite::Context ctx = planwrite::contextOf(session_);
  co_await commit([itemId](Connection& c) { return planwrite::readLine(c, itemId); },
                  [change, settles, ctx](const Seen& seen) -> Derived {
                    if (!seen.line) return {};
                    // Taken afresh on each attempt and cut to whole seconds. `change` gets it as
                    // an argument so that all stamps of one write agree.
                    const DateTime now = SyncClock::now().truncatedToSeconds();
                    const auto next = change(*seen.line, now);
                    if (!next) return {};
                    return planwrite::lineWrite(seen, *next, settles, ctx);
                  });
}

QCoro::Task<> OfflineTreatmentPlanRepository::updateItemStatus(QString itemId, QString status) {
  co_await writeCompletion(std::move(itemId), std::move(status), false);
}

QCoro::Task<> OfflineTreatmentPlanRepository::undoItemCompletion(QString itemId, QString status) {
  co_await writeCompletion(std::move(itemId), std::move(status), true);
}

QCoro::Task<> OfflineTreatmentPlanRepository::writeCompletion(QString itemId, QString status, bool undo) {
  // Copied before any waiting, so the completion is credited to whoever was signed in when the
  // call was made.
  const std::optional<QString> userId = session_.userId;
  co_await writeLine(
      std::move(itemId),
      [status, undo, userId](const TreatmentPlanItemRow& line, const DateTime& now) {
        return planwrite::completionMove(line, status, undo, now, userId);
      },
      true);
}

QCoro::Task<> OfflineTreatmentPlanRepository::updateItemAcceptance(QString itemId, QString acceptance) {
  co_await writeLine(
      std::move(itemId),
      [acceptance](const TreatmentPlanItemRow& line, const DateTime& now) -> std::optional<TreatmentPlanItemRow> {
        TreatmentPlanItemRow next = line;
        next.acceptance = acceptance;
        next.acceptedAt = acceptedAtAfter(line.acceptance, line.acceptedAt, acceptance, now);
        next.updatedAt = now;
        return next;
      },
      true);
}

// Does not settle the plan: moving a line to another visit alters neither its fee nor its status
// nor its acceptance.
QCoro::Task<> OfflineTreatmentPlanRepository::updateItemVisit(QString itemId, int visitNumber) {
  co_await writeLine(
      std::move(itemId),
      [visitNumber](const TreatmentPlanItemRow& line, const DateTime& now) -> std::optional<TreatmentPlanItemRow> {
        TreatmentPlanItemRow next = line;
        next.visitNumber = visitNumber;
        next.updatedAt = now;
        return next;
      },
      false);
}

// `shown` is the fee the caller had on screen; without it the new fee replaces whatever is stored.
// Both refusals are tested against the line of the current attempt, so a change that arrives
// meanwhile is caught as well.
QCoro::Task<> OfflineTreatmentPlanRepository::updateItemFee(QString itemId, Money fee, std::optional<Money> shown) {
  co_await writeLine(
      std::move(itemId),
      [fee, shown](const TreatmentPlanItemRow& line, const DateTime& now) -> std::optional<TreatmentPlanItemRow> {
        // A completed line's fee is what its charge posted: repricing it would part the plan from the ledger.
        if (line.status == PlanCodes::completed) throw PlanLineChanged(PlanLineChange::alreadyCompleted);
        // Compared as Money rather than as raw reals. A user who saw 80 while the line now holds
        // 95 is refused instead of overwriting the 95.
        if (shown && Money::fromReal(line.fee) != *shown) throw PlanLineChanged(PlanLineChange::feeChangedSinceShown);
        TreatmentPlanItemRow next = line;
        next.fee = fee.toReal();
        next.updatedAt = now;
        return next;
      },
      true);
}

QCoro::Task<> OfflineTreatmentPlanRepository::updatePlanStatus(QString planId, QString status) {
  const planwrite::Context ctx = planwrite::contextOf(session_);
  co_await commit([planId](Connection& c) { return planwrite::readPlan(c, planId); },
                  [status, ctx](const Seen& seen) { return planwrite::planStatusWrite(seen, status, ctx); });
}

QCoro::Task<> OfflineTreatmentPlanRepository::startVisit(QString planId, int visitNumber) {
  // Completing a visit never fails on the plan's account: without the right
  // or the scope nothing starts.
  if (!permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true})) co_return;
  // Picks only lines still planned, so a second call for the same visit leaves lines already in
  // progress or completed untouched.
  const auto lines = co_await db_.run([planId, visitNumber](Connection& c) {
    return c.selectRows<TreatmentPlanItemsTable>(
        QStringLiteral("WHERE plan_id = ? AND visit_number = ? AND status = 'Planned' AND deleted = 0 "
                       "ORDER BY sequence_order, id"),
        {planId, qint64(visitNumber)});
  });
  for (const auto& line : lines) {
    if (resolveItemAcceptance(toEntity(line)) == PlanCodes::declined) continue;
    try {
      // Each line is a commit of its own: when a later one fails, those before it stay started.
      co_await updateItemStatus(line.id, PlanCodes::inProgress);
    } catch (const ChartWriteRefused&) {
      // The lines share one plan and so one patient, and the rest would meet the same refusal.
      // Errors other than the two kinds of refusal caught here still reach the caller.
      co_return;
    } catch (const AccessRefused& e) {
      AppLogger::warning(kOfflineTreatmentPlanRepositoryTag,
                         QStringLiteral("visit lines not started: ") + errorLogText(e));
      co_return;
    }
  }
}

// ---- pulled rows

void OfflineTreatmentPlanRepository::applyRemotePlan(Connection& c, const Json& row) {
  const PulledRowRules rules{
      kOfflineTreatmentPlanRepositoryTag, QStringLiteral("treatment plan"), {"plan_date", "created_at"}};
  const auto pulled = startPulledRow<TreatmentPlansTable>(c, row, rules);
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // A plan that names no estimate starts at 0; a stored one keeps its own.
  const std::optional<double> estimate =
      pulledAmount(row, "total_estimate", stored ? stored->totalEstimate : 0.0, rules, pulled->id);
  // Without a usable estimate the row is left unapplied, and the stored plan stays as it was.
  if (!estimate) return;
  TreatmentPlansCompanion change = TreatmentPlansCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), pulledTime(row, "plan_date", stored, &TreatmentPlanRow::planDate),
      pulledTime(row, "created_at", stored, &TreatmentPlanRow::createdAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  // Unlike the estimate, a missing status is not taken from the stored plan but becomes proposed.
  change.status = jsonOptString(row, "status").value_or(PlanCodes::proposed);
  change.totalEstimate = *estimate;
  change.notes = jsonOptString(row, "notes");
  change.createdBy = jsonOptString(row, "created_by");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

void OfflineTreatmentPlanRepository::applyRemoteItem(Connection& c, const Json& row) {
  const PulledRowRules rules{kOfflineTreatmentPlanRepositoryTag, QStringLiteral("treatment plan line")};
  const auto pulled = startPulledRow<TreatmentPlanItemsTable>(c, row, rules);
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const std::optional<double> fee = pulledAmount(row, "fee", stored ? stored->fee : 0.0, rules, pulled->id);
  if (!fee) return;
  // A line that names no position gets 0 and one that names no visit goes to visit 1. A result of
  // nothing means the value could not be used, and the line is then not written.
  const auto sequence = pulledInt(row, "sequence_order", 0, rules, pulled->id);
  const auto visit = pulledInt(row, "visit_number", 1, rules, pulled->id);
  if (!sequence || !visit) return;
  std::optional<qint64> tooth;
  // A missing or null tooth is valid and means the line has none. A tooth that is present but
  // unusable drops the row, since writing it without a tooth would change what the line says.
  if (row.contains("tooth_number") && !row["tooth_number"].is_null()) {
    tooth = pulledInt(row, "tooth_number", 0, rules, pulled->id);
    if (!tooth) return;
  }
  // Indexing a const Json needs the key to exist, so an absent one is handed to the parser as
  // null.
  const auto instant = [&](const char* key) { return SyncDate::parse(row.contains(key) ? row[key] : Json()); };
  TreatmentPlanItemsCompanion change = TreatmentPlanItemsCompanion::insert(
      pulled->id, jsonString(row, "plan_id"), jsonString(row, "procedure_code"), jsonString(row, "description"),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.toothNumber = tooth;
  change.fee = *fee;
  change.status = jsonOptString(row, "status").value_or(PlanCodes::planned);
  change.sequenceOrder = *sequence;
  change.acceptance = jsonOptString(row, "acceptance").value_or(PlanCodes::undecided);
  change.visitNumber = *visit;
  change.completedAt = instant("completed_at");
  change.undoneAt = instant("undone_at");
  // Who completed a line stays on the device that recorded it; a row that names one sets it.
  if (row.contains("completed_by")) change.completedBy = jsonOptString(row, "completed_by");
  else change.completedBy = stored ? stored->completedBy : std::nullopt;
  // An absent key and a null one differ: a row that does not mention the time keeps the stored
  // one, while a key that is present replaces it, even with null.
  if (row.contains("accepted_at")) change.acceptedAt = instant("accepted_at");
  else change.acceptedAt = stored ? stored->acceptedAt : std::nullopt;
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
