// The account pages, driven by key and mouse events against the local backend.
#include "core/locale/locale_cubit.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "data/auth/supabase_auth_repository.h"
#include "data/auth/supabase_sign_up_services.h"
#include "data/auth/voze_identity_strategy.h"
#include "data/clinic_setup/pending_invite.h"
#include "data/session/clinic_session.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/auth/password_field.h"
#include "presentation/features/auth/recovery_codes_dialogs.h"
#include "presentation/features/auth/resend_countdown.h"
#include "presentation/features/auth/sign_out.h"
#include "presentation/features/auth/sms_password_reset_form.h"
#include "presentation/features/auth/voze_sign_up_form.h"
#include "presentation/features/onboarding/language_corner.h"
#include "presentation/features/onboarding/sign_up_progress.h"
#include "presentation/features/shell/language_toggle.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

namespace qiv {
namespace {

using local_backend::BackendStandIn;
using local_backend::StandInFault;
using test::runTask;
using test::waitUntil;

// Drives the account pages with key and mouse events through a real Router and RouterView, then
// checks what they show, where the router lands and what the local backend was asked. The fixture
// builds a chain: backend client, identity, repositories, AuthBloc, then the AuthPageServices that
// the route builders copy into the pages they make. A test opens a route, types, clicks and polls
// with waitUntil, because answers arrive through the event loop. The objects borrow one another by
// raw pointer or reference, so they are taken down from the view backwards. SignUpFormTest,
// further down, reuses the chain to test the sign-up card alone with a short call limit.
class AuthPagesTest : public test::BackendFixture {
 protected:
  // The order follows who borrows whom. The base comes first because standIn_ and newClient()
  // belong to it, then the client, the repositories that hold it, the bloc over a repository, and
  // last the router and view whose pages point at them.
  void SetUp() override {
    BackendFixture::SetUp();
    AppLogger::resetForTesting();
    // Neither locale_ nor view_ exists yet, so this call sets just the process-wide default locale
    // and theme, before any widget is built from them.
    setLanguage(false, false);
    // The account with a username: its e-mail is that username followed by the backend's synthetic
    // domain, which is what lets tests sign in with "dra" alone. owner_, by contrast, signs in by
    // its e-mail address.
    named_ = standIn_->seedClinic(QStringLiteral("Iris Dental"), QStringLiteral("dra") + standIn_->syntheticDomain(),
                                  QStringLiteral("named-pass-1"), QStringLiteral("Dr A"), QStringLiteral("dra"));
    client_ = &newClient();
    identity_ = std::make_unique<VozeIdentityStrategy>(client_->functions(), &prefs_.prefs());
    repo_ = std::make_unique<SupabaseAuthRepository>(*client_, *identity_, &session_,
                                                     [] { return std::optional<QString>(); });
    sms_ = std::make_unique<SupabaseSmsCodeRepository>(*client_);
    signUps_ = std::make_unique<SupabaseVozeSignUpRepository>(*client_, &session_);
    bloc_ = std::make_unique<AuthBloc>(AuthUseCases::over(*repo_));
    // The language holder the pages' switch changes, applied to the view as the app root does.
    locale_ = std::make_unique<LocaleCubit>(prefs_.prefs(), QLocale(QLocale::English, QLocale::UnitedStates));
    // The holder is also the context object, so the connection goes when locale_ does. Passing
    // dark_ keeps the current theme when the language alone changes. A change started inside
    // setLanguage comes back here and calls it again; its isPersian() comparison is what ends that
    // loop.
    QObject::connect(locale_.get(), &LocaleCubit::stateChanged, locale_.get(),
                     [this](const QLocale& l) { setLanguage(l.language() == QLocale::Persian, dark_); });
    // A local whose raw pointers refer to the fixture's members. Each page builder captures it by
    // value, so the copies outlive SetUp, and the members must in turn outlive the router and its
    // pages.
    AuthPageServices s{
        .bloc = bloc_.get(), .prefs = &prefs_.prefs(), .sms = sms_.get(), .signUp = signUps_.get(), .sync = {}};
    s.locale = locale_.get();
    // Builds a label for the routes where a test just needs somewhere to land. The inner lambda
    // copies text, since the outer parameter is gone by the time the router calls it.
    const auto plain = [](const QString& text) {
      return [text](const RouteState& st) -> QWidget* { return new QLabel(text + st.full()); };
    };
    router_ = std::make_unique<Router>(QList<Route>{
        Route(
            QStringLiteral("/login"),
            [s](const RouteState& st) -> QWidget* {
              // The two query flags pick the page's shape: "/login" is sign-in,
              // "/login?mode=signup" the sign-up card, and "&as=invite" asks for the invitee's
              // card, which the page grants only with a good remembered code.
              return new LoginPage(s, st.flag(QStringLiteral("mode"), QStringLiteral("signup")),
                                   st.flag(QStringLiteral("as"), QStringLiteral("invite")));
            },
            PageKey::location),
        Route(QStringLiteral("/forgot-password"),
              [s](const RouteState& st) -> QWidget* {
                // The extra counts as a username only if it really holds a QString. A plain visit
                // carries an empty QVariant and gives nullopt, so "no username was passed" stays
                // distinct from an empty one.
                return new ForgotPasswordPage(
                    s, st.extra.typeId() == QMetaType::QString ? std::optional(st.extra.toString()) : std::nullopt);
              }),
        Route(QStringLiteral("/change-password"),
              [s](const RouteState&) -> QWidget* { return new ChangePasswordPage(s); }),
        Route(QStringLiteral("/email-confirmation"),
              [s](const RouteState& st) -> QWidget* { return new EmailConfirmationPage(s, st.extra.toString()); }),
        Route(QStringLiteral("/device-not-ready"),
              [s](const RouteState&) -> QWidget* {
                return new DeviceNotReadyPage(s, QStringLiteral("dra@users.qivdesk.app"));
              }),
        Route(QStringLiteral("/home"), plain(QStringLiteral("home"))),
        Route(QStringLiteral("/welcome"), plain(QStringLiteral("welcome"))),
        Route(QStringLiteral("/join"), plain(QStringLiteral("join"))),
        Route(QStringLiteral("/onboarding/setup"), plain(QStringLiteral("setup"))),
    });
    view_ = std::make_unique<RouterView>(*router_);
    // A fixed size keeps the pictures comparable from run to run. The view is shown because the
    // pages are driven by mouse and keyboard events and some checks ask whether a dialog is
    // visible.
    view_->resize(560, 900);
    view_->show();
  }
  // Takes things down in the reverse of SetUp: the view refers to the router, the router's pages
  // to the bloc, holder and repositories, and the repository to identity_. A test may already have
  // emptied bloc_, which reset() tolerates. The last setLanguage finds no view or holder left and
  // just returns the default locale and the theme, both shared by the whole process, to English
  // and light.
  void TearDown() override {
    view_.reset();
    router_.reset();
    bloc_.reset();
    locale_.reset();
    signUps_.reset();
    sms_.reset();
    repo_.reset();
    identity_.reset();
    setLanguage(false, false);
    BackendFixture::TearDown();
  }

  // Brings four things into step: the language holder, the default QLocale, the theme and the
  // view. Changing one of them alone would leave, say, Persian words in a left-to-right page.
  void setLanguage(bool fa, bool dark) {
    // Stored first, because changing the holder below can re-enter this method through
    // stateChanged, and that inner call reads dark_. Stored later, the inner call would apply the
    // old theme.
    dark_ = dark;
    const QLocale locale =
        fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    // The language holder follows, so the pages' switch shows the language in use.
    if (locale_ && locale_->isPersian() != fa) runTask(locale_->setLocale(locale));
    // The default reaches QLocale objects and top-level widgets made from now on. Widgets that
    // already exist keep their own locale, which is why the view is told separately.
    QLocale::setDefault(locale);
    AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale));
    if (view_) {
      // Qt hands a widget's locale and layout direction down to children that have not set their
      // own, so setting them on the view turns the page inside it as well.
      view_->setLocale(locale);
      view_->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }

