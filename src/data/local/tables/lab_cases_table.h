#pragma once

#include "data/local/table.h"

namespace qiv {

// A piece of work sent to a dental laboratory. The sent and due days are
// calendar days: stored as local midnight of the value's own year, month and
// day, read back as the local day nearest to the stored instant.
#define QIV_LAB_CASES_COLUMNS(C)                                             \
  C(QString, id, "id", col.key())                                            \
  C(QString, patientId, "patient_id", col)                                   \
  C(QString, labName, "lab_name", col.pulled(""))                            \
  C(DateTime, sentDate, "sent_date", col.calendarDay())                      \
  C(DateTime, expectedReturnDate, "expected_return_date", col.calendarDay()) \
  C(QString, status, "status", col.def("Sent"))                              \
  C(std::optional<QString>, notes, "notes", col)                             \
  C(DateTime, createdAt, "created_at", col)                                  \
  C(std::optional<QString>, createdBy, "created_by", col.author())           \
  C(QString, clinicId, "clinic_id", col)                                     \
  C(DateTime, updatedAt, "updated_at", col)                                  \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(LabCasesTable, "lab_cases", LabCaseRow, LabCasesCompanion, QIV_LAB_CASES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static LabCasesCompanion insert(QString id, QString patientId, QString labName, DateTime sentDate,
                                                  DateTime expectedReturnDate, DateTime createdAt, QString clinicId,
                                                  DateTime updatedAt);
                  /* This change set with the author set (an absent value keeps the one it has). */
                  LabCasesCompanion copyWith(::qiv::Value<QString> createdBy) const;)

}  // namespace qiv
