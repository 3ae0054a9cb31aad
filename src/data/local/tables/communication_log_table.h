#pragma once

#include "data/local/table.h"
#include "domain/entities/reminder_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(CommunicationLogTable, "communication_log", CommunicationLogRow, CommunicationLogCompanion,
                  QIV_COMMUNICATION_LOG_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static CommunicationLogCompanion insert(QString id, QString patientId, QString channel,
                                                          DateTime sentAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
