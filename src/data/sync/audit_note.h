#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/tables/audit_log_table.h"

#include <QString>
#include <optional>
#include <vector>

namespace qiv {

class Connection;

// Changes of these tables are bookkeeping, not a person's: they are not
// counted as pending, parked, held or uploaded and get no audit entry.
bool isBookkeepingTable(const QString& remoteTable);

// "delete" for a payload whose "deleted" is true, else "upsert".
QString auditOperationFor(const Json& payload);

struct AuditSnapshot {
  std::optional<double> amount;
  std::optional<QString> summary;
};
// Ledger entries keep their amount and kind in the audit entry.
AuditSnapshot auditSnapshotOf(const QString& remoteTable, const Json& payload);

// One audit entry as the engine writes it (the record that screens read is
// AuditEntry); the local row and the wire payload carry the same values, the
// payload being the row's wire form.
struct AuditWrite {
  QString id;
  QString entityTable;
  QString rowId;
  QString operation;
  std::optional<QString> userId;
  DateTime at;
  std::optional<double> amount;
  std::optional<QString> summary;
  QString clinicId;

  // The local row: updated at its own instant, not deleted.
  AuditLogRow row() const;
  Json wirePayload() const { return row().toWire(); }
};

// An entry with a fresh random id, stamped `at`.
AuditWrite makeAuditEntry(const QString& remoteTable, const QString& rowId, const QString& operation,
                          const Json& payload, const std::optional<QString>& userId, const QString& clinicId,
                          const DateTime& at);

// The audit entries of one write of many rows: one author, one instant. The
// entries and their wire texts are exactly those of makeAuditEntry, but what
// they share (the instant's text above all) is worked out once, not once a row.
class AuditBatch {
 public:
  AuditBatch(std::optional<QString> userId, QString clinicId, DateTime at);

  // Adds the entry of one queued row of `remoteTable` whose payload is
  // `payload`; answers the text of the entry's wire payload.
  QString add(const QString& remoteTable, const QString& rowId, const Json& payload);
  // The entries added, in order.
  const std::vector<AuditWrite>& entries() const { return entries_; }
  // Writes the entries' local rows.
  void insertRows(Connection& c) const;

 private:
  std::optional<QString> userId_;
  QString clinicId_;
  DateTime at_;
  std::vector<AuditWrite> entries_;
  // The wire form of the entry that last differed from the one before in
  // more than its id and record, and that entry's index.
  Json shape_;
  size_t shapeIndex_ = 0;
};

}  // namespace qiv
