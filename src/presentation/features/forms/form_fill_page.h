#pragma once

#include "presentation/features/forms/form_fill_cubit.h"
#include "uikit/router/route.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace qiv {

class AppCard;
class AppTextField;
class DetailHeader;
class FormFieldInput;
struct FormFieldInputs;
class OrvaneButton;
class PlanProgressBar;
class SignatureController;
class SignaturePad;
class TextEditingController;
class ThemedLabel;

// What the fill page is opened with: the submission to fill (a new draft or a
// stored one brought onto its current template), whether that move changed
// its questions, and the template of its code as it is at each moment.
struct FormFillRequest {
  FormSubmission submission;
  // The stored form as the page is opened on it (none: a new form): what its
  // saves are made over until the page takes a newer one.
  std::optional<FormSubmission> stored;
  bool templateUpdated = false;
  std::function<std::optional<FormTemplate>()> currentTemplate;
};

struct FormFillPageDeps {
  FormFillDeps fill;
  const FormFieldInputs* inputs = nullptr;
};

// Filling one form: progress and the required count, one input per question,
// the signer and relation, the signature pad, notes, and Save draft /
// Complete & sign. A refusal says what is missing and scrolls to it; a
// template whose questions changed stops the completion for a second look;
// leaving with unsaved changes asks first. Everything is read-only while a
// save runs. Its route result: true saved, false discarded or completed
// elsewhere, none on a plain back.
class FormFillPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  FormFillPage(FormFillRequest request, FormFillPageDeps deps, QWidget* parent = nullptr);
  ~FormFillPage() override;

  FormFillCubit& cubit() const { return *cubit_; }
  QCoro::Task<bool> confirmLeaving() override;

  // The bottom bar's actions; a second press while one runs does nothing.
  void pressSaveDraft();
  void pressComplete();
  bool busy() const { return busy_; }

  // What the screen shows, for tests.
  FormFieldInput* inputOf(const QString& key) const;
  QString progressText() const;
  QString requiredText() const;
  bool showsProgress() const;
  bool showsChangedNotice() const;
  bool showsSignatureOnFile() const;
  QString signerError() const;
  QString relationError() const;
  OrvaneButton* relationChip(FormSignerRelation relation) const;
  OrvaneButton* saveDraftButton() const { return saveDraft_; }
  OrvaneButton* completeButton() const { return complete_; }
  OrvaneButton* clearSignatureButton() const { return clearPad_; }
  AppTextField* signerField() const { return signer_; }
  AppTextField* notesField() const { return notes_; }
  SignaturePad* pad() const { return pad_; }
  SignatureController* signature() const { return signature_; }
  QScrollArea* scroller() const { return scroller_; }
  // Where the last scroll went: the widget brought into view.
  QWidget* lastScrollTarget() const { return lastScrollTarget_; }
  QWidget* topMarker() const { return top_; }
  QWidget* signerHeading() const;

 Q_SIGNALS:
  // The page leaves with this result (true saved, false discarded or
  // completed elsewhere).
  void finished(const QVariant& result);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool fa() const;
  void build();
  void relabel();
  void render(const FormFillState& state);
  void scrollTo(QWidget* target);
  void leaveWith(const QVariant& result);
  void guarded(std::function<QCoro::Task<>()> action);
  QCoro::Task<> runGuarded(std::function<QCoro::Task<>()> action);
  QCoro::Task<> saveDraftNow();
  QCoro::Task<> completeNow();
  void refused(const FormFillState& state);
  // The stored form changed or went on another device while it was filled.
  void showChangedElsewhere(const QStringList& keys);
  void showRemovedElsewhere();
  void showCompletedElsewhere();
  void onSignature();
  QString relationLabel(FormSignerRelation relation) const;

  FormFillRequest request_;
  FormFillPageDeps deps_;
  FormFillCubit* cubit_;
  bool busy_ = false;
  bool left_ = false;
  DetailHeader* header_ = nullptr;
  QScrollArea* scroller_ = nullptr;
  QWidget* top_ = nullptr;
  AppCard* changedCard_ = nullptr;
  QLabel* changedText_ = nullptr;
  QWidget* progressBox_ = nullptr;
  PlanProgressBar* progressBar_ = nullptr;
  ThemedLabel* progressLine_ = nullptr;
  ThemedLabel* requiredLine_ = nullptr;
  QList<FormFieldInput*> inputs_;  // by the field's index
  QHash<QString, FormFieldInput*> inputByKey_;
  ThemedLabel* signHere_ = nullptr;
  TextEditingController* signerText_ = nullptr;
  AppTextField* signer_ = nullptr;
  ThemedLabel* signingAs_ = nullptr;
  QList<OrvaneButton*> relations_;
  ThemedLabel* relationError_ = nullptr;
  ThemedLabel* onFile_ = nullptr;
  ThemedLabel* padNote_ = nullptr;
  OrvaneButton* clearPad_ = nullptr;
  SignatureController* signature_ = nullptr;
  SignaturePad* pad_ = nullptr;
  TextEditingController* notesText_ = nullptr;
  AppTextField* notes_ = nullptr;
  OrvaneButton* saveDraft_ = nullptr;
  OrvaneButton* complete_ = nullptr;
  QPointer<QWidget> lastScrollTarget_;
  QVariantAnimation* scrollAnimation_ = nullptr;
};

// The fill page as the composition root hands it out: pushed with
// Router::pushPage, its result a bool (true saved) or none.
struct FormFillPages {
  std::function<QWidget*(FormFillRequest)> build;
};

}  // namespace qiv