  template <typename Page>
  Page* open(const QString& location, const QVariant& extra = {}) {
    // The wait looks at the type of the page in view, not at its address, so a page of the same
    // type that is already showing can satisfy it. A test that needs a new one goes to a page of
    // another type first. On a timeout this records a failure and returns null, since a function
    // with a return value cannot use ASSERT.
    router_->go(location, extra);
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<Page*>(view_->page()) != nullptr; }));
    return qobject_cast<Page*>(view_->page());
  }
  bool landsOn(const QString& location) {
    // Compares the full location, query included, as in "/onboarding/setup?fresh=1". Waiting for
    // isNavigating() to end as well keeps a test from acting on a page while the router is still
    // moving.
    return waitUntil([&] { return router_->location() == location && !router_->isNavigating(); });
  }
  // Replaces the field's text one keystroke at a time, so the field's own filtering runs as it
  // would for a person. The ASSERT on a null field leaves this helper but not the test that called
  // it.
  static void type(AppTextField* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->lineEdit()->clear();
    for (const QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClicks(field->lineEdit(), QString(c));
      } else {
        // QTest::keyClicks maps characters to keys for ASCII alone. Persian letters and digits are
        // therefore sent as key events that carry the character as their text, with no key named.
        QTest::sendKeyEvent(QTest::Press, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  // A new clinic's sign-up card filled in as its owner would, ready to send.
  static void fillSignUp(VozeSignUpForm* form) {
    // The password and its repeat match here, so the card passes its own checks and the next click
    // really sends it.
    ASSERT_NE(form, nullptr);
    type(form->field(QStringLiteral("clinic")), QStringLiteral("Rose Clinic"));
    type(form->field(QStringLiteral("name")), QStringLiteral("Dr Rose"));
    type(form->field(QStringLiteral("mobile")), QStringLiteral("09120001111"));
    type(form->field(QStringLiteral("username")), QStringLiteral("drrose"));
    type(form->field(QStringLiteral("password")), QStringLiteral("rose-pass-1"));
    type(form->field(QStringLiteral("again")), QStringLiteral("rose-pass-1"));
  }
  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // Sends a press and a release through Qt's event handling instead of calling click(), so a
    // disabled or busy button reacts as it would to a person.
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // English and Persian, light and dark, under shots/auth/ of the build folder.
  void shoot(const QString& name, QWidget* widget = nullptr) {
    // Saves four pictures, one for each pairing of language and theme, and then puts English and
    // light back. Tests compare English words after calling this, and they rely on that reset.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots/auth");
    QDir().mkpath(dir);
    for (bool fa : {false, true})
      for (bool dark : {false, true}) {
        setLanguage(fa, dark);
        if (widget) {
          // A widget passed in lives outside the view, so it does not inherit the view's language
          // or direction and has to be given both.
          widget->setLocale(view_->locale());
          widget->setLayoutDirection(view_->layoutDirection());
        }
        // Lets the language change, the new layout and any repaint run before the picture is
        // taken; otherwise it could show the state before the switch.
        QApplication::processEvents();
        // What gets photographed, in order of preference: the widget passed in, an open modal
        // dialog, the view. That is how the recovery codes dialog is captured without being named.
        QWidget* target = widget                              ? widget
                          : QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                              : view_.get();
        test::savePicture(target->grab(), QStringLiteral("%1/%2_%3_%4.png")
                                              .arg(dir, name, fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                   dark ? QStringLiteral("dark") : QStringLiteral("light")));
      }
    if (widget) {
      widget->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
      widget->setLayoutDirection(Qt::LeftToRight);
    }
    setLanguage(false, false);
    QApplication::processEvents();
  }

  // TearDown empties the smart pointers below before the members themselves are destroyed.
  // GoogleTest builds a new fixture object for each test, so preferences, session and bloc state
  // do not carry over from one to the next.
  test::TempPreferences prefs_;
  ClinicSession session_;
  BackendStandIn::Account named_;
  // Borrowed from the client that newClient() returned by reference; nothing in this class deletes
  // it. The base's TearDown runs after everything that uses it has gone.
  BackendClient* client_ = nullptr;
  std::unique_ptr<VozeIdentityStrategy> identity_;
  std::unique_ptr<SupabaseAuthRepository> repo_;
  std::unique_ptr<SupabaseSmsCodeRepository> sms_;
  std::unique_ptr<SupabaseVozeSignUpRepository> signUps_;
  std::unique_ptr<AuthBloc> bloc_;
  std::unique_ptr<LocaleCubit> locale_;
  // The theme last applied, kept so that a language change made from a page's own switch does not
  // also turn a dark page light.
  bool dark_ = false;
  std::unique_ptr<Router> router_;
  std::unique_ptr<RouterView> view_;
};

TEST_F(AuthPagesTest, SignInByUsernameOrEmailGoesHome) {
  // "DrA" is typed in mixed case for the account seeded as "dra", so this round also covers a
  // username whose capitals differ. The second round signs in with an e-mail address.
  for (const auto& [identifier, password] :
       {std::pair{QStringLiteral("DrA"), QStringLiteral("named-pass-1")}, std::pair{owner_.email, owner_.password}}) {
    auto* page = open<LoginPage>(QStringLiteral("/login"));
    ASSERT_TRUE(page);
    if (identifier == u"DrA") shoot(QStringLiteral("login"));
    type(page->identifierField(), identifier);
    type(page->passwordField(), password);
    QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
    // Both outcomes are right just after Return: the request is still running, or its answer has
    // already taken the router home.
    EXPECT_TRUE(page->signInButton()->busy() || router_->location() == u"/home");
    EXPECT_TRUE(landsOn(QStringLiteral("/home")));
    // Ends the session so that the second round starts signed out, as the first did.
    runTask(repo_->logout());
  }
}

TEST_F(AuthPagesTest, FieldChecksAndAWrongPasswordStayOnThePage) {
  // Works from the checks made on the page itself to the ones that need the server. The request
  // count in the middle marks the border: up to there nothing may have been sent.
  auto* page = open<LoginPage>(QStringLiteral("/login"));
  click(page->signInButton());
  EXPECT_EQ(page->identifierField()->shownError(), QStringLiteral("Please enter your username or email."));
  EXPECT_EQ(page->passwordField()->shownError(), QStringLiteral("Please enter your password"));
  type(page->identifierField(), QStringLiteral("someone@clinic"));
  type(page->passwordField(), QStringLiteral("x"));
  click(page->signInButton());
  EXPECT_EQ(page->identifierField()->shownError(), QStringLiteral("Enter a valid email address"));
  // Empty fields and "someone@clinic" were both refused by the page. A count above zero would mean
  // a password left the computer for input already known to be wrong.
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/auth/v1/token")), 0);

  type(page->identifierField(), QStringLiteral("dra"));
  type(page->passwordField(), QStringLiteral("wrong-pass"));
  click(page->signInButton());
  ASSERT_TRUE(waitUntil([&] { return !page->shownError().isEmpty(); }));
  EXPECT_EQ(page->shownError(), QStringLiteral("Wrong username or password."));
  // After a refusal the identifier stays, so a person with a mistyped password does not have to
  // enter both again.
  EXPECT_EQ(page->identifierField()->lineEdit()->text(), QStringLiteral("dra"));
  EXPECT_EQ(router_->location(), QStringLiteral("/login"));
  shoot(QStringLiteral("login_wrong_password"));

  // Typing a mobile number in place of the username says so.
  type(page->identifierField(), QStringLiteral("09123456789"));
  click(page->signInButton());
  // Waits for the particular words, not for any error: the message about the wrong password may
  // still be showing when the second attempt begins.
  ASSERT_TRUE(waitUntil([&] { return page->shownError().contains(u"not your mobile number"); }));
}

// A sign-in the server holds is told how long the server said to wait
// (its Retry-After, rounded up, in the screen's language and digits), and
// the two roads no guesser's tries hold: a reset by SMS code and by a
// recovery code, both under "Forgot password?".
TEST(AuthHeldSignInWords, NameTheWaitAndTheRoadsThatAreNotHeld) {
  // Seconds and the words they become. Under a minute they are told as they are; from 60 on they
  // are rounded up to whole minutes, so 60 gives "1 min" but 61 gives "2 min". 3900 seconds are 65
  // minutes, hence "1 h 5 min". With no wait from the server the words are "a little later".
  const struct {
    std::optional<int> wait;
    const char* english;
    const char* persian;
  } cases[] = {
      {1, "1 second", "۱ ثانیه"}, {45, "45 seconds", "۴۵ ثانیه"},          {60, "1 min", "۱ دقیقه"},
      {61, "2 min", "۲ دقیقه"},   {3900, "1 h 5 min", "۱ ساعت و ۵ دقیقه"}, {std::nullopt, "a little later", "کمی بعد"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    const QString english = signInHeldText(false, c.wait);
    const QString persian = signInHeldText(true, c.wait);
    // waitLengthText takes a plain number, so the case without one can be checked only through the
    // whole sentence below.
    if (c.wait) {
      EXPECT_EQ(waitLengthText(false, *c.wait), QString::fromUtf8(c.english));
      EXPECT_EQ(waitLengthText(true, *c.wait), QString::fromUtf8(c.persian));
    }
    EXPECT_TRUE(english.contains(QString::fromUtf8(c.english))) << english.toStdString();
    EXPECT_TRUE(persian.contains(QString::fromUtf8(c.persian))) << persian.toStdString();
    for (const char* road : {"SMS code", "recovery code", "Forgot password?"})
      EXPECT_TRUE(english.contains(QString::fromUtf8(road))) << road;
    for (const char* road : {"کد پیامکی", "کد بازیابی", "گذرواژه را فراموش کرده‌اید؟"})
      EXPECT_TRUE(persian.contains(QString::fromUtf8(road))) << road;
  }
  // Pins the complete sentence, where the loop above looks for parts of it. 128 seconds are a
  // little over two minutes and are rounded up to 3.
  EXPECT_EQ(signInHeldText(false, 128),
            QStringLiteral("Too many tries at this account. Try again in 3 min. Or reset your password now with an SMS "
                           "code or a recovery code, under “Forgot password?”."));
  EXPECT_EQ(
      signInHeldText(true, 128),
      QStringLiteral(
          "تلاش‌ها برای این حساب بیش از حد شد. ۳ دقیقه دیگر دوباره تلاش کنید، یا همین حالا "
          "از «گذرواژه را فراموش کرده‌اید؟» گذرواژه را با کد پیامکی یا کد بازیابی بازنشانی "
          "کنید."));
}

// Wrong passwords from this computer hold its sign-in for a while: the page
// says for how long, from the server's own Retry-After, and which roads are
// open meanwhile, in English and in Persian.
TEST_F(AuthPagesTest, AHeldSignInSaysHowLongToWaitAndWhichRoadsAreOpen) {
  // Thirteen wrong passwords from this computer (a caller naming no install,
  // as this page's client), each past the wait the one before bought, on the
  // server's clock: the last one's wait is 512 s, told as 9 minutes however
  // many of them pass while the page signs in.
  const auto guard = qScopeGuard([&] { standIn_->setClockOffsetSeconds(0); });
  // The server's clock offset, added up over the loop. The guard above sets it back to 0 even when
  // an ASSERT leaves the test early, so later sign-ins are not judged at a shifted time.
  qint64 clock = 0;
  for (int i = 0; i < 13; ++i) {
    // The first five guesses need no waiting. From i = 5 the clock jumps one second past the wait
    // the previous guess earned, and that wait doubles: 2 + 1 seconds at i = 5, 4 + 1 at i = 6, up
    // to 256 + 1 at i = 12. The offset ends at 518 seconds, and the thirteenth guess has earned
    // the next doubling, 512.
    if (i >= 5) standIn_->setClockOffsetSeconds(clock += (qint64(2) << (i - 5)) + 1);
    const QByteArray body =
        toJsonText(Json{{"email", named_.email}, {"password", QStringLiteral("guess-%1").arg(i)}}).toUtf8();
    test::RawHttpConnection connection(standIn_->port());
    // Each guess must come back as 400. Any other status would mean the try was not taken as the
    // wrong password it is, and the count behind the expected wait would be off.
    ASSERT_EQ(connection
                  .exchange("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                            standIn_->anonKey().toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n" + body)
                  .status,
              400);
  }
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    setLanguage(fa, false);
    auto* page = open<LoginPage>(QStringLiteral("/login"));
    type(page->identifierField(), QStringLiteral("dra"));
    // This is the right password. The account is refused all the same, which shows that the hold
    // comes before the password check.
    type(page->passwordField(), QStringLiteral("named-pass-1"));
    click(page->signInButton());
    ASSERT_TRUE(waitUntil([&] { return !page->shownError().isEmpty(); }));
    // 512 seconds are a little over eight and a half minutes, told as 9. Up to about half a minute
    // may pass while the pages sign in before the rounded figure would drop to 8.
    EXPECT_EQ(page->shownError(), signInHeldText(fa, 9 * 60));
    EXPECT_TRUE(page->shownError().contains(fa ? QStringLiteral("۹ دقیقه") : QStringLiteral("9 min")))
        << page->shownError().toStdString();
    EXPECT_EQ(router_->location(), QStringLiteral("/login"));
    // The pictures are taken in the English round alone: shoot covers Persian by itself and ends
    // by switching back to English, which would break the Persian round.
    if (!fa) shoot(QStringLiteral("login_held"));
  }
}

TEST_F(AuthPagesTest, ABannedMemberIsNotLetIn) {
  // The server answers a correct e-mail and password with 400 and the code "user_banned". The page
  // must not read that 400 as a wrong password: it shows its general message, and no session may
  // be left behind.
  standIn_->addFault({.path = QStringLiteral("/auth/v1/token"),
                      .times = -1,
                      .status = 400,
                      .body = Json{{"code", "user_banned"}, {"msg", "User is banned"}}});
  auto* page = open<LoginPage>(QStringLiteral("/login"));
  type(page->identifierField(), owner_.email);
  type(page->passwordField(), owner_.password);
  click(page->signInButton());
  ASSERT_TRUE(waitUntil([&] { return !page->shownError().isEmpty(); }));
  EXPECT_EQ(page->shownError(), QStringLiteral("Something went wrong. Try again."));
  EXPECT_FALSE(repo_->isLoggedIn());
  EXPECT_EQ(router_->location(), QStringLiteral("/login"));
}

TEST_F(AuthPagesTest, AForcedPasswordChangeLeadsThroughTheChangePage) {
  // row() hands back a JSON object that is changed here and written back with putRow. With the
  // flag set, a correct sign-in leads to the change page instead of home.
  Json profile = *standIn_->row(QStringLiteral("profiles"), owner_.userId);
  profile["must_change_password"] = true;
  standIn_->putRow(QStringLiteral("profiles"), profile);
  // The mark the sign-in page reads to show its forced-out notice. It has to survive the sign-in
  // that stops at the change page, since that one is not complete yet.
  prefs_.prefs().setValue(QString::fromLatin1(LoginPage::kForcedOutKey), true);
  auto* login = open<LoginPage>(QStringLiteral("/login"));
  EXPECT_TRUE(login->showsForcedOutNotice());
  type(login->identifierField(), owner_.email);
  type(login->passwordField(), owner_.password);
  click(login->signInButton());
  ASSERT_TRUE(landsOn(QStringLiteral("/change-password")));
  EXPECT_TRUE(prefs_.prefs().contains(QString::fromLatin1(LoginPage::kForcedOutKey))) << "kept until a full sign-in";
  auto* page = qobject_cast<ChangePasswordPage*>(view_->page());
  ASSERT_TRUE(page);
  shoot(QStringLiteral("change_password"));

  // Each row gives both entries and the error expected under each field, where an empty string
  // means none. The rows are seven characters, two entries that differ in one capital letter, and
  // 73 characters. Checking both fields shows that an error lands under the right one and that the
  // last row's error has been cleared.
  const struct {
    QString password, confirm, newError, confirmError;
  } refusals[] = {
      {QStringLiteral("1234567"),
       QStringLiteral("1234567"),
       QStringLiteral("Password must be at least 8 characters"),
       {}},
      {QStringLiteral("Brand-new-1"), QStringLiteral("brand-new-1"), {}, QStringLiteral("Passwords don't match")},
      {QString(73, QLatin1Char('p')),
       QString(73, QLatin1Char('p')),
       QStringLiteral("That password is too long. Choose a shorter one."),
       {}},
  };
  for (const auto& r : refusals) {
    type(page->field(QStringLiteral("newPassword")), r.password);
    type(page->field(QStringLiteral("confirm")), r.confirm);
    click(page->updateButton());
    EXPECT_EQ(page->field(QStringLiteral("newPassword"))->shownError(), r.newError);
    EXPECT_EQ(page->field(QStringLiteral("confirm"))->shownError(), r.confirmError);
  }
  type(page->field(QStringLiteral("newPassword")), QStringLiteral("brand-new-1"));
  type(page->field(QStringLiteral("confirm")), QStringLiteral("brand-new-1"));
  // Return in the last field must send the form just as the button does.
  QTest::keyClick(page->field(QStringLiteral("confirm"))->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(landsOn(QStringLiteral("/home")));
  // Signing out and in again proves two things the page cannot: the new password was stored, and
  // the server no longer asks for a change.
  runTask(repo_->logout());
  EXPECT_EQ(runTask(repo_->login(owner_.email, QStringLiteral("brand-new-1"))).mustChangePassword, false);
}

// The words of each reason a new password is refused for, in English and
// Persian; the length they state is the rule's own minimum (one character
// less is refused as too short, that many is not), and a refusal whose
// reason is unknown states the whole rule: never "at least 8 characters"
// alone to a password long enough.
TEST(AuthPasswordWords, EachRefusalSaysItsReasonAndTheRulesOwnLength) {
  using P = VozePasswordProblem;
  // One row for each reason, plus the null reason, with the exact words in both languages. The
  // loop below runs the same rows through four text functions, so wording changed in one of them
  // shows up as a mismatch.
  const struct {
    std::optional<P> problem;
    const char* english;
    const char* persian;
  } cases[] = {
      {P::tooShort, "At least 8 characters.", "دست‌کم ۸ نویسه."},
      {P::tooLong, "That password is too long. Choose a shorter one.",
       "این گذرواژه خیلی بلند است. کوتاه‌تری انتخاب کنید."},
      {P::easyToGuess, "That password is easy to guess. Use a few words, or mix letters and digits.",
       "این گذرواژه را آسان می‌شود حدس زد. چند واژه یا آمیزه‌ای از حرف و رقم بنویسید."},
      {P::clinicName, "That password is too close to the clinic's name. Choose one nobody at the clinic would guess.",
       "این گذرواژه به نام مطب خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
      {P::personName, "That password is too close to your name. Choose one nobody at the clinic would guess.",
       "این گذرواژه به نام شما خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
      {P::username, "That password is too close to your user name. Choose one nobody at the clinic would guess.",
       "این گذرواژه به نام کاربری شما خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
      {P::mobile, "That password is too close to your mobile number. Choose one nobody at the clinic would guess.",
       "این گذرواژه به شمارهٔ موبایل شما خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
      {std::nullopt,
       "Choose another password: at least 8 characters, not easy to guess, and not the clinic's name, your name, user "
       "name or mobile.",
       "گذرواژهٔ دیگری انتخاب کنید: دست‌کم ۸ نویسه، نه آسان برای حدس زدن، و نه نام مطب، نام شما، نام کاربری یا شمارهٔ "
       "موبایل."},
  };
  // The sentences in the table spell out the number 8. Should the minimum change, this stops the
  // test before it checks words that state the wrong length.
  ASSERT_EQ(kMinPasswordLength, 8) << "the words above state the rule's minimum";
  // "Kf7-qp2r" has exactly eight characters. Cut to seven it is too short and whole it has no
  // problem, so the limit is tested on both sides with the same text.
  EXPECT_EQ(vozePasswordProblem(QStringLiteral("Kf7-qp2r").left(kMinPasswordLength - 1)), P::tooShort);
  EXPECT_EQ(vozePasswordProblem(QStringLiteral("Kf7-qp2r").left(kMinPasswordLength)), std::nullopt);
  for (const bool fa : {false, true}) {
    for (const auto& c : cases) {
      const QString words = QString::fromUtf8(fa ? c.persian : c.english);
      SCOPED_TRACE(words.toStdString());
      EXPECT_EQ(passwordRefusalText(fa, c.problem), words);
      // Every road's refusal of a new password says the same.
      EXPECT_EQ(smsCodeErrorText(fa, SmsCodeError::weakPassword, c.problem), words) << "the SMS reset";
      EXPECT_EQ(vozeSignUpErrorText(fa, VozeSignUpError::weakPassword, c.problem), words) << "a sign-up";
      EXPECT_EQ(authErrorText(fa, AuthFlowErrorKind::weakPassword, std::nullopt, c.problem), words)
          << "a reset by a recovery code, a change";
    }
    // The field's help and its refusal of a short password are the rule's words.
    EXPECT_EQ(newPasswordOptions(fa).helpText, passwordProblemText(fa, P::tooShort));
    EXPECT_EQ(newPasswordProblemText(fa, QStringLiteral("Kf7-qp2")), passwordProblemText(fa, P::tooShort));
    // A null or empty string is the answer for "no problem"; the form shows no error for it.
    EXPECT_EQ(newPasswordProblemText(fa, QStringLiteral("blue-harbor-lantern-71")), QString());
  }
}

// Every form that sets a password refuses what it knows of whose password
// it is (the clinic's name, the person's name, the user name, the mobile
// typed beside it or known of the signed-in member), as typed or with a few
// digits, and says which of them it is too close to, in English and
// Persian; a strong password passes each.
TEST_F(AuthPagesTest, EveryPasswordFormRefusesTheNamesItKnows) {
  // The invite has to exist on the server and be remembered in the preferences before the
  // invitee's card is built. Without a good remembered code the page falls back to the ordinary
  // sign-up.
  standIn_->addInvite(QStringLiteral("QIV-7K3M-9PQR"), named_.clinicId, QStringLiteral("assistant"));
  ASSERT_TRUE(PendingInvite::save(prefs_.prefs(), QStringLiteral("QIV-7K3M-9PQR")));
  const QString clinic = QStringLiteral("دندانپزشکی مهرگان");
  const QString person = QStringLiteral("Arya Dental");
  const QString username = QStringLiteral("sara.ahmadi");
  const QString mobile = QStringLiteral("0912 123 4567");
  // The change page has no fields for these names and takes them from the session. The username
  // reaches it through signedInEmail, as the part before the synthetic domain.
  session_.clinicName = clinic;
  session_.memberName = person;
  AuthPageServices s{.bloc = bloc_.get(), .prefs = &prefs_.prefs(), .sms = sms_.get(), .signUp = signUps_.get()};
  s.session = &session_;
  s.signedInEmail = [] { return QStringLiteral("sara.ahmadi") + QString::fromLatin1(kSyntheticEmailDomain); };
  // Each form with its names filled in; answers its new password's field.
  struct Road {
    // One way of setting a password: its name for the failure trace, a function that builds the
    // page ready for a password, and the refused passwords with their reasons. open returns the
    // page together with a raw pointer to a field inside it, so the caller has to keep the page as
    // long as it uses the field.
    const char* name;
    std::function<std::pair<std::unique_ptr<QWidget>, AppTextField*>()> open;
    std::vector<std::pair<QStringList, VozePasswordProblem>> refused;
  };
  const auto signUpForm = [&](bool invite) {
    auto page = std::make_unique<LoginPage>(s, true, invite);
    VozeSignUpForm* form = page->signUpForm();
    EXPECT_TRUE(form);
    // The invitee's card has no clinic field, and type would fail on the null pointer.
    if (!invite) type(form->field(QStringLiteral("clinic")), clinic);
    type(form->field(QStringLiteral("name")), person);
    type(form->field(QStringLiteral("mobile")), mobile);
    type(form->field(QStringLiteral("username")), username);
    // Taken while page still owns the form. Moving the unique_ptr out afterwards hands over the
    // ownership and does not move the widget, so the pointer stays good.
    AppTextField* field = form->field(QStringLiteral("password"));
    return std::pair<std::unique_ptr<QWidget>, AppTextField*>{std::move(page), field};
  };
  // One number in three spellings. The form holds "0912 123 4567"; refused are the bare Latin
  // digits, the same in Persian digits, and the international form with spaces and an extra 1 at
  // the end.
  const QStringList mobiles = {QStringLiteral("09121234567"), QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"),
                               QStringLiteral("+98 912 123 4567 1")};
  const QStringList people = {person, QStringLiteral("AryaDental2024")};
  const QStringList usernames = {username, QStringLiteral("Sara.Ahmadi99")};
  const QStringList clinics = {clinic, QStringLiteral("دندانپزشکی مهرگان۱۴۰۳")};
  using P = VozePasswordProblem;
  const std::pair byClinic{clinics, P::clinicName}, byPerson{people, P::personName}, byUsername{usernames, P::username},
      byMobile{mobiles, P::mobile};
  // Each road lists just the names its form can know. A sign-up knows four, an invitee's card does
  // not know the clinic, the SMS reset knows only the mobile, the recovery reset only the
  // username, and the change page everything but the mobile.
  const Road roads[] = {
      {"a sign-up", [&] { return signUpForm(false); }, {byClinic, byPerson, byUsername, byMobile}},
      {"joining by an invite code", [&] { return signUpForm(true); }, {byPerson, byUsername, byMobile}},
      {"a reset by an SMS code",
       [&] {
         auto page = std::make_unique<ForgotPasswordPage>(s, std::nullopt);
         click(page->segment(true));
         SmsPasswordResetForm* form = page->smsForm();
         EXPECT_TRUE(form);
         type(form->field(QStringLiteral("mobile")), mobile);
         click(form->sendButton());
         // The password belongs to the step after the code is sent, so the field is fetched only
         // once that request has been answered.
         EXPECT_TRUE(waitUntil([&] { return form->codeSent() && !form->busy(); }));
         AppTextField* field = form->field(QStringLiteral("password"));
         return std::pair<std::unique_ptr<QWidget>, AppTextField*>{std::move(page), field};
       },
       {byMobile}},
      {"a reset by a recovery code",
       [&] {
         // The username goes in through the constructor, as the route does with its extra, so the
         // form can compare a password with it although nobody typed it.
         auto page = std::make_unique<ForgotPasswordPage>(s, username);
         AppTextField* field = page->field(QStringLiteral("newPassword"));
         return std::pair<std::unique_ptr<QWidget>, AppTextField*>{std::move(page), field};
       },
       {byUsername}},
      {"the first password after one set from Team",
       [&] {
         auto page = std::make_unique<ChangePasswordPage>(s);
         AppTextField* field = page->field(QStringLiteral("newPassword"));
         return std::pair<std::unique_ptr<QWidget>, AppTextField*>{std::move(page), field};
       },
       {byClinic, byPerson, byUsername}},
  };
  // Counts the codes sent so far. The SMS road runs once for each language, so the server's clock
  // stands at 120 seconds for the first code and 240 for the second.
  int sent = 0;
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    setLanguage(fa, false);
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      // A second code to one number waits its minute: the server's clock moves on.
      if (QByteArray(road.name).contains("SMS")) standIn_->setClockOffsetSeconds(120 * ++sent);
      // page looks unused but owns the widget tree that field points into; it is destroyed at the
      // end of each round. Opening it here, after setLanguage, builds it in the round's language.
      auto [page, field] = road.open();
      ASSERT_NE(field, nullptr);
      for (const auto& [passwords, problem] : road.refused) {
        for (const QString& password : passwords) {
          SCOPED_TRACE(password.toStdString());
          type(field, password);
          // validate() gives the verdict and also puts the message on the field, so it has to run
          // before shownError() is read.
          EXPECT_FALSE(field->validate());
          EXPECT_EQ(field->shownError(), passwordProblemText(fa, problem)) << "in the words of its reason";
        }
      }
      // The counterpart to the refusals: the same field must accept a strong password and drop the
      // error it was showing, or the form would refuse everything.
      type(field, QStringLiteral("blue-harbor-lantern-71"));
      EXPECT_TRUE(field->validate()) << field->shownError().toStdString();
    }
  }
  standIn_->setClockOffsetSeconds(0);
}

// The forms that set a first password refuse a Persian speaker's first
// guesses (the words for "password" in either script, in Latin letters or
// typed with the other layout on, the Persian keyboard's rows, a city and
// digits) as easy to guess, and the Persian names typed beside the password
// written in Latin letters as too close to them, in English and Persian; a
// passphrase of Persian words, and a strong English password, pass each.
TEST_F(AuthPagesTest, EveryPasswordFormRefusesPersianFirstGuesses) {
  standIn_->addInvite(QStringLiteral("QIV-7K3M-9PQR"), named_.clinicId, QStringLiteral("assistant"));
  ASSERT_TRUE(PendingInvite::save(prefs_.prefs(), QStringLiteral("QIV-7K3M-9PQR")));
  AuthPageServices s{.bloc = bloc_.get(), .prefs = &prefs_.prefs(), .sms = sms_.get(), .signUp = signUps_.get()};
  const QString mobile = QStringLiteral("0912 555 4433");
  using P = VozePasswordProblem;
  // Passwords refused for what they are, whatever names the form holds, so this list is used for
  // each of the three roads below.
  const std::pair<QStringList, P> guesses{
      {QStringLiteral("گذرواژه1"), QStringLiteral("گذرواژه123"), QStringLiteral("رمز عبور ۱۲۳"),
       QStringLiteral("gozarvajeh"), QStringLiteral("حشسسصخقی"), QStringLiteral("'bv,hCi1"), QStringLiteral("ضصثقفغعه"),
       QStringLiteral("شسیبلاتن"), QStringLiteral("تهران۱۲۳۴")},
      P::easyToGuess};
  // These depend on the names typed in signUpForm. "kazemi1375" is the family name of the person
  // in Latin letters with digits added, and "dandanpezeshkinegin" the clinic's two words run
  // together. The reason must be the name, not that the password is easy to guess.
  const std::pair<QStringList, P> byPerson{{QStringLiteral("kazemi1375")}, P::personName},
      byClinic{{QStringLiteral("dandanpezeshkinegin")}, P::clinicName};
  struct Road {
    const char* name;
    std::function<std::pair<std::unique_ptr<QWidget>, AppTextField*>()> open;
    std::vector<std::pair<QStringList, P>> refused;
  };
  // Fills the card with names in Persian script, while the passwords tried against them are in
  // Latin letters. The comparison therefore has to work across the two scripts.
  const auto signUpForm = [&](bool invite) {
    auto page = std::make_unique<LoginPage>(s, true, invite);
    VozeSignUpForm* form = page->signUpForm();
    EXPECT_TRUE(form);
    if (!invite) type(form->field(QStringLiteral("clinic")), QStringLiteral("دندانپزشکی نگین"));
    type(form->field(QStringLiteral("name")), QStringLiteral("مریم کاظمی"));
    type(form->field(QStringLiteral("mobile")), mobile);
    type(form->field(QStringLiteral("username")), QStringLiteral("maryam_k"));
    AppTextField* field = form->field(QStringLiteral("password"));
    return std::pair<std::unique_ptr<QWidget>, AppTextField*>{std::move(page), field};
  };
  // The SMS reset gets the guesses alone, because its form is never told a person's or a clinic's
  // name.
  const Road roads[] = {
      {"a sign-up", [&] { return signUpForm(false); }, {guesses, byPerson, byClinic}},
      {"joining by an invite code", [&] { return signUpForm(true); }, {guesses, byPerson}},
      {"a reset by an SMS code",
       [&] {
         auto page = std::make_unique<ForgotPasswordPage>(s, std::nullopt);
         click(page->segment(true));
         SmsPasswordResetForm* form = page->smsForm();
         EXPECT_TRUE(form);
         type(form->field(QStringLiteral("mobile")), mobile);
         click(form->sendButton());
         EXPECT_TRUE(waitUntil([&] { return form->codeSent() && !form->busy(); }));
         AppTextField* field = form->field(QStringLiteral("password"));
         return std::pair<std::unique_ptr<QWidget>, AppTextField*>{std::move(page), field};
       },
       {guesses}},
  };
  int sent = 0;
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    setLanguage(fa, false);
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      // A second code to one number waits its minute: the server's clock moves on.
      if (QByteArray(road.name).contains("SMS")) standIn_->setClockOffsetSeconds(120 * ++sent);
      auto [page, field] = road.open();
      ASSERT_NE(field, nullptr);
      for (const auto& [passwords, problem] : road.refused) {
        for (const QString& password : passwords) {
          SCOPED_TRACE(password.toStdString());
          type(field, password);
          EXPECT_FALSE(field->validate());
          EXPECT_EQ(field->shownError(), passwordProblemText(fa, problem)) << "in the words of its reason";
        }
      }
      // The first passphrase is made of ordinary Persian words with spaces between them. It guards
      // against a rule so strict about Persian that it would refuse a long phrase too.
      for (const QString& strong :
           {QStringLiteral("کتاب‌های کهنه زیر باران"), QStringLiteral("blue-harbor-lantern-71")}) {
        type(field, strong);
        EXPECT_TRUE(field->validate()) << strong.toStdString() << ": " << field->shownError().toStdString();
      }
    }
  }
  standIn_->setClockOffsetSeconds(0);
}

// A name the form does not know but the server does (the person's own on a
// reset, as written or a Persian one in Latin letters, the inviting clinic's
// on joining) is refused by the server, and the form tells which name it is
// too close to, in English and Persian: never the rule's length to a
// password long enough.
TEST_F(AuthPagesTest, APasswordTheServerKnowsAsTheAccountsNameIsToldWhichNameItIs) {
  ClockOverride clock(DateTime::fromMillisecondsSinceEpoch(1800000000000));
  BackendStandIn::Account mina;
  mina.email = QStringLiteral("mina") + standIn_->syntheticDomain();
  mina.password = QStringLiteral("mina-pass-1");
  mina.userId = standIn_->createUser(mina.email, mina.password, QStringLiteral("Mina Rostami"), true,
                                     QStringLiteral("mina"), QStringLiteral("09121112222"));
  // A member named in Persian, whose name a password writes in Latin letters.
  standIn_->createUser(QStringLiteral("maryam") + standIn_->syntheticDomain(), QStringLiteral("maryam-pass-1"),
                       QStringLiteral("مریم کاظمی"), true, QStringLiteral("maryam"), QStringLiteral("09121113333"));
  // Asks the server for Mina's codes directly, signed in as her, because the recovery reset below
  // needs a genuine one. With a wrong code the form would be refused for the code and the name
  // check would not be reached.
  const Json codes =
      runTask(signedInClient(mina).functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object()))
          .data.value("codes", Json::array());
  ASSERT_FALSE(codes.empty());
  standIn_->addInvite(QStringLiteral("QIV-7K3M-9PQR"), named_.clinicId, QStringLiteral("assistant"));
  struct Road {
    const char* name;
    // Fills the form, sends it and answers what it shows.
    std::function<QString()> refusal;
    // Its words, English then Persian.
    const char* english;
    const char* persian;
  };
  // Counts the roads run in both languages, 1 to 8. It moves the server's clock 120 seconds a step
  // and also ends the mobile and username of the joining road, so that the two languages use
  // different ones. The mobile has room for a single digit here, which holds up to nine rounds.
  int round = 0;
  // A reset by an SMS code to the mobile with the password; answers what the form shows.
  const auto smsReset = [&](const QString& mobile, const QString& password) {
    // Passing through the sign-in page makes the next open build a new reset page. Without it the
    // earlier one, already of the right type and past its code step, could be returned.
    open<LoginPage>(QStringLiteral("/login"));
    auto* page = open<ForgotPasswordPage>(QStringLiteral("/forgot-password"));
    click(page->segment(true));
    SmsPasswordResetForm* form = page->smsForm();
    if (!form) return QString();
    type(form->field(QStringLiteral("mobile")), mobile);
    click(form->sendButton());
    if (!waitUntil([&] { return form->codeSent() && !form->busy(); })) return QString();
    type(form->field(QStringLiteral("code")), standIn_->lastSmsCode(mobile));
    type(form->field(QStringLiteral("password")), password);
    type(form->field(QStringLiteral("again")), password);
    click(form->resetButton());
    // The result of the wait is not used: if no error ever appears, the empty string returned next
    // fails the comparison in the loop.
    waitUntil([&] { return !form->busy() && !form->shownError().isEmpty(); });
    return form->shownError();
  };
  const Road roads[] = {
      {"a reset by an SMS code",
       [&] { return smsReset(QStringLiteral("09121112222"), QStringLiteral("MinaRostami1370")); },
       "That password is too close to your name. Choose one nobody at the clinic would guess.",
       "این گذرواژه به نام شما خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
      {"a reset by an SMS code, the member's Persian name in Latin letters",
       [&] { return smsReset(QStringLiteral("09121113333"), QStringLiteral("kazemi1375")); },
       "That password is too close to your name. Choose one nobody at the clinic would guess.",
       "این گذرواژه به نام شما خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
      {"a reset by a recovery code",
       [&] {
         open<LoginPage>(QStringLiteral("/login"));
         auto* page = open<ForgotPasswordPage>(QStringLiteral("/forgot-password"), QStringLiteral("mina"));
         // The same code serves the English and the Persian round. Both expect to hear about the
         // name, so a refused password must not use the code up.
         type(page->field(QStringLiteral("code")), QString::fromStdString(codes[0].get<std::string>()));
         type(page->field(QStringLiteral("newPassword")), QStringLiteral("Mina.Rostami99"));
         type(page->field(QStringLiteral("confirm")), QStringLiteral("Mina.Rostami99"));
         click(page->updateButton());
         waitUntil([&] { return !page->shownError().isEmpty(); });
         return page->shownError();
       },
       "That password is too close to your name. Choose one nobody at the clinic would guess.",
       "این گذرواژه به نام شما خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
      {"joining the clinic by its invite code",
       [&] {
         // Remembered anew in each round and before the page is built, since the page decides
         // whether it is an invitee's from the preferences.
         PendingInvite::save(prefs_.prefs(), QStringLiteral("QIV-7K3M-9PQR"));
         router_->go(QStringLiteral("/welcome"));
         auto* page = open<LoginPage>(QStringLiteral("/login?mode=signup&as=invite"));
         VozeSignUpForm* form = page->signUpForm();
         if (!form) return QString();
         type(form->field(QStringLiteral("name")), QStringLiteral("Sara Karimi"));
         // The counter makes an eleven-digit mobile: the two joining rounds are the 4th and 8th,
         // giving 09120002224 and 09120002228.
         type(form->field(QStringLiteral("mobile")), QStringLiteral("0912000222") + QString::number(round));
         type(form->field(QStringLiteral("username")), QStringLiteral("sara.k") + QString::number(round));
         // Close to "Iris Dental", the clinic seeded in SetUp. The invitee's form has no clinic
         // field to compare it with, so the refusal has to come from the server.
         type(form->field(QStringLiteral("password")), QStringLiteral("IrisDental2024"));
         type(form->field(QStringLiteral("again")), QStringLiteral("IrisDental2024"));
         click(form->submitButton());
         waitUntil([&] { return !form->busy() && !form->shownError().isEmpty(); });
         return form->shownError();
       },
       "That password is too close to the clinic's name. Choose one nobody at the clinic would guess.",
       "این گذرواژه به نام مطب خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند."},
  };
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    setLanguage(fa, false);
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      // A second code to the number waits its minute: the server's clock moves on.
      standIn_->setClockOffsetSeconds(120 * ++round);
      EXPECT_EQ(road.refusal(), QString::fromUtf8(fa ? road.persian : road.english));
    }
  }
  standIn_->setClockOffsetSeconds(0);
}

TEST_F(AuthPagesTest, AClinicSignsUpBySmsCodeSeesItsCodesAndIsSignedIn) {
  // Holds the application's clock at a fixed instant. The resend countdown then moves only when
  // the test advances the clock, not with the time the test takes.
  ClockOverride clock(DateTime::fromMillisecondsSinceEpoch(1800000000000));
  // Makes the server refuse to create a clinic until the mobile is proven, which is what sends the
  // form to its code step.
  standIn_->setRequireMobileTicket(true);
  auto* page = open<LoginPage>(QStringLiteral("/login"));
  click(page->toggleButton());
  ASSERT_TRUE(page->isSignUp());
  VozeSignUpForm* form = page->signUpForm();
  ASSERT_TRUE(form);
  type(form->field(QStringLiteral("clinic")), QStringLiteral("Rose Clinic"));
  type(form->field(QStringLiteral("name")), QStringLiteral("Dr Rose"));
  type(form->field(QStringLiteral("mobile")), QStringLiteral("0912 000 1111"));
  type(form->field(QStringLiteral("username")), QStringLiteral("DrRose"));
  type(form->field(QStringLiteral("password")), QStringLiteral("rose-pass-1"));
  type(form->field(QStringLiteral("again")), QStringLiteral("rose-pass-2"));
  click(form->submitButton());
  EXPECT_EQ(form->field(QStringLiteral("again"))->shownError(), QStringLiteral("Passwords don't match"));
  shoot(QStringLiteral("signup_form"));
  type(form->field(QStringLiteral("again")), QStringLiteral("rose-pass-1"));
  click(form->submitButton());
  click(form->submitButton());  // a second press while busy sends nothing more

  // The server wants the mobile proven: the code step with its countdown.
  ASSERT_TRUE(waitUntil([&] { return form->onCodeStep() && !form->busy(); }, std::chrono::seconds(3)))
      << form->shownError().toStdString() << " busy " << form->busy() << " "
      << standIn_->requestLog().join(QStringLiteral(", ")).toStdString();
  // The two presses above led to one request. A second would show that the busy form still sends.
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/functions/v1/create-clinic")), 1);
  EXPECT_EQ(form->resendButton()->text(), QStringLiteral("Send again in 60 s"));
  EXPECT_FALSE(form->resendButton()->isEnabled());
  // The countdown is worked out from the clock, and tick() makes it look again without waiting for
  // a timer. After 59 of the 60 seconds it must say 1 s and stay disabled; one second more frees
  // the button.
  clock.advance(std::chrono::seconds(59));
  form->countdown()->tick();
  EXPECT_EQ(form->resendButton()->text(), QStringLiteral("Send again in 1 s"));
  clock.advance(std::chrono::seconds(1));
  form->countdown()->tick();
  EXPECT_EQ(form->resendButton()->text(), QStringLiteral("Send the code again"));
  EXPECT_TRUE(form->resendButton()->isEnabled());
  shoot(QStringLiteral("signup_code_step"));

  const QString code = standIn_->lastSmsCode(QStringLiteral("09120001111"));
  // A whole message pasted into the field, as copied from a phone. The code must be picked out of
  // the words, and the "12" at the end must not be taken for part of it.
  type(form->field(QStringLiteral("code")), QStringLiteral("Your Qiv code is ") + code + QStringLiteral(". Ref 12"));
  click(form->confirmButton());
  RecoveryCodesDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = page->findChild<RecoveryCodesDialog*>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
  shoot(QStringLiteral("recovery_codes"));
  EXPECT_FALSE(dialog->continueButton()->isEnabled());
  // Stands for Escape or closing the window. The codes are shown this once, so the dialog has to
  // stay until the box saying they are saved is ticked and Continue is pressed.
  dialog->reject();
  EXPECT_TRUE(dialog->isVisible()) << "only Continue closes the codes";
  click(dialog->savedBox());
  EXPECT_TRUE(dialog->savedBox()->isChecked());
  EXPECT_TRUE(dialog->continueButton()->isEnabled());
  // The sign-in that follows may land, and the router delete the page, before the dialog is gone.
  const QPointer<LoginPage> shown(page);
  click(dialog->continueButton());
  // Accepts either sign that the dialog is finished: the page was deleted along with it, or the
  // page is still there without it. shown turns null by itself when the page is deleted, so the
  // check never touches a dead page.
  ASSERT_TRUE(waitUntil([&] { return !shown || shown->findChild<RecoveryCodesDialog*>() == nullptr; },
                        std::chrono::seconds(2)));
  ASSERT_TRUE(landsOn(QStringLiteral("/onboarding/setup?fresh=1")))
      << router_->location().toStdString() << " " << (shown ? shown->shownError().toStdString() : "") << " status "
      << int(bloc_->state().status) << AppLogger::recentLines().join(QStringLiteral("\n")).toStdString() << " "
      << standIn_->requestLog().join(QStringLiteral(", ")).toStdString();
  // Signing up as a new clinic records the clinic as founded by this session; a person who joins
  // by an invite must not have this set.
  EXPECT_TRUE(session_.foundedClinicId.has_value());
}

// A sign-up to a mobile that already has an account goes to its code step as
// any other; only the right code, the phone's holder's, is told the number is
// taken, and the form comes back with what was typed.
TEST_F(AuthPagesTest, ASignUpToATakenMobileIsToldSoOnlyWithItsCode) {
  ClockOverride clock(DateTime::fromMillisecondsSinceEpoch(1800000000000));
  standIn_->setRequireMobileTicket(true);
  standIn_->createUser(QStringLiteral("mina") + standIn_->syntheticDomain(), QStringLiteral("mina-molar-canal-7"),
                       QStringLiteral("Mina"), true, QStringLiteral("mina"), QStringLiteral("09121112222"));
  auto* page = open<LoginPage>(QStringLiteral("/login"));
  click(page->toggleButton());
  VozeSignUpForm* form = page->signUpForm();
  ASSERT_TRUE(form);
  type(form->field(QStringLiteral("clinic")), QStringLiteral("Rose Clinic"));
  type(form->field(QStringLiteral("name")), QStringLiteral("Dr Rose"));
  type(form->field(QStringLiteral("mobile")), QStringLiteral("0912 111 2222"));
  type(form->field(QStringLiteral("username")), QStringLiteral("drrose"));
  type(form->field(QStringLiteral("password")), QStringLiteral("rose-pass-1"));
  type(form->field(QStringLiteral("again")), QStringLiteral("rose-pass-1"));
  click(form->submitButton());
  // A taken number gets the same code step as a free one, so whoever typed it cannot tell from
  // this answer that an account exists.
  ASSERT_TRUE(waitUntil([&] { return form->onCodeStep() && !form->busy(); }, std::chrono::seconds(3)))
      << form->shownError().toStdString();
  type(form->field(QStringLiteral("code")), standIn_->lastSmsCode(QStringLiteral("09121112222")));
  click(form->confirmButton());
  ASSERT_TRUE(waitUntil([&] { return !form->onCodeStep() && !form->busy(); }, std::chrono::seconds(3)));
  EXPECT_EQ(form->shownError(), QStringLiteral("This mobile number already has an account. Sign in, or set a new "
                                               "password with a recovery code."));
  // The refusal brings the form back filled in, so a person can correct the number without typing
  // the rest again.
  EXPECT_EQ(form->field(QStringLiteral("username"))->lineEdit()->text(), QStringLiteral("drrose"));
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/functions/v1/create-clinic")), 1) << "no clinic was made";
}

TEST_F(AuthPagesTest, ForgotPasswordWithARecoveryCode) {
  // Makes the account through the repository, without the pages, because that call returns the
  // recovery codes this test needs.
  const QStringList codes = runTask(signUps_->signUp(VozeSignUp{.clinicName = QStringLiteral("Rose"),
                                                                .displayName = QStringLiteral("Dr Rose"),
                                                                .contactPhone = QStringLiteral("09120003333"),
                                                                .username = QStringLiteral("drrose"),
                                                                .password = QStringLiteral("rose-pass-1")}));
  auto* login = open<LoginPage>(QStringLiteral("/login"));
  type(login->identifierField(), QStringLiteral("drrose"));
  // The username typed on the sign-in page travels to the reset page as the route's extra and is
  // found there already filled in.
  click(login->forgotButton());
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<ForgotPasswordPage*>(view_->page()) != nullptr; }));
  auto* page = qobject_cast<ForgotPasswordPage*>(view_->page());
  EXPECT_EQ(page->field(QStringLiteral("username"))->lineEdit()->text(), QStringLiteral("drrose"));
  shoot(QStringLiteral("forgot_recovery"));

  type(page->field(QStringLiteral("code")), QStringLiteral("WRONG-CODE"));
  type(page->field(QStringLiteral("newPassword")), QStringLiteral("rose-new-pass"));
  type(page->field(QStringLiteral("confirm")), QStringLiteral("rose-new-pass"));
  click(page->updateButton());
  ASSERT_TRUE(waitUntil([&] { return !page->shownError().isEmpty(); }));
  // One message covers a wrong username and a wrong code, so it does not tell which of the two was
  // at fault.
  EXPECT_EQ(page->shownError(),
            QStringLiteral("That username or recovery code isn't right. Each recovery code works only once."));
  click(page->segment(true));
  EXPECT_TRUE(page->shownError().isEmpty()) << "choosing a segment clears the error";
  click(page->segment(false));
  // The new password and its repeat are not typed again. The test relies on them staying in place
  // through the failed attempt and the switch to the other segment and back.
  type(page->field(QStringLiteral("code")), codes.first());
  click(page->updateButton());
  // A reset by recovery code ends on the sign-in page, without a session. The login that follows
  // throws if the new password was not stored.
  ASSERT_TRUE(landsOn(QStringLiteral("/login")));
  runTask(repo_->login(QStringLiteral("drrose"), QStringLiteral("rose-new-pass")));
}

