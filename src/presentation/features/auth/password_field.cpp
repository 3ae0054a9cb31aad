#include "presentation/features/auth/password_field.h"

#include "uikit/components/orvane_button.h"

#include <QLineEdit>

namespace qiv {

void PasswordToggle::setObscured(bool obscured) {
  if (obscured_ == obscured) return;
  obscured_ = obscured;
  Q_EMIT changed(obscured_);
}

AppTextField* PasswordToggle::field(TextEditingController* controller, AppTextFieldOptions options, bool withButton,
                                    bool fa, QWidget* parent) {
  OrvaneButton* eye = nullptr;
  if (withButton) {
    eye = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { flip(); });
    eye->setObjectName(QStringLiteral("passwordEye"));
    eye->setFocusPolicy(Qt::NoFocus);
    options.suffixButton = eye;
  }
  options.obscured = obscured_;
  options.textDirection = Qt::LeftToRight;
  options.inputHints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
  auto* field = new AppTextField(controller, std::move(options), parent);
  const auto apply = [field, eye, fa](bool hidden) {
    if (QLineEdit* line = field->lineEdit()) line->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (eye) {
      eye->setText(hidden ? (fa ? QStringLiteral("نمایش") : QStringLiteral("Show"))
                          : (fa ? QStringLiteral("پنهان") : QStringLiteral("Hide")));
      eye->updateGeometry();
    }
  };
  apply(obscured_);
  connect(this, &PasswordToggle::changed, field, apply);
  return field;
}

}  // namespace qiv
