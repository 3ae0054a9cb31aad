#pragma once

// The columns of the chart's records: a visit's record, its rows and lines, the
// clinical notes, problems and cases, and the wrap-up's runs:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// Findings of the tooth chart, one per tooth and surface. A change of status writes a new row
// and soft-deletes the old one, so the table is the tooth's history; removed_at and
// established_at (last, as older stores gained them) let a reader show the chart of any day.
#define QIV_CLINICAL_RECORDS_COLUMNS(C)                    \
  C(QString, id, "id", col.key())                          \
  C(QString, patientId, "patient_id", col)                 \
  C(qint64, toothNumber, "tooth_number", col)              \
  C(QString, surfaceId, "surface_id", col)                 \
  C(QString, conditionCode, "condition_code", col)         \
  C(QString, status, "status", col.def("EXISTING"))        \
  C(DateTime, dateRecorded, "date_recorded", col)          \
  C(std::optional<QString>, notes, "notes", col)           \
  C(std::optional<QString>, createdBy, "created_by", col)  \
  C(QString, clinicId, "clinic_id", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                \
  C(bool, deleted, "deleted", col.def(false))              \
  C(std::optional<DateTime>, removedAt, "removed_at", col) \
  C(std::optional<DateTime>, establishedAt, "established_at", col)

// Structured rows of a visit record, filed by section and subject. The column "text" is the
// field entryText (a plain "text" would read badly in code) and keeps "text" as its JSON key.
#define QIV_CLINICAL_ENTRIES_COLUMNS(C)                            \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(QString, recordId, "record_id", col)                           \
  C(std::optional<QString>, problemId, "problem_id", col)          \
  C(std::optional<QString>, runId, "run_id", col)                  \
  C(QString, section, "section", col.def("entry"))                 \
  C(QString, kind, "kind", col.def(""))                            \
  C(QString, attr, "attr", col.def(""))                            \
  C(QString, polarity, "polarity", col.def(""))                    \
  C(QString, subjectType, "subject_type", col.def(""))             \
  C(QString, teethJson, "teeth_json", col.def("[]"))               \
  C(QString, site, "site", col.def(""))                            \
  C(QString, side, "side", col.def(""))                            \
  C(QString, entryText, "text", col.def("").jsonKey("text"))       \
  C(QString, quote, "quote", col.def(""))                          \
  C(QString, certainty, "certainty", col.def(""))                  \
  C(QString, progress, "progress", col.def(""))                    \
  C(QString, attrsJson, "attrs_json", col.def("[]"))               \
  C(QString, about, "about", col.def(""))                          \
  C(QString, linksJson, "links_json", col.def("[]"))               \
  C(QString, citesJson, "cites_json", col.def("[]"))               \
  C(QString, why, "why", col.def(""))                              \
  C(qint64, inDays, "in_days", col.def(0))                         \
  C(qint64, ord, "ord", col.def(0))                                \
  C(QString, source, "source", col)                                \
  C(QString, status, "status", col.def("confirmed"))               \
  C(bool, edited, "edited", col.def(false))                        \
  C(std::optional<QString>, addendumOf, "addendum_of", col)        \
  C(QString, addendumKind, "addendum_kind", col.def(""))           \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(DateTime, createdAt, "created_at", col)                        \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))

// SOAP notes of a patient; a section left out is the empty text, never null.
#define QIV_CLINICAL_NOTES_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                         \
  C(QString, patientId, "patient_id", col)                \
  C(DateTime, date, "date", col)                          \
  C(QString, subjective, "subjective", col.def(""))       \
  C(QString, objective, "objective", col.def(""))         \
  C(QString, assessment, "assessment", col.def(""))       \
  C(QString, plan, "plan", col.def(""))                   \
  C(std::optional<QString>, createdBy, "created_by", col) \
  C(QString, clinicId, "clinic_id", col)                  \
  C(DateTime, updatedAt, "updated_at", col)               \
  C(bool, deleted, "deleted", col.def(false))

// A patient's clinical problems, followed from visit to visit; the subject is stored in the
// same four columns as a clinical entry's.
#define QIV_CLINICAL_PROBLEMS_COLUMNS(C)                             \
  C(QString, id, "id", col.key())                                    \
  C(QString, patientId, "patient_id", col)                           \
  C(QString, title, "title", col.def(""))                            \
  C(QString, subjectType, "subject_type", col.def(""))               \
  C(QString, teethJson, "teeth_json", col.def("[]"))                 \
  C(QString, site, "site", col.def(""))                              \
  C(QString, side, "side", col.def(""))                              \
  C(QString, status, "status", col.def("active"))                    \
  C(std::optional<DateTime>, resolvedAt, "resolved_at", col)         \
  C(std::optional<QString>, openedRecordId, "opened_record_id", col) \
  C(std::optional<QString>, lastRecordId, "last_record_id", col)     \
  C(QString, linksJson, "links_json", col.def("[]"))                 \
  C(std::optional<QString>, createdBy, "created_by", col.author())   \
  C(DateTime, createdAt, "created_at", col)                          \
  C(QString, clinicId, "clinic_id", col)                             \
  C(DateTime, updatedAt, "updated_at", col)                          \
  C(bool, deleted, "deleted", col.def(false))

