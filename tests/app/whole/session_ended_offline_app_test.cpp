// A desk whose member's session is ended elsewhere (her password reset by an
// SMS code, or the clinic's owner turning her off) while the desk is offline,
// through the app's own wiring on the local backend: once its link returns,
// told by the system or found by its realtime socket coming back, the desk
// learns within a few seconds of its own clock (not at its long backoff),
// signs out and says why; a turned-off member who signs in is refused with
// that reason, and once she is turned back on her next sign-in shows the
// clinic's patients again.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/security/secure_storage.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_timers.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/test_time.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDateTime>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

enum class Ending { smsReset, turnedOff };
enum class Return { systemTells, socketReconnects };

struct Road {
  Ending ending;
  Return back;
  const char* name;
};

const Road kRoads[] = {
    {Ending::smsReset, Return::systemTells, "SMS reset, the system tells the link is back"},
    {Ending::smsReset, Return::socketReconnects, "SMS reset, the realtime socket comes back"},
    {Ending::turnedOff, Return::systemTells, "turned off, the system tells the link is back"},
    {Ending::turnedOff, Return::socketReconnects, "turned off, the realtime socket comes back"},
};

const QString kMobile = QStringLiteral("09351110071");
const QString kUsername = QStringLiteral("sara");
const QString kPassword = QStringLiteral("orchid-bracket-lantern-58");
const QString kNewPassword = QStringLiteral("harbor-lantern-canal-71");