TEST_F(AuthPagesTest, ForgotPasswordBySmsSignsIn) {
  ClockOverride clock(DateTime::fromMillisecondsSinceEpoch(1800000000000));
  standIn_->createUser(QStringLiteral("mina") + standIn_->syntheticDomain(), QStringLiteral("mina-pass-1"),
                       QStringLiteral("Mina"), true, QStringLiteral("mina"), QStringLiteral("09121112222"));
  auto* page = open<ForgotPasswordPage>(QStringLiteral("/forgot-password"));
  click(page->segment(true));
  SmsPasswordResetForm* form = page->smsForm();
  ASSERT_TRUE(form);
  type(form->field(QStringLiteral("mobile")), QStringLiteral("۰۹۱۲ ۱۱۱ ۲۲۲۲"));
  click(form->sendButton());
  ASSERT_TRUE(waitUntil([&] { return form->codeSent() && !form->busy(); }));
  // Once a code is on its way the number is locked, because the code belongs to that number.
  EXPECT_FALSE(form->field(QStringLiteral("mobile"))->lineEdit()->isEnabled());
  EXPECT_EQ(form->field(QStringLiteral("mobile"))->lineEdit()->text(), QStringLiteral("0912 111 2222"))
      << "typed Persian digits become Latin";
  EXPECT_EQ(form->resendButton()->text(), QStringLiteral("Send again in 60 s"));
  shoot(QStringLiteral("forgot_sms_code"));
  type(form->field(QStringLiteral("code")), standIn_->lastSmsCode(QStringLiteral("09121112222")));
  type(form->field(QStringLiteral("password")), QStringLiteral("mina-new-pass"));
  type(form->field(QStringLiteral("again")), QStringLiteral("mina-new-pass"));
  click(form->resetButton());
  // Unlike the reset by a recovery code, this one ends signed in and at home.
  ASSERT_TRUE(landsOn(QStringLiteral("/home")));
  EXPECT_TRUE(repo_->isLoggedIn());
}

