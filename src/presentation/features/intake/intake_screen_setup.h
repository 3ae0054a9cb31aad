#pragma once

// What the intake editor, the Jalali date dialog of date questions and the
// question editor sheet start with, and the intake view's following of its
// form: the set-up of screens whose bodies come with their own features.

#include "domain/entities/form_template.h"

#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

namespace qiv {

class IntakeFormRepository;
template <typename T>
class ValueWatch;

// The intake editor's fields, from the form to go on with or empty for a new one.
struct IntakeEditorStart {
  QString chiefComplaint;
  QString medications;
  QString allergies;
  QString notes;
  QString signer;
  QSet<QString> conditions;
  // None while the form has not asked.
  std::optional<bool> smoker;
  std::optional<bool> pregnant;

  static IntakeEditorStart of(const std::optional<IntakeForm>& form);
  friend bool operator==(const IntakeEditorStart&, const IntakeEditorStart&) = default;
};

// The Jalali date dialog's year, month and day fields for its first date, in
// plain Latin digits without leading zeros.
struct JalaliDialogStart {
  QString year;
  QString month;
  QString day;

  static JalaliDialogStart of(const DateTime& initial);
  friend bool operator==(const JalaliDialogStart&, const JalaliDialogStart&) = default;
};

// The question editor sheet's fields, from the question edited or the
// defaults of a new one (a short answer, not required, no options).
struct QuestionSheetStart {
  QString labelEn;
  QString labelFa;
  QString helpEn;
  QString helpFa;
  FormFieldType type = FormFieldType::shortText;
  bool required = false;
  QString prefill;
  QList<FormFieldOption> options;

  static QuestionSheetStart of(const std::optional<FormFieldDef>& question);
  friend bool operator==(const QuestionSheetStart&, const QuestionSheetStart&) = default;
};

// The intake view's form, kept to its newest version: each list of the
// patient's forms that still holds it replaces it; once it is gone (deleted
// elsewhere) the last version stays. A failed read is logged.
class IntakeViewFollower : public QObject {
  Q_OBJECT
 public:
  IntakeViewFollower(IntakeForm form, IntakeFormRepository& intakes, QObject* parent = nullptr);
  ~IntakeViewFollower() override;
  const IntakeForm& form() const { return form_; }

 Q_SIGNALS:
  void formChanged(const qiv::IntakeForm& form);

 private:
  IntakeForm form_;
  std::unique_ptr<ValueWatch<QList<IntakeForm>>> watch_;
};

}  // namespace qiv
