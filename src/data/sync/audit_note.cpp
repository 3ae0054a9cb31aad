/*
 * Turns a queued row change into an audit entry, both as a local row and as wire text.
 * AuditBatch::add builds each entry through makeAuditEntry, which takes amount and summary from
 * the payload of a ledger entry, and returns the JSON text. The entries stay in the batch until
 * insertRows writes them, so the row and the text share one id.
 */
#include "data/sync/audit_note.h"

#include "core/utils/time_ordered_uuid.h"
#include "data/local/connection.h"

#include <cmath>

namespace qiv {

bool isBookkeepingTable(const QString& remoteTable) {
  return remoteTable == u"audit_log" || remoteTable == u"alerts" || remoteTable == u"alert_receipts";
}

QString auditOperationFor(const Json& payload) {
  if (payload.is_object()) {
    auto it = payload.find("deleted");
    // Only a boolean true counts: a "deleted" of 1 or "true" gives "upsert".
    if (it != payload.end() && it->is_boolean() && it->get<bool>()) return QStringLiteral("delete");
  }
  return QStringLiteral("upsert");
}

AuditSnapshot auditSnapshotOf(const QString& remoteTable, const Json& payload) {
  AuditSnapshot snapshot;
  if (remoteTable != u"ledger_entries" || !payload.is_object()) return snapshot;
  auto amount = payload.find("amount");
  if (amount != payload.end() && amount->is_number()) {
    const double value = amount->get<double>();
    // A NaN amount would never equal itself, so add could not reuse the shape for it.
    if (std::isfinite(value)) snapshot.amount = value;
  }
  auto type = payload.find("type");
  if (type != payload.end() && type->is_string()) {
    const QString text = QString::fromStdString(type->get<std::string>()).trimmed();
    if (!text.isEmpty()) snapshot.summary = text.left(64);
  }
  return snapshot;
}

AuditLogRow AuditWrite::row() const {
  return AuditLogRow{.id = id,
                     .entityTable = entityTable,
                     .rowId = rowId,
                     .operation = operation,
                     .userId = userId,
                     .at = at,
                     .amount = amount,
                     .summary = summary,
                     .clinicId = clinicId,
                     .updatedAt = at,
                     .deleted = false};
}

AuditWrite makeAuditEntry(const QString& remoteTable, const QString& rowId, const QString& operation,
                          const Json& payload, const std::optional<QString>& userId, const QString& clinicId,
                          const DateTime& at) {
  const AuditSnapshot snapshot = auditSnapshotOf(remoteTable, payload);
  // Filled by position: the order must follow AuditWrite's fields, as swapped strings would still
  // compile.
  return AuditWrite{timeOrderedUuid(), remoteTable,      rowId,   operation, userId, at,
                    snapshot.amount,   snapshot.summary, clinicId};
}

AuditBatch::AuditBatch(std::optional<QString> userId, QString clinicId, DateTime at)
    : userId_(std::move(userId)), clinicId_(std::move(clinicId)), at_(at) {}

QString AuditBatch::add(const QString& remoteTable, const QString& rowId, const Json& payload) {
  entries_.push_back(makeAuditEntry(remoteTable, rowId, auditOperationFor(payload), payload, userId_, clinicId_, at_));
  const AuditWrite& entry = entries_.back();
  // The entries of one write differ, as a rule, only in their id and record:
  // the wire form is kept and those two are put in.
  if (!shape_.is_null()) {
    // Found by index, since push_back may move the entries. Author, clinic and instant need no
    // comparing, being the batch's own.
    const AuditWrite& shaped = entries_[shapeIndex_];
    if (shaped.entityTable == entry.entityTable && shaped.operation == entry.operation &&
        shaped.amount == entry.amount && shaped.summary == entry.summary) {
      Json wire = shape_;
      wire["id"] = entry.id;
      wire["row_id"] = entry.rowId;
      return toJsonText(wire);
    }
  }
  // Only the latest shape is kept: amounts 5, 5, 7, 5 build it at the first, third and fourth
  // entries.
  shape_ = entry.wirePayload();
  shapeIndex_ = entries_.size() - 1;
  return toJsonText(shape_);
}

void AuditBatch::insertRows(Connection& c) const {
  // Nothing is cleared here, so a second call would insert the same ids again.
  for (const AuditWrite& entry : entries_) c.insert(entry.row());
}

}  // namespace qiv
