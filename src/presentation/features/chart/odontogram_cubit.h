#pragma once

#include "domain/charting/chart_rights.h"
#include "domain/charting/chart_write_outcome.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "presentation/features/chart/odontogram_state.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;

// What the chart's state holder is built with.
struct OdontogramDeps {
  ClinicalRecordRepository& records;
  ChartWriteRights& rights;
  TreatmentPlanRepository* plans = nullptr;  // none: no plan notes
  LedgerRepository* ledger = nullptr;        // none: no charge notes
  // Raises `revisionChanged` whenever the member's rights or scope change.
  ClinicSession* session = nullptr;
  std::function<QString()> newId;       // none: random version 4 UUIDs
  std::function<DateTime()> deviceNow;  // none: the device clock
  // The first wait before a dentist scope that could not be decided is asked
  // again; each further wait doubles, up to a minute.
  std::chrono::milliseconds scopeRetry{2000};
};

// The dental chart of one patient: its live findings, its history, the day it
// is viewed at, whether the member may chart this patient, and every write.
// Writes answer a ChartWriteOutcome and never throw. A status change writes a
// new row and removes the old one in one transaction; completing work retires
// the pending findings it treats, and taking it back puts them back.
class OdontogramCubit : public QObject {
  Q_OBJECT

 public:
  OdontogramCubit(QString patientId, OdontogramDeps deps, QObject* parent = nullptr);
  ~OdontogramCubit() override;

  const OdontogramState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }

  // Starts (or restarts) following the findings, the history and the scope.
  void load();
  void setFilter(std::optional<QString> filterStatus);
  // The chart just before `end` (none: the live chart); writes are refused meanwhile.
  void viewAsOf(std::optional<DateTime> end);
  // The chart at the end of a past clinic day (none: the live chart).
  void viewDay(std::optional<DateTime> day);
  // Stops following; later events, answers and write results emit nothing.
  void close();

  // ---- writes
  QCoro::Task<ChartWriteOutcome> applyQuickChart(QString conditionCode, QString status, QString surfaceId,
                                                 int toothNumber);
  QCoro::Task<ChartWriteOutcome> addCondition(QString conditionCode, QString status, QString surfaceId,
                                              int toothNumber);
  QCoro::Task<ChartWriteOutcome> updateFinding(ClinicalRecord record, QString conditionCode, QString status,
                                               QString surfaceId);
  QCoro::Task<ChartWriteOutcome> setFindingStatus(ClinicalRecord record, QString status);
  QCoro::Task<ChartWriteOutcome> deleteRecord(QString id);
  QCoro::Task<ChartWriteOutcome> restore(ClinicalRecord record);

 Q_SIGNALS:
  void stateChanged(const OdontogramState& state);

 private:
  using Body = std::function<QCoro::Task<ChartWriteOutcome>()>;

  void emitState(OdontogramState next);
  void askScope();
  QCoro::Task<> answerScope(int question);
  // The write protocol: refusals, busy slots, the dentist scope, the outcome.
  QCoro::Task<ChartWriteOutcome> write(QStringList slots, Body body);
  std::optional<ChartWriteRefusal> refusal() const;
  QCoro::Task<> rereadRecords();
  static QString slotOf(int tooth, const QString& surface);
  void applyLocal(std::optional<QString> removedId, std::optional<ClinicalRecord> saved);
  void removeLocal(const QSet<QString>& ids);

  QString currentId(const QString& id) const;
  ClinicalRecord current(const ClinicalRecord& record) const;
  ClinicalRecord newFinding(int tooth, const QString& surface, const QString& condition, const QString& status) const;
  std::vector<ClinicalRecord> shownTwins(int tooth, const QString& surface, const QString& condition,
                                         const QString& status) const;
  std::optional<ClinicalRecord> openTwin(int tooth, const QString& surface, const QString& condition,
                                         const QString& status) const;
  std::optional<ClinicalRecord> pendingFillingOf(const ClinicalRecord& diagnosis) const;

  QCoro::Task<ChartWriteOutcome> quickChartBody(QString condition, QString status, QString surface, int tooth);
  // The findings quick charting put on this chart since it opened: a second
  // tap takes one of them off again (a tap that missed), while a finding that
  // was there before is never removed by a tap meant to open its tooth.
  QSet<QString> quickCharted_;
  QCoro::Task<ChartWriteOutcome> addConditionBody(QString condition, QString status, QString surface, int tooth);
  QCoro::Task<ChartWriteOutcome> add(int tooth, QString surface, QString condition, QString status);
  QCoro::Task<ChartWriteOutcome> updateBody(ClinicalRecord current, QString condition, QString status, QString surface);
  QCoro::Task<ChartWriteOutcome> deleteBody(ClinicalRecord finding);
  QCoro::Task<ChartWriteOutcome> restoreBody(ClinicalRecord record);
  QCoro::Task<ChartWriteOutcome> changeStatus(ClinicalRecord old, QString status, std::optional<ClinicalRecord> as,
                                              bool workDone);
  QCoro::Task<std::vector<ClinicalRecord>> retireTreated(ClinicalRecord treatment);
  QCoro::Task<std::vector<ClinicalRecord>> retire(ClinicalRecord treatment, std::vector<ClinicalRecord> candidates);
  QCoro::Task<std::vector<ClinicalRecord>> putBackRetired(ClinicalRecord treatment);
  QCoro::Task<std::vector<TreatmentPlanItem>> planItems();
  QCoro::Task<std::optional<ChartPlanNote>> toCharge(ClinicalRecord finding);
  QCoro::Task<std::optional<ChartPlanNote>> stillCharged(ClinicalRecord finding);

  QString patientId_;
  OdontogramDeps deps_;
  OdontogramState state_;
  bool closed_ = false;
  bool listening_ = false;
  int scopeQuestion_ = 0;
  int scopeRetries_ = 0;  // undecided answers in a row
  QTimer scopeRetry_;
  std::unique_ptr<ValueWatch<Watched<ClinicalRecord>>> live_;
  std::unique_ptr<ValueWatch<Watched<ChartedRecord>>> history_;
  QSet<QString> busy_;
  QHash<QString, QString> successor_;                    // replaced row -> the row that replaced it
  QHash<QString, std::vector<ClinicalRecord>> retired_;  // completed treatment -> findings it retired
  QHash<QString, std::vector<ClinicalRecord>> putBack_;  // deleted treatment -> findings put back
};

// The chart write guard for the page: the write right, then the scope the
// state holder knows (out of scope, or not yet decided).
std::exception_ptr chartWriteBlockerFor(const ChartWriteRights& rights, const OdontogramState& state);

}  // namespace qiv
