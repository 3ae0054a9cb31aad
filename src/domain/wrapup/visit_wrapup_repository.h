#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/visit_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// The visit records of the wrap-up, offline first. Reads see live records
// only, newest occurred_at first. Every write needs the chart write right for
// the record's patient (within the member's dentist scope); a write that
// would change a signed record throws VisitRecordSignedException.
class VisitWrapupRepository {
 public:
  static constexpr const char* kRecordsTable = "visit_records";
  virtual ~VisitWrapupRepository() = default;

  virtual QCoro::Task<std::optional<VisitRecord>> getRecord(QString recordId) = 0;
  virtual std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> watchRecord(QString recordId) = 0;
  virtual QCoro::Task<QList<VisitRecord>> recordsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsForPatient(QString patientId) = 0;
  // Each patient once; none reads nothing.
  virtual QCoro::Task<QList<VisitRecord>> signedRecordsForPatients(QList<QString> patientIds) = 0;
  // When the wrap-up came into use on this clinic's data; none before.
  virtual QCoro::Task<std::optional<DateTime>> firstRecordedAt() = 0;

  // Opening a visit: creates a draft that stays on this device until
  // something is written under it. A live or a signed record is left as it
  // is, so two openings of one visit never overwrite each other.
  virtual QCoro::Task<> createDraftIfAbsent(VisitRecord record) = 0;
  // Writes the record as a draft and queues it; an unsent draft that did not
  // change is left alone.
  virtual QCoro::Task<> saveRecord(VisitRecord record) = 0;
  virtual QCoro::Task<> signRecord(VisitRecord record) = 0;
  // An addendum to a signed record; nothing happens when none is signed.
  virtual QCoro::Task<> amendSigned(QString recordId, std::optional<QString> digest,
                                    std::optional<VisitOutcome> outcome, QString summary) = 0;
};

}  // namespace qiv
