#pragma once

#include "data/local/table.h"
#include "domain/entities/reminder_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(AlertRowsTable, "alerts", AlertRow, AlertRowsCompanion,
                  QIV_ALERTS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
                  static AlertRowsCompanion insert(QString id, QString kind, QString dedupeKey, DateTime raisedAt,
                                                   QString clinicId, DateTime updatedAt);)

}  // namespace qiv
