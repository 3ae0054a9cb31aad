#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/tables/reminders_table.h"
#include "domain/entities/reminder.h"

#include <QStringList>

namespace qiv {

// The one place a stored reminder becomes an entity or a wire payload; every
// writer of `reminders` sends what these build.
class ReminderRows {
 public:
  static Reminder toEntity(const ReminderRow& row);
  // The whole row as it travels. The send stamp of a copy never does: only
  // the backend sets it, and a pull brings it here.
  static Json payload(const ReminderRow& row);
  // A change of some columns: "id", the changed columns with the row's
  // values, then "clinic_id", "title", "due_date" and "updated_at" (a column
  // already named keeps its place), and "changed_columns" in the order given.
  static Json columnPayload(const ReminderRow& row, const QStringList& changed);
  // Whether an outbox payload is the whole row (one that cannot be read counts as whole).
  static bool isWholeRow(const std::optional<QString>& payloadText);
};

}  // namespace qiv
