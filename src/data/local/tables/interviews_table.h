#pragma once

#include "data/local/table.h"

namespace qiv {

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
QIV_DECLARE_TABLE(InterviewsTable, "interviews", InterviewRow, InterviewsCompanion, QIV_INTERVIEWS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static InterviewsCompanion insert(QString id, QString patientId, DateTime startedAt,
                                                    DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
