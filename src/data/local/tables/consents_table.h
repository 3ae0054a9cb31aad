#pragma once

#include "data/local/table.h"

namespace qiv {

// A patient's consents from draft to signature. Unlike a document's, the title and the text
// agreed to have no default; the signature image lies on this device (signature_path) and,
// once uploaded, in the clinic's file storage (signature_url).
#define QIV_CONSENTS_COLUMNS(C)                                               \
  C(QString, id, "id", col.key())                                             \
  C(QString, patientId, "patient_id", col)                                    \
  C(QString, type, "type", col.def("general"))                                \
  C(QString, title, "title", col)                                             \
  C(QString, body, "body", col)                                               \
  C(QString, status, "status", col.def("draft"))                              \
  C(std::optional<DateTime>, signedAt, "signed_at", col)                      \
  C(std::optional<QString>, signerName, "signer_name", col)                   \
  C(std::optional<QString>, signaturePath, "signature_path", col.localOnly()) \
  C(std::optional<QString>, signatureUrl, "signature_url", col)               \
  C(DateTime, createdAt, "created_at", col)                                   \
  C(std::optional<QString>, createdBy, "created_by", col)                     \
  C(QString, clinicId, "clinic_id", col)                                      \
  C(DateTime, updatedAt, "updated_at", col)                                   \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(ConsentsTable, "consents", ConsentRow, ConsentsCompanion,
                  QIV_CONSENTS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                           others stay absent. */
                  static ConsentsCompanion insert(QString id, QString patientId, QString title, QString body,
                                                  DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
