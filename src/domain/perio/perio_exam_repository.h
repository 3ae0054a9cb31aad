#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/entities/perio.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// Why a perio write was turned away, in the order the refusals were named.
enum class PerioWriteRefusal {
  examGone,          // the exam was deleted (on another device) or never stored
  toothMissing,      // the dental chart marks the tooth absent
  changedElsewhere,  // the tooth's stored values changed after the editor read them
  notAuthor,         // an assistant deleting an exam another member charted
};

class PerioWriteRefused : public AppException, public KnownFailure {
 public:
  explicit PerioWriteRefused(PerioWriteRefusal refusal);
  PerioWriteRefusal refusal() const { return refusal_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }
  friend bool operator==(const PerioWriteRefused& a, const PerioWriteRefused& b) { return a.refusal_ == b.refusal_; }

 private:
  PerioWriteRefusal refusal_;
};

// The one id every device derives for one tooth of one exam, so that two
// devices charting it write one row: the version 5 UUID of
// "perio/<exam id>/<tooth>" in the perio namespace, lower case.
QString perioMeasurementId(const QString& examId, int toothNumber);

// A patient's periodontal exams and their per-tooth measurements, kept on
// this device and synced. Writes check the chart write right and the dentist
// scope and commit each operation's rows with their sync entries at once;
// they may throw ChartWriteRefused, DoctorScopeRefused, the retryable
// AccessRefused, LocalDataChangedException or a database error.
class PerioExamRepository {
 public:
  static constexpr const char* kExamsTable = "perio_exams";
  static constexpr const char* kMeasurementsTable = "perio_measurements";
  virtual ~PerioExamRepository() = default;

  // Writes the exam live; without an author the stored one stays, else the signed-in user's.
  virtual QCoro::Task<> saveExam(PerioExam exam) = 0;
  // Writes the tooth live and retires any other live row of the same exam and
  // tooth. Throws PerioWriteRefused(examGone) when the exam is missing or deleted.
  virtual QCoro::Task<> saveMeasurement(PerioMeasurement measurement) = 0;
  // The tooth editor's save of `edited`, made from `opened` (the tooth as the
  // editor opened it): only the figures the member changed land over the
  // tooth as stored, so another device's change pulled meanwhile stays.
  virtual QCoro::Task<> saveMeasurementEdit(PerioMeasurement edited, PerioMeasurement opened) {
    (void)opened;
    return saveMeasurement(std::move(edited));
  }
  // Nothing when the row is missing or deleted already.
  virtual QCoro::Task<> deleteMeasurement(QString measurementId) = 0;
  // The exam and its live measurements, one stamp; nothing when it is not
  // live. Throws PerioWriteRefused(notAuthor) for an assistant deleting an
  // exam another member charted (or one without an author).
  virtual QCoro::Task<> deleteExam(QString examId) = 0;
  // Undoes deleteExam for the exam and the listed measurements of it.
  virtual QCoro::Task<> restoreExam(QString examId, QList<QString> measurementIds) = 0;

  // Live exams, newest exam date first.
  virtual QCoro::Task<QList<PerioExam>> getExamsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<PerioExam>>> watchExamsForPatient(QString patientId) = 0;
  // Live measurements, one per tooth (the newest written), by tooth number.
  virtual QCoro::Task<QList<PerioMeasurement>> getMeasurementsForExam(QString examId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<PerioMeasurement>>> watchMeasurementsForExam(QString examId) = 0;
  // The newest live exam that has a measurement with an entry.
  virtual QCoro::Task<std::optional<PerioExam>> getLatestChartedExam(QString patientId) = 0;
};

}  // namespace qiv
