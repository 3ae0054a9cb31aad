#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace qiv {

// A save over a submission that is signed: signed forms never change.
class FormAlreadyCompletedException : public AppException {
 public:
  explicit FormAlreadyCompletedException(QString submissionId)
      : AppException(QStringLiteral("FormAlreadyCompletedException: form ") + submissionId +
                     QStringLiteral(" is signed")),
        id_(std::move(submissionId)) {}
  const QString& submissionId() const { return id_; }

 private:
  QString id_;
};

// The forms filled in for patients. Writes need the patient records right
// within the member's doctor scope (AccessRefused); deleting or restoring a
// completed form also the clinic settings right.
class FormSubmissionRepository {
 public:
  static constexpr const char* kRemoteTable = "form_submissions";
  virtual ~FormSubmissionRepository() = default;

  // Live submissions, newest created first.
  virtual QCoro::Task<QList<FormSubmission>> getSubmissionsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<FormSubmission>>> watchSubmissionsForPatient(QString patientId) = 0;
  // Inserts or replaces the submission (a deleted one comes back); the first
  // author stays. Any save over a stored completed one (deleted or not)
  // throws FormAlreadyCompletedException and writes nothing.
  virtual QCoro::Task<> saveSubmission(FormSubmission submission) = 0;
  // Soft delete and its undo, also of completed ones; nothing for an unknown id.
  virtual QCoro::Task<> deleteSubmission(QString id) = 0;
  virtual QCoro::Task<> restoreSubmission(QString id) = 0;
  // The uploaded signature's reference, once, onto the signing whose picture
  // went up (the form, live and signed, still holds `signaturePath`) and only
  // once the server holds that signing; a blank one changes nothing. Asks no
  // right.
  virtual QCoro::Task<> saveSignatureUrl(QString id, QString signaturePath, QString url) = 0;
  // The write check alone, before the signature image is written.
  virtual void assertCanWrite() = 0;
};

// The clinic's own templates and its versions of built-in ones. Saving needs
// the clinic settings right (AccessRefused).
class FormTemplateRepository {
 public:
  static constexpr const char* kRemoteTable = "form_templates";
  virtual ~FormTemplateRepository() = default;

  // Every live row, ordered by sort order, then English title; again after
  // each change of the table, local or pulled.
  virtual std::unique_ptr<ValueWatch<QList<FormTemplate>>> watchOverrides() = 0;
  // Writes the whole row (a deleted one comes back), stamped now.
  virtual QCoro::Task<> saveTemplate(FormTemplate tpl) = 0;
  // Marks the row deleted and sends it so; nothing for an unknown id.
  virtual QCoro::Task<> deleteTemplate(QString id) = 0;
  // Marks every live row of the code deleted in one unit (all or none), so
  // the library's wording of that code shows again.
  virtual QCoro::Task<> resetToLibrary(QString code) = 0;
};

}  // namespace qiv