TEST_F(AuthPagesTest, NewRecoveryCodesNeedThePasswordAndAreShownOnce) {
  const QStringList first = runTask(signUps_->signUp(VozeSignUp{.clinicName = QStringLiteral("Rose"),
                                                                .displayName = QStringLiteral("Dr Rose"),
                                                                .contactPhone = QStringLiteral("09120003333"),
                                                                .username = QStringLiteral("drrose"),
                                                                .password = QStringLiteral("rose-pass-1")}));
  const QString email = QStringLiteral("drrose") + standIn_->syntheticDomain();
  // Spaces around the address and capitals in it do not matter: what is left is the part before
  // the synthetic domain, in lower case.
  EXPECT_EQ(
      recoveryCodesUsernameOf(QStringLiteral("  DRROSE") + standIn_->syntheticDomain().toUpper() + QStringLiteral(" ")),
      QStringLiteral("drrose"));
  // An address on another domain has no username behind it, and "ab" is refused even with the
  // right domain. nullopt means that recovery codes do not apply.
  EXPECT_EQ(recoveryCodesUsernameOf(owner_.email), std::nullopt);
  EXPECT_EQ(recoveryCodesUsernameOf(QStringLiteral("ab") + standIn_->syntheticDomain()), std::nullopt);
  EXPECT_EQ(recoveryCodesClipboardText(false, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("drrose")),
            QStringLiteral("Your username: drrose\nA\nB"));

  QWidget host;
  host.show();
  bool ended = false;
  // Everything the coroutine needs is passed as a parameter, not captured. Parameters are copied
  // into the coroutine's frame, while captures live in the lambda object, which is gone at the end
  // of this statement although the flow is still waiting. The flag lets the test see the flow end.
  startDetached(
      [](QWidget* parent, QString e, SupabaseVozeSignUpRepository* repo, bool* done) -> QCoro::Task<> {
        co_await showNewRecoveryCodesFlow(parent, e,
                                          [repo](QString em, QString pw) { return repo->renewRecoveryCodes(em, pw); });
        *done = true;
      }(&host, email, signUps_.get(), &ended),
      QStringLiteral("test"), QStringLiteral("flow"));
  NewRecoveryCodesDialog* ask = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (ask = host.findChild<NewRecoveryCodesDialog*>()) && ask->isVisible(); }));
  click(ask->makeButton());
  EXPECT_EQ(ask->shownError(), QStringLiteral("Please enter your password"));
  type(ask->passwordField(), QStringLiteral("wrong-pass"));
  click(ask->makeButton());
  // Checked straight after the click, before the event loop can deliver the answer. While the
  // request runs the dialog must also ignore reject(), or its answer would arrive with nowhere to
  // be shown.
  EXPECT_TRUE(ask->busy());
  ask->reject();
  EXPECT_TRUE(ask->isVisible()) << "cannot be dismissed while the request runs";
  ASSERT_TRUE(waitUntil([&] { return !ask->busy(); }));
  EXPECT_EQ(ask->shownError(), QStringLiteral("That password isn't right."));
  type(ask->passwordField(), QStringLiteral("rose-pass-1"));
  click(ask->makeButton());
  RecoveryCodesDialog* shown = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (shown = host.findChild<RecoveryCodesDialog*>()) && shown->isVisible(); }));
  const QStringList fresh = shown->shownCodes().split(QLatin1Char('\n'));
  EXPECT_NE(fresh, first);

  // A static setting shared by every such dialog in the process. It is shortened before the copy,
  // so the test sees the clipboard emptied quickly, and is put back to 60 seconds afterwards.
  RecoveryCodesDialog::clipboardLifetime = std::chrono::milliseconds(200);
  click(shown->copyButton());
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime);
  EXPECT_EQ(mime->text(), recoveryCodesClipboardText(false, fresh, QStringLiteral("drrose")));
  // A hint known to KDE's clipboard manager: text marked "secret" is kept out of its history,
  // where the codes would outlive the clearing of the clipboard.
  EXPECT_EQ(mime->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
  EXPECT_TRUE(waitUntil([] { return QApplication::clipboard()->text().isEmpty(); }, std::chrono::seconds(3)))
      << "copied codes leave the clipboard";
  RecoveryCodesDialog::clipboardLifetime = std::chrono::seconds(60);
  click(shown->savedBox());
  click(shown->continueButton());
  ASSERT_TRUE(waitUntil([&] { return ended; }));

  // Old codes are void; a new one resets the password and signs in.
  EXPECT_THROW(
      runTask(repo_->resetWithRecoveryCode(QStringLiteral("drrose"), first.first(), QStringLiteral("rose-pass-2"))),
      AuthFlowException);
  // Comes after the old code's failure on purpose: the username and the new password are the same,
  // so the code is the one thing that can explain why the first call throws and this one does not.
  runTask(repo_->resetWithRecoveryCode(QStringLiteral("drrose"), fresh.first(), QStringLiteral("rose-pass-2")));
  EXPECT_EQ(runTask(repo_->login(QStringLiteral("drrose"), QStringLiteral("rose-pass-2"))).displayName,
            QStringLiteral("Dr Rose"));
}

