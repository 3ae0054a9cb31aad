#pragma once

#include "data/local/table.h"
#include "domain/entities/reminder_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(RemindersTable, "reminders", ReminderRow, RemindersCompanion, QIV_REMINDERS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static RemindersCompanion insert(QString id, QString title, DateTime dueDate, QString clinicId,
                                                   DateTime updatedAt);)

}  // namespace qiv
