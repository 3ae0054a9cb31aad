// The plan writes that move more than plan rows: a completion (the line, its
// charge, its materials taken from stock), its undo, and removing lines or a
// plan (their materials back to stock, the unconsumed ones dropped). Each is
// one unit behind the stock writes queued before it.

#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/permissions.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/local/connection.h"
#include "data/local/database_errors.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/plans/plan_write_unit.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/state_bases.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "data/sync/sync_snapshot.h"
#include "domain/charting/chart_presentation.h"
#include "domain/entities/signed_content.h"
#include "domain/entities/status_codes.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/plans/plan_line_changed.h"

#include <QSet>
#include <algorithm>

namespace qiv {
namespace {

const QString kLedgerTable = QString::fromLatin1(LedgerRepository::kRemoteTable);

bool sameSecond(const DateTime& a, const DateTime& b) {
  return a.toQDateTime().toMSecsSinceEpoch() / 1000 == b.toQDateTime().toMSecsSinceEpoch() / 1000;
}

// The line's charges that stand on its patient's account, latest first. One
// completion stands at a time, so there is one unless two devices crossed.
std::vector<LedgerEntryRow> liveChargesOf(const planwrite::Seen& seen) {
  std::vector<LedgerEntryRow> out;
  if (!seen.plan) return out;
  for (const auto& row : seen.charges)
    if (!row.deleted && row.patientId == seen.plan->patientId) out.push_back(row);
  std::stable_sort(out.begin(), out.end(),
                   [](const LedgerEntryRow& a, const LedgerEntryRow& b) { return b.date.isBefore(a.date); });
  return out;
}

// The id this completion's charge takes: the standing charge's own when one
// stands (it is rewritten, never doubled), else the first round whose id no
// stored row holds. A voided charge keeps its id, amount and date.
QString completionChargeIdOf(const planwrite::Seen& seen, const QString& lineId) {
  if (const auto live = liveChargesOf(seen); !live.empty()) return live.front().id;
  QSet<QString> taken;
  for (const auto& row : seen.charges) taken.insert(row.id);
  int round = 1;
  while (taken.contains(ToothChartReconciler::chargeIdFor(lineId, round))) ++round;
  return ToothChartReconciler::chargeIdFor(lineId, round);
}

// The live line and its plan, which names the patient; refused when either is gone.
const TreatmentPlanItemRow& freshLine(const planwrite::Seen& seen) {
  if (!seen.line || seen.line->deleted || !seen.plan || seen.plan->deleted)
    throw PlanLineChanged(PlanLineChange::removed);
  return *seen.line;
}

// The stored line with the work as the screen showed it: what the completion
// signs and the bases it names. Refused where the stored work is another
// (a desk's correction pulled after the screen read the line): the member
// sees it first. The fee has its own refusal (repriced), asked before.
TreatmentPlanItemRow shownLine(const TreatmentPlanItemRow& stored, const std::optional<TreatmentPlanItem>& shown) {
  if (!shown) return stored;
  TreatmentPlanItemRow line = stored;
  line.planId = shown->planId;
  line.toothNumber = shown->toothNumber ? std::optional<qint64>(*shown->toothNumber) : std::nullopt;
  line.procedureCode = shown->procedureCode;
  line.description = shown->description;
  line.fee = shown->fee.toReal();
  if (Money::fromReal(line.fee) != Money::fromReal(stored.fee)) throw PlanLineChanged(PlanLineChange::repriced);
  if (line.planId != stored.planId || line.toothNumber != stored.toothNumber ||
      line.procedureCode != stored.procedureCode || line.description != stored.description)
    throw PlanLineChanged(PlanLineChange::changedSinceShown);
  return line;
}

// The tooth's live findings as the chart reads them.
std::vector<ClinicalRecord> findingsOf(const planwrite::Seen& seen) {
  std::vector<ClinicalRecord> out;
  for (const auto& row : seen.findings) out.push_back(OfflineClinicalRecordRepository::toEntity(row));
  return out;
}

const QString kFindings = QString::fromLatin1(ClinicalRecordRepository::kRemoteTable);

// `stored`: the finding as read (none for a new one); another device may edit or remove it meanwhile.
void addFindingRow(planwrite::Derived& d, const ClinicalRecordRow& row,
                   const std::optional<ClinicalRecordRow>& stored) {
  d.add(QueuedUpsert{withChangedColumns(row.toWire(), stored ? std::optional(stored->toWire()) : std::nullopt), row.id,
                     kFindings},
        [row](Connection& c) { c.insertOrUpdate(ClinicalRecordsCompanion::fromWire(row.toWire())); });
}

// A finding leaves the chart the way the chart's own status changes do: a new
// row (dated `at`) carries the new state and the old one is removed
// at that moment, so the tooth's history keeps both and reads the removal as
// this change's.
void moveFinding(planwrite::Derived& d, const ClinicalRecordRow& old, const QString& status, const QString& condition,
                 const DateTime& at, const DateTime& now, const planwrite::Context& ctx) {
  ClinicalRecordRow next = old;
  // Named by the row it replaces and the moment, as every status change's
  // row is, so an editor held open on the old row follows it.
  next.id = ToothChartReconciler::findingIdAfter(old.id, at);
  next.conditionCode = condition;
  next.status = status;
  next.dateRecorded = at;
  next.establishedAt.reset();  // the work happened now, or is undone
  next.createdBy = ctx.userId;
  next.updatedAt = now;
  ClinicalRecordRow removed = old;
  removed.deleted = true;
  removed.updatedAt = now;
  removed.removedAt = at;
  addFindingRow(d, next, std::nullopt);
  addFindingRow(d, removed, old);
}

// Completing a line completes the chart's finding of that work, or puts the
// work on the chart as done here when none stood for it, and the diagnoses it
// treats leave the chart as when the work is completed there: otherwise done
// and charged work reads as still to do.
void completeFindingOf(planwrite::Derived& d, const planwrite::Seen& seen, const TreatmentPlanItem& line,
                       const DateTime& at, const DateTime& now, const planwrite::Context& ctx) {
  const std::vector<ClinicalRecord> live = findingsOf(seen);
  const auto chosen = ToothChartReconciler::findingCompletedBy(line, live);
  if (!chosen) {
    // No finding stood for the work: it goes on the chart as done here.
    const auto made = ToothChartReconciler::findingDoneBy(line, seen.plan->patientId, at, live);
    if (!made) return;
    ClinicalRecordRow row;
    row.id = made->id;
    row.patientId = made->patientId;
    row.toothNumber = made->toothNumber;
    row.surfaceId = made->surfaceId;
    row.conditionCode = made->conditionCode;
    row.status = made->status;
    row.dateRecorded = made->dateRecorded;
    row.createdBy = ctx.userId;
    row.clinicId = ctx.clinicId;
    row.updatedAt = now;
    // The same completion written again (undone and redone in one second) finds its row.
    std::optional<ClinicalRecordRow> stored;
    for (const auto& f : seen.findings)
      if (f.id == row.id) stored = f;
    addFindingRow(d, row, stored);
    for (size_t i = 0; i < live.size(); ++i)
      if (retiresPending(*made, live[i])) {
        ClinicalRecordRow retired = seen.findings[i];
        retired.deleted = true;
        retired.updatedAt = now;
        retired.removedAt = at;
        addFindingRow(d, retired, seen.findings[i]);
      }
    return;
  }
  const QString condition = ChartPresentation::isDiagnosis(chosen->conditionCode)
                                ? ChartPresentation::treatedAs(chosen->conditionCode).value_or(chosen->conditionCode)
                                : chosen->conditionCode;
  ClinicalRecord done = *chosen;
  done.conditionCode = condition;
  done.status = ToothStatus::completed;
  for (size_t i = 0; i < live.size(); ++i) {
    const ClinicalRecordRow& row = seen.findings[i];
    if (row.id == chosen->id) {
      moveFinding(d, row, ToothStatus::completed, condition, at, now, ctx);
    } else if (retiresPending(done, live[i])) {
      ClinicalRecordRow retired = row;
      retired.deleted = true;
      retired.updatedAt = now;
      retired.removedAt = at;
      addFindingRow(d, retired, row);
    }
  }
}

// Undoing the completion puts the finding it completed back to planned work,
// or takes off the work it put on the chart.
void reopenFindingOf(planwrite::Derived& d, const planwrite::Seen& seen, const TreatmentPlanItemRow& line,
                     const DateTime& now, const planwrite::Context& ctx) {
  if (!line.completedAt) return;
  const std::vector<ClinicalRecord> live = findingsOf(seen);
  const auto done = ToothChartReconciler::findingOfCompletion(OfflineTreatmentPlanRepository::toEntity(line),
                                                              *line.completedAt, live);
  if (!done) return;
  // Work the completion put on the chart with no finding behind it comes off.
  const bool made = done->id == ToothChartReconciler::findingIdOfCompletion(line.id, *line.completedAt);
  for (const auto& row : seen.findings) {
    if (row.id != done->id) continue;
    if (!made) {
      moveFinding(d, row, ToothStatus::planned, row.conditionCode, now.toLocal(), now, ctx);
      continue;
    }
    ClinicalRecordRow removed = row;
    removed.deleted = true;
    removed.updatedAt = now;
    removed.removedAt = now.toLocal();
    addFindingRow(d, removed, row);
  }
}

}  // namespace

QCoro::Task<PlanLineCompleted> OfflineTreatmentPlanRepository::completeItem(PlanLineCompletion completion) {
  sync_.assertCanWrite(kLedgerTable);
  QStringList alsoItems;
  if (completion.confirmedMaterials)
    for (const auto& m : *completion.confirmedMaterials) alsoItems << m.itemId;
  const planwrite::Context ctx = planwrite::contextOf(session_);
  const WriteCheck check = permissions_.writeCheck();
  const QString lineId = completion.lineId;
  auto derive = [this, completion, ctx, check](const Seen& seen) -> Derived {
    const TreatmentPlanItemRow& stored = freshLine(seen);
    // Nothing is charged twice, and never at a fee or for work the screen did not show.
    if (stored.status == PlanCodes::completed) throw PlanLineChanged(PlanLineChange::alreadyCompleted);
    const TreatmentPlanItemRow line = shownLine(stored, completion.shown);
    if (Money::fromReal(line.fee) != completion.shownFee) throw PlanLineChanged(PlanLineChange::repriced);
    const DateTime now = SyncClock::now().truncatedToSeconds();
    const auto next = planwrite::completionMove(line, PlanCodes::completed, false, now, ctx.userId);
    if (!next) throw PlanLineChanged(PlanLineChange::alreadyCompleted);
    const DateTime at = *next->completedAt;
    const QString patientId = seen.plan->patientId;

    Derived d;
    d.patients << patientId;
    // The completion covers the line as the screen showed it: the server
    // refuses it where another device changed the work or its fee since, and
    // the unit (charge, finding, plan totals) goes back with it.
    QueuedUpsert completes = planwrite::lineUpsert(*next, line);
    completes.json = withSignedContent(std::move(completes.json), *signedTableOf(u"treatment_plan_items"));
    completes.completes = true;
    d.add(std::move(completes), planwrite::writeLineRow(*next));
    completeFindingOf(d, seen, toEntity(*next), at.toLocal(), now, ctx);
    std::optional<LedgerEntry> charge;
    if (completion.charge) charge = completion.charge(toEntity(*next), patientId, at);
    if (charge) {
      charge->id = completionChargeIdOf(seen, line.id);
      if (charge->patientId != patientId) throw LedgerPatientMismatch(charge->id);
      if (const auto problem = ledgerEntryProblem(*charge)) throw InvalidLedgerEntry(charge->id, *problem);
      auto step = OfflineLedgerRepository::addStep(*charge, check, ctx.clinicId, ctx.userId, now);
      d.add(std::move(step.upsert), std::move(step.write));
    }
    StockStep stock = takeLineMaterials(seen.stock.front(), line.id, completion.confirmedMaterials, stockNote(line),
                                        {now, ctx.clinicId, ctx.userId});
    const MaterialTake take = stock.take;
    d.add(std::move(stock));
    planwrite::settleInto(d, seen.plan, seen.lines, {*next}, now);
    d.completed = PlanLineCompleted{at, line.status, charge, take};
    return d;
  };
  const Derived done = co_await commitUnit(
      [lineId, alsoItems](Connection& c) { return planwrite::readLineWithStock(c, lineId, alsoItems); }, derive, true);
  co_return *done.completed;
}

QCoro::Task<> OfflineTreatmentPlanRepository::undoCompletion(PlanLineUndo undo) {
  sync_.assertCanWrite(kLedgerTable);
  const planwrite::Context ctx = planwrite::contextOf(session_);
  const WriteCheck check = permissions_.writeCheck();
  const bool admin = session_.isAdmin();
  const QString lineId = undo.lineId;
  auto derive = [this, undo, ctx, check, admin](const Seen& seen) -> Derived {
    const TreatmentPlanItemRow& line = freshLine(seen);
    if (line.status != PlanCodes::completed) throw PlanLineChanged(PlanLineChange::changedSinceCompleted);
    const std::vector<LedgerEntryRow> charges = liveChargesOf(seen);
    const std::optional<LedgerEntryRow> charge =
        charges.empty() ? std::nullopt : std::optional<LedgerEntryRow>(charges.front());
    // An undo offered after one completion never undoes a later one.
    if (undo.completedAt && charge && !sameSecond(charge->date, *undo.completedAt))
      throw PlanLineChanged(PlanLineChange::changedSinceCompleted);
    if (charge && !admin) throw ChartWriteRefused(ChartWriteRefusal::chargedCompletion);
    const bool priorHolds = undo.priorStatus && undo.priorAt && (!charge || sameSecond(charge->date, *undo.priorAt));
    const QString restore = priorHolds ? *undo.priorStatus : PlanCodes::planned;
    const DateTime now = SyncClock::now().truncatedToSeconds();
    const auto next = planwrite::completionMove(line, restore, true, now, ctx.userId);
    if (!next) throw PlanLineChanged(PlanLineChange::changedSinceCompleted);

    Derived d;
    d.patients << seen.plan->patientId;
    d.add(returnLineMaterials(seen.stock.front(), stockNote(line), {now, ctx.clinicId, ctx.userId}));
    // The line is open again: none of its charges stands.
    for (const auto& standing : charges) {
      auto step = OfflineLedgerRepository::voidStep(standing, check, now);
      d.add(std::move(step.upsert), std::move(step.write));
    }
    d.add(planwrite::lineUpsert(*next, line), planwrite::writeLineRow(*next));
    reopenFindingOf(d, seen, line, now, ctx);
    planwrite::settleInto(d, seen.plan, seen.lines, {*next}, now);
    return d;
  };
  co_await commitUnit([lineId](Connection& c) { return planwrite::readLineWithStock(c, lineId, {}); }, derive, true);
}

void OfflineTreatmentPlanRepository::settleAfterEachSync(SyncStatus& status) {
  settling_ = std::make_unique<QObject>();
  settledAfter_ = status.value().lastSyncedAt;
  QObject::connect(&status, &SyncStatus::changed, settling_.get(), [this](const SyncSnapshot& s) {
    if (!s.lastSyncedAt || s.lastSyncedAt == settledAfter_) return;
    settledAfter_ = s.lastSyncedAt;
    startDetached(settleStrayCharges(), QStringLiteral("Plans"), QStringLiteral("settle charges on open lines"));
    startDetached(settlePulledPlans(), QStringLiteral("Plans"), QStringLiteral("settle pulled plans"));
  });
}

QCoro::Task<int> OfflineTreatmentPlanRepository::settleStrayCharges() {
  if (!session_.isAdmin()) co_return 0;  // voiding a charge is an owner's or a manager's
  try {
    sync_.assertCanWrite(kLedgerTable);
  } catch (const LocalDataChangedException&) {
    co_return 0;
  }
  // Standing charges by the "tp-" key range, each line looked up by its key.
  const QStringList lines = co_await db_.run([](Connection& c) {
    QStringList out;
    for (const auto& charge :
         c.selectRows<LedgerEntriesTable>(QStringLiteral("WHERE deleted = 0 AND id >= 'tp-' AND id < 'tp.'"))) {
      QStringList ids{charge.id.mid(3)};
      if (const auto later = ToothChartReconciler::lineIdOfLaterCharge(charge.id)) ids.prepend(*later);
      for (const QString& id : ids) {
        const auto line = c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {id});
        if (!line || !ToothChartReconciler::isChargeOf(line->id, charge.id)) continue;
        if (!line->deleted && line->status != PlanCodes::completed && !line->updatedAt.isBefore(charge.updatedAt) &&
            !out.contains(line->id))
          out << line->id;
        break;
      }
    }
    return out;
  });
  const WriteCheck check = permissions_.writeCheck();
  int voided = 0;
  for (const QString& lineId : lines) {
    int here = 0;
    auto derive = [check, &here](const Seen& seen) -> Derived {
      here = 0;
      Derived d;
      if (!seen.line || seen.line->deleted || seen.line->status == PlanCodes::completed || !seen.plan) return d;
      const DateTime now = SyncClock::now().truncatedToSeconds();
      for (const auto& standing : liveChargesOf(seen)) {
        if (seen.line->updatedAt.isBefore(standing.updatedAt)) continue;  // its completion may still come
        // Stamped after the charge, so the void wins on every device whatever their clocks.
        const DateTime after = standing.updatedAt.add(std::chrono::seconds(1));
        auto step = OfflineLedgerRepository::voidStep(standing, check, now.isBefore(after) ? after : now);
        d.add(std::move(step.upsert), std::move(step.write));
        ++here;
      }
      if (!d.rows.empty()) d.patients << seen.plan->patientId;
      return d;
    };
    try {
      co_await commitUnit([lineId](Connection& c) { return planwrite::readLineWithStock(c, lineId, {}); }, derive);
      voided += here;
    } catch (const std::exception& e) {
      AppLogger::failure(QStringLiteral("Plans"), QStringLiteral("a charge standing on an open line kept"), e);
    }
  }
  co_return voided;
}

