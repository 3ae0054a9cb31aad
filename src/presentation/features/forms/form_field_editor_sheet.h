#pragma once

#include "domain/forms/form_template_editing.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// Adding one choice to a question: its text in either language; Done gives
// it a value clear of the question's other choices.
class FormOptionDialog : public QDialog {
  Q_OBJECT
 public:
  FormOptionDialog(QSet<QString> taken, QWidget* parent = nullptr);

  QLineEdit* labelEn() const { return en_; }
  QLineEdit* labelFa() const { return fa_; }
  QLabel* error() const { return error_; }
  OrvaneButton* doneButton() const { return done_; }
  const std::optional<FormFieldOption>& option() const { return option_; }
  void submit();

 protected:
  // Its words follow the language it is shown in, also while it is open;
  // what was typed stays.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  QSet<QString> taken_;
  QLabel* title_;
  QLabel* enCaption_;
  QLabel* faCaption_;
  QLineEdit* en_;
  QLineEdit* fa_;
  QLabel* error_;
  bool missingText_ = false;
  OrvaneButton* cancel_;
  OrvaneButton* done_ = nullptr;
  std::optional<FormFieldOption> option_;
};

// Writing or changing one question of a template: its type, its text and
// hint in either language, whether it must be answered, what fills it in,
// and its choices. Done finishes it (the sheet stays open with a message
// while it cannot); Cancel or closing gives nothing. A type change keeps
// what was typed; what the type does not use is dropped only by Done. Its
// words, the types and fillers offered follow the language it is shown in,
// also while it is open.
class FormFieldEditorSheet : public QDialog {
  Q_OBJECT
 public:
  FormFieldEditorSheet(std::optional<FormFieldDef> field, QSet<QString> takenKeys, QWidget* parent = nullptr);

  // Opens the sheet over `over` and completes once it closed: the finished
  // question, none when it was cancelled or went.
  static QCoro::Task<std::optional<FormFieldDef>> edit(QWidget* over, std::optional<FormFieldDef> field,
                                                       QSet<QString> takenKeys);
  // The sheet open now, for a person driving the screen.
  static FormFieldEditorSheet* current();

  QComboBox* typeBox() const { return type_; }
  QPlainTextEdit* labelEn() const { return labelEn_; }
  QPlainTextEdit* labelFa() const { return labelFa_; }
  QLineEdit* helpEn() const { return helpEn_; }
  QLineEdit* helpFa() const { return helpFa_; }
  QCheckBox* required() const { return required_; }
  QComboBox* prefillBox() const { return prefill_; }
  OrvaneButton* addChoiceButton() const { return addChoice_; }
  OrvaneButton* doneButton() const { return done_; }
  OrvaneButton* cancelButton() const { return cancel_; }
  QLabel* error() const { return error_; }
  QStringList choiceLabels() const;
  void removeChoice(int index);
  FormOptionDialog* optionDialog() const { return optionDialog_; }
  FormFieldType type() const;
  const std::optional<FormFieldDef>& result() const { return result_; }

  void submit();
  QCoro::Task<> addOption();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool fa() const;
  void retranslate();
  void showProblem();
  void showType();
  void drawChoices();

  std::optional<FormFieldDef> editing_;
  QSet<QString> taken_;
  QList<FormFieldOption> options_;
  // A field's caption with its words in either language.
  struct Caption {
    QLabel* label;
    const char16_t* en;
    const char16_t* fa;
  };
  QList<Caption> captions_;
  QLabel* title_;
  QLabel* oneLanguage_;
  QComboBox* type_;
  QPlainTextEdit* labelEn_;
  QPlainTextEdit* labelFa_;
  QWidget* hints_;
  QLineEdit* helpEn_;
  QLineEdit* helpFa_;
  QWidget* answerBox_;
  QCheckBox* required_;
  QComboBox* prefill_;
  QWidget* choicesBox_;
  QVBoxLayout* choiceCards_;
  OrvaneButton* addChoice_;
  QLabel* error_;
  std::optional<QuestionProblem> problem_;
  OrvaneButton* cancel_;
  OrvaneButton* done_ = nullptr;
  QPointer<FormOptionDialog> optionDialog_;
  std::optional<FormFieldDef> result_;
};

}  // namespace qiv
