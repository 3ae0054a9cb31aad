#include "presentation/features/forms/form_template_editor.h"

#include "domain/forms/form_submission_repository.h"
#include "uikit/feedback/fresh_values.h"

#include <QPointer>

namespace qiv {

FormTemplateEditor::FormTemplateEditor(FormTemplate opened, FormTemplateRepository& store,
                                       std::function<QString()> clinicId, std::function<DateTime()> now,
                                       QObject* parent)
    : QObject(parent),
      opened_(std::move(opened)),
      store_(store),
      clinicId_(std::move(clinicId)),
      now_(std::move(now)),
      edits_(TemplateEdits::of(opened_)) {
  if (!now_) now_ = [] { return DateTime::now(); };
}

void FormTemplateEditor::edit(TemplateEdits edits) {
  edits_ = std::move(edits);
  const bool changed = templateEditsChanged(opened_, edits_);
  if (changed == changed_) return;
  changed_ = changed;
  Q_EMIT changedFlipped(changed_);
}

QCoro::Task<FormTemplateEditor::SaveOutcome> FormTemplateEditor::save() {
  if (saving_) co_return SaveOutcome::busy;
  const FormTemplate draft = templateDraft(opened_, edits_);
  if (draft.titleEn.isEmpty()) co_return SaveOutcome::titleMissing;
  QPointer<FormTemplateEditor> self(this);
  saving_ = true;
  error_ = nullptr;
  Q_EMIT savingChanged(true);
  try {
    const FormTemplate toSave = templateToSave(opened_, draft, clinicId_ ? clinicId_() : QString(), now_());
    // A template the editor opened as stored (or as the library has it)
    // takes only what its member changed; a new one goes whole.
    if (opened_.updatedAt || opened_.isUnmodifiedBuiltIn()) co_await store_.saveTemplateEdit(toSave, opened_);
    else co_await store_.saveTemplate(toSave);
    co_return SaveOutcome::saved;
  } catch (...) {
    if (self) {
      error_ = std::current_exception();
      // Seen once told: the next save is made over the values shown.
      opened_ = withFreshValues(opened_, error_);
      saving_ = false;
      Q_EMIT savingChanged(false);
    }
  }
  co_return SaveOutcome::failed;
}

}  // namespace qiv
