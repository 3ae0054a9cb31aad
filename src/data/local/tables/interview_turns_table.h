#pragma once

#include "data/local/table.h"

namespace qiv {

// The append-only log of an interview, one row per turn. The column `text`
// is the field turnText, under the JSON key "text"; the AI's facts of a turn
// (model to outcome) are set on the backend and kept as they arrive.
#define QIV_INTERVIEW_TURNS_COLUMNS(C)                             \
  C(QString, id, "id", col.key())                                  \
  C(QString, interviewId, "interview_id", col)                     \
  C(QString, patientId, "patient_id", col)                         \
  C(qint64, seq, "seq", col.def(0))                                \
  C(QString, role, "role", col.def("system"))                      \
  C(QString, kind, "kind", col.def("event"))                       \
  C(QString, payloadJson, "payload_json", col.def("{}"))           \
  C(std::optional<QString>, turnText, "text", col.jsonKey("text")) \
  C(std::optional<QString>, model, "model", col)                   \
  C(std::optional<QString>, promptVersion, "prompt_version", col)  \
  C(std::optional<qint64>, tokensIn, "tokens_in", col)             \
  C(std::optional<qint64>, tokensOut, "tokens_out", col)           \
  C(std::optional<qint64>, latencyMs, "latency_ms", col)           \
  C(std::optional<QString>, outcome, "outcome", col)               \
  C(std::optional<QString>, createdBy, "created_by", col)          \
  C(DateTime, createdAt, "created_at", col)                        \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(InterviewTurnsTable, "interview_turns", InterviewTurnRow, InterviewTurnsCompanion,
                  QIV_INTERVIEW_TURNS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InterviewTurnsCompanion insert(QString id, QString interviewId, QString patientId,
                                                        DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
