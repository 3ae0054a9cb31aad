/*
 * Keeps one patient's forms state in step with the stored data and announces each change through
 * stateChanged. start() opens the watches; each delivery copies state_, replaces its own part and
 * hands the copy to emitState(), the single place where state_ is written. The state's own methods
 * derive drafts, completed forms and outstanding templates from those lists on request, so nothing
 * derived has to be kept in sync. close() ends the deliveries, and start() may be called again
 * afterwards.
 */
#include "presentation/features/forms/patient_forms_cubit.h"

#include "core/errors/app_exception.h"
#include "domain/consents/consent_repository.h"
#include "domain/forms/form_library.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/form_template_resolution.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/forms/patient_forms.h"

namespace qiv {

namespace {

// An exception_ptr can only be read by rethrowing it. A null pointer, or something thrown that is
// not a std::exception, ends at the fallback text.
QString failureText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace

// Everything not "completed" is a draft, so each submission falls in exactly one of drafts() and
// completed(), in its original order.
QList<FormSubmission> PatientFormsState::drafts() const {
  QList<FormSubmission> out;
  for (const FormSubmission& s : submissions)
    if (s.status != u"completed") out.append(s);
  return out;
}

QList<FormSubmission> PatientFormsState::completed() const {
  QList<FormSubmission> out;
  for (const FormSubmission& s : submissions)
    if (s.status == u"completed") out.append(s);
  return out;
}

// Older consents and intakes count as well: the form codes they cover are passed along with the
// submissions.
QList<FormTemplate> PatientFormsState::outstanding() const {
  return outstandingRecommended(templates, submissions, formCodesCoveredByOlderPaperwork(consents, intakes));
}

std::optional<FormTemplate> PatientFormsState::templateFor(const QString& code) const {
  for (const FormTemplate& t : templates)
    if (t.code == code) return t;
  return std::nullopt;
}

std::optional<FormSubmission> PatientFormsState::draftFor(const QString& code) const {
  return latestDraftFor(code, submissions);
}

PatientFormsCubit::PatientFormsCubit(ConsentRepository* consents, IntakeFormRepository* intakes, QString patientId,
                                     FormSubmissionRepository* submissions, FormTemplateRepository* templates,
                                     QObject* parent)
    : QObject(parent),
      consents_(consents),
      intakes_(intakes),
      patientId_(std::move(patientId)),
      submissions_(submissions),
      templates_(templates) {}

PatientFormsCubit::~PatientFormsCubit() = default;

// Equal states are dropped, so a watch that repeats its value causes no signal.
void PatientFormsCubit::emitState(PatientFormsState next) {
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// The submissions and templates repositories must not be null; consents and intakes are optional.
// Closing first drops watches from an earlier start.
void PatientFormsCubit::start() {
  close();
  // Has to follow close(), which sets the flag; otherwise emitState() would discard every update.
  closed_ = false;
  submissionsWatch_ = submissions_->watchSubmissionsForPatient(patientId_);
  const auto takeSubmissions = [this] {
    // The watch holds no value until its first result, and loading must stay as it is until then.
    if (!submissionsWatch_->value()) return;
    PatientFormsState next = state_;
    next.loading = false;
    next.submissions = *submissionsWatch_->value();
    emitState(std::move(next));
  };
  connect(submissionsWatch_.get(), &ValueWatchBase::updated, this, takeSubmissions);
  // A failure ends loading but keeps the submissions already received.
  connect(submissionsWatch_.get(), &ValueWatchBase::failed, this, [this](std::exception_ptr error) {
    PatientFormsState next = state_;
    next.loading = false;
    next.error = failureText(error);
    emitState(std::move(next));
  });

  templatesWatch_ = templates_->watchOverrides();
  const auto takeTemplates = [this] {
    if (!templatesWatch_->value()) return;
    PatientFormsState next = state_;
    next.templates = resolveTemplates(*templatesWatch_->value());
    emitState(std::move(next));
  };
  connect(templatesWatch_.get(), &ValueWatchBase::updated, this, takeTemplates);
  // Without the clinic's rows the library stands as shipped.
  connect(templatesWatch_.get(), &ValueWatchBase::failed, this, [this](std::exception_ptr) {
    PatientFormsState next = state_;
    next.templates = FormLibrary::templates();
    emitState(std::move(next));
  });

  if (consents_) {
    consentsWatch_ = consents_->watchConsentsForPatient(patientId_);
    const auto take = [this] {
      if (!consentsWatch_->value()) return;
      PatientFormsState next = state_;
      next.consents = *consentsWatch_->value();
      emitState(std::move(next));
    };
    connect(consentsWatch_.get(), &ValueWatchBase::updated, this, take);
    take();
  }
  if (intakes_) {
    intakesWatch_ = intakes_->watchFormsForPatient(patientId_);
    const auto take = [this] {
      if (!intakesWatch_->value()) return;
      PatientFormsState next = state_;
      next.intakes = *intakesWatch_->value();
      emitState(std::move(next));
    };
    connect(intakesWatch_.get(), &ValueWatchBase::updated, this, take);
    take();
  }
  // Each watch is also read once by hand after its connections are made, in case it already held a
  // value that no later signal would announce.
  takeSubmissions();
  takeTemplates();
}

// The state is not edited here or in restore(); the submissions watch brings the result. Errors
// reach the awaiting caller.
QCoro::Task<> PatientFormsCubit::remove(QString submissionId) { co_await submissions_->deleteSubmission(submissionId); }

QCoro::Task<> PatientFormsCubit::restore(QString submissionId) {
  co_await submissions_->restoreSubmission(submissionId);
}

void PatientFormsCubit::close() {
  // Set before the watches are released, so nothing can be emitted while they go. The last state_
  // stays readable.
  closed_ = true;
  submissionsWatch_.reset();
  templatesWatch_.reset();
  consentsWatch_.reset();
  intakesWatch_.reset();
}

}  // namespace qiv
