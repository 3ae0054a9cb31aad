/*
 * Defines the reminders table and assembles the change set a new reminder starts from.
 */
#include "data/local/tables/reminders_table.h"

namespace qiv {

QIV_DEFINE_TABLE(RemindersTable, QIV_REMINDERS_COLUMNS)

RemindersCompanion RemindersCompanion::insert(QString id, QString title, DateTime dueDate, QString clinicId,
                                              DateTime updatedAt) {
  // Values are stored as passed: an empty title or a past dueDate is accepted here.
  RemindersCompanion c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.dueDate = std::move(dueDate);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
