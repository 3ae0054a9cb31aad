#pragma once

#include "domain/entities/form_template.h"
#include "uikit/router/route.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qiv {

class DetailHeader;
class FormTemplateEditor;
class FreshValues;
class FormTemplateRepository;
class IconButton;
class ListRow;
class OrvaneButton;
struct FormFieldInputs;

struct FormTemplateEditorDeps {
  FormTemplateRepository* templates = nullptr;
  std::function<QString()> clinicId;
  std::function<DateTime()> now;
  // The question inputs the preview shows; none: no preview yet.
  const FormFieldInputs* inputs = nullptr;
};

// The editor the templates page pushes, registered by the composition root.
struct FormTemplateEditorPages {
  std::function<QWidget*(FormTemplate)> build;
};

// Editing one form template: its titles and descriptions in either language,
// its group, whether it is suggested and needs a signature, and its ordered
// questions (added and changed in the question sheet, moved, removed with
// undo). Save stores it (a library form's first save becomes the clinic's
// own copy) and leaves with true; leaving with changes asks first.
class FormTemplateEditorPage : public QWidget, public LeaveGuardedPage {
  Q_OBJECT
 public:
  FormTemplateEditorPage(FormTemplate tpl, FormTemplateEditorDeps deps, QWidget* parent = nullptr);
  ~FormTemplateEditorPage() override;

  FormTemplateEditor& editor() const { return *editor_; }
  // The template as it would be saved now.
  FormTemplate draft() const;
  QList<FormFieldDef> fields() const;

  QLineEdit* titleEn() const { return titleEn_; }
  QLineEdit* titleFa() const { return titleFa_; }
  QPlainTextEdit* descriptionEn() const { return descriptionEn_; }
  QPlainTextEdit* descriptionFa() const { return descriptionFa_; }
  QComboBox* categoryBox() const { return category_; }
  QCheckBox* recommended() const { return recommended_; }
  QCheckBox* requiresSignature() const { return requiresSignature_; }
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* previewButton() const { return preview_; }
  OrvaneButton* addQuestionButton() const { return addQuestion_; }
  QLabel* noQuestions() const { return noQuestions_; }
  ListRow* questionRow(int index) const;
  IconButton* moveButton(int index, int delta) const;
  IconButton* removeButton(int index) const;

  QCoro::Task<> editField(std::optional<int> index);
  void move(int index, int delta);
  void remove(int index);
  QCoro::Task<> save();
  QCoro::Task<> openPreview();
  QCoro::Task<bool> confirmLeaving() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // A question with an identity of its own: two equal questions stay two.
  struct Question {
    quint64 uid = 0;
    FormFieldDef def;
  };
  struct QuestionRow {
    QWidget* card = nullptr;
    ListRow* row = nullptr;
    IconButton* up = nullptr;
    IconButton* down = nullptr;
    IconButton* remove = nullptr;
  };
  bool fa() const;
  void edited();
  void drawQuestions();
  void undoRemove(quint64 uid, int index);

  FormTemplate opened_;
  FormTemplateEditorDeps deps_;
  FormTemplateEditor* editor_;
  QList<Question> questions_;
  // The removed questions an Undo may still bring back, by identity.
  QHash<quint64, FormFieldDef> removedQuestions_;
  quint64 nextUid_ = 1;
  bool left_ = false;
  bool asking_ = false;
  DetailHeader* header_;
  OrvaneButton* preview_;
  OrvaneButton* save_;
  // A value its member changed that another desk changed too, told under its field.
  FreshValues* fresh_ = nullptr;
  QLineEdit* titleEn_;
  QLineEdit* titleFa_;
  QPlainTextEdit* descriptionEn_;
  QPlainTextEdit* descriptionFa_;
  QComboBox* category_;
  QCheckBox* recommended_;
  QCheckBox* requiresSignature_;
  OrvaneButton* addQuestion_;
  QLabel* noQuestions_;
  QVBoxLayout* questionList_;
  QList<QuestionRow> rows_;
};

}  // namespace qiv
