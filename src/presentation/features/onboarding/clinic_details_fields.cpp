/*
 * Creates the clinic's detail controls around controllers owned by the caller and keeps the
 * message under each text field current. Each edit first refreshes the messages of all text fields
 * and then reports the key through onEdited. The country control works apart from this: it keeps
 * its code in o_.country and reports through onCountry.
 */
#include "presentation/features/onboarding/clinic_details_fields.h"

#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/onboarding/clinic_details.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/country_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qiv {

// options is moved into o_, so the body reads o_ only. Labels are picked once here, while
// refreshProblems asks for the language each time.
ClinicDetailsFields::ClinicDetailsFields(Options options, QWidget* parent) : QWidget(parent), o_(std::move(options)) {
  const bool fa = authIsFa(parent ? parent : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  const auto text = [&](const QString& key, TextEditingController* controller, const QString& en, const QString& faText,
                        bool phone, int lines = 1, const QString& help = {}) {
    AppTextFieldOptions o;
    o.label = pickText(fa, en, faText);
    o.helpText = help;
    o.maxLines = lines;
    o.maxLength = clinicDetailMaxLength(key);
    o.counterBuilder = &nearCapCounter;
    if (phone) {
      o.textDirection = Qt::LeftToRight;
      // Only a hint for on-screen keyboards; letters can still be typed or pasted, so the phone
      // check remains necessary.
      o.inputHints = Qt::ImhDialableCharactersOnly;
    }
    // key is captured by value because this handler outlives the constructor. The messages are
    // refreshed before onEdited runs, so an owner that drops a refusal there must call
    // refreshProblems itself to have it disappear at once.
    o.onChanged = [this, key](const QString&) {
      follow(key);
      if (o_.onEdited) o_.onEdited(key);
    };
    auto* field = new AppTextField(controller, std::move(o), this);
    field->setObjectName(QStringLiteral("setup:") + key);
    fields_.insert(key, field);
    col->addWidget(field);
  };
  text(QStringLiteral("clinicName"), o_.text.name, QStringLiteral("Clinic name"), QStringLiteral("نام مطب"), false);
  text(QStringLiteral("clinicPhone"), o_.text.phone, QStringLiteral("Clinic landline"), QStringLiteral("تلفن ثابت مطب"),
       true);
  text(
      QStringLiteral("clinicMobile"), o_.text.mobile, QStringLiteral("Clinic mobile"), QStringLiteral("تلفن همراه مطب"),
      true, 1,
      pickText(
          fa, QStringLiteral("A mobile number we can reach the clinic on about its account."),
          QStringLiteral(
              "شمارهٔ همراهی که برای کارهای حساب کاربری مطب با آن تماس می‌گیریم.")));
  CountryField::Options co;
  co.value = o_.country;
  co.label = pickText(fa, QStringLiteral("Country"), QStringLiteral("کشور"));
  co.onChanged = [this](const QString& code) {
    o_.country = code;
    if (o_.onCountry) o_.onCountry(code);
  };
  country_ = new CountryField(std::move(co), this);
  country_->setObjectName(QStringLiteral("setup:clinicCountry"));
  col->addWidget(country_);
  text(QStringLiteral("clinicCity"), o_.text.city, QStringLiteral("City"), QStringLiteral("شهر"), false);
  text(QStringLiteral("clinicAddress"), o_.text.address, QStringLiteral("Clinic address"), QStringLiteral("نشانی مطب"),
       false, 2);
  for (const QString& key :
       {QStringLiteral("clinicName"), QStringLiteral("clinicCity"), QStringLiteral("clinicAddress")})
    follow(key);
  // The controllers may already hold text that fails its check, so messages are set before the
  // first edit.
  refreshProblems();
}

// Updates the stored code together with the control, so both agree as they do after a pick in the
// control.
void ClinicDetailsFields::setCountry(const QString& code) {
  o_.country = code;
  country_->setValue(code);
}

// Name, city and address run in their own text's direction by the field's own rule.
void ClinicDetailsFields::follow(const QString&) { refreshProblems(); }

void ClinicDetailsFields::refreshProblems() {
  const bool fa = authIsFa(this);
  // The country control is not in fields_, so it gets no message here and field("clinicCountry")
  // returns null.
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    std::optional<QString> problem = o_.problemFor ? o_.problemFor(it.key()) : std::nullopt;
    // The owner's message comes first, and the check of the typed text runs only when there is
    // none. With neither, the empty optional is passed on in place of an earlier message.
    if (!problem && it.value()->controller())
      problem = clinicDetailProblem(it.key(), it.value()->controller()->text(), fa);
    it.value()->setErrorText(problem);
  }
}

}  // namespace qiv
