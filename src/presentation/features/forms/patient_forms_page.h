#pragma once

#include "presentation/features/forms/form_prefill_reader.h"
#include "presentation/features/forms/patient_forms_cubit.h"
#include "presentation/shared/records/signatures_shown.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace qiv {

class PatientTitle;

class CardListView;
class RecordListView;
class DetailHeader;
class EmptyState;
struct FormFillPages;
struct FormPickerPages;
class OrvaneButton;
class PatientFormsDelegate;
class PatientFormsTiler;
struct PatientFormsTile;
class Permissions;
template <typename Record>
class RecordListModel;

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
// deletes with undo as the member's rights allow. The headings and cards are
// one list model drawn by a delegate: a delivery over hundreds of forms
// updates the entries that changed, never a widget per row.
class PatientFormsPage : public QWidget {
  Q_OBJECT
 public:
  PatientFormsPage(QString patientId, PatientFormsDeps deps, QWidget* parent = nullptr);
  ~PatientFormsPage() override;

  PatientFormsCubit& cubit() const { return *cubit_; }
  bool loading() const;
  bool showsEmpty() const;
  // The cards shown, top to bottom: "suggested:<code>", "draft:<id>", "signed:<id>".
  QStringList shownRows() const;
  const PatientFormsTile* tileFor(const QString& key) const;
  RecordListView* list() const;
  // A card, brought into sight, and a filled form's delete button (empty when
  // not offered), in the list's viewport; its title and lines as painted.
  QRect rowRect(const QString& key) const;
  QRect deleteRect(const QString& id) const;
  QStringList shownTexts(const QString& key) const;
  OrvaneButton* newButton() const { return new_; }
  EmptyState* empty() const { return empty_; }

  QCoro::Task<> newForm();
  QCoro::Task<> startSuggested(FormTemplate tpl);

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool fa() const;
  void relabel();
  void render();
  void tellSignaturesNotKept(const QList<FormSubmission>& submissions);
  void tap(const QString& key);
  void removeById(const QString& id);
  QCoro::Task<> start(FormTemplate tpl);
  QCoro::Task<> resume(FormSubmission submission);
  // `stored`: the stored draft as the list showed it (none: a new form).
  QCoro::Task<> fill(FormSubmission submission, bool templateUpdated, std::optional<FormSubmission> stored);
  QCoro::Task<> remove(FormSubmission submission);

  QString patientId_;
  PatientFormsDeps deps_;
  PatientFormsCubit* cubit_;
  DetailHeader* header_ = nullptr;
  PatientTitle* patientTitle_ = nullptr;
  OrvaneButton* new_ = nullptr;
  QStackedWidget* area_ = nullptr;
  EmptyState* empty_ = nullptr;
  RecordListModel<PatientFormsTile>* tiles_ = nullptr;
  std::unique_ptr<PatientFormsTiler> tiler_;
  SignaturesShown signedShown_;
  CardListView* list_ = nullptr;
  PatientFormsDelegate* delegate_ = nullptr;
};

// The read-only view as the composition root hands it out, for the forms
// page and the timeline.
struct FormViewPages {
  std::function<QWidget*(const FormSubmission&)> build;
};

}  // namespace qiv
