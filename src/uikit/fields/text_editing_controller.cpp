#include "uikit/fields/text_editing_controller.h"

#include "core/utils/digits.h"

namespace qiv {

TextEditingController::TextEditingController(const QString& text, QObject* parent)
    : QObject(parent), text_(text), selectionStart_(int(text.size())), selectionEnd_(int(text.size())) {}

void TextEditingController::setText(const QString& text) { setValue(text, int(text.size()), int(text.size())); }

void TextEditingController::setValue(const QString& text, int selectionStart, int selectionEnd) {
  const int size = int(text.size());
  selectionStart = std::clamp(selectionStart, 0, size);
  selectionEnd = std::clamp(selectionEnd, 0, size);
  if (text == text_ && selectionStart == selectionStart_ && selectionEnd == selectionEnd_) return;
  text_ = text;
  selectionStart_ = selectionStart;
  selectionEnd_ = selectionEnd;
  Q_EMIT changed();
}

TextEditValue LatinDigitsFormatter::formatEditUpdate(const TextEditValue&, const TextEditValue& newValue) const {
  const QString latin = latinDigits(newValue.text);
  if (latin == newValue.text) return newValue;
  TextEditValue out = newValue;
  out.text = latin;
  return out;
}

const LatinDigitsFormatter& LatinDigitsFormatter::shared() {
  static const LatinDigitsFormatter formatter;
  return formatter;
}

}  // namespace qiv
