#pragma once

#include "presentation/features/auth/login_page.h"
#include "presentation/features/auth/recovery_codes_dialogs.h"
#include "presentation/features/auth/voze_sign_up_form.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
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

// Sign-up on the open sign-in page: the form filled and sent (an invitee,
// with an empty `clinic`, names no clinic), the mobile proven, the recovery
// codes acknowledged.
inline void signUpOnLoginPage(AppHarness& app, const QString& clinic, const QString& name, const QString& mobile,
                              const QString& username, const QString& password) {
  auto* login = app.pageAs<LoginPage>();
  ASSERT_NE(login, nullptr) << app.location().toStdString();
  VozeSignUpForm* form = login->signUpForm();
  ASSERT_NE(form, nullptr);
  if (!clinic.isEmpty()) app.type(form->field(QStringLiteral("clinic"))->lineEdit(), clinic);
  else EXPECT_EQ(form->field(QStringLiteral("clinic")), nullptr) << "an invitee names no clinic";
  app.type(form->field(QStringLiteral("name"))->lineEdit(), name);
  app.type(form->field(QStringLiteral("mobile"))->lineEdit(), mobile);
  app.type(form->field(QStringLiteral("username"))->lineEdit(), username);
  app.type(form->field(QStringLiteral("password"))->lineEdit(), password);
  app.type(form->field(QStringLiteral("again"))->lineEdit(), password);
  QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  ASSERT_TRUE(proveMobileOnSignUp(app, form, mobile)) << (form ? form->shownError().toStdString() : std::string());
  RecoveryCodesDialog* codes = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    codes = app.root()->window()->findChild<RecoveryCodesDialog*>();
    return codes && codes->isVisible();
  })) << (form ? form->shownError().toStdString() : std::string());
  QTest::mouseClick(codes->savedBox(), Qt::LeftButton);
  QTest::mouseClick(codes->continueButton(), Qt::LeftButton);
}

}  // namespace qiv::test
