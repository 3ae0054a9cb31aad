#pragma once

#include "core/utils/date_time.h"
#include "presentation/features/forms/form_field_input.h"

#include <functional>

namespace qiv {

// What the question inputs read besides the field: the clinic's currency
// symbol for the money question, and today for the day picker's bounds.
struct FormFieldInputContext {
  std::function<QString()> currencySymbol;
  std::function<DateTime()> now;
};

// The input of a question by its type: sections and statements as text,
// one- and four-line and number boxes (built once, never rewritten while
// shown), a day through the app's day picker, yes/no and choices as chips,
// several choices as toggled chips in option order, and an agreement box
// that stores true or nothing.
FormFieldInput* buildFormFieldInput(const FormFieldDef& field, const Json& value, FormFieldChanged onChanged,
                                    bool showErrors, const FormFieldInputContext& context, QWidget* parent = nullptr);

FormFieldInputs makeFormFieldInputs(FormFieldInputContext context);

// The money box's symbol placement: before the amount unless the symbol has
// Arabic-script letters; empty texts when there is no symbol.
struct MoneyAffixes {
  QString prefix;
  QString suffix;
};
MoneyAffixes moneyAffixes(const QString& symbol);

}  // namespace qiv
