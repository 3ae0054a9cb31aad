// A desk signed in while the account's password is changed on another
// device, through the app's own wiring on the local backend: its next call
// (or its start, when it was closed meanwhile) is refused, it signs out and
// says why on the sign-in page (in English and in Persian), naming the
// account and asking for the new password; what it had queued stays on the
// desk and reaches the server once the member signs in with the new password.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/security/secure_storage.h"
#include "core/settings/preferences.h"
#include "core/utils/date_time.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Two roads to the desk's next call: it runs on while her password is
// changed elsewhere, or it was closed (offline, with the patient queued) and
// starts after the change, its stored session restored.
TEST(WholeAppSessionEnded, ADeskWhosePasswordChangedElsewhereAsksForTheNewOneAndKeepsWhatItQueued) {
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "started after the change" : "running through the change");
    AppHarness app;
    ASSERT_TRUE(app.start());
    runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
    ASSERT_TRUE(app.waitForSplashDone());
    const auto& member = app.demoUser(QStringLiteral("receptionist"));
    const QString email = member.username + app.backend().syntheticDomain();
    Patient patient;
    patient.id = QStringLiteral("ended-session-patient");
    patient.firstName = QStringLiteral("Nima");
    patient.lastName = QStringLiteral("Karimi");
    patient.createdAt = DateTime::now();
    if (restarted) {
      // Offline, the desk takes the patient and is closed with it queued.
      app.stopBackend();
      runTask(app.registry().get<PatientRepository>().savePatient(patient, false));
      app.quit();
      ASSERT_TRUE(app.startBackend());
    }

    // On another device she signs in and changes her password.
    InMemorySecureStorage otherSecrets;
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    BackendClient other(config, &otherSecrets);
    runTask(other.auth().signInWithPassword(email, member.password));
    const QString newPassword = QStringLiteral("harbor-lantern-canal-71");
    runTask(other.auth().updatePassword(newPassword));

    if (restarted) {
      ASSERT_TRUE(app.start());
      runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    } else {
      // This desk, not told, takes a new patient; its upload is refused.
      runTask(app.registry().get<PatientRepository>().savePatient(patient, false));
    }

    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && QUrl(app.location()).path() == u"/login"; }))
        << app.location().toStdString();
    auto* page = app.pageAs<LoginPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->sessionEndedNotice(), nullptr) << "the page says why she was signed out";
    EXPECT_EQ(page->sessionEndedNotice()->text(),
              u"You were signed out: your password was changed. Sign in with your new password. What this computer "
              u"has not sent yet is kept, and is sent once you sign in.");
    EXPECT_EQ(page->identifierField()->lineEdit()->text(), member.username) << "the account is named for her";
    EXPECT_FALSE(app.backend().row(QStringLiteral("patients"), patient.id)) << "the patient waits on this desk";

    runTask(app.root()->locale().setLocale(QLocale(QStringLiteral("fa_IR"))));
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      page = app.pageAs<LoginPage>();
      return page && page->sessionEndedNotice() && page->sessionEndedNotice()->text().startsWith(u"از حساب");
    }));
    EXPECT_EQ(page->sessionEndedNotice()->text(),
              u"از حساب خارج شدید: گذرواژهٔ شما تغییر کرد. با گذرواژهٔ جدید وارد شوید. آنچه این رایانه هنوز "
              u"نفرستاده نگه داشته می‌شود و پس از ورود فرستاده می‌شود.");
    EXPECT_EQ(page->identifierField()->lineEdit()->text(), member.username);

    // Only the new password is typed; the patient then reaches the server.
    QLineEdit* password = page->passwordField()->lineEdit();
    app.type(password, newPassword);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(app.waitForSession());
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return app.backend().row(QStringLiteral("patients"), patient.id).has_value();
    })) << "what was queued before the sign-out is sent after the sign-in";
    EXPECT_EQ(app.backend().row(QStringLiteral("patients"), patient.id)->value("first_name", std::string()), "Nima");
    ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && QUrl(app.location()).path() != u"/login"; }));
    EXPECT_FALSE(app.registry().get<Preferences>().getString(QString::fromLatin1(LoginPage::kSessionEndedKey)))
        << "signed in again, the notice is done with";
  }
}

}  // namespace
}  // namespace qiv::test
