#pragma once

// The columns of the patient interviews, their turns and the items read from
// them:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// One pre-visit interview of a patient. The coded columns hold the codes of
// domain/interview/interview_codes.h (urgency the UrgencyTier's name); the
// JSON columns are texts the interview store reads leniently.
#define QIV_INTERVIEWS_COLUMNS(C)                                              \
  C(QString, id, "id", col.key())                                              \
  C(QString, patientId, "patient_id", col)                                     \
  C(std::optional<QString>, appointmentId, "appointment_id", col)              \
  C(QString, kind, "kind", col.def("new_problem"))                             \
  C(QString, baseMode, "base_mode", col.def("full"))                           \
  C(QString, channel, "channel", col.def("device"))                            \
  C(QString, respondent, "respondent", col.def("patient"))                     \
  C(std::optional<QString>, companionRelation, "companion_relation", col)      \
  C(QString, recordedVia, "recorded_via", col.def("patient"))                  \
  C(std::optional<QString>, startedBy, "started_by", col)                      \
  C(std::optional<QString>, deviceId, "device_id", col)                        \
  C(std::optional<QString>, consent, "consent", col)                           \
  C(QString, urgency, "urgency", col.def("none"))                              \
  C(std::optional<QString>, endReason, "end_reason", col)                      \
  C(DateTime, startedAt, "started_at", col)                                    \
  C(std::optional<DateTime>, endedAt, "ended_at", col)                         \
  C(QString, budgetJson, "budget_json", col.def("{}"))                         \
  C(qint64, pagesUsed, "pages_used", col.def(0))                               \
  C(QString, flagsJson, "flags_json", col.def("[]"))                           \
  C(std::optional<QString>, catalogVersion, "catalog_version", col)            \
  C(std::optional<QString>, promptVersion, "prompt_version", col)              \
  C(QString, profilesJson, "profiles_json", col.def("[]"))                     \
  C(std::optional<QString>, contextSnapshotJson, "context_snapshot_json", col) \
  C(std::optional<QString>, patientReportJson, "patient_report_json", col)     \
  C(std::optional<qint64>, patientRating, "patient_rating", col)               \
  C(std::optional<QString>, structureState, "structure_state", col)            \
  C(std::optional<QString>, structureRunId, "structure_run_id", col)           \
  C(std::optional<QString>, interpretationJson, "interpretation_json", col)    \
  C(DateTime, createdAt, "created_at", col)                                    \
  C(QString, clinicId, "clinic_id", col)                                       \
  C(DateTime, updatedAt, "updated_at", col)                                    \
  C(bool, deleted, "deleted", col.def(false))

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

// One structured result of an interview: a fact, a question for a later
// interview or a check for the chair, with its review and filing. The column
// `text` is the field itemText, under the JSON key "text". What an answer
// changed from travels as "answer_changed_from": a write's "changed_from"
// names the bases it was made over, never a column of its row.
#define QIV_INTERVIEW_ITEMS_COLUMNS(C)                                                    \
  C(QString, id, "id", col.key())                                                         \
  C(QString, interviewId, "interview_id", col)                                            \
  C(QString, patientId, "patient_id", col)                                                \
  C(QString, kind, "kind", col.def("fact"))                                               \
  C(std::optional<QString>, runId, "run_id", col)                                         \
  C(std::optional<QString>, category, "category", col)                                    \
  C(QString, attr, "attr", col)                                                           \
  C(QString, attrKind, "attr_kind", col.def("state"))                                     \
  C(QString, valueJson, "value_json", col.def("{}"))                                      \
  C(QString, itemText, "text", col.def("").jsonKey("text"))                               \
  C(QString, polarity, "polarity", col.def("present"))                                    \
  C(bool, examinable, "examinable", col.def(false))                                       \
  C(qint64, weight, "weight", col.def(1))                                                 \
  C(bool, redFlag, "red_flag", col.def(false))                                            \
  C(QString, conflictsWithJson, "conflicts_with_json", col.def("[]"))                     \
  C(std::optional<QString>, queueReason, "queue_reason", col)                             \
  C(std::optional<QString>, novelty, "novelty", col)                                      \
  C(std::optional<QString>, changedFrom, "changed_from", col.wire("answer_changed_from")) \
  C(QString, source, "source", col.def("patient"))                                        \
  C(QString, sourceRefJson, "source_ref_json", col.def("{}"))                             \
  C(DateTime, recordedAt, "recorded_at", col)                                             \
  C(std::optional<DateTime>, observedAt, "observed_at", col)                              \
  C(std::optional<DateTime>, eventAt, "event_at", col)                                    \
  C(std::optional<QString>, eventPrecision, "event_precision", col)                       \
  C(QString, status, "status", col.def("unreviewed"))                                     \
  C(std::optional<QString>, rejectReason, "reject_reason", col)                           \
  C(std::optional<QString>, reviewMode, "review_mode", col)                               \
  C(std::optional<QString>, reviewedBy, "reviewed_by", col)                               \
  C(std::optional<DateTime>, reviewedAt, "reviewed_at", col)                              \
  C(std::optional<QString>, originalJson, "original_json", col)                           \
  C(std::optional<QString>, detail, "detail", col)                                        \
  C(std::optional<QString>, meaningJson, "meaning_json", col)                             \
  C(std::optional<QString>, meaningBy, "meaning_by", col)                                 \
  C(std::optional<QString>, meaningHash, "meaning_hash", col)                             \
  C(std::optional<QString>, expandedJson, "expanded_json", col)                           \
  C(std::optional<QString>, expandedHash, "expanded_hash", col)                           \
  C(QString, settlesJson, "settles_json", col.def("[]"))                                  \
  C(std::optional<QString>, supersededBy, "superseded_by", col)                           \
  C(std::optional<DateTime>, archivedAt, "archived_at", col)                              \
  C(std::optional<QString>, filedTo, "filed_to", col)                                     \
  C(bool, tombstone, "tombstone", col.def(false))                                         \
  C(DateTime, createdAt, "created_at", col)                                               \
  C(QString, clinicId, "clinic_id", col)                                                  \
  C(DateTime, updatedAt, "updated_at", col)                                               \
  C(bool, deleted, "deleted", col.def(false))