QCoro::Task<> OfflineTreatmentPlanRepository::deletePlanItem(QString itemId) {
  const planwrite::Context ctx = planwrite::contextOf(session_);
  auto derive = [this, ctx](const Seen& seen) -> Derived {
    if (!seen.line || seen.line->deleted) return {};
    const TreatmentPlanItemRow& line = *seen.line;
    if (line.status == PlanCodes::completed) throw PlanLineChanged(PlanLineChange::completedNotRemovable);
    const DateTime now = SyncClock::now().truncatedToSeconds();
    const StockStamp stamp{now, ctx.clinicId, ctx.userId};
    TreatmentPlanItemRow removed = line;
    removed.deleted = true;
    removed.updatedAt = now;
    Derived d;
    d.patients << (seen.plan ? seen.plan->patientId : QString());
    // Made over the line as this desk holds it: a removal over a line
    // completed elsewhere since is refused, and what the unit wrote beside
    // it (the stock returned, the plan's totals) goes back with it.
    QueuedUpsert removal = planwrite::lineUpsert(removed, line);
    removal.json = withStateBases(std::move(removal.json), line.toWire());
    removal.completes = true;
    d.add(std::move(removal), planwrite::writeLineRow(removed));
    // What a start took goes back; the planned materials go with the line.
    d.add(returnLineMaterials(seen.stock.front(), stockNote(line), stamp, true));
    planwrite::settleInto(d, seen.plan, seen.lines, {removed}, now);
    return d;
  };
  co_await commitUnit([itemId](Connection& c) { return planwrite::readLineWithStock(c, itemId, {}); }, derive, true);
}

