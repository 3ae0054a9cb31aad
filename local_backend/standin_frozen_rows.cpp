// What a signing freezes beside its record (its visit note), removals judged
// by the state their page showed, and lines under a record taken off.

#include "local_backend/standin_frozen_rows.h"

#include "domain/access/permission_catalog.h"
#include "domain/insurance/insurance_codes.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_row_terms.h"

#include <QSet>

namespace qiv::local_backend {
namespace {

// What a write sent again as it stands carries beside the row: its stamp and
// how it lands.
const QSet<QString> kFrozenResentColumns = {QStringLiteral("updated_at"), QStringLiteral("changed_columns")};

// Where a line names the record it is under: the column, the record's table,
// and whether only a write that names the record anew counts (a problem
// lives on across visits: the records it names say where it was last seen,
// and an edit of it elsewhere keeps them).
struct LineOwner {
  const char* table;
  const char* column;
  const char* ownerTable;
  bool anewOnly;
};
constexpr LineOwner kLineOwners[] = {
    {"visit_notes", "record_id", "visit_records", false},
    {"clinical_entries", "record_id", "visit_records", false},
    {"clinical_problems", "opened_record_id", "visit_records", true},
    {"clinical_problems", "last_record_id", "visit_records", true},
    {"treatment_plan_items", "plan_id", "treatment_plans", false},
};

// The signed, live visit record of the clinic that names the note as the
// one its signing wrote, if any.
bool signedWithItsRecord(BackendStandIn::Impl& impl, const QString& clinic, const QString& noteId) {
  if (noteId.isEmpty()) return false;
  const QByteArray named = noteId.toUtf8();
  bool found = false;
  StandInStore::Scan records;
  records.table = QStringLiteral("visit_records");
  records.clinic = clinic;
  impl.store.scan(records, [&](const StoredRow& stored) {
    if (!stored.body.contains(named)) return true;
    const Json record = parseStoredRow(stored.body);
    found = jsonText(valueOf(record, "soap_note_id")) == noteId && isSignedRecord(record) && !isDeleted(record);
    return !found;
  });
  return found;
}

// The record's state that a removal must have seen: signed, completed, or
// past a claim's draft.
bool frozenState(const QString& table, const Json& row) {
  if (table == u"consents") return isSignedConsent(row);
  if (table == u"intake_forms" || table == u"form_submissions") return isCompletedForm(row);
  if (table == u"insurance_claims") return !ClaimStatus::isEditable(jsonText(valueOf(row, "status")));
  if (table == u"treatment_plan_items") return isCompleted(row);
  if (table == u"prescriptions") return isSignedRx(row);
  if (table == u"visit_records") return isSignedRecord(row);
  return false;
}

}  // namespace

void checkFrozenAndOrphanedRows(BackendStandIn::Impl& impl, const StandInCaller& caller, const QString& table,
                                BackendStandIn::Impl::WriteKind kind, const std::optional<Json>& existing,
                                const Json& merged) {
  if (kind == BackendStandIn::Impl::WriteKind::remove) return;
  const bool resent = existing && changesOnly(*existing, merged, kFrozenResentColumns);
  // The note a signing wrote is its record's: it stays as signed, on every
  // verb, however its page or a stale copy would change or take it off.
  if (table == u"clinical_notes" && existing && !resent &&
      signedWithItsRecord(impl, impl.clinicOfRow(table, *existing), jsonText(valueOf(*existing, "id")))) {
    const auto self = caller.anon ? std::nullopt : impl.membershipOf(caller.userId);
    if (!self || !impl.memberHoldsRight(*self, Capability::clinicalChartWrite)) throw refusedBy(table, caller.anon);
    throw signedRecordRefusal(table);
  }
  // A line under a record taken off is seen by nobody, and would come back
  // unseen with the record's undo: it never lands there.
  if (resent || isDeleted(merged)) return;
  for (const LineOwner& owner : kLineOwners) {
    if (table != QLatin1String(owner.table)) continue;
    const Json named = valueOf(merged, owner.column);
    if (!named.is_string()) continue;
    if (owner.anewOnly && existing && sameValue(valueOf(*existing, owner.column), named)) continue;
    const auto record = impl.storedRow(QString::fromLatin1(owner.ownerTable), jsonText(named));
    if (record && isDeleted(*record))
      throw StandInRefusal{
          409, restError(QStringLiteral("PT409"),
                         QStringLiteral("stale_write: the record it belongs to was removed on another device; a "
                                        "line never lands under it"),
                         Json(QStringLiteral("%1 %2").arg(QString::fromLatin1(owner.ownerTable), jsonText(named))))};
  }
}

void checkRemovalOverItsBase(const QString& table, const std::optional<Json>& existing, const Json& merged,
                             const Json& bases) {
  if (!existing || !bases.is_object() || isDeleted(*existing) || !isDeleted(merged)) return;
  const auto shown = bases.find("status");
  if (shown == bases.end() || !frozenState(table, *existing)) return;
  if (sameValue(*shown, valueOf(*existing, "status"))) return;
  // Its page showed the record before another desk signed, completed or
  // filed it: the removal never takes away what it did not show.
  throw StandInRefusal{
      409, restError(QStringLiteral("PT409"),
                     QStringLiteral("stale_write: the row was signed, completed or filed on another device since this "
                                    "removal's page showed it; a removal never takes it off unseen"))};
}

}  // namespace qiv::local_backend
