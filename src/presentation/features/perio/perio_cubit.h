#pragma once

#include "core/errors/app_error_kind.h"
#include "core/utils/completer.h"
#include "domain/perio/perio_exam_repository.h"
#include "domain/perio/perio_rules.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class ClinicalRecordRepository;
class ValueWatchBase;

// What one patient's perio screens show: the exams, the open one with its
// teeth, the previous charted exam to compare with, and which teeth the
// dental chart marks as not natural.
struct PerioState {
  bool loading = true;
  QList<PerioExam> exams;  // newest first, an unstored draft in front
  std::optional<QString> selectedExamId;
  QHash<int, PerioMeasurement> measurements;
  QHash<int, PerioMeasurement> previousMeasurements;
  std::optional<PerioExam> previousExam;
  bool measurementsLoading = false;
  std::optional<QString> draftExamId;  // while the draft's row is not written
  bool creating = false;
  QHash<int, PerioToothPresence> presence;  // only teeth that are not natural
  std::exception_ptr loadError;
  // The open exam that vanished from the store's list (deleted elsewhere).
  std::optional<PerioExam> removedWhileOpen;
  std::optional<QString> error;

  std::optional<PerioExam> selectedExam() const;
  bool isDraft() const { return selectedExamId && selectedExamId == draftExamId; }
  PerioToothPresence presenceOf(int tooth) const { return presence.value(tooth, PerioToothPresence::natural); }
  bool isAbsent(int tooth) const { return presenceOf(tooth) == PerioToothPresence::absent; }
  // Teeth with an entry that the chart does not mark absent.
  int chartedTeethCount() const;
};

enum class PerioWriteKind { saved, unchanged, busy, refused, failed };

struct PerioExamDeletion {
  PerioExam exam;
  QList<QString> measurementIds;
};

struct PerioWriteOutcome {
  PerioWriteKind kind = PerioWriteKind::saved;
  std::exception_ptr error;  // for refused and failed
  std::optional<PerioExamDeletion> deletion;

  static PerioWriteOutcome of(PerioWriteKind kind) { return {kind, nullptr, std::nullopt}; }
  // Refused for the chart's and the store's refusals, an undecided dentist
  // scope and local data that changed hands; failed for anything else.
  static PerioWriteOutcome from(std::exception_ptr error);
};

// A tooth's values as the editor hands them over.
struct PerioToothEntry {
  int tooth = 0;
  QList<int> depths;
  QList<int> recession;
  QList<bool> bleeding;
  QList<bool> suppuration;
  std::optional<int> mobility;
  std::optional<int> furcation;
};

struct PerioCubitDeps {
  PerioExamRepository& exams;
  // Absent: every tooth reads as natural.
  ClinicalRecordRepository* records = nullptr;
  // The chart write guard's current refusal (no right to change the chart).
  std::function<std::optional<ChartWriteRefusal>()> writeBlocker;
  // The signed-in member: the author of new exams and the assistant's delete rule.
  const ClinicSession* session = nullptr;
  std::function<QString()> newId;   // none: random version 4 UUIDs
  std::function<DateTime()> clock;  // none: the device clock
};

// The state holder of one patient's perio page and its tooth editor. A new
// exam is a draft held here until its first tooth with an entry is saved;
// an exam left before anything is charted is never stored. Writes answer a
// PerioWriteOutcome and never throw for a refusal or a store failure.
class PerioCubit : public QObject {
  Q_OBJECT

 public:
  PerioCubit(QString patientId, PerioCubitDeps deps, QObject* parent = nullptr);
  ~PerioCubit() override;

  const PerioState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }

  QCoro::Task<> load();
  // Loads again and reopens the exam that was open.
  QCoro::Task<> retry();
  QCoro::Task<> selectExam(QString examId);
  void clearSelection();
  QCoro::Task<PerioWriteOutcome> createExam();
  // `startedFrom`: the stored tooth the editor opened with (the inner none: it
  // had none); when given, a tooth changed since then is refused.
  QCoro::Task<PerioWriteOutcome> saveMeasurement(PerioToothEntry entry,
                                                 std::optional<std::optional<PerioMeasurement>> startedFrom = {});
  std::exception_ptr deleteBlockerFor(const PerioExam& exam) const;
  QCoro::Task<PerioWriteOutcome> deleteExam(QString examId);
  QCoro::Task<PerioWriteOutcome> undoDelete(PerioExamDeletion deletion);
  std::exception_ptr writeBlocker() const;
  // Ends the watches; nothing is published afterwards.
  void close();

 Q_SIGNALS:
  void stateChanged(const PerioState& state);

 private:
  QList<PerioExam> withDraft(QList<PerioExam> list) const;
  void watchExams();
  void watchChart();
  void onExams(const QList<PerioExam>& list);
  void watchMeasurements(const QString& examId);
  void stopMeasurementWatch();
  QCoro::Task<std::pair<std::optional<PerioExam>, QHash<int, PerioMeasurement>>> previousCharted(QString examId);
  QCoro::Task<> ensureDraftWritten();
  void draftWritten(const QString& examId);
  PerioWriteOutcome failed(const QString& message, std::exception_ptr error);
  QCoro::Task<> refreshExams();
  void forgetDraft();
  void publish(PerioState next);
  bool open() const { return !closed_; }

  QString patientId_;
  PerioCubitDeps deps_;
  PerioState state_;
  std::unique_ptr<ValueWatchBase> examWatch_;
  std::unique_ptr<ValueWatchBase> measurementWatch_;
  std::unique_ptr<ValueWatchBase> chartWatch_;
  std::optional<PerioExam> draft_;
  // The draft's exam write in flight; its error, none when it was written.
  struct DraftWrite {
    std::exception_ptr error;
  };
  std::optional<Completer<DraftWrite>> draftWrite_;
  int draftWriteSerial_ = 0;
  QSet<QString> storedExamIds_;
  bool closed_ = false;
};

// The measurements that count for an exam's figures: those with an entry on
// teeth the chart does not mark absent, in the given order.
QList<PerioMeasurement> perioChartedTeeth(const QList<PerioMeasurement>& measurements, const PerioState& state);

}  // namespace qiv