TEST_F(AuthPagesTest, TheSettingsCardMakesNewCodesForTheSignedInUsername) {
  const QStringList first = runTask(signUps_->signUp(VozeSignUp{.clinicName = QStringLiteral("Rose"),
                                                                .displayName = QStringLiteral("Dr Rose"),
                                                                .contactPhone = QStringLiteral("09120003333"),
                                                                .username = QStringLiteral("drrose"),
                                                                .password = QStringLiteral("rose-pass-1")}));
  runTask(repo_->login(QStringLiteral("drrose"), QStringLiteral("rose-pass-1")));
  // Asks the client anew at each call, so the card sees who is signed in at the moment it is
  // pressed and not who was when it was built.
  const auto signedInEmail = [this]() -> std::optional<QString> {
    const auto user = client_->auth().currentUser();
    return user ? std::optional(user->email) : std::nullopt;
  };
  EXPECT_TRUE(RecoveryCodesCard::offeredFor(signedInEmail()));
  EXPECT_FALSE(RecoveryCodesCard::offeredFor(owner_.email)) << "e-mail accounts reset by e-mail elsewhere";
  EXPECT_FALSE(RecoveryCodesCard::offeredFor(std::nullopt));

  QWidget host;
  host.resize(480, 200);
  auto* col = new QVBoxLayout(&host);
  // The dialogs are looked up below as children of the card, whereas the flow test above finds
  // them under the host widget it passed in.
  auto* card = new RecoveryCodesCard(
      signedInEmail, [this](QString e, QString p) { return signUps_->renewRecoveryCodes(e, p); }, &host);
  col->addWidget(card);
  col->addStretch(1);
  host.show();
  EXPECT_EQ(card->button()->text(), QStringLiteral("New recovery codes"));
  shoot(QStringLiteral("recovery_codes_card"), &host);

  click(card->button());
  NewRecoveryCodesDialog* ask = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (ask = card->findChild<NewRecoveryCodesDialog*>()) && ask->isVisible(); }));
  type(ask->passwordField(), QStringLiteral("rose-pass-1"));
  QTest::keyClick(ask->passwordField()->lineEdit(), Qt::Key_Return);
  RecoveryCodesDialog* shown = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (shown = card->findChild<RecoveryCodesDialog*>()) && shown->isVisible(); }));
  EXPECT_NE(shown->shownCodes().split(QLatin1Char('\n')), first);
  EXPECT_TRUE(shown->findChild<QLabel*>() != nullptr);
  // Looks through the dialog's labels for the warning by its text, so the check does not depend on
  // where in the dialog it stands.
  bool warnsOldCodes = false;
  for (const QLabel* l : shown->findChildren<QLabel*>())
    warnsOldCodes = warnsOldCodes || l->text() == u"Your old recovery codes no longer work.";
  EXPECT_TRUE(warnsOldCodes);
  click(shown->savedBox());
  click(shown->continueButton());
  ASSERT_TRUE(waitUntil([&] { return card->findChild<RecoveryCodesDialog*>() == nullptr; }));
  runTask(repo_->logout());

  // Without a username account the card opens nothing.
  auto* other =
      new RecoveryCodesCard([this]() -> std::optional<QString> { return owner_.email; },
                            [this](QString e, QString p) { return signUps_->renewRecoveryCodes(e, p); }, &host);
  col->addWidget(other);
  click(other->button());
  // Gives a dialog the chance to open before the test says that none did; without this turn of the
  // event loop the check could pass too early.
  QApplication::processEvents();
  EXPECT_EQ(other->findChild<NewRecoveryCodesDialog*>(), nullptr);
}

