#pragma once

#include "presentation/features/auth/voze_sign_up_form.h"
#include "support/app/app_harness.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"

#include <QTest>

namespace qiv::test {

// The sign-up form sent, on its code step: the code the backend printed for
// `mobile` typed and confirmed, as a person reading run.sh's console would.
inline bool proveMobileOnSignUp(AppHarness& app, VozeSignUpForm* form, const QString& mobile) {
  if (!AppHarness::waitUntil([&] { return form && form->onCodeStep() && !form->busy(); })) return false;
  const QString code = app.backend().lastSmsCode(mobile);
  if (code.isEmpty()) return false;
  app.type(form->field(QStringLiteral("code"))->lineEdit(), code);
  QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
  return true;
}

}  // namespace qiv::test
