#pragma once

#include "data/local/table.h"

namespace qiv {

// Free-text lines of a visit record: the narrative, the assist conversation and the digest.
// kind has no default: a line of a kind this app does not know is kept but not shown.
// set_aside (this device's only): a line of this member's that the server refused under its record, signed on
// another device first; it stays here, withdrawn, to be filed again as an addendum.
#define QIV_VISIT_NOTES_COLUMNS(C)                         \
  C(QString, id, "id", col.key())                          \
  C(QString, patientId, "patient_id", col)                 \
  C(QString, recordId, "record_id", col)                   \
  C(QString, kind, "kind", col)                            \
  C(QString, body, "body", col.def(""))                    \
  C(QString, requestId, "request_id", col.def(""))         \
  C(QString, answerKey, "answer_key", col.def(""))         \
  C(QString, teethJson, "teeth_json", col.def("[]"))       \
  C(QString, replacesJson, "replaces_json", col.def("[]")) \
  C(DateTime, writtenAt, "written_at", col)                \
  C(bool, bySigner, "by_signer", col.def(false))           \
  C(std::optional<QString>, createdBy, "created_by", col)  \
  C(DateTime, createdAt, "created_at", col)                \
  C(QString, clinicId, "clinic_id", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                \
  C(bool, deleted, "deleted", col.def(false))              \
  C(bool, setAside, "set_aside", col.def(false).localOnly())
QIV_DECLARE_TABLE(VisitNotesTable, "visit_notes", VisitNoteRow, VisitNotesCompanion,
                  QIV_VISIT_NOTES_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                              others stay absent. */
                  static VisitNotesCompanion insert(QString id, QString patientId, QString recordId, QString kind,
                                                    DateTime writtenAt, DateTime createdAt, QString clinicId,
                                                    DateTime updatedAt);)

}  // namespace qiv
