#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/consent.h"
#include "domain/entities/form_template.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace qiv {

class ConsentRepository;
class FormSubmissionRepository;
class FormTemplateRepository;
class IntakeFormRepository;

struct PatientFormsState {
  bool loading = true;                // until the first submissions (or their failure)
  QList<FormSubmission> submissions;  // newest created first
  QList<FormTemplate> templates;      // the clinic's active ones, resolved
  QList<Consent> consents;
  QList<IntakeForm> intakes;
  std::optional<QString> error;  // the last failure of the submissions' read

  QList<FormSubmission> drafts() const;
  QList<FormSubmission> completed() const;
  QList<FormTemplate> outstanding() const;
  std::optional<FormTemplate> templateFor(const QString& code) const;
  std::optional<FormSubmission> draftFor(const QString& code) const;

  friend bool operator==(const PatientFormsState&, const PatientFormsState&) = default;
};

// One patient's forms, kept current from four watched reads: the filled
// forms, the clinic's template rows, the consents and the intake forms; what
// is outstanding and which draft a template resumes are computed when asked.
class PatientFormsCubit : public QObject {
  Q_OBJECT
 public:
  PatientFormsCubit(ConsentRepository* consents, IntakeFormRepository* intakes, QString patientId,
                    FormSubmissionRepository* submissions, FormTemplateRepository* templates,
                    QObject* parent = nullptr);
  ~PatientFormsCubit() override;

  const PatientFormsState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }
  // Opens the four reads again.
  void start();
  QCoro::Task<> remove(QString submissionId);
  QCoro::Task<> restore(QString submissionId);
  // Ends the reads; later deliveries change nothing.
  void close();

 Q_SIGNALS:
  void stateChanged(const qiv::PatientFormsState& state);

 private:
  void emitState(PatientFormsState next);

  ConsentRepository* consents_;
  IntakeFormRepository* intakes_;
  QString patientId_;
  FormSubmissionRepository* submissions_;
  FormTemplateRepository* templates_;
  PatientFormsState state_;
  std::unique_ptr<ValueWatch<QList<FormSubmission>>> submissionsWatch_;
  std::unique_ptr<ValueWatch<QList<FormTemplate>>> templatesWatch_;
  std::unique_ptr<ValueWatch<QList<Consent>>> consentsWatch_;
  std::unique_ptr<ValueWatch<QList<IntakeForm>>> intakesWatch_;
  bool closed_ = false;
};

}  // namespace qiv
