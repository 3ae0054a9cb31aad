#pragma once

#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;

namespace qiv {

class AsyncIconButton;
class FormSubmissionRepository;
class DetailHeader;
class PatientRepository;
class StatusChip;

struct FormViewDeps {
  PatientRepository* patients = nullptr;  // the patient's name on the PDF
  std::function<QString()> clinicName;
  // Lays out, saves and opens the PDF; answers its path.
  std::function<QCoro::Task<QString>(FormSubmission submission, bool fa, QString patientName, QString clinicName)> pdf;
};

// One filled form, read-only: each question with its answer (as the form
// was when it was started), who signed, when and who recorded it, the
// signature and notes; Export PDF in the language it was signed in.
class FormViewPage : public QWidget {
  Q_OBJECT
 public:
  FormViewPage(FormSubmission submission, FormViewDeps deps, QWidget* parent = nullptr);

  QCoro::Task<> exportPdf();
  AsyncIconButton* exportButton() const { return export_; }
  // Persian when signed in Persian, English when in English, else the interface's.
  bool pdfInPersian() const;
  // The answer texts shown, in field order ("—" for none), for tests.
  QStringList shownAnswers() const;
  QWidget* signatureArea() const { return signature_; }
  QString statusText() const;

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool fa() const;
  void build();

  FormSubmission submission_;
  FormViewDeps deps_;
  DetailHeader* header_ = nullptr;
  AsyncIconButton* export_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* signature_ = nullptr;
  StatusChip* status_ = nullptr;
  QStringList answers_;
  QString statusText_;
  bool builtFa_ = false;
};

// Opens the view of a stored submission over `from`'s page (the timeline's
// form events); nothing when the form is no longer there.
QCoro::Task<> openFormView(QWidget* from, FormSubmissionRepository* submissions,
                           std::function<QWidget*(const FormSubmission&)> build, QString patientId,
                           QString submissionId);

}  // namespace qiv