class SessionEndedOfflineTest : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [this](ServiceRegistry& registry) {
      registry.registerLazySingleton<SyncEngineTimers>(
          [timers = timers_] { return std::make_unique<SyncEngineTimers>(SyncEngineTimers{timers}); });
      registry.registerLazySingleton<SyncConnectivity>([this] {
        auto link = std::make_unique<SyncConnectivity>();
        link_ = link.get();
        return link;
      });
    };
  }

  SyncEngine& engine() { return app_.registry().get<SyncEngine>(); }
  bool atLogin() { return app_.settled() && QUrl(app_.location()).path() == u"/login"; }

  // Moves the engine's clock by `by`, letting the work each timer starts end.
  void pass(Micros by) {
    timers_->advance(by, [this] { app_.waitIdle(); });
    app_.waitIdle();
  }

  void tellLink(bool up) {
    ASSERT_NE(link_, nullptr);
    Q_EMIT link_->changed({up ? QStringLiteral("ethernet") : QStringLiteral("none")});
  }

  // The owner's own desk elsewhere, signed in.
  BackendClient& ownerDesk() {
    if (!owner_) {
      BackendConfig config;
      config.baseUrl = app_.backend().baseUrl();
      config.anonKey = app_.backend().anonKey();
      owner_ = std::make_unique<BackendClient>(config, &ownerSecrets_);
      const auto& owner = app_.demoUser(QStringLiteral("owner"));
      runTask(owner_->auth().signInWithPassword(owner.username + app_.backend().syntheticDomain(), owner.password));
    }
    return *owner_;
  }

  void manage(const char* action) {
    runTask(ownerDesk().functions().invoke(QStringLiteral("manage-member"),
                                           Json{{"action", action}, {"member_id", member_.memberId}}));
  }

  void resetBySms() {
    BackendConfig config;
    config.baseUrl = app_.backend().baseUrl();
    config.anonKey = app_.backend().anonKey();
    InMemorySecureStorage secrets;
    BackendClient phone(config, &secrets);
    runTask(phone.functions().invoke(QStringLiteral("sms-otp"),
                                     Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", kMobile}}));
    runTask(phone.functions().invoke(QStringLiteral("sms-otp"), Json{{"action", "reset"},
                                                                     {"mobile", kMobile},
                                                                     {"username", kUsername},
                                                                     {"code", app_.backend().lastSmsCode(kMobile)},
                                                                     {"password", kNewPassword}}));
  }

  LoginPage* loginPage() { return app_.pageAs<LoginPage>(); }
  QString noticeText() {
    LoginPage* page = loginPage();
    return page && page->sessionEndedNotice() ? page->sessionEndedNotice()->text() : QString();
  }

  // The sign-in page's own road: her name and password typed, Enter.
  void typeSignIn(const QString& password) {
    LoginPage* page = loginPage();
    ASSERT_NE(page, nullptr);
    QLineEdit* identifier = page->identifierField()->lineEdit();
    identifier->clear();
    app_.type(identifier, kUsername);
    QLineEdit* secret = page->passwordField()->lineEdit();
    secret->clear();
    app_.type(secret, password);
    QTest::keyClick(secret, Qt::Key_Return);
  }

  // The clinic's patients on the server.
  int clinicPatients() {
    int n = 0;
    for (const Json& row : app_.backend().rows(QStringLiteral("patients")))
      if (jsonString(row, "clinic_id") == app_.demoClinicId() && !jsonBool(row, "deleted")) ++n;
    return n;
  }

  // The patient list as she sees it: its rows once it shows every patient
  // of the clinic (or what it showed when it never came to).
  int patientsShown() {
    auto* entry = app_.root()->findChild<QAbstractButton*>(QStringLiteral("rail:/patients"));
    if (!entry || !app_.click(entry) || !app_.waitForRoute(QStringLiteral("/patients"))) return -1;
    PatientListPage* page = nullptr;
    const int all = clinicPatients();
    AppHarness::waitUntil([&] {
      page = app_.pageAs<PatientListPage>();
      return page && page->bloc()->state().kind == PatientListState::Kind::loaded && page->model().rowCount() == all;
    });
    return page ? page->model().rowCount() : 0;
  }

  std::shared_ptr<VirtualTimers> timers_;
  SyncConnectivity* link_ = nullptr;
  AppHarness app_;
  InMemorySecureStorage ownerSecrets_;
  std::unique_ptr<BackendClient> owner_;
  BackendStandIn::Account member_;
};

TEST_P(SessionEndedOfflineTest, TheDeskLearnsSoonAfterItsLinkReturnsAndSaysWhy) {
  const Road road = GetParam();
  member_ = app_.backend().addMember(app_.demoClinicId(), kUsername + app_.backend().syntheticDomain(), kPassword,
                                     QStringLiteral("receptionist"), QStringLiteral("Sara Rahimi"), kUsername, kMobile);
  ASSERT_TRUE(app_.start());
  runTask(app_.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app_.signInWith(kUsername, kPassword));
  ASSERT_TRUE(app_.waitForSplashDone());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return engine().snapshot().live && engine().snapshot().lastSyncedAt; }));
  ASSERT_EQ(patientsShown(), clinicPatients());

  // The link goes; the desk keeps trying, further apart each time.
  app_.stopBackend();
  tellLink(false);
  for (int i = 0; i < 200; ++i) {
    const auto retry = engine().retryAt();
    if (engine().snapshot().phase == SyncPhase::offline && retry && retry->difference(timers_->now()) >= 90s) break;
    pass(5s);
  }
  ASSERT_EQ(engine().snapshot().phase, SyncPhase::offline);
  ASSERT_TRUE(engine().retryAt() && engine().retryAt()->difference(timers_->now()) >= 90s)
      << "the desk's retry is far off before its link returns";

  // Meanwhile the server ends her session.
  ASSERT_TRUE(app_.startBackend());
  if (road.ending == Ending::smsReset) resetBySms();
  else manage("disable");

  // The link returns: the system says so, or the realtime channel's own
  // rebuild (at most a minute apart) finds the server again.
  if (road.back == Return::systemTells) {
    tellLink(true);
    pass(3s);
  } else {
    pass(63s);
  }
  ASSERT_TRUE(AppHarness::waitUntil([&] { return atLogin(); }, safetyNetMs(5000)))
      << "within seconds of the link's return the desk is signed out; at " << app_.location().toStdString();

  const bool off = road.ending == Ending::turnedOff;
  const QString why =
      off ? QStringLiteral(
                "You were signed out: your access to this clinic was turned off by the clinic's owner or a "
                "manager. Ask them to turn it back on, then sign in.")
          : QStringLiteral("You were signed out: your password was changed. Sign in with your new password.");
  const QString kept = QStringLiteral(" What this computer has not sent yet is kept, and is sent once you sign in.");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !noticeText().isEmpty(); })) << "the sign-in says why";
  EXPECT_EQ(noticeText(), why + kept);
  EXPECT_EQ(loginPage()->identifierField()->lineEdit()->text(), kUsername);

  runTask(app_.root()->locale().setLocale(QLocale(QStringLiteral("fa_IR"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeText().startsWith(u"از حساب"); }));
  const QString whyFa =
      off ? QStringLiteral(
                "از حساب خارج شدید: دسترسی‌تان به این مطب را مالک یا مدیر مطب غیرفعال کرده است. از آن‌ها "
                "بخواهید دوباره فعالش کنند و سپس وارد شوید.")
          : QStringLiteral("از حساب خارج شدید: گذرواژهٔ شما تغییر کرد. با گذرواژهٔ جدید وارد شوید.");
  EXPECT_EQ(
      noticeText(),
      whyFa +
          QStringLiteral(
              " آنچه این رایانه هنوز نفرستاده نگه داشته می‌شود و پس از ورود فرستاده "
              "می‌شود."));
  runTask(app_.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeText().startsWith(u"You were"); }));

  // While she is out the clinic takes a new patient.
  const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  app_.backend().putRow(QStringLiteral("patients"), Json{{"id", "while-away-patient"},
                                                         {"clinic_id", app_.demoClinicId()},
                                                         {"first_name", "Parisa"},
                                                         {"last_name", "Naderi"},
                                                         {"status", "active"},
                                                         {"created_at", stamp},
                                                         {"updated_at", stamp},
                                                         {"deleted", false}});

  if (off) {
    // Still off, her sign-in is refused with the reason, never an empty home.
    typeSignIn(kPassword);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return atLogin() && loginPage() && loginPage()->shownError().contains(u"turned off");
    })) << "at "
        << app_.location().toStdString();
    EXPECT_EQ(loginPage()->shownError(),
              u"Your access to this clinic was turned off by the clinic's owner or a manager. Ask them to turn it "
              u"back on, then sign in.");
    ASSERT_TRUE(app_.waitIdle());
    EXPECT_TRUE(atLogin()) << "at " << app_.location().toStdString();
    manage("activate");
  }

  // Her next sign-in brings the clinic's patients back, the new one too.
  typeSignIn(off ? kPassword : kNewPassword);
  ASSERT_TRUE(app_.waitForSession());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app_.settled() && !atLogin(); }))
      << "at " << app_.location().toStdString();
  EXPECT_EQ(patientsShown(), clinicPatients()) << "her next sign-in shows the clinic's patients";
}

INSTANTIATE_TEST_SUITE_P(Roads, SessionEndedOfflineTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           QString name = QString::fromLatin1(info.param.name);
                           QString out;
                           for (const QChar c : name)
                             if (c.isLetterOrNumber()) out.append(c);
                           return out.toStdString();
                         });

}  // namespace
}  // namespace qiv::test
