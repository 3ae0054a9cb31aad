/*
 * Gives PIN fields their common options: obscured, left to right, at most 8 characters, and
 * filtered by one shared formatter that keeps only digits.
 */
#include "presentation/features/app_lock/pin_field.h"

#include "core/utils/digits.h"

namespace qiv {

namespace {

class PinDigitsFormatter : public TextInputFormatter {
 public:
  TextEditValue formatEditUpdate(const TextEditValue&, const TextEditValue& value) const override {
    const QString digits = digitsOnly(value.text);
    if (digits == value.text) return value;
    // Each selection end moves to the count of digits before it: "12a3" with the caret at 4
    // becomes "123" with the caret at 3.
    const auto place = [&](int at) { return int(digitsOnly(QStringView(value.text).left(at)).size()); };
    return {digits, place(value.selectionStart), place(value.selectionEnd)};
  }
};

}  // namespace

const TextInputFormatter& pinDigitsFormatter() {
  // Static because the options keep its address.
  static const PinDigitsFormatter formatter;
  return formatter;
}

AppTextFieldOptions pinFieldOptions(const QString& label) {
  AppTextFieldOptions o;
  o.label = label;
  o.obscured = true;
  o.textDirection = Qt::LeftToRight;
  o.maxLength = 8;
  o.counterBuilder = [](const QWidget*, int, bool, std::optional<int>) -> std::optional<QString> {
    return std::nullopt;
  };
  o.inputHints = Qt::ImhDigitsOnly;
  o.formatters = {&pinDigitsFormatter()};
  return o;
}

}  // namespace qiv
