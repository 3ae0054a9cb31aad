/*
 * Builds the change set of a new perio_exams row. The measurements live in rows of their own,
 * which name this row's id as their examId.
 */
#include "data/local/tables/perio_exams_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PerioExamsTable, QIV_PERIO_EXAMS_COLUMNS)

PerioExamsCompanion PerioExamsCompanion::insert(QString id, QString patientId, DateTime dateRecorded, QString clinicId,
                                                DateTime updatedAt) {
  PerioExamsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.dateRecorded = std::move(dateRecorded);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
