#include "presentation/features/auth/password_field.h"

#include "presentation/features/auth/auth_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/text_editing_controller.h"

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

AppTextFieldOptions newPasswordOptions(bool fa) {
  AppTextFieldOptions o;
  o.label = pickText(fa, QStringLiteral("Password"), QStringLiteral("گذرواژه"));
  o.helpText = pickText(fa, QStringLiteral("At least 8 characters."), QStringLiteral("دست‌کم ۸ نویسه."));
  o.validator = [fa](const QString& t) -> std::optional<QString> {
    const QString problem = newPasswordProblemText(fa, t);
    return problem.isEmpty() ? std::nullopt : std::optional<QString>(problem);
  };
  return o;
}

AppTextFieldOptions confirmPasswordOptions(bool fa, const TextEditingController* password,
                                           std::function<void()> submit) {
  AppTextFieldOptions o;
  o.label = pickText(fa, QStringLiteral("Confirm password"), QStringLiteral("تکرار گذرواژه"));
  o.validator = [password, fa](const QString& t) -> std::optional<QString> {
    if (t == password->text()) return std::nullopt;
    return passwordsDifferText(fa);
  };
  o.onSubmitted = [submit = std::move(submit)](const QString&) { submit(); };
  return o;
}

}  // namespace qiv
