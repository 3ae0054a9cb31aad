/*
 * Turns what a plan write has read into the rows to upload and the local writes that go with them.
 * The read functions fill a `Seen` through a connection; the derivations work from that `Seen`
 * alone and collect uploads and closures in a `Derived`, so nothing is stored until those closures
 * run. Line statuses and stamps pass through planLineAfterWrite, and the plan's status and
 * estimate are then settled from the lines as the write leaves them. A `Seen` must therefore be
 * read for the same ids the derivation is given.
 */
#include "data/plans/plan_write_unit.h"

#include "core/errors/app_exception.h"
#include "data/local/connection.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/session/clinic_session.h"
#include "data/stock/offline_treatment_material_repository.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "domain/charting/chart_presentation.h"
#include "domain/plans/plan_line_changed.h"
#include "domain/plans/plan_rules.h"

#include <QHash>
#include <QSet>

namespace qiv::planwrite {
namespace {

const QString kPlansTable = QString::fromLatin1(TreatmentPlanRepository::kPlansTable);
const QString kItemsTable = QString::fromLatin1(TreatmentPlanRepository::kItemsTable);
const QString kMaterialsTable = QString::fromLatin1(TreatmentMaterialsTable::sqlName);

// Removed plans are returned too; a caller that needs a live one tests `deleted` itself, as
// settleInto does.
std::optional<TreatmentPlanRow> planRow(Connection& c, const QString& id) {
  return c.selectOne<TreatmentPlansTable>(QStringLiteral("WHERE id = ?"), {id});
}

// Finds removed lines as well, so that saving one again can carry on from its stored stamps.
std::optional<TreatmentPlanItemRow> lineRow(Connection& c, const QString& id) {
  return c.selectOne<TreatmentPlanItemsTable>(QStringLiteral("WHERE id = ?"), {id});
}

QList<TreatmentPlanItem> entities(const std::vector<TreatmentPlanItemRow>& rows) {
  QList<TreatmentPlanItem> out;
  out.reserve(qsizetype(rows.size()));
  for (const auto& row : rows) out.append(OfflineTreatmentPlanRepository::toEntity(row));
  return out;
}

// Filled by position: completion stamp, status, undo stamp.
CompletionTriple tripleOf(const TreatmentPlanItemRow& row) { return {row.completedAt, row.status, row.undoneAt}; }

// The plan's live lines once `next` is written over them.
std::vector<TreatmentPlanItemRow> linesAfter(const std::vector<TreatmentPlanItemRow>& lines,
                                             const std::vector<TreatmentPlanItemRow>& written, const QString& planId) {
  std::vector<TreatmentPlanItemRow> out;
  QSet<QString> ids;
  for (const auto& w : written) ids.insert(w.id);
  // Every stored line that the write names is dropped first, then the written rows that are live
  // and on this plan are added. With A and B stored, and B moved to another plan while C is new,
  // the result is A and C.
  for (const auto& l : lines)
    if (!ids.contains(l.id)) out.push_back(l);
  for (const auto& w : written)
    if (!w.deleted && w.planId == planId) out.push_back(w);
  // The order of liveLines: sequence first, then id between equal sequence numbers.
  std::stable_sort(out.begin(), out.end(), [](const TreatmentPlanItemRow& a, const TreatmentPlanItemRow& b) {
    if (a.sequenceOrder != b.sequenceOrder) return a.sequenceOrder < b.sequenceOrder;
    return a.id < b.id;
  });
  return out;
}

TreatmentPlanItemRow lineRowOf(const TreatmentPlanItem& item, const std::optional<TreatmentPlanItemRow>& stored,
                               const DateTime& now, const Context& ctx) {
  // Only the status comes from the caller's item. Both stamps are repeated from the stored row, so
  // a plain save cannot bring in stamps of its own.
  const CompletionTriple incoming{stored ? stored->completedAt : std::nullopt, item.status,
                                  stored ? stored->undoneAt : std::nullopt};
  // A new line has no stored triple to weigh against, so it takes its status as given and both
  // stamps start empty.
  const CompletionTriple triple = stored ? planLineAfterWrite(tripleOf(*stored), incoming)
                                         : CompletionTriple{std::nullopt, item.status, std::nullopt};
  std::optional<CompletionTriple> prior;
  if (stored) prior = tripleOf(*stored);
  const auto by = OfflineTreatmentPlanRepository::completedByAfter(prior, triple, ctx.userId);
  TreatmentPlanItemRow row;
  row.id = item.id;
  row.planId = item.planId;
  // An unset tooth leaves the field empty, which also clears a tooth the stored line had.
  if (item.toothNumber) row.toothNumber = *item.toothNumber;
  row.procedureCode = item.procedureCode;
  row.description = item.description;
  row.fee = item.fee.toReal();
  // The status that planLineAfterWrite let stand, which need not be the one the item asked for.
  row.status = triple.status;
  row.sequenceOrder = item.sequenceOrder;
  row.acceptance = item.acceptance;
  row.visitNumber = item.visitNumber;
  row.completedAt = triple.completedAt;
  row.undoneAt = triple.undoneAt;
  // `keep` means the author on record stays; otherwise the rule's own value replaces it, even when
  // that value is empty.
  row.completedBy = by.keep ? (stored ? stored->completedBy : std::nullopt) : by.value;
  row.acceptedAt = OfflineTreatmentPlanRepository::acceptedAtAfter(
      stored ? std::optional<QString>(stored->acceptance) : std::nullopt, stored ? stored->acceptedAt : std::nullopt,
      item.acceptance, now);
  row.clinicId = ctx.clinicId;
  row.updatedAt = now;
  row.deleted = false;  // saving a removed line brings it back
  return row;
}

}  // namespace

Context contextOf(const ClinicSession& session) { return {session.clinicId, session.userId}; }

// Upload and write go in as a pair, so the first of each list belongs to the same record.
// saveLines relies on this when it replaces the plan's entry.
void Derived::add(QueuedUpsert row, LocalWrite write) {
  rows.push_back(std::move(row));
  writes.push_back(std::move(write));
}

// A stock step brings any number of uploads but at most one write, so the two lists need not line
// up by index afterwards.
void Derived::add(StockStep step) {
  for (auto& row : step.rows) rows.push_back(std::move(row));
  if (step.write) writes.push_back(std::move(step.write));
}

std::vector<TreatmentPlanItemRow> liveLines(Connection& c, const QString& planId) {
  return c.selectRows<TreatmentPlanItemsTable>(
      QStringLiteral("WHERE plan_id = ? AND deleted = 0 ORDER BY sequence_order, id"), {planId});
}

// Without a plan row the lines are not queried and stay empty. A removed plan is still returned,
// with whatever live lines it has.
Seen readPlan(Connection& c, const QString& planId) {
  Seen seen;
  seen.plan = planRow(c, planId);
  if (seen.plan) seen.lines = liveLines(c, planId);
  return seen;
}

// Goes from the line to its plan. A missing line gives an empty `Seen`; a missing plan gives the
// line alone, without its siblings.
Seen readLine(Connection& c, const QString& lineId) {
  Seen seen;
  seen.line = lineRow(c, lineId);
  if (!seen.line) return seen;
  seen.plan = planRow(c, seen.line->planId);
  if (seen.plan) seen.lines = liveLines(c, seen.plan->id);
  return seen;
}

// An id with no stored row leaves no entry in `named` or `materials`, and that absence is how
// saveLines recognises a new record.
Seen readLines(Connection& c, const QString& planId, const QStringList& lineIds, const QStringList& materialIds) {
  Seen seen = readPlan(c, planId);
  QSet<QString> formerPlans;
  for (const QString& id : lineIds)
    if (auto row = lineRow(c, id)) {
      if (row->planId != planId) formerPlans.insert(row->planId);
      seen.named.push_back(std::move(*row));
    }
  // A line may move between plans of one patient, never to another patient.
  for (const QString& id : formerPlans)
    if (auto former = planRow(c, id)) {
      seen.formerPlan = std::move(former);
      break;
    }
  // Removed materials are read too, so saving one again keeps its consumed quantity.
  for (const QString& id : materialIds)
    if (auto row = c.selectOne<TreatmentMaterialsTable>(QStringLiteral("WHERE id = ?"), {id}))
      seen.materials.push_back(std::move(*row));
  return seen;
}

Seen readLineWithStock(Connection& c, const QString& lineId, const QStringList& alsoItems) {
  Seen seen = readLine(c, lineId);
  if (!seen.line) return seen;
  seen.stock.push_back(readLineStock(c, lineId, alsoItems));
  // "tp-L" and the ids from "tp-L~" up to the next character after "~": the key's range, not a pattern.
  const QString first = ToothChartReconciler::chargeIdFor(lineId);
  // For line L1 the query finds "tp-L1" and "tp-L1~2" but not "tp-L12", because "2" sorts before
  // "~". The range still admits any text after "~", so isChargeOf tests each id again.
  for (auto& row : c.selectRows<LedgerEntriesTable>(QStringLiteral("WHERE id = ? OR (id >= ? AND id < ?) ORDER BY id"),
                                                    {first, first + u'~', first + QChar(0x7F)}))
    if (ToothChartReconciler::isChargeOf(lineId, row.id)) seen.charges.push_back(std::move(row));
  // The plan supplies the patient and the line supplies the tooth; if either is missing, the
  // findings stay empty.
  if (seen.plan && seen.line->toothNumber)
    seen.findings = c.selectRows<ClinicalRecordsTable>(
        QStringLiteral("WHERE patient_id = ? AND deleted = 0 AND tooth_number = ? ORDER BY date_recorded"),
        {seen.plan->patientId, *seen.line->toothNumber});
  return seen;
}

Seen readPlanWithStock(Connection& c, const QString& planId) {
  Seen seen = readPlan(c, planId);
  for (const auto& line : seen.lines) seen.stock.push_back(readLineStock(c, line.id));
  return seen;
}

// Recomputes status and estimate from `lines`, which must already be the lines as the write leaves
// them.
std::optional<TreatmentPlanRow> settled(const TreatmentPlanRow& plan, const std::vector<TreatmentPlanItemRow>& lines,
                                        const DateTime& now) {
  const QList<TreatmentPlanItem> items = entities(lines);
  const QString status = planStatusFor(plan.status, items);
  // A write is refused, whole, when the plan's fees no longer add up in money.
  Money estimate;
  try {
    estimate = summarizePlanValue(items).estimate();
  } catch (const AppException&) {
    // Thrown while the unit is still being derived, before any of its local writes has run.
    throw PlanLineChanged(PlanLineChange::feesBeyondMoney);
  }
  // The stored real is turned into Money before comparing, so the test is made in money and not on
  // raw doubles. Returning none keeps the old `updatedAt` and queues no upload.
  if (status == plan.status && estimate == Money::fromReal(plan.totalEstimate)) return std::nullopt;
  TreatmentPlanRow next = plan;
  next.status = status;
  next.totalEstimate = estimate.toReal();
  next.updatedAt = now;
  return next;
}

void settleInto(Derived& d, const std::optional<TreatmentPlanRow>& plan, const std::vector<TreatmentPlanItemRow>& lines,
                const std::vector<TreatmentPlanItemRow>& written, const DateTime& now) {
  // A missing or removed plan is left alone; the line's own write stays in the unit.
  if (!plan || plan->deleted) return;
  // `lines` were read before the write, so the written rows must be laid over them first. With
  // fees of 100 and 50, and the second rewritten to 80, the plan is settled from 100 and 80.
  if (auto next = settled(*plan, linesAfter(lines, written, plan->id), now))
    d.add(planUpsert(*next, plan), writePlanRow(*next));
}

QueuedUpsert planUpsert(const TreatmentPlanRow& row, const std::optional<TreatmentPlanRow>& stored) {
  Json upload = withChangedColumns(row.toWire(), stored ? std::optional(stored->toWire()) : std::nullopt);
  // The estimate is the sum of the plan's lines, never a value of its own
  // that two desks changed: it lands over another desk's, and each desk that
  // pulls the other's lines settles it again from the lines it then holds.
  if (const auto bases = upload.find(kChangedFrom); bases != upload.end() && bases->is_object()) {
    bases->erase("total_estimate");
    // When the estimate was the only base listed, the emptied object is removed as well. The
    // estimate itself is still uploaded, only without a base.
    if (bases->empty()) upload.erase(bases);
  }
  return {std::move(upload), row.id, kPlansTable};
}

// Unlike planUpsert, this keeps every base that withChangedColumns records, the fee's included.
QueuedUpsert lineUpsert(const TreatmentPlanItemRow& row, const std::optional<TreatmentPlanItemRow>& stored) {
  return {withChangedColumns(row.toWire(), stored ? std::optional(stored->toWire()) : std::nullopt), row.id,
          kItemsTable};
}

LocalWrite writePlanRow(const TreatmentPlanRow& row) {
  // The row is captured by value because the closure outlives the derivation that built it.
  return [row](Connection& c) { c.insertOrUpdate(TreatmentPlansCompanion::fromWire(row.toWire())); };
}

LocalWrite writeLineRow(const TreatmentPlanItemRow& row) {
  return [row](Connection& c) {
    // Every column, nulls included; the author is not on the wire and is set here.
    TreatmentPlanItemsCompanion change = TreatmentPlanItemsCompanion::fromWire(row.toWire());
    change.completedBy = row.completedBy;
    c.insertOrUpdate(change);
  };
}

TreatmentPlanRow planRowOf(const Seen& seen, const TreatmentPlan& plan, const Context& ctx, const DateTime& now) {
  // A plan id stays with its patient: reusing it for another one throws before any row is built,
  // even when the stored plan is removed.
  if (seen.plan && seen.plan->patientId != plan.patientId) throw PlanPatientMismatch(plan.id);
  // The creator is the caller's if given, else the stored one, else the current member, so a save
  // that names no creator does not replace the one on record. `deleted` is false, so saving a
  // removed plan brings it back.
  return TreatmentPlanRow{.id = plan.id,
                          .patientId = plan.patientId,
                          .planDate = plan.planDate,
                          .status = plan.status,
                          .totalEstimate = plan.totalEstimate.toReal(),
                          .notes = plan.notes,
                          .createdAt = plan.createdAt,
                          .createdBy = plan.createdBy                      ? plan.createdBy
                                       : seen.plan && seen.plan->createdBy ? seen.plan->createdBy
                                                                           : ctx.userId,
                          .clinicId = ctx.clinicId,
                          .updatedAt = now,
                          .deleted = false};
}

// Needs only `seen.plan`. Status and estimate are stored as the caller gives them; nothing is
// settled from lines here.
Derived savePlan(const Seen& seen, const TreatmentPlan& plan, const Context& ctx) {
  const TreatmentPlanRow row = planRowOf(seen, plan, ctx, SyncClock::now().truncatedToSeconds());
  Derived d;
  d.patients << plan.patientId;
  d.add(planUpsert(row, seen.plan), writePlanRow(row));
  return d;
}

Derived saveLines(const Seen& seen, const std::optional<TreatmentPlan>& plan,
                  const std::vector<TreatmentPlanItem>& items, const std::vector<TreatmentMaterial>& materials,
                  const Context& ctx) {
  // One stamp in whole seconds is shared by the plan, its lines and its materials.
  const DateTime now = SyncClock::now().truncatedToSeconds();
  Derived d;
  // The plan as this save leaves it: the stored row, or the caller's plan when one is passed.
  std::optional<TreatmentPlanRow> planNow = seen.plan;
  if (plan) {
    planNow = planRowOf(seen, *plan, ctx, now);
    d.patients << plan->patientId;
    d.add(planUpsert(*planNow, seen.plan), writePlanRow(*planNow));
  }
  // Lines of a plan this device does not hold: their patient is unknown, and
  // the write check refuses them for a member limited to some dentists.
  const QString patient = planNow ? planNow->patientId : QString();
  if (!d.patients.contains(patient)) d.patients << patient;
  if (seen.formerPlan && seen.formerPlan->patientId != patient) throw PlanPatientMismatch(seen.formerPlan->id);

  // The pointers refer into `seen.named`, which stays unchanged for the whole call. An id that is
  // not found gives null, which marks a new line.
  QHash<QString, const TreatmentPlanItemRow*> stored;
  for (const auto& row : seen.named) stored.insert(row.id, &row);
  std::vector<TreatmentPlanItemRow> written;
  QSet<QString> lineIds;
  for (const auto& item : items) {
    const TreatmentPlanItemRow* before = stored.value(item.id);
    written.push_back(lineRowOf(item, before ? std::optional(*before) : std::nullopt, now, ctx));
    lineIds.insert(item.id);
    // writeLineRow copies the row, so `written` may grow and move its elements without disturbing
    // closures already queued.
    d.add(lineUpsert(written.back(), before ? std::optional(*before) : std::nullopt), writeLineRow(written.back()));
  }
  QHash<QString, const TreatmentMaterialRow*> storedMaterials;
  for (const auto& row : seen.materials) storedMaterials.insert(row.id, &row);
  for (const auto& m : materials) {
    // Throwing abandons the whole unit, so the lines derived above are not stored either.
    if (!lineIds.contains(m.planItemId)) throw AppException(QStringLiteral("a material of a line not in the write"));
    const TreatmentMaterialRow* before = storedMaterials.value(m.id);
    // Consumption stays what the store holds.
    TreatmentMaterialRow row{.id = m.id,
                             .planItemId = m.planItemId,
                             .itemId = m.itemId,
                             .itemName = m.itemName,
                             .qty = m.qty,
                             .unit = m.unit,
                             .consumedQty = before ? before->consumedQty : 0,
                             .consumedAt = before ? before->consumedAt : std::nullopt,
                             .clinicId = ctx.clinicId,
                             .updatedAt = now,
                             .deleted = false};
    // The upload is narrowed by columnWise to the planned columns, while the local write stores
    // the whole row, consumption included.
    d.add({OfflineTreatmentMaterialRepository::columnWise(row, OfflineTreatmentMaterialRepository::plannedColumns(),
                                                          before),
           row.id, kMaterialsTable},
          [row](Connection& c) { c.insertOrUpdate(TreatmentMaterialsCompanion::fromWire(row.toWire())); });
  }
  // With no plan row at hand the lines are still written, but there is nothing to settle.
  if (planNow) {
    if (auto next = settled(*planNow, linesAfter(seen.lines, written, planNow->id), now)) {
      if (plan) {
        // The new plan's row itself carries the settled status and estimate.
        d.rows.front() = planUpsert(*next, seen.plan);
        d.writes.front() = writePlanRow(*next);
      } else {
        // No plan was passed, so `planNow` is still the stored row and serves as the base.
        d.add(planUpsert(*next, planNow), writePlanRow(*next));
      }
    }
  }
  return d;
}

// `next` should be derived from `seen.line`, since that row is the base of the upload. A removed
// `next` drops out of the plan's sum, because linesAfter leaves removed rows out.
Derived lineWrite(const Seen& seen, const TreatmentPlanItemRow& next, bool settles, const Context& ctx) {
  (void)ctx;
  Derived d;
  d.patients << (seen.plan ? seen.plan->patientId : QString());
  d.add(lineUpsert(next, seen.line), writeLineRow(next));
  // The plan takes the line's stamp, so both rows carry the same `updatedAt`.
  if (settles) settleInto(d, seen.plan, seen.lines, {next}, next.updatedAt);
  return d;
}

// Proposes a new triple and lets planLineAfterWrite decide what stands; the caller stores the
// returned row, for instance through lineWrite.
std::optional<TreatmentPlanItemRow> completionMove(const TreatmentPlanItemRow& line, const QString& status, bool undo,
                                                   const DateTime& now, const std::optional<QString>& userId) {
  const CompletionTriple before = tripleOf(line);
  CompletionTriple after = before;
  after.status = status;
  if (undo) {
    // Each stamp is derived against its opposite, the undo from the completion and the completion
    // from the last undo, not from the clock alone.
    after.undoneAt = planLineStampAfter(now, line.completedAt);
  } else if (status == PlanCodes::completed && line.status != PlanCodes::completed) {
    // Only a move into Completed gets a new stamp. Writing Completed over Completed proposes the
    // line's own triple again, so the first completion time is kept.
    after.completedAt = planLineStampAfter(now, line.undoneAt);
  }
  const CompletionTriple result = planLineAfterWrite(before, after);
  // Compared after the rule has run, so a change it turned down also returns none and leaves
  // `updatedAt` alone.
  if (result == before) return std::nullopt;
  TreatmentPlanItemRow next = line;
  next.status = result.status;
  next.completedAt = result.completedAt;
  next.undoneAt = result.undoneAt;
  const auto by = OfflineTreatmentPlanRepository::completedByAfter(before, result, userId);
  // With `keep`, the author already copied from `line` stays.
  if (!by.keep) next.completedBy = by.value;
  next.updatedAt = now;
  return next;
}

Derived planStatusWrite(const Seen& seen, const QString& status, const Context& ctx) {
  (void)ctx;
  // Without a plan the unit is empty: no rows, no writes and no patient to check.
  if (!seen.plan) return {};
  TreatmentPlanRow next = *seen.plan;
  // The requested status is only a proposal; planStatusFor weighs it against the live lines, so
  // `seen` must have been read with them. The estimate is not recomputed.
  next.status = planStatusFor(status, entities(seen.lines));
  next.updatedAt = SyncClock::now().truncatedToSeconds();
  Derived d;
  d.patients << next.patientId;
  // Queued even when the status comes out unchanged, since nothing is compared here as it is in
  // settled.
  d.add(planUpsert(next, seen.plan), writePlanRow(next));
  return d;
}

}  // namespace qiv::planwrite