QCoro::Task<> OfflineTreatmentPlanRepository::deletePlan(QString planId) {
  const planwrite::Context ctx = planwrite::contextOf(session_);
  auto derive = [this, ctx](const Seen& seen) -> Derived {
    if (!seen.plan || seen.plan->deleted) return {};
    for (const auto& line : seen.lines)
      if (line.status == PlanCodes::completed) throw PlanLineChanged(PlanLineChange::planHasCompletedWork);
    const DateTime now = SyncClock::now().truncatedToSeconds();
    const StockStamp stamp{now, ctx.clinicId, ctx.userId};
    Derived d;
    d.patients << seen.plan->patientId;
    TreatmentPlanRow plan = *seen.plan;
    plan.deleted = true;
    plan.updatedAt = now;
    // Its status and estimate stay as they were.
    d.add(planwrite::planUpsert(plan, seen.plan), planwrite::writePlanRow(plan));
    for (size_t i = 0; i < seen.lines.size(); ++i) {
      d.add(returnLineMaterials(seen.stock[i], stockNote(seen.lines[i]), stamp, true));
      TreatmentPlanItemRow removed = seen.lines[i];
      removed.deleted = true;
      removed.updatedAt = now;
      d.add(planwrite::lineUpsert(removed, seen.lines[i]), planwrite::writeLineRow(removed));
    }
    return d;
  };
  co_await commitUnit([planId](Connection& c) { return planwrite::readPlanWithStock(c, planId); }, derive, true);
}

}  // namespace qiv
