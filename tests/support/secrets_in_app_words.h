#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qiv::test {

// Lines in the app's own words (its screens', its messages' and its local
// backend's, in English and in Persian), each with the secret it holds: what
// the log, a crash report and a support request alike must not carry on,
// and the word that says what stood there.
struct SecretInWords {
  QString line;
  QStringList secrets;
  QString kept;
};

inline std::vector<SecretInWords> secretsInTheAppsWords() {
  return {
      {QStringLiteral("reset sms: Your temporary password is Kx9mPq2rT7wabc"),
       {QStringLiteral("Kx9mPq2rT7wabc")},
       QStringLiteral("temporary password")},
      {QStringLiteral("گذرواژهٔ موقت شما Kx9mPq2rT7wabc است"),
       {QStringLiteral("Kx9mPq2rT7wabc")},
       QStringLiteral("گذرواژهٔ موقت")},
      {QStringLiteral("ورود رد شد، گذرواژه: Sunflower-42"),
       {QStringLiteral("Sunflower-42")},
       QStringLiteral("گذرواژه")},
      {QStringLiteral("Your invitation code is K8XAYDBC"),
       {QStringLiteral("K8XAYDBC")},
       QStringLiteral("invitation code")},
      {QStringLiteral("کد دعوت شما K8XAYDBC است"), {QStringLiteral("K8XAYDBC")}, QStringLiteral("کد دعوت")},
      {QStringLiteral("recovery code: 4821 0937 refused"),
       {QStringLiteral("4821"), QStringLiteral("0937")},
       QStringLiteral("recovery code")},
      {QStringLiteral("کد بازیابی ۴۸۲۱ ۰۹۳۷ رد شد"),
       {QStringLiteral("4821"), QStringLiteral("0937"), QStringLiteral("۴۸۲۱"), QStringLiteral("۰۹۳۷")},
       QStringLiteral("کد بازیابی")},
      {QStringLiteral("sms to mobile 9121234567 failed"),
       {QStringLiteral("9121234567"), QStringLiteral("1234567")},
       QStringLiteral("mobile")},
      {QStringLiteral("شمارهٔ موبایل +98 912 123 4567 تأیید شد"),
       {QStringLiteral("912 123"), QStringLiteral("4567")},
       QStringLiteral("شمارهٔ موبایل")},
  };
}

}  // namespace qiv::test
