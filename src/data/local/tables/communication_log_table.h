#pragma once

#include "data/local/table.h"

namespace qiv {

// Every contact with a patient: messages sent (or failed) and calls logged, with the follow-up trail of a call
// (follow-up, its epoch, the step, direction and outcome).
#define QIV_COMMUNICATION_LOG_COLUMNS(C)                           \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(QString, channel, "channel", col)                              \
  C(QString, subject, "subject", col.def(""))                      \
  C(QString, body, "body", col.def(""))                            \
  C(QString, status, "status", col.def("sent"))                    \
  C(DateTime, sentAt, "sent_at", col)                              \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(std::optional<QString>, followUpId, "follow_up_id", col)       \
  C(std::optional<qint64>, epoch, "epoch", col)                    \
  C(std::optional<qint64>, step, "step", col)                      \
  C(std::optional<QString>, direction, "direction", col)           \
  C(std::optional<QString>, outcome, "outcome", col)               \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(CommunicationLogTable, "communication_log", CommunicationLogRow, CommunicationLogCompanion,
                  QIV_COMMUNICATION_LOG_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static CommunicationLogCompanion insert(QString id, QString patientId, QString channel,
                                                          DateTime sentAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
