#pragma once

#include "data/local/table.h"
#include "domain/entities/reminder_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(FollowUpsTable, "follow_ups", FollowUpRow, FollowUpsCompanion, QIV_FOLLOW_UPS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static FollowUpsCompanion insert(QString id, QString kind, DateTime anchorOn, DateTime createdAt,
                                                   QString clinicId, DateTime updatedAt);)

}  // namespace qiv
