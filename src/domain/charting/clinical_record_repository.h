#pragma once

#include "core/utils/value_watch.h"
#include "domain/charting/tooth_chart.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

// A list a watch delivers, or the error that kept it from being read.
template <typename T>
struct Watched {
  std::vector<T> rows;
  QString error;  // empty when the rows were read
};

// The one store of chart findings. Every write checks the chart write right
// and the dentist scope, and commits its rows with their sync entries.
class ClinicalRecordRepository {
 public:
  static constexpr const char* kRemoteTable = "clinical_records";
  virtual ~ClinicalRecordRepository() = default;

  // Live findings, oldest date recorded first.
  virtual QCoro::Task<std::vector<ClinicalRecord>> getRecordsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<Watched<ClinicalRecord>>> watchRecordsForPatient(QString patientId) = 0;
  // Every finding ever charted, removed ones with the moment they left.
  virtual QCoro::Task<std::vector<ChartedRecord>> getRecordHistoryForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<Watched<ChartedRecord>>> watchRecordHistoryForPatient(QString patientId) = 0;

  // Inserts or replaces the row (a removed one comes back to life). Without an
  // author the stored row's author stays, else the signed-in user's.
  virtual QCoro::Task<> saveRecord(ClinicalRecord record) = 0;
  // An editor's save of `edited`, made from `opened` (the finding as the
  // editor opened it): only what the member changed lands over the finding as
  // stored, so another device's change pulled meanwhile stays; a value both
  // changed is refused (ChangedElsewhereRefused). A finding another device
  // moved to another status meanwhile is edited as it stands now, in the row
  // its status change made. Answers the finding as written. Throws
  // ChartWriteRefused(findingRemoved) when the finding is off the chart now.
  virtual QCoro::Task<ClinicalRecord> saveRecordEdit(ClinicalRecord edited, ClinicalRecord opened) {
    (void)opened;
    co_await saveRecord(edited);
    co_return edited;
  }
  // Puts several rows on the chart as given (removed ones come back to life) in
  // one transaction: all of them or none. Authors are settled as by saveRecord.
  virtual QCoro::Task<> saveRecords(std::vector<ClinicalRecord> records) = 0;
  // Takes the live row off the chart; nothing when it is missing or removed already.
  virtual QCoro::Task<> deleteRecord(QString id) = 0;
  // A status change of `opened` (the finding as the member saw it) to `next`:
  // the new row and the old row's removal at next's moment, one transaction.
  // What the member changed lands over the finding as stored now, so a note
  // or surface another device wrote meanwhile goes on with it; a value both
  // changed, or a status another device changed meanwhile, is refused
  // (ChangedElsewhereRefused). The new row takes the id its predecessor and
  // moment name (ToothChartReconciler::findingIdAfter); answers it as written.
  // Throws ChartWriteRefused(findingRemoved) when the finding is off the chart.
  virtual QCoro::Task<ClinicalRecord> replaceRecord(ClinicalRecord next, ClinicalRecord opened) = 0;
  // Takes several live rows off the chart at `removedAt` in one transaction;
  // answers the ids that were live.
  virtual QCoro::Task<std::vector<QString>> retireRecords(std::vector<QString> ids, DateTime removedAt) = 0;
};

}  // namespace qiv
