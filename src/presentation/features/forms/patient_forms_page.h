#pragma once

#include "presentation/features/forms/form_prefill_reader.h"
#include "presentation/features/forms/patient_forms_cubit.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class AppCard;
class DetailHeader;
class EmptyState;
struct FormFillPages;
struct FormPickerPages;
class ListRow;
class OrvaneButton;
class Permissions;
class ThemedLabel;

struct PatientFormsDeps {
  ConsentRepository* consents = nullptr;
  IntakeFormRepository* intakes = nullptr;
  FormSubmissionRepository* submissions = nullptr;
  FormTemplateRepository* templates = nullptr;
  Permissions* permissions = nullptr;  // its revision redraws the delete buttons
  FormPrefillReader prefill;
  const FormPickerPages* picker = nullptr;
  const FormFillPages* fill = nullptr;
  // The read-only view of a signed form.
  std::function<QWidget*(const FormSubmission&)> view;
};

// One patient's forms: the recommended ones not signed yet, the drafts and
// the signed forms with a one-line summary; New form through the picker, a
// draft resumed on its current template, a signed one opened read-only,
// deletes with undo as the member's rights allow.
class PatientFormsPage : public QWidget {
  Q_OBJECT
 public:
  PatientFormsPage(QString patientId, PatientFormsDeps deps, QWidget* parent = nullptr);
  ~PatientFormsPage() override;

  PatientFormsCubit& cubit() const { return *cubit_; }
  bool loading() const;
  bool showsEmpty() const;
  // The rows shown, top to bottom: "suggested:<code>", "draft:<id>", "signed:<id>".
  QStringList shownRows() const;
  ListRow* rowOf(const QString& key) const;
  OrvaneButton* deleteButtonOf(const QString& id) const;
  OrvaneButton* newButton() const { return new_; }
  EmptyState* empty() const { return empty_; }

  QCoro::Task<> newForm();
  QCoro::Task<> startSuggested(FormTemplate tpl);

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    AppCard* card = nullptr;
    ListRow* row = nullptr;
    QWidget* badge = nullptr;
    OrvaneButton* remove = nullptr;
  };
  struct Section {
    QWidget* box = nullptr;
    ThemedLabel* title = nullptr;
    ThemedLabel* subtitle = nullptr;
    QVBoxLayout* rows = nullptr;
  };
  bool fa() const;
  void relabel();
  void render();
  Section makeSection(QVBoxLayout* into);
  Row& rowFor(const QString& key, bool suggested);
  void fillSuggested(Row& row, const FormTemplate& tpl, bool hasDraft);
  void fillSubmission(Row& row, const FormSubmission& s);
  void tap(const QString& key);
  QCoro::Task<> start(FormTemplate tpl);
  QCoro::Task<> resume(FormSubmission submission);
  QCoro::Task<> fill(FormSubmission submission, bool templateUpdated);
  QCoro::Task<> remove(FormSubmission submission);

  QString patientId_;
  PatientFormsDeps deps_;
  PatientFormsCubit* cubit_;
  DetailHeader* header_ = nullptr;
  OrvaneButton* new_ = nullptr;
  QStackedWidget* area_ = nullptr;
  EmptyState* empty_ = nullptr;
  Section suggested_;
  Section drafts_;
  Section signed_;
  QHash<QString, Row> rows_;
  QStringList order_;
};

// The read-only view as the composition root hands it out, for the forms
// page and the timeline.
struct FormViewPages {
  std::function<QWidget*(const FormSubmission&)> build;
};

}  // namespace qiv
