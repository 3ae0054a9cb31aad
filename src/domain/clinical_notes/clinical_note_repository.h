#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/clinical_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace qiv {

// A patient's SOAP notes. Notes are chart records: every write needs the
// chart write right and, for a member narrowed to some dentists, a patient of
// theirs (ChartWriteRefused, DoctorScopeRefused, or the retryable
// AccessRefused when the scope cannot be decided).
class ClinicalNoteRepository {
 public:
  static constexpr const char* kRemoteTable = "clinical_notes";
  virtual ~ClinicalNoteRepository() = default;

  // Live notes, newest first.
  virtual QCoro::Task<QList<ClinicalNote>> getNotesForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<ClinicalNote>>> watchNotesForPatient(QString patientId) = 0;
  // Inserts or replaces the note (a deleted one comes back). Without an author
  // the stored author stays, else the signed-in user's. A stored note never
  // moves to another patient: that save is refused (NoteMovedRefused).
  virtual QCoro::Task<> saveNote(ClinicalNote note) = 0;
  // Soft delete; nothing when the id is not stored.
  virtual QCoro::Task<> deleteNote(QString id) = 0;
  // The undo of a deletion: the note as it stands now comes back, with what
  // another device changed of it meanwhile. False, with nothing written,
  // when it is not deleted now (brought back already) or is gone.
  virtual QCoro::Task<bool> restoreNote(QString id) = 0;
};

// A save that would move a stored note to another patient.
class NoteMovedRefused : public std::runtime_error {
 public:
  NoteMovedRefused() : std::runtime_error("a stored note cannot move to another patient") {}
};

}  // namespace qiv
