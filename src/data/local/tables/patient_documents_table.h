#pragma once

#include "data/local/table.h"

namespace qiv {

// Files kept for a patient: the copy on this device (local_path, a path of this device only)
// and the reference of the uploaded copy, filled once the upload succeeded.
#define QIV_PATIENT_DOCUMENTS_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                     \
  C(QString, patientId, "patient_id", col)                            \
  C(QString, title, "title", col.def(""))                             \
  C(QString, category, "category", col.def("other"))                  \
  C(QString, fileName, "file_name", col.def(""))                      \
  C(std::optional<QString>, localPath, "local_path", col.localOnly()) \
  C(std::optional<QString>, remoteUrl, "remote_url", col)             \
  C(DateTime, createdAt, "created_at", col)                           \
  C(std::optional<QString>, createdBy, "created_by", col)             \
  C(QString, clinicId, "clinic_id", col)                              \
  C(DateTime, updatedAt, "updated_at", col)                           \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PatientDocumentsTable, "patient_documents", PatientDocumentRow, PatientDocumentsCompanion,
                  QIV_PATIENT_DOCUMENTS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                    the others stay absent. */
                  static PatientDocumentsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