TEST_F(AuthPagesTest, TheStateHolderDropsASecondRequestAndChecksInput) {
  QList<AuthStatus> seen;
  // Records each status in order, so the end of the test can show that the sign-in announced
  // loading before anything else.
  QObject::connect(bloc_.get(), &AuthBloc::stateChanged, [&](const AuthState& s) { seen.append(s.status); });
  bloc_->login(owner_.email, owner_.password);
  // Sent while the first is still running. It is dropped and not queued, as the single token
  // request below shows.
  bloc_->login(owner_.email, owner_.password);
  ASSERT_TRUE(waitUntil([&] { return bloc_->state().is(AuthStatus::authenticated); }));
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/auth/v1/token")), 1);
  // Five digits are refused as a missing code. The checks from here on read the state right after
  // the call, without waiting, so the bloc must set these errors before it returns.
  bloc_->verifyEmail(QStringLiteral("a@b.c"), QStringLiteral("12345"));
  EXPECT_EQ(bloc_->state().kind, AuthFlowErrorKind::missingCode);
  EXPECT_EQ(AuthBloc::emailCodeDigits(QStringLiteral("۱۲۳ ۴۵۶")), QStringLiteral("123456"));
  // The username is nothing but spaces and the code is empty as well. The username is the one
  // reported, which fixes the order of the checks.
  bloc_->recoveryCodeReset(QStringLiteral("   "), QString(), QStringLiteral("x"));
  EXPECT_EQ(bloc_->state().kind, AuthFlowErrorKind::missingUsername);
  bloc_->forcedPasswordChange(QStringLiteral("1234567"));
  EXPECT_EQ(bloc_->state().kind, AuthFlowErrorKind::weakPassword);
  bloc_->clearError();
  // Clearing leads to unauthenticated, even though the sign-in at the top of the test succeeded:
  // the errors since then had replaced that state.
  EXPECT_TRUE(bloc_->state().is(AuthStatus::unauthenticated));
  EXPECT_EQ(seen.first(), AuthStatus::loading);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

class SignUpFormTest : public AuthPagesTest {
 protected:
  // The card alone, with short limits so that a lost answer is met soon. The
  // limit still grows with the build's slowness: the recovery after a lost
  // answer makes two more calls under the same limit, and on a loaded machine
  // a bare 400 ms ran out before they were answered.
  static std::chrono::milliseconds callLimit() { return test::safetyNet(std::chrono::milliseconds(1000)); }
  // Builds the card without a page or router, on a repository with the short limit, and fills it
  // in. The callback stores the finished sign-up in result_, so an empty result_ means that the
  // card has not reported success.
  VozeSignUpForm* card() {
    quick_ = std::make_unique<SupabaseVozeSignUpRepository>(*client_, &session_, callLimit());
    host_ = std::make_unique<QWidget>();
    auto* form = new VozeSignUpForm(
        *sms_, *quick_, std::nullopt, [this](VozeSignUpResult r) { result_ = r; }, host_.get());
    host_->resize(480, 900);
    host_->show();
    fillSignUp(form);
    return form;
  }
  // The card refers to quick_ and to the base's sms_, so its host goes first, then the repository,
  // and the base's objects last.
  void TearDown() override {
    host_.reset();
    quick_.reset();
    AuthPagesTest::TearDown();
  }
  std::unique_ptr<SupabaseVozeSignUpRepository> quick_;
  std::unique_ptr<QWidget> host_;
  std::optional<VozeSignUpResult> result_;
};

TEST_F(SignUpFormTest, ALostAnswerOfASignUpThatWasMadeFinishesWithFreshCodes) {
  VozeSignUpForm* form = card();
  // The server creates the clinic but answers after three times the limit: with a limit of 1000
  // ms, after 3000 ms. The card gives up waiting by then and has to find out by itself that the
  // account exists.
  standIn_->addFault({.path = QStringLiteral("/functions/v1/create-clinic"),
                      .action = StandInFault::Action::applyThenDelay,
                      .delayMs = int(callLimit().count()) * 3});
  click(form->submitButton());
  ASSERT_TRUE(waitUntil([&] { return result_.has_value(); }));
  EXPECT_EQ(result_->username, QStringLiteral("drrose"));
  // The codes of the first answer were lost with it, so these were made by the recovery that
  // followed. An empty list would leave the person with an account and no codes.
  EXPECT_FALSE(result_->codes.isEmpty());
  EXPECT_TRUE(form->shownError().isEmpty());
}

TEST_F(SignUpFormTest, ALostAnswerOfASignUpThatWasNotMadeSaysSo) {
  VozeSignUpForm* form = card();
  // Here the request gets no reply and no account comes of it. From the card's side it looks like
  // the case above until it checks, and the two must end in different words.
  standIn_->addFault({.path = QStringLiteral("/functions/v1/create-clinic"), .action = StandInFault::Action::noReply});
  click(form->submitButton());
  ASSERT_TRUE(waitUntil([&] { return !form->busy() && !form->shownError().isEmpty(); }));
  EXPECT_EQ(form->shownError(), QStringLiteral("Your account wasn't created: the connection dropped. Try again."));
  EXPECT_FALSE(result_.has_value());
  // Pressed again, the same attempt goes through.
  click(form->submitButton());
  ASSERT_TRUE(waitUntil([&] { return result_.has_value(); }));
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST_F(AuthPagesTest, AnEmailSignUpIsConfirmedWithItsCode) {
  // Signs up through the bloc directly. The confirmation page shares that bloc, and the address
  // reaches it as the route's extra.
  bloc_->signUp(QStringLiteral("new@clinic.test"), QStringLiteral("new-pass-12"), QStringLiteral("Dr New"));
  ASSERT_TRUE(waitUntil([&] { return bloc_->state().is(AuthStatus::signUpSuccess); }));
  auto* page = open<EmailConfirmationPage>(QStringLiteral("/email-confirmation"), QStringLiteral("new@clinic.test"));
  shoot(QStringLiteral("email_confirmation"));
  type(page->codeField(), QStringLiteral("12a3"));
  EXPECT_EQ(page->codeField()->lineEdit()->text(), QStringLiteral("123")) << "only digits are kept";
  // Three digits are too few, so the error appears on the field and the page stays where it is.
  click(page->verifyButton());
  EXPECT_EQ(page->codeField()->shownError(), QStringLiteral("Enter verification code"));
  click(page->resendButton());
  ASSERT_TRUE(waitUntil([&] { return bloc_->state().is(AuthStatus::resendCodeSuccess); }));
  // Read after the resend has succeeded, so it is the latest code sent to that address.
  type(page->codeField(), standIn_->lastEmailCode(QStringLiteral("new@clinic.test")));
  click(page->verifyButton());
  ASSERT_TRUE(landsOn(QStringLiteral("/home")));
  EXPECT_TRUE(repo_->isLoggedIn());
}

TEST_F(AuthPagesTest, DeviceNotReadyRetriesAndSignsOut) {
  runTask(repo_->login(owner_.email, owner_.password));
  ASSERT_TRUE(PendingInvite::save(prefs_.prefs(), QStringLiteral("QIV-7K3M-9PQR")));
  int retries = 0;
  AuthPageServices s{
      .bloc = bloc_.get(), .prefs = &prefs_.prefs(), .sms = sms_.get(), .signUp = signUps_.get(), .sync = {}};
  s.locale = locale_.get();
  // Counts the calls and fails each time. The co_return after the throw is never reached but makes
  // the lambda a coroutine, so the exception is stored in the task and comes out where the page
  // awaits it. Without it the lambda would be an ordinary function, throwing at the call itself.
  s.retrySession = [&retries]() -> QCoro::Task<> {
    ++retries;
    throw std::runtime_error("wipe failed again");
    co_return;
  };
  // Built by hand instead of through its route, because this test needs its own retrySession in
  // the services. pushPage receives a builder that returns this same widget.
  auto* page = new DeviceNotReadyPage(s, owner_.email);
  router_->pushPage([page] { return page; });
  ASSERT_TRUE(waitUntil([&] { return view_->page() == page; }));
  EXPECT_FALSE(page->showsStillFailing());
  shoot(QStringLiteral("device_not_ready"));
  click(page->retryButton());
  ASSERT_TRUE(waitUntil([&] { return page->showsStillFailing(); }));
  EXPECT_EQ(retries, 1);
  // Leaving from here has to end the session and also forget the invite remembered at the top of
  // the test.
  click(page->logOutButton());
  ASSERT_TRUE(landsOn(QStringLiteral("/login")));
  EXPECT_FALSE(repo_->isLoggedIn());
  EXPECT_FALSE(PendingInvite::held(prefs_.prefs())) << "the next person here must not join with this invite";
}

// The state holder goes while its logout waits for the server (the app
// closing): the sign-out flow still ends and goes to the sign-in page, for
// its wait ends with the holder instead of waiting for a change it will
// never send.
TEST_F(AuthPagesTest, SigningOutEndsWhenTheStateHolderGoesWhileItWaits) {
  runTask(repo_->login(owner_.email, owner_.password));
  open<LoginPage>(QStringLiteral("/login"));
  // The server receives the logout request and keeps it unanswered until releaseHeld(), which
  // leaves as much time as needed to remove the bloc in the middle of it.
  StandInFault held;
  held.path = QStringLiteral("/auth/v1/logout");
  held.action = StandInFault::Action::hold;
  standIn_->addFault(held);
  AuthPageServices s{.bloc = bloc_.get(), .prefs = &prefs_.prefs(), .sms = {}, .signUp = {}, .sync = {}};
  auto* page = new QLabel(QStringLiteral("account"));
  router_->pushPage([page] { return page; });
  ASSERT_TRUE(waitUntil([&] { return view_->page() == page; }));
  // Kept in a variable, not run to its end with runTask, because the test has to act while the
  // flow is waiting and then ask whether it has finished.
  QCoro::Task<> flow = logOutNow(page, s);
  // Waits until the request has reached the server. Removing the bloc any earlier could end the
  // flow before there was anything to wait for.
  ASSERT_TRUE(waitUntil([&] { return standIn_->heldCount() == 1; }));
  ASSERT_TRUE(bloc_->busy());
  bloc_.reset();
  EXPECT_TRUE(waitUntil([&] { return flow.isReady(); })) << "the flow waited for a holder that was gone";
  EXPECT_TRUE(landsOn(QStringLiteral("/login")));
  // Lets go of the request the server is still keeping, now that the flow has ended without its
  // answer.
  standIn_->releaseHeld();
}

TEST(SignOutTextTest, CountsTakeTheirSingularOrPlural) {
  // The pair holds the changes and the files not yet uploaded. With neither there is nothing to
  // warn about, and the text is empty.
  EXPECT_EQ(unsyncedWarningText(false, {0, 0}), QString());
  const QString both = unsyncedWarningText(false, {3, 1});
  EXPECT_TRUE(both.startsWith(u"3 changes on this device have not been uploaded yet."));
  // With both there are two paragraphs with a blank line between them, each with its own count: "3
  // changes" in the plural, "1 file" in the singular. With no changes, as in {0, 2}, the first
  // paragraph is left out and the text begins with the files.
  EXPECT_TRUE(both.contains(u"\n\n1 file (an image, document or signature)"));
  EXPECT_TRUE(unsyncedWarningText(true, {1, 2}).startsWith(QStringLiteral("۱ تغییر")));
  EXPECT_TRUE(unsyncedWarningText(true, {0, 2}).startsWith(QStringLiteral("۲ فایل")));
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST_F(AuthPagesTest, CodesOfASignUpAreShownEvenWhenTheCardWasLeftMeanwhile) {
  auto* page = open<LoginPage>(QStringLiteral("/login?mode=signup"));
  VozeSignUpForm* form = page->signUpForm();
  ASSERT_TRUE(form);
  fillSignUp(form);
  standIn_->addFault(
      {.path = QStringLiteral("/functions/v1/create-clinic"), .action = StandInFault::Action::delay, .delayMs = 400});
  click(form->submitButton());
  ASSERT_TRUE(form->busy());
  // Switching to sign-in mode while the request runs takes the card away, but the account is still
  // being made on the server.
  click(page->toggleButton());
  ASSERT_FALSE(page->isSignUp());
  QPointer<VozeSignUpForm> gone(form);
  // Qt deletes a widget given to deleteLater() from a posted event. Sending those events now makes
  // the card really go before the answer arrives; otherwise the test might pass with the card
  // still alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(gone.isNull()) << "the card left with the mode";
  RecoveryCodesDialog* dialog = nullptr;
  // The dialog is found under the page, which outlives the card. Under the card the codes would be
  // lost with it, for an account that already exists.
  ASSERT_TRUE(waitUntil([&] { return (dialog = page->findChild<RecoveryCodesDialog*>()) && dialog->isVisible(); }));
  EXPECT_FALSE(dialog->shownCodes().isEmpty());
  click(dialog->savedBox());
  click(dialog->continueButton());
  ASSERT_TRUE(landsOn(QStringLiteral("/onboarding/setup?fresh=1")));
}

TEST_F(AuthPagesTest, AnInvitedPersonJoinsTheClinicOfTheRememberedCode) {
  // The join page remembered the code as it was typed: Persian digits, lower case.
  standIn_->addInvite(QStringLiteral("QIV-7K3M-9PQR"), named_.clinicId, QStringLiteral("assistant"));
  ASSERT_TRUE(PendingInvite::save(prefs_.prefs(), QStringLiteral("qiv ۷k3m ۹pqr")));

  auto* page = open<LoginPage>(QStringLiteral("/login?mode=signup&as=invite"));
  // Shows that the loosely typed code was accepted: "qiv ۷k3m ۹pqr" has to be read as
  // QIV-7K3M-9PQR, or the page would have opened the ordinary sign-up.
  ASSERT_TRUE(page->invitee());
  EXPECT_EQ(page->frame()->subtitle()->text(), QStringLiteral("Create your account to join your team"));
  VozeSignUpForm* form = page->signUpForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->field(QStringLiteral("clinic")), nullptr) << "an invitee names no clinic";
  EXPECT_EQ(form->submitButton()->text(), QStringLiteral("Create account and join"));
  auto* progress = form->findChild<SignUpProgress*>();
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->invited());
  EXPECT_EQ(progress->position(), 1) << "invite, then account";
  shoot(QStringLiteral("signup_invitee"));

  type(form->field(QStringLiteral("name")), QStringLiteral("Sara Karimi"));
  type(form->field(QStringLiteral("mobile")), QStringLiteral("09120002222"));
  type(form->field(QStringLiteral("username")), QStringLiteral("sara.k"));
  type(form->field(QStringLiteral("password")), QStringLiteral("sara-pass-1"));
  type(form->field(QStringLiteral("again")), QStringLiteral("sara-pass-1"));
  click(form->submitButton());
  RecoveryCodesDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = page->findChild<RecoveryCodesDialog*>()) && dialog->isVisible(); }))
      << form->shownError().toStdString();
  click(dialog->savedBox());
  click(dialog->continueButton());
  // A member of a team goes home, not to the setup of a clinic of their own.
  ASSERT_TRUE(landsOn(QStringLiteral("/home"))) << router_->location().toStdString();
  EXPECT_FALSE(PendingInvite::held(prefs_.prefs())) << "a used code is forgotten";
  // Joining does not found a clinic, and that is why this road ends at home and not at the
  // clinic's setup.
  EXPECT_FALSE(session_.foundedClinicId.has_value());
}

