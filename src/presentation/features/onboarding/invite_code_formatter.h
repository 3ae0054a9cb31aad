#pragma once

#include "uikit/fields/text_editing_controller.h"

namespace qiv {

// An invite code as it is typed: Persian and Arabic-Indic digits become Latin
// digits and small letters capitals, one character for one, so the cursor
// stays where it was.
class InviteCodeFormatter : public TextInputFormatter {
 public:
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;
  static const InviteCodeFormatter& shared();
};

}  // namespace qiv
