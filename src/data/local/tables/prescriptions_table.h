#pragma once

#include "data/local/table.h"

namespace qiv {

// A draft or signed prescription with its medication lines and attached images
// as JSON texts. The default status "signed" is what rows older than the column
// read, and what a pulled row without one stores; the writers store
// RxStatus::normalize of theirs. Image paths never leave the device.
#define QIV_PRESCRIPTIONS_COLUMNS(C)                                      \
  C(QString, id, "id", col.key())                                         \
  C(QString, patientId, "patient_id", col)                                \
  C(DateTime, date, "date", col)                                          \
  C(QString, medicationsJson, "medications_json", col.items("code|name")) \
  C(std::optional<QString>, notes, "notes", col)                          \
  C(QString, doctorName, "doctor_name", col)                              \
  C(std::optional<QString>, createdBy, "created_by", col.author())        \
  C(QString, imagesJson, "images_json", col.def("[]").items("id"))        \
  C(QString, status, "status", col.def("signed"))                         \
  C(std::optional<DateTime>, signedAt, "signed_at", col)                  \
  C(QString, clinicId, "clinic_id", col)                                  \
  C(DateTime, updatedAt, "updated_at", col)                               \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PrescriptionsTable, "prescriptions", PrescriptionRow, PrescriptionsCompanion,
                  QIV_PRESCRIPTIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PrescriptionsCompanion insert(QString id, QString patientId, DateTime date,
                                                       QString medicationsJson, QString doctorName, QString clinicId,
                                                       DateTime updatedAt);)

}  // namespace qiv
