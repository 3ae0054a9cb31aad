#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/entities/visit_note.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace qiv {

// The lines written under a visit record (narrative, digest, the assist
// exchange). Notes are chart records: a write needs the chart write right for
// the record's patient, and a signed record takes no more writes.
class VisitNoteRepository {
 public:
  static constexpr const char* kRemoteTable = "visit_notes";
  virtual ~VisitNoteRepository() = default;

  // Reads order by written time, then id; deleted notes are listed too (the
  // note says so), notes of a kind this build does not know are not.
  virtual std::unique_ptr<ValueWatch<QList<VisitNote>>> watchNotes(QString recordId) = 0;
  virtual QCoro::Task<QList<VisitNote>> notesFor(QString recordId) = 0;
  // Each record once, however often it is named; none reads nothing.
  virtual QCoro::Task<QList<VisitNote>> notesForRecords(QList<QString> recordIds) = 0;
  // Inserts or updates the note under its record; a soft delete is a save with
  // `deleted` set. Over-long fields are cut to their caps. The first write's
  // author and signer flag stay.
  virtual QCoro::Task<> saveNote(VisitNote note) = 0;
};

// A write under a visit record that is already signed.
class VisitRecordSignedException : public AppException, public KnownFailure {
 public:
  explicit VisitRecordSignedException(const QString& recordId)
      : AppException(QStringLiteral("VisitRecordSignedException(") + recordId + u')'), recordId_(recordId) {}
  const QString& recordId() const { return recordId_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  QString recordId_;
};

// A write under a visit record this device does not hold (yet).
class VisitRecordMissing : public std::runtime_error {
 public:
  explicit VisitRecordMissing(const QString& recordId)
      : std::runtime_error(("visit_notes: no record " + recordId + " on this device").toStdString()) {}
};

}  // namespace qiv