// One etiology consult: the presenting complaint with its history, the
// medical background sent with it, the answer and the pictures.
#define QIV_ETIOLOGY_CASES_COLUMNS(C)                               \
  C(QString, id, "id", col.key())                                   \
  C(QString, patientId, "patient_id", col)                          \
  C(QString, presentingComplaint, "presenting_complaint", col)      \
  C(std::optional<QString>, historyJson, "history_json", col)       \
  C(std::optional<QString>, medicalHistory, "medical_history", col) \
  C(std::optional<QString>, medications, "medications", col)        \
  C(std::optional<QString>, allergies, "allergies", col)            \
  C(std::optional<QString>, resultText, "result_text", col)         \
  C(std::optional<QString>, imagesJson, "images_json", col)         \
  C(QString, clinicId, "clinic_id", col)                            \
  C(DateTime, createdAt, "created_at", col)                         \
  C(DateTime, updatedAt, "updated_at", col)                         \
  C(bool, deleted, "deleted", col.def(false))

// One pathology consult: what was sent, the answer and its parsed sections,
// and the pictures (images_json, read by PathologyImageInfo::decodeList).
#define QIV_PATHOLOGY_CASES_COLUMNS(C)                                  \
  C(QString, id, "id", col.key())                                       \
  C(QString, patientId, "patient_id", col)                              \
  C(std::optional<QString>, clinicalNote, "clinical_note", col)         \
  C(std::optional<QString>, reasonForStudy, "reason_for_study", col)    \
  C(std::optional<QString>, patientAge, "patient_age", col)             \
  C(std::optional<QString>, patientSex, "patient_sex", col)             \
  C(std::optional<QString>, resultText, "result_text", col)             \
  C(std::optional<QString>, findings, "findings", col)                  \
  C(std::optional<QString>, impression, "impression", col)              \
  C(std::optional<QString>, differentialJson, "differential_json", col) \
  C(std::optional<QString>, recommendations, "recommendations", col)    \
  C(std::optional<QString>, imagesJson, "images_json", col)             \
  C(QString, clinicId, "clinic_id", col)                                \
  C(DateTime, createdAt, "created_at", col)                             \
  C(DateTime, updatedAt, "updated_at", col)                             \
  C(bool, deleted, "deleted", col.def(false))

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

// One run of an AI stage of the visit wrap-up, as the server made it: the
// device stores what a stage reply or the pull brings (VisitWrapupRunsCompanion::
// fromServerRun) and never queues a change of it. A record's runs are read by
// record_id (its index), stage and seq.
#define QIV_VISIT_WRAPUP_RUNS_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                            \
  C(QString, patientId, "patient_id", col)                   \
  C(QString, recordId, "record_id", col)                     \
  C(QString, stage, "stage", col)                            \
  C(QString, status, "status", col)                          \
  C(qint64, seq, "seq", col)                                 \
  C(QString, clientRunId, "client_run_id", col)              \
  C(QString, inputHash, "input_hash", col.def(""))           \
  C(QString, packetVersion, "packet_version", col.def(""))   \
  C(QString, contract, "contract", col.def(""))              \
  C(QString, promptVersion, "prompt_version", col.def(""))   \
  C(QString, model, "model", col.def(""))                    \
  C(QString, outputJson, "output_json", col.def("{}"))       \
  C(QString, warningsJson, "warnings_json", col.def("[]"))   \
  C(QString, error, "error", col.def(""))                    \
  C(qint64, tokensIn, "tokens_in", col.def(0))               \
  C(qint64, tokensOut, "tokens_out", col.def(0))             \
  C(DateTime, startedAt, "started_at", col)                  \
  C(std::optional<DateTime>, finishedAt, "finished_at", col) \
  C(std::optional<QString>, createdBy, "created_by", col)    \
  C(DateTime, createdAt, "created_at", col)                  \
  C(QString, clinicId, "clinic_id", col)                     \
  C(DateTime, updatedAt, "updated_at", col)                  \
  C(bool, deleted, "deleted", col.def(false))
