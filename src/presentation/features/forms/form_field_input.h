#pragma once

#include "core/utils/json.h"
#include "domain/entities/form_template.h"

#include <QWidget>
#include <functional>

namespace qiv {

// The input of one question of a form, by its type. It shows the answer it
// is given and reports what the user does through the change callback it was
// built with (the new answer, null to clear it); it never writes storage.
// A text box keeps what is typed while it is shown: a later setValue does not
// rewrite it. Screens keep one input per field and update it in place.
class FormFieldInput : public QWidget {
 public:
  using QWidget::QWidget;

  virtual void setValue(const Json& value) = 0;
  // An answer given elsewhere (another device's, taken in while the form is
  // filled): shown in place of what the input holds, a text box's typing too.
  virtual void replaceValue(const Json& value) { setValue(value); }
  // Once set, an unanswered question that gates completion says "Required".
  virtual void setShowErrors(bool show) = 0;
  // While a save runs nothing can be changed.
  virtual void setReadOnly(bool readOnly) = 0;
};

using FormFieldChanged = std::function<void(const Json& value)>;

// The inputs as the composition root hands them out, to the fill screen and
// the template preview: one input for a field, its answer, the callback and
// whether errors show yet.
struct FormFieldInputs {
  std::function<FormFieldInput*(const FormFieldDef& field, const Json& value, FormFieldChanged onChanged,
                                bool showErrors, QWidget* parent)>
      build;
};

}  // namespace qiv
