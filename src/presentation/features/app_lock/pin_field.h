#pragma once

#include "uikit/fields/app_text_field.h"

namespace qiv {

// Persian and Arabic-Indic digits become Latin digits as they are typed,
// then everything that is not a digit is dropped; the cursor keeps its place
// among the digits.
const TextInputFormatter& pinDigitsFormatter();

// A PIN field: obscured, digits only, laid out left to right whatever the
// interface's direction, at most 8 digits and no counter under it.
AppTextFieldOptions pinFieldOptions(const QString& label);

}  // namespace qiv
