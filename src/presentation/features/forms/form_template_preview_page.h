#pragma once

#include "core/utils/json.h"
#include "domain/entities/form_template.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qiv {

class DetailHeader;
class FormFieldInput;
class PatientLocaleScope;
class SegmentedChoice;
class ThemedLabel;
struct FormFieldInputs;

// A template as the person filling it sees it, in either language, with
// working inputs; nothing entered is stored, nothing is filled in, and no
// question says it is required. Answers stay across a language switch.
class FormTemplatePreviewPage : public QWidget {
  Q_OBJECT
 public:
  FormTemplatePreviewPage(FormTemplate tpl, const FormFieldInputs& inputs, QWidget* parent = nullptr);

  bool persian() const;
  void setPersian(bool persian);
  const Json& answers() const { return answers_; }
  FormFieldInput* inputOf(const QString& key) const { return inputs_.value(key); }
  QLabel* title() const;
  bool showsNoQuestions() const;
  bool showsSignHere() const;

 private:
  void draw();

  FormTemplate tpl_;
  const FormFieldInputs& factory_;
  std::optional<bool> chosen_;
  Json answers_ = Json::object();
  DetailHeader* header_;
  SegmentedChoice* language_;
  PatientLocaleScope* scope_;
  QWidget* body_;
  ThemedLabel* title_;
  ThemedLabel* description_;
  ThemedLabel* noQuestions_;
  QWidget* signHere_;
  QHash<QString, FormFieldInput*> inputs_;
};

}  // namespace qiv
