#pragma once

// The state behind the patient import page: takes the picked file, has it
// read into a table and planned against the clinic's patients, re-plans after
// every change of the review, then writes the ready rows in slices with
// progress, a stop and a summary. One value state at a time; screens read it
// and call the operations. Stale reads and plans are dropped by a generation
// counter, never cancelled.

#include "core/utils/date_time.h"
#include "domain/patients/import/import_dates.h"
#include "domain/patients/import/patient_import_plan.h"
#include "presentation/features/patients/import/patient_import_stops.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

namespace qiv {

class ClinicSession;
class PatientRepository;

enum class PatientImportStage { empty, working, review, importing, done };
enum class PatientImportBlock { planning, needsNameColumns, nothingReady };

// The column choices one step of matching left, for its undo.
struct PatientImportChoices {
  PatientImportMapping mapping;
  QSet<int> noteColumns;
  friend bool operator==(const PatientImportChoices&, const PatientImportChoices&) = default;
};

struct PatientImportState {
  PatientImportStage stage = PatientImportStage::empty;
  QString fileName;  // the picked file's name, without its folder
  QStringList header;
  QList<QStringList> rows;
  QList<int> rowNumbers;
  PatientImportMapping mapping;
  QSet<int> noteColumns;
  // The choices before each change of the matching, the latest last.
  QList<PatientImportChoices> earlierChoices;
  QSet<int> importAnyway;
  bool giveFileNumbers = true;
  std::optional<QString> fileSha256;
  ImportDateOrder dateOrder = ImportDateOrder::dayFirst;
  bool dateOrderProven = true;
  std::optional<QString> dateSample;
  std::optional<PatientImportPlan> plan;
  bool planning = false;
  bool showSkipped = false;
  std::optional<PatientImportFileError> fileError;
  std::optional<int> fileErrorRow;
  int created = 0;
  int processed = 0;
  int failed = 0;
  std::optional<PatientImportStopReason> stopReason;

  // Why the import cannot start yet; none when it can.
  std::optional<PatientImportBlock> block() const;
  bool canImport() const { return !block(); }

  friend bool operator==(const PatientImportState&, const PatientImportState&) = default;
};

// A file the user picked. Once it is read the picker's own copy, if it is one,
// is deleted (deletePickerCopy); the user's own file never is.
struct PickedImportFile {
  QString path;
};

class PatientImportCubit : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
  static constexpr qint64 kWorkerReadBytes = 256 * 1024;
  static constexpr int kWorkerPlanRows = 300;
  static constexpr int kGuessRows = 50;
  static constexpr int kSliceRows = 200;
  static constexpr int kLoggedRowFailures = 3;
  static constexpr int kUndoSteps = 50;

  // `persianFirst`: Persian code pages, Iranian national ids and mobiles,
  // Jalali dates by default; the clinic id comes from the signed-in session.
  PatientImportCubit(PatientRepository& patients, const ClinicSession& session, bool persianFirst,
                     QObject* parent = nullptr);
  ~PatientImportCubit() override;

  const PatientImportState& state() const { return state_; }
  bool isClosed() const { return closed_; }

  QCoro::Task<> loadPicked(PickedImportFile file);
  QCoro::Task<> setColumn(PatientImportField field, std::optional<int> column);
  QCoro::Task<> setNoteColumn(int column, bool on);
  // Takes the matching back to what it was before its last change.
  QCoro::Task<> undoColumns();
  QCoro::Task<> setDateOrder(ImportDateOrder order);
  QCoro::Task<> setGiveFileNumbers(bool on);
  QCoro::Task<> setImportAnyway(int row, bool on);
  QCoro::Task<> runImport();
  void stop();
  void reset();
  QCoro::Task<> reviewSkipped();
  void close();

  // For tests: planning throws with this planner instead of the real one.
  void setPlannerForTesting(PatientImportPlanner planner) { planner_ = planner; }

 Q_SIGNALS:
  void stateChanged(const PatientImportState& state);

 private:
  struct WriteResult;
  bool current(int generation) const { return !closed_ && generation == generation_; }
  bool reviewing() const { return !closed_ && state_.stage == PatientImportStage::review; }
  void emitState(PatientImportState next);
  void fail(int generation, PatientImportFileError error, std::optional<int> row = std::nullopt);
  QCoro::Task<> load(int generation, QByteArray bytes);
  // Holds the clinic's live patients for the current file; false when the read failed or went stale.
  QCoro::Task<bool> readRoster(int generation);
  QCoro::Task<> replan();
  QCoro::Task<> emitChoices(PatientImportMapping mapping, QSet<int> noteColumns, bool undoable = true);
  DateColumnInfo dateColumnOf(const QList<QStringList>& rows, const PatientImportMapping& mapping) const;
  QCoro::Task<WriteResult> write(QList<PatientImportDraft> ready, std::optional<qint64> localDataGeneration);
  void progress(int created, int processed, int failed);

  PatientRepository& patients_;
  const ClinicSession& session_;
  const bool persianFirst_;
  PatientImportState state_;
  std::optional<QList<Patient>> roster_;
  int generation_ = 0;
  bool stopRequested_ = false;
  bool closed_ = false;
  PatientImportPlanner planner_ = &runPatientImportPlanJob;
};

}  // namespace qiv
