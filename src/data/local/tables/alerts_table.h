#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The clinic's alerts as the rules engine raises, updates and resolves them.
#define QIV_ALERTS_COLUMNS(C)                                \
  C(QString, id, "id", col.key())                            \
  C(QString, kind, "kind", col)                              \
  C(QString, dedupeKey, "dedupe_key", col)                   \
  C(std::optional<QString>, entityId, "entity_id", col)      \
  C(std::optional<QString>, patientId, "patient_id", col)    \
  C(QString, label, "label", col.def(""))                    \
  C(QString, argsJson, "args_json", col.def("{}"))           \
  C(DateTime, raisedAt, "raised_at", col)                    \
  C(std::optional<DateTime>, resolvedAt, "resolved_at", col) \
  C(QString, clinicId, "clinic_id", col)                     \
  C(DateTime, updatedAt, "updated_at", col)                  \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(AlertRowsTable, "alerts", AlertRow, AlertRowsCompanion,
                  QIV_ALERTS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
                  static AlertRowsCompanion insert(QString id, QString kind, QString dedupeKey, DateTime raisedAt,
                                                   QString clinicId, DateTime updatedAt);)

}  // namespace qiv
