/*
 * Reduces a record's rows to those that still count, and builds from the patient's earlier records
 * what the visit being wrapped up inherits. keptRows is the base filter under keptSteps,
 * treatmentSteps and the signed part of carryOver. carrySources and pendingVisit choose the
 * records for both carryOver and carryOverRecordIds, so the ids listed and the rows read agree
 * only when both functions get the same arguments. The last functions decide from plain values
 * whether a wrap-up is owed and by whom.
 */
#include "domain/wrapup/kept_rows.h"

#include <QSet>
#include <algorithm>

namespace qiv {
namespace {

bool isSignedLive(const VisitRecord& r) { return r.isSigned() && !r.deleted; }

// The signed records a carry-over draws on, oldest first: the newest visit
// and every record after it, or all of them when none is a visit.
QList<VisitRecord> carrySources(const QList<VisitRecord>& records, const std::optional<QString>& recordId) {
  QList<VisitRecord> signedOnes;
  for (const VisitRecord& r : records)
    if (isSignedLive(r) && r.id != recordId) signedOnes.append(r);
  // The backward search below takes the last visit in the list for the newest, so it depends on
  // this order. Records of the same time stay as the input had them.
  std::stable_sort(signedOnes.begin(), signedOnes.end(),
                   [](const VisitRecord& a, const VisitRecord& b) { return a.occurredAt.isBefore(b.occurredAt); });
  // Example: between, visit A, between, visit B, between gives visit B and the between record
  // after it.
  for (qsizetype i = signedOnes.size() - 1; i >= 0; --i) {
    if (signedOnes[i].kind == VisitRecordKind::visit) return signedOnes.mid(i);
  }
  return signedOnes;
}

// The newest unsigned visit that `counts` accepts and that is strictly later than the signed visit
// among the sources. A draft of the same moment as that visit is left out; without a signed visit
// there is no lower limit.
std::optional<VisitRecord> pendingVisit(const QList<VisitRecord>& records, const QList<VisitRecord>& sources,
                                        const std::optional<QString>& recordId, const VisitHeld& counts) {
  if (!counts) return std::nullopt;
  std::optional<DateTime> floor;
  for (const VisitRecord& s : sources) {
    if (s.kind == VisitRecordKind::visit) {
      floor = s.occurredAt;
      break;
    }
  }
  std::optional<VisitRecord> pending;
  for (const VisitRecord& r : records) {
    // An absent recordId equals no id, so then no record is held back on its account.
    if (r.isSigned() || r.deleted || r.kind == VisitRecordKind::between || r.id == recordId) continue;
    if (floor && !r.occurredAt.isAfter(*floor)) continue;
    if (!counts(r)) continue;
    if (!pending || r.occurredAt.isAfter(pending->occurredAt)) pending = r;
  }
  return pending;
}

bool isCheckStep(const ClinicalEntry& e) { return e.section == EntrySection::steps && e.kind == u"check"; }

}  // namespace

QList<ClinicalEntry> keptRows(const QList<ClinicalEntry>& rows) {
  // Targets are gathered over the whole list first, since an addendum may stand before or after
  // the row it names. With row A, correction B of A and correction C of B, both A and B are
  // targets and C alone can be kept.
  QSet<QString> targets;
  for (AddendumKind kind : {AddendumKind::voided, AddendumKind::correction}) {
    for (const ClinicalEntry& e : rows)
      if (!e.deleted && e.addendumKind == kind && e.addendumOf) targets.insert(*e.addendumOf);
  }
  QList<ClinicalEntry> kept;
  for (const ClinicalEntry& e : rows) {
    if (e.deleted || !e.isConfirmed() || targets.contains(e.id) || e.addendumKind == AddendumKind::voided) continue;
    kept.append(e);
  }
  return kept;
}

QList<ClinicalEntry> keptSteps(const QList<ClinicalEntry>& rows) {
  QList<ClinicalEntry> steps;
  for (const ClinicalEntry& e : keptRows(rows))
    if (e.section == EntrySection::steps && !e.text.trimmed().isEmpty()) steps.append(e);
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ClinicalEntry& a, const ClinicalEntry& b) { return a.ord < b.ord; });
  return steps;
}

QList<ClinicalEntry> treatmentSteps(const QList<ClinicalEntry>& rows) {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& e : keptSteps(rows))
    if (e.kind == u"treatment") out.append(e);
  return out;
}

