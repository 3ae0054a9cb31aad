#pragma once

#include "domain/forms/form_template_editing.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>

namespace qiv {

class FormTemplateRepository;

// The template editor's state: the edits, whether they differ from the
// template it was opened with (told only when that flips, so typing redraws
// the page only then), and saving.
class FormTemplateEditor : public QObject {
  Q_OBJECT
 public:
  enum class SaveOutcome { saved, titleMissing, busy, failed };

  FormTemplateEditor(FormTemplate opened, FormTemplateRepository& store, std::function<QString()> clinicId,
                     std::function<DateTime()> now = {}, QObject* parent = nullptr);

  const FormTemplate& opened() const { return opened_; }
  const TemplateEdits& edits() const { return edits_; }
  bool changed() const { return changed_; }
  bool saving() const { return saving_; }
  std::exception_ptr lastError() const { return error_; }

  void edit(TemplateEdits edits);
  // Both titles blank: nothing stored. On success the page leaves (the saving
  // flag stays); a failure clears it and keeps the edits.
  QCoro::Task<SaveOutcome> save();

 Q_SIGNALS:
  void changedFlipped(bool changed);
  void savingChanged(bool saving);

 private:
  FormTemplate opened_;
  FormTemplateRepository& store_;
  std::function<QString()> clinicId_;
  std::function<DateTime()> now_;
  TemplateEdits edits_;
  bool changed_ = false;
  bool saving_ = false;
  std::exception_ptr error_;
};

}  // namespace qiv
