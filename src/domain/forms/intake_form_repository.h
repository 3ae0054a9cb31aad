#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// A completion from an editor over answers the stored form no longer holds
// as the editor showed them (another device changed them since): nothing is
// signed, and the editor shows the answers as they stand before the patient
// signs again.
class IntakeChangedRefused : public AppException, public KnownFailure {
 public:
  explicit IntakeChangedRefused(const QString& id)
      : AppException(QStringLiteral("IntakeChangedRefused(") + id + u')'), id_(id) {}
  const QString& formId() const { return id_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  QString id_;
};

// A patient's medical intake forms, every version kept. Writes need the
// patient records right within the member's doctor scope (AccessRefused);
// deleting or restoring a completed form also the clinic settings right.
class IntakeFormRepository {
 public:
  static constexpr const char* kRemoteTable = "intake_forms";
  virtual ~IntakeFormRepository() = default;

  // Live forms, newest created first.
  virtual QCoro::Task<QList<IntakeForm>> getFormsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<IntakeForm>>> watchFormsForPatient(QString patientId) = 0;
  // The intake that counts for every reader (`intakeForSafety` of the live
  // forms); none when the patient has none.
  virtual QCoro::Task<std::optional<IntakeForm>> getLatestForPatient(QString patientId) = 0;
  // Deleted or not.
  virtual QCoro::Task<std::optional<IntakeForm>> getFormById(QString id) = 0;
  // Inserts or replaces the form (a deleted one comes back); the first author
  // stays. A form that is not completed over a stored completed one (deleted
  // or not) throws IntakeFormCompletedException and writes nothing.
  virtual QCoro::Task<> saveForm(IntakeForm form) = 0;
  // The intake editor's save: as saveForm, but nothing is written over a
  // stored completed form, whatever the new one's status (a second
  // completion included); decided inside the write.
  virtual QCoro::Task<> saveEditedForm(IntakeForm form) = 0;
  // The same from an editor held open on a stored form: only the answers the
  // member changed against `opened` (the form as the editor opened it) go
  // over the form as stored now; an answer another device also changed is
  // refused (ChangedElsewhereRefused), never written over. A completion is
  // made over `opened` itself: where the stored answers differ from it, it is
  // refused (IntakeChangedRefused) and nothing is written.
  virtual QCoro::Task<> saveIntakeEdit(IntakeForm edited, IntakeForm opened) = 0;
  // Soft delete (queued again when deleted already) and its undo; nothing for an unknown id.
  virtual QCoro::Task<> deleteForm(QString id) = 0;
  virtual QCoro::Task<> restoreForm(QString id) = 0;
  // The uploaded signature's reference, on a live completed form that still
  // holds `signaturePath` and has none yet, once the server holds that
  // completion; true when the row changed. Asks no right.
  virtual QCoro::Task<bool> saveSignatureUrl(QString id, QString signaturePath, QString url) = 0;
  virtual void assertCanWrite() = 0;
};

// The intakes patients send through their intake link, until staff attach them.
class PendingIntakeRepository {
 public:
  static constexpr const char* kRemoteTable = "pending_intakes";
  virtual ~PendingIntakeRepository() = default;

  // Not attached, not deleted, newest sent first.
  virtual QCoro::Task<QList<PendingIntake>> getPendingForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<PendingIntake>>> watchPendingForPatient(QString patientId) = 0;
  // Marks a stored one attached and sends it so, the row read, written,
  // queued and audited in one unit; nothing for one already attached or
  // unknown. Needs the patient records right within the doctor scope.
  virtual QCoro::Task<> markAttached(QString pendingId) = 0;
};

// The completed intake a patient's submission becomes: its answers, no
// signature, no signer, no author.
IntakeForm intakeFormFromPending(const PendingIntake& pending, const QString& id, const DateTime& now);

}  // namespace qiv
