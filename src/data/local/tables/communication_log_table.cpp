/*
 * Defines the communication_log table and the factory for an entry saying which channel reached
 * for a patient and when.
 */
#include "data/local/tables/communication_log_table.h"

namespace qiv {

QIV_DEFINE_TABLE(CommunicationLogTable, QIV_COMMUNICATION_LOG_COLUMNS)

CommunicationLogCompanion CommunicationLogCompanion::insert(QString id, QString patientId, QString channel,
                                                            DateTime sentAt, QString clinicId, DateTime updatedAt) {
  CommunicationLogCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.channel = std::move(channel);
  // sentAt is the time of sending, held separately from the row's updatedAt.
  c.sentAt = std::move(sentAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
