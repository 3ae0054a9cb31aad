#pragma once

#include "core/utils/json.h"
#include "domain/perio/perio_exam_repository.h"

#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
class WriteCheck;
struct PerioExamRow;
struct PerioMeasurementRow;

// The periodontal exams of the clinic's patients in the local store
// (`perio_exams`, `perio_measurements`), replicated through sync. Building it
// registers both tables' pull handlers.
//
// Each write commits all rows of its operation (a tooth and the duplicates it
// retires, an exam and its measurements) with their outbox and audit entries
// in one transaction, after checking the chart right and the patient's place
// in the member's dentist scope inside it; a patient that cannot be read is
// refused for a scoped member. Payloads are built from the rows read before
// the transaction: when one of them changed meanwhile, the operation starts
// again from a fresh read.
class OfflinePerioExamRepository : public PerioExamRepository {
 public:
  OfflinePerioExamRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);
  ~OfflinePerioExamRepository() override;

  QCoro::Task<> saveExam(PerioExam exam) override;
  QCoro::Task<> saveMeasurement(PerioMeasurement measurement) override;
  QCoro::Task<> saveMeasurementEdit(PerioMeasurement edited, PerioMeasurement opened) override;
  QCoro::Task<> deleteMeasurement(QString measurementId) override;
  QCoro::Task<> deleteExam(QString examId) override;
  QCoro::Task<> restoreExam(QString examId, QList<QString> measurementIds) override;

  QCoro::Task<QList<PerioExam>> getExamsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<PerioExam>>> watchExamsForPatient(QString patientId) override;
  QCoro::Task<QList<PerioMeasurement>> getMeasurementsForExam(QString examId) override;
  std::unique_ptr<ValueWatch<QList<PerioMeasurement>>> watchMeasurementsForExam(QString examId) override;
  QCoro::Task<std::optional<PerioExam>> getLatestChartedExam(QString patientId) override;

  // Pulled rows, on the database thread inside the page's transaction. A row
  // that cannot be applied throws; the engine keeps it for the next pull.
  static void applyRemoteExam(Connection& c, const Json& row);
  static void applyRemoteMeasurement(Connection& c, const Json& row);

  static PerioExam toExam(const PerioExamRow& row);
  static PerioMeasurement toMeasurement(const PerioMeasurementRow& row);
  // A stored site list. Text that is not an array of numbers (or of any
  // values, for flags), longer than 4 KB or 64 sites, or holding a number
  // beyond the integers reads as six zeros (six false); a list keeps its own
  // length otherwise.
  static QList<int> siteInts(const QString& text);
  static QList<bool> siteFlags(const QString& text);
  // The compact JSON text a site list is stored as: "[3,2,4,0,0,0]".
  static QString siteText(const QList<int>& values);
  static QString siteText(const QList<bool>& values);

 private:
  PerioMeasurementRow measurementRowOf(const PerioMeasurement& measurement) const;
  // Writes the tooth (over `opened`, the tooth as an editor opened it, when
  // given) inside the write's own check that the stored rows stand as read.
  QCoro::Task<> writeMeasurement(PerioMeasurementRow row, std::optional<PerioMeasurementRow> opened);
  WriteCheck mayChart() const;

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
