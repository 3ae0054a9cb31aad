#include "presentation/features/onboarding/invite_code_formatter.h"

#include "core/utils/digits.h"

namespace qiv {

TextEditValue InviteCodeFormatter::formatEditUpdate(const TextEditValue&, const TextEditValue& newValue) const {
  TextEditValue out = newValue;
  QString text = latinDigits(newValue.text);
  // Upper-casing letter by letter keeps the length (no "ß" to "SS").
  for (QChar& c : text)
    if (c.isLower() && c.toUpper().unicode() != c.unicode()) c = c.toUpper();
  out.text = text.size() == newValue.text.size() ? text : newValue.text;
  return out;
}

const InviteCodeFormatter& InviteCodeFormatter::shared() {
  static const InviteCodeFormatter formatter;
  return formatter;
}

}  // namespace qiv