// In sign-up mode a back request steps back: out of the code step first,
// then to sign-in mode; the page's own moves (its back arrow) still leave.
TEST_F(AuthPagesTest, BackRequestsInSignUpModeStepBackInsteadOfLeaving) {
  standIn_->setRequireMobileTicket(true);
  auto* page = open<LoginPage>(QStringLiteral("/login?mode=signup"));
  ASSERT_TRUE(page && page->isSignUp());
  VozeSignUpForm* form = page->signUpForm();
  fillSignUp(form);
  click(form->submitButton());
  ASSERT_TRUE(waitUntil([&] { return form->onCodeStep() && !form->busy(); }));

  // The router closing the page from elsewhere is a back request.
  router_->go(QStringLiteral("/welcome"));
  ASSERT_TRUE(waitUntil([&] { return !router_->isNavigating(); }));
  // The router was asked for another page and stayed: the page used the request to go back one
  // step itself.
  EXPECT_EQ(router_->location(), QStringLiteral("/login?mode=signup"));
  EXPECT_TRUE(page->isSignUp());
  EXPECT_FALSE(form->onCodeStep()) << "the card stepped back to its form";
  EXPECT_EQ(form->field(QStringLiteral("username"))->lineEdit()->text(), QStringLiteral("drrose"));

  // Three ways of asking to go back, which must have the same effect. From the form, with no code
  // step to leave, each one takes the page to sign-in mode.
  const struct {
    const char* name;
    std::function<void()> request;
  } requests[] = {
      {"escape", [&] { QTest::keyClick(page, Qt::Key_Escape); }},
      {"mouse back button", [&] { QTest::mouseClick(page, Qt::BackButton); }},
      {"router", [&] { router_->replace(QStringLiteral("/join")); }},
  };
  for (const auto& r : requests) {
    // The previous request left the page in sign-in mode, so it is put back into sign-up mode
    // before the next one.
    if (!page->isSignUp()) click(page->toggleButton());
    ASSERT_TRUE(page->isSignUp()) << r.name;
    r.request();
    ASSERT_TRUE(waitUntil([&] { return !page->isSignUp() && !router_->isNavigating(); })) << r.name;
    // The mode changes inside the page alone. The address keeps "mode=signup" even while the page
    // shows the sign-in form, so the address does not tell which mode is on.
    EXPECT_EQ(router_->location(), QStringLiteral("/login?mode=signup")) << r.name;
  }

  // In sign-in mode the router may close it; the back arrow in sign-up mode leaves too.
  click(page->toggleButton());
  ASSERT_TRUE(page->isSignUp());
  click(page->frame()->backButton());
  EXPECT_TRUE(landsOn(QStringLiteral("/welcome")));
}

