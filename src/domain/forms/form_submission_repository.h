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

// A save over a form that changed on another device since its page showed
// it: the page shows the form as it stands now, and its signer reads it
// again before signing.
class FormChangedRefused : public AppException {
 public:
  explicit FormChangedRefused(QString submissionId)
      : AppException(QStringLiteral("FormChangedRefused: form ") + submissionId +
                     QStringLiteral(" changed on another device")),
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
  // Inserts or replaces the submission; the first author stays. Any save
  // over a stored completed one (deleted or not) throws
  // FormAlreadyCompletedException and writes nothing. `shown` is the stored
  // form as its page showed it (the row the fill page last took): the write
  // is made over it, naming what differs from it with its values as bases,
  // and a completion names the answers, notes and wording it shows. A stored
  // row that differs from it in what the form says refuses the save
  // (FormChangedRefused), and one removed since refuses it as removed
  // elsewhere (ChangedElsewhereRefused over "deleted"): a save never brings
  // back a form another desk removed. The server refuses the same where this
  // desk has not pulled the change yet. Without `shown` (a new form) the
  // submission is written whole, and a deleted one comes back.
  virtual QCoro::Task<> saveSubmission(FormSubmission submission, std::optional<FormSubmission> shown) = 0;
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
  // A new template (or a library one's first save), written whole, stamped
  // now; over a row this desk holds, only what differs from it.
  virtual QCoro::Task<> saveTemplate(FormTemplate tpl) = 0;
  // The editor's save of `edited` over the template as it `opened` (a stored
  // row, or a library form shown as the library has it): only what its member
  // changed, laid over the row as stored now, so another desk's rename stays;
  // a column both desks changed is refused (ChangedElsewhereRefused naming
  // it), and so is a save over a template another desk removed since: it never
  // comes back. The server refuses the same where this desk has not pulled
  // the change yet.
  virtual QCoro::Task<> saveTemplateEdit(FormTemplate edited, FormTemplate opened) = 0;
  // Marks the row deleted and sends it so; nothing for an unknown id.
  virtual QCoro::Task<> deleteTemplate(QString id) = 0;
  // Marks every live row of the code deleted in one unit (all or none), so
  // the library's wording of that code shows again.
  virtual QCoro::Task<> resetToLibrary(QString code) = 0;
};

}  // namespace qiv
