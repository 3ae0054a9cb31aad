/*
 * Supplies the starting values of three input screens and keeps the form of the intake view up to
 * date. The of functions are plain conversions that give the struct's defaults when there is
 * nothing to start from, while IntakeViewFollower listens to the patient's forms and emits
 * formChanged when its own form differs.
 */
#include "presentation/features/intake/intake_screen_setup.h"

#include "core/utils/app_logger.h"
#include "core/utils/jalali.h"
#include "domain/forms/intake_form_repository.h"

namespace qiv {

IntakeEditorStart IntakeEditorStart::of(const std::optional<IntakeForm>& form) {
  if (!form) return {};
  // Filled by position, so the order must match the struct's fields; two swapped strings would
  // still compile. The set drops repeated condition codes.
  return {form->chiefComplaint,
          form->medications,
          form->allergies,
          form->notes,
          form->signerName.value_or(QString()),
          QSet<QString>(form->conditions.begin(), form->conditions.end()),
          form->isSmoker,
          form->isPregnant};
}

JalaliDialogStart JalaliDialogStart::of(const DateTime& initial) {
  const JalaliDate j = JalaliDate::fromDateTime(initial);
  return {QString::number(j.year), QString::number(j.month), QString::number(j.day)};
}

QuestionSheetStart QuestionSheetStart::of(const std::optional<FormFieldDef>& q) {
  if (!q) return {};
  return {q->labelEn, q->labelFa, q->helpEn, q->helpFa, q->type, q->required, q->prefill, q->options};
}

// watch_ reads form_.patientId, which works because form_ is declared, and so initialised, first.
IntakeViewFollower::IntakeViewFollower(IntakeForm form, IntakeFormRepository& intakes, QObject* parent)
    : QObject(parent), form_(std::move(form)), watch_(intakes.watchFormsForPatient(form_.patientId)) {
  const auto take = [this] {
    if (!watch_->value()) return;
    for (const IntakeForm& f : *watch_->value()) {
      if (f.id != form_.id) continue;
      // An equal copy emits nothing, so a change to another of the patient's forms causes no
      // redraw.
      if (f == form_) return;
      form_ = f;
      Q_EMIT formChanged(form_);
      return;
    }
  };
  connect(watch_.get(), &ValueWatchBase::updated, this, take);
  connect(watch_.get(), &ValueWatchBase::failed, this, [](std::exception_ptr error) {
    AppLogger::failure(QStringLiteral("Intake"), QStringLiteral("intake view watch failed"), error);
  });
  // Picks up a value the watch may already hold. Nobody can be connected to formChanged yet, so
  // the creator has to read form() itself.
  take();
}

IntakeViewFollower::~IntakeViewFollower() = default;

}  // namespace qiv