std::optional<CarryOver> carryOver(const VisitHeld& counts, const std::optional<QString>& recordId,
                                   const QList<VisitRecord>& records, const EntriesByRecord& entriesByRecord) {
  const QList<VisitRecord> sources = carrySources(records, recordId);
  const auto pending = pendingVisit(records, sources, recordId, counts);
  QList<ClinicalEntry> pendingRows;
  if (pending) {
    // These rows are read without keptRows: the record is still a draft, so proposed rows carry
    // over too.
    for (const ClinicalEntry& e : entriesByRecord.value(pending->id)) {
      if (e.deleted || e.addendumOf) continue;
      if (isCheckStep(e) || e.section == EntrySection::followUps) pendingRows.append(e);
    }
  }
  // With no signed record the pending visit stands in as the carry-over's own record, but only if
  // it has a row to give.
  if (sources.isEmpty()) {
    if (!pending || pendingRows.isEmpty()) return std::nullopt;
    return CarryOver{.recordId = pending->id,
                     .recordAt = pending->occurredAt,
                     .pending = pendingRows,
                     .pendingAt = pending->occurredAt};
  }
  // carrySources puts the newest visit first, so this finds the front element or nothing. With no
  // visit at all, the newest between record becomes the base.
  const auto firstVisit = std::find_if(sources.begin(), sources.end(),
                                       [](const VisitRecord& r) { return r.kind == VisitRecordKind::visit; });
  const VisitRecord& base = firstVisit != sources.end() ? *firstVisit : sources.last();
  CarryOver out{.recordId = base.id,
                .recordAt = base.occurredAt,
                .summary = base.summary,
                .treatment = treatmentSteps(entriesByRecord.value(base.id)),
                .pending = pendingRows,
                .pendingAt = pending ? std::optional<DateTime>(pending->occurredAt) : std::nullopt};
  // Summary and treatment come from the base alone, while checks and follow-ups add up over all
  // the sources, oldest record first.
  for (const VisitRecord& source : sources) {
    for (const ClinicalEntry& e : keptRows(entriesByRecord.value(source.id))) {
      if (isCheckStep(e)) out.checks.append(e);
      else if (e.section == EntrySection::followUps) out.followUps.append(e);
    }
  }
  return out;
}

QList<QString> carryOverRecordIds(const QList<VisitRecord>& records, const std::optional<QString>& recordId,
                                  const VisitHeld& counts) {
  const QList<VisitRecord> sources = carrySources(records, recordId);
  QList<QString> ids;
  for (const VisitRecord& r : sources) ids.append(r.id);
  // A pending visit is unsigned and the sources are signed, so no record is listed twice.
  if (const auto pending = pendingVisit(records, sources, recordId, counts)) ids.append(pending->id);
  return ids;
}

std::optional<bool> needsWrapup(const QString& kindName, bool clinicalEvent, const std::optional<VisitRecord>& record,
                                bool completed) {
  static const QStringList owing = {QStringLiteral("exam"), QStringLiteral("treatment"), QStringLiteral("postOp"),
                                    QStringLiteral("recall"), QStringLiteral("emergency")};
  if (!completed) return std::nullopt;
  // The listed kinds owe a wrap-up by themselves; another kind owes one only after something
  // clinical.
  if (!owing.contains(kindName) && !clinicalEvent) return std::nullopt;
  if (record && record->isSigned()) return std::nullopt;
  if (!record) return false;
  return !record->deleted;
}

bool wrapupClinicalEvent(bool draftExists, const std::optional<QString>& planId) {
  return (planId && !planId->isEmpty()) || draftExists;
}

WrapupDuty wrapupDuty(bool canSign, const std::optional<QString>& memberProviderId, bool providerMaySign,
                      const std::optional<QString>& providerId) {
  // Two absent ids compare equal, so without the first tests a visit with no provider would match
  // a member who has none.
  const bool isProvider = providerId && !providerId->isEmpty() && providerId == memberProviderId;
  // A signer who is not the provider is involved, but owes the wrap-up only when the provider may
  // not sign. A provider who cannot sign is involved and owes nothing.
  return {.involved = isProvider || canSign, .owed = canSign && (isProvider || !providerMaySign)};
}

}  // namespace qiv