// Every account page carries the language switch; choosing Persian turns the
// page around with what was typed kept.
TEST_F(AuthPagesTest, TheLanguageSwitchTurnsTheAccountPagesPersian) {
  auto* page = open<LoginPage>(QStringLiteral("/login"));
  type(page->identifierField(), QStringLiteral("dra"));
  auto* corner = page->frame()->languageCorner();
  ASSERT_TRUE(corner && corner->languageSwitch());
  QAbstractButton* fa = corner->languageSwitch()->toggle()->option(QStringLiteral("fa"));
  ASSERT_TRUE(fa);
  // The click goes through the whole chain: the switch changes locale_, its stateChanged calls
  // setLanguage, and that turns the view. The page in view is kept, not built again, which is why
  // the typed text is still there.
  click(fa);
  ASSERT_TRUE(waitUntil([&] { return page->frame()->subtitle()->text() == u"خوش آمدید"; }));
  EXPECT_EQ(page->identifierField()->lineEdit()->text(), QStringLiteral("dra"));
  EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
  // Goes back to English through the holder, so that the switch, the theme and the view change
  // together for the pages opened next.
  runTask(locale_->setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));

  // The frame is looked up by its type, so one loop serves four pages of different classes. Each
  // has to contain an AuthFrame with the switch in its corner.
  for (const QString& location : {QStringLiteral("/forgot-password"), QStringLiteral("/email-confirmation"),
                                  QStringLiteral("/change-password"), QStringLiteral("/device-not-ready")}) {
    router_->go(location);
    ASSERT_TRUE(landsOn(location));
    auto* frame = view_->page()->findChild<AuthFrame*>();
    ASSERT_TRUE(frame) << location.toStdString();
    ASSERT_TRUE(frame->languageCorner() && frame->languageCorner()->languageSwitch()) << location.toStdString();
  }
}

TEST_F(AuthPagesTest, WithoutAGoodRememberedCodeTheInviteLinkIsAnOrdinarySignUp) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Three ways of having no usable code: none saved, one too short to be a code, and a well-formed
  // one saved eight days ago, a day past the week it is kept for.
  const struct {
    const char* name;
    std::function<void()> remember;
  } cases[] = {
      {"nothing remembered", [] {}},
      {"malformed", [&] { PendingInvite::save(prefs_.prefs(), QStringLiteral("QIV-12"), now); }},
      {"older than a week",
       [&] { PendingInvite::save(prefs_.prefs(), QStringLiteral("QIV-7K3M-9PQR"), now.addDays(-8)); }},
  };
  for (const auto& c : cases) {
    // Clears what the last case left in the preferences, so each case sees just what it remembers
    // itself.
    runTask(PendingInvite::clear(prefs_.prefs()));
    c.remember();
    // The last case's page is left as a person would: by its back arrow.
    if (auto* last = qobject_cast<LoginPage*>(view_->page())) {
      // The last page is in sign-up mode, where a move by the router counts as a back request and
      // would only change its mode. The back arrow really leaves. In the first case no sign-in
      // page is showing and this is skipped.
      click(last->frame()->backButton());
      ASSERT_TRUE(landsOn(QStringLiteral("/welcome")));
    }
    // The case's name in the query gives each round an address of its own on a route that is keyed
    // by location, so a page is not shared between cases.
    auto* page = open<LoginPage>(QStringLiteral("/login?mode=signup&as=invite&case=") + QString::fromUtf8(c.name));
    EXPECT_FALSE(page->invitee()) << c.name;
    ASSERT_TRUE(page->signUpForm());
    // The clinic field is what tells the two cards apart: an invitee's card has none, so finding
    // it shows that the ordinary sign-up was opened.
    EXPECT_NE(page->signUpForm()->field(QStringLiteral("clinic")), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace qiv
