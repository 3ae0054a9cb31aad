#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// A visit's record was to be made, and neither the record nor its
// appointment is there any more (deleted here or on another device).
class VisitAppointmentGone : public AppException, public KnownFailure {
 public:
  explicit VisitAppointmentGone(const QString& appointmentId)
      : AppException(QStringLiteral("VisitAppointmentGone(") + appointmentId + u')'), appointmentId_(appointmentId) {}
  const QString& appointmentId() const { return appointmentId_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  QString appointmentId_;
};

// A signing over a record whose row or lines this device holds otherwise
// than its page showed them (another desk's change pulled meanwhile):
// nothing is signed, and the page shows what stands before it is signed.
class VisitRecordChangedSinceShown : public AppException, public KnownFailure {
 public:
  explicit VisitRecordChangedSinceShown(const QString& recordId)
      : AppException(QStringLiteral("VisitRecordChangedSinceShown(") + recordId + u')'), recordId_(recordId) {}
  const QString& recordId() const { return recordId_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  QString recordId_;
};

// What the page showed as its member signed: the record, and its lines (the
// notes, and the rows as the signing writes them). A signature is made over
// it: the bases of what it names come from this record, never from the store
// at the save, and it names these lines. Without lines (a signing made
// elsewhere than at the wrap-up's page) it names none.
struct RecordAsShown {
  VisitRecord record;
  std::optional<QList<VisitNote>> notes;
  QList<ClinicalEntry> rows;
};

// The visit records of the wrap-up, offline first. Reads see live records
// only, newest occurred_at first. Every write needs the chart write right for
// the record's patient (within the member's dentist scope); a write that
// would change a signed record throws VisitRecordSignedException.
class VisitWrapupRepository {
 public:
  static constexpr const char* kRecordsTable = "visit_records";
  static constexpr const char* kEntriesTable = "clinical_entries";
  static constexpr const char* kProblemsTable = "clinical_problems";
  static constexpr const char* kRunsTable = "visit_wrapup_runs";
  virtual ~VisitWrapupRepository() = default;

  virtual QCoro::Task<std::optional<VisitRecord>> getRecord(QString recordId) = 0;
  virtual std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> watchRecord(QString recordId) = 0;
  virtual QCoro::Task<QList<VisitRecord>> recordsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsForPatient(QString patientId) = 0;
  // Each record once; none gives one empty list without reading.
  virtual std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsByIds(QList<QString> recordIds) = 0;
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
  // Signs `record` as it is given, over the record this device holds: for
  // a record whose every column the caller gives (tools, imports, tests).
  virtual QCoro::Task<> signRecord(VisitRecord record) = 0;
  // Signs `record` over what the page showed: refused
  // (VisitRecordChangedSinceShown, nothing written) where this device holds
  // the record's content or lines otherwise.
  virtual QCoro::Task<> signAsShown(VisitRecord record, RecordAsShown shown) = 0;
  // An addendum to a signed record; nothing happens when none is signed.
  virtual QCoro::Task<> amendSigned(QString recordId, std::optional<QString> digest,
                                    std::optional<VisitOutcome> outcome, QString summary) = 0;

  // The record's rows, deleted ones included, by section, ord, creation, id.
  virtual QCoro::Task<QList<ClinicalEntry>> entriesFor(QString recordId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<ClinicalEntry>>> watchEntries(QString recordId) = 0;
  // The patient's live confirmed rows of signed records, oldest first.
  virtual QCoro::Task<QList<ClinicalEntry>> signedEntriesForPatient(QString patientId) = 0;
  // The patient's live problems, most recently updated first.
  virtual QCoro::Task<QList<ClinicalProblem>> problemsFor(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<ClinicalProblem>>> watchProblems(QString patientId) = 0;
  // The record's live runs of the four stages, by stage, then sequence.
  virtual QCoro::Task<QList<VisitWrapupRun>> runsFor(QString recordId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<VisitWrapupRun>>> watchRuns(QString recordId) = 0;
  // Writes and queues the rows in one unit. A row of a signed record is
  // refused (VisitRecordSignedException, nothing written) unless it is a new
  // addendum. An unsent draft they belong to is queued first, once.
  virtual QCoro::Task<> saveEntries(QList<ClinicalEntry> entries, bool audited = true) = 0;
  virtual QCoro::Task<> saveProblems(QList<ClinicalProblem> problems) = 0;
};

}  // namespace qiv
