#pragma once

#include "data/local/table.h"

namespace qiv {

// The wrap-up record of a visit (kind "visit") or of a contact between visits ("between"),
// from draft to signature. Code columns hold the codes of their domain types unchecked; the
// readers map unknown codes to each type's fallback.
#define QIV_VISIT_RECORDS_COLUMNS(C)                                    \
  C(QString, id, "id", col.key())                                       \
  C(QString, patientId, "patient_id", col)                              \
  C(std::optional<QString>, appointmentId, "appointment_id", col)       \
  C(std::optional<QString>, providerId, "provider_id", col)             \
  C(std::optional<QString>, interviewId, "interview_id", col)           \
  C(QString, kind, "kind", col.def("visit"))                            \
  C(QString, sourceNote, "source_note", col.def(""))                    \
  C(DateTime, occurredAt, "occurred_at", col)                           \
  C(QString, status, "status", col.def("draft"))                        \
  C(QString, visitKind, "visit_kind", col.def(""))                      \
  C(QString, quickOutcome, "quick_outcome", col.def(""))                \
  C(QString, outcome, "outcome", col.def(""))                           \
  C(QString, narrative, "narrative", col.def(""))                       \
  C(QString, problemsJson, "problems_json", col.def("[]"))              \
  C(QString, answersJson, "answers_json", col.def("{}"))                \
  C(QString, catalogVersion, "catalog_version", col.def(""))            \
  C(QString, summary, "summary", col.def(""))                           \
  C(QString, digest, "digest", col.def(""))                             \
  C(QString, digestSource, "digest_source", col.def(""))                \
  C(QString, nextInterviewMode, "next_interview_mode", col.def("auto")) \
  C(QString, postOpCheck, "post_op_check", col.def("auto"))             \
  C(std::optional<qint64>, recallMonths, "recall_months", col)          \
  C(std::optional<QString>, soapNoteId, "soap_note_id", col)            \
  C(qint64, entryCount, "entry_count", col.def(0))                      \
  C(std::optional<QString>, signedBy, "signed_by", col.author())        \
  C(std::optional<DateTime>, signedAt, "signed_at", col)                \
  C(bool, late, "late", col.def(false))                                 \
  C(std::optional<QString>, createdBy, "created_by", col.author())      \
  C(DateTime, createdAt, "created_at", col)                             \
  C(QString, clinicId, "clinic_id", col)                                \
  C(DateTime, updatedAt, "updated_at", col)                             \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(VisitRecordsTable, "visit_records", VisitRecordRow, VisitRecordsCompanion,
                  QIV_VISIT_RECORDS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                                others stay absent. */
                  static VisitRecordsCompanion insert(QString id, QString patientId, DateTime occurredAt,
                                                      DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
