#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/reminder.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// Every message sent (or failed) to a patient and every logged call, newest
// first: sent time descending, then id descending. Rows are never changed
// once written; only a pull replaces or removes them.
class CommunicationLogRepository {
 public:
  virtual ~CommunicationLogRepository() = default;

  // Writes one entry stamped with the signed-in clinic and member; an id
  // already stored is left as it is (and queued again).
  virtual QCoro::Task<> log(CommunicationEntry entry) = 0;
  // The clinic's entries with their patients' names, at most `limit`, only
  // failed ones when asked, only those older than (before, beforeId) when given.
  virtual QCoro::Task<QList<CommunicationEntry>> getRecent(std::optional<DateTime> before,
                                                           std::optional<QString> beforeId, bool failedOnly,
                                                           int limit) = 0;
  // All of one patient's entries, without names.
  virtual QCoro::Task<QList<CommunicationEntry>> getForPatient(QString patientId) = 0;
  // The same, again after every change of the log.
  virtual std::unique_ptr<ValueWatch<QList<CommunicationEntry>>> watchForPatient(QString patientId) = 0;
};

}  // namespace qiv
