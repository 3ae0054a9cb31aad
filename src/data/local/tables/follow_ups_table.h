#pragma once

#include "data/local/table.h"

namespace qiv {

// The follow-up worklist's tasks, each anchored to a calendar day; the engine's and those added by hand.
#define QIV_FOLLOW_UPS_COLUMNS(C)                                              \
  C(QString, id, "id", col.key())                                              \
  C(std::optional<QString>, patientId, "patient_id", col)                      \
  C(QString, kind, "kind", col)                                                \
  C(std::optional<QString>, sourceId, "source_id", col)                        \
  C(std::optional<QString>, providerId, "provider_id", col)                    \
  C(qint64, rulesVersion, "rules_version", col.def(1))                         \
  C(QString, status, "status", col.def("open"))                                \
  C(qint64, epoch, "epoch", col.def(1))                                        \
  C(qint64, priority, "priority", col.def(0))                                  \
  C(DateTime, anchorOn, "anchor_on", col.calendarDay())                        \
  C(QString, reasonJson, "reason_json", col.def("{}"))                         \
  C(std::optional<QString>, assigneeId, "assignee_id", col)                    \
  C(std::optional<QString>, handlerRole, "handler_role", col)                  \
  C(std::optional<DateTime>, snoozedUntil, "snoozed_until", col.calendarDay()) \
  C(std::optional<QString>, claimedBy, "claimed_by", col)                      \
  C(std::optional<DateTime>, claimedAt, "claimed_at", col)                     \
  C(std::optional<QString>, closedReason, "closed_reason", col)                \
  C(QString, note, "note", col.def(""))                                        \
  C(bool, autoPaused, "auto_paused", col.def(false))                           \
  C(std::optional<DateTime>, closedAt, "closed_at", col)                       \
  C(std::optional<DateTime>, reopenedAt, "reopened_at", col)                   \
  C(std::optional<QString>, createdBy, "created_by", col)                      \
  C(DateTime, createdAt, "created_at", col)                                    \
  C(QString, clinicId, "clinic_id", col)                                       \
  C(DateTime, updatedAt, "updated_at", col)                                    \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(FollowUpsTable, "follow_ups", FollowUpRow, FollowUpsCompanion, QIV_FOLLOW_UPS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static FollowUpsCompanion insert(QString id, QString kind, DateTime anchorOn, DateTime createdAt,
                                                   QString clinicId, DateTime updatedAt);)

}  // namespace qiv
