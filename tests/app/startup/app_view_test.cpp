#include "app/startup/app_view.h"
#include "app/routing/navigation_guard.h"
#include "app/routing/notification_tap_router.h"
#include "app/session/session_services.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "l10n/app_localizations.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/not_found_screen.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace qiv::test {
namespace {

// The app's view over the wired services, driven as a user meets it: signed
// out it stands at the sign-in route, signed in it goes on into the app, and
// a restart without the network goes there from the stored session.
class AppViewTest : public StartupFixture {
 protected:
  void TearDown() override {
    view_.reset();
    StartupFixture::TearDown();
  }
  Router& openView() {
    // No splash over the pages: they are driven and photographed at once.
    view_.reset(buildAppView(registry(), {.minimumMs = 0, .fadeMs = 0}));
    view_->resize(1024, 700);
    view_->show();
    auto* root = static_cast<AppRoot*>(view_.get());
    Router& router = root->router();
    EXPECT_TRUE(waitUntil(
        [&] { return !router.location().isEmpty() && !router.isNavigating() && root->splashGate()->done(); }));
    return router;
  }
  void closeView() { view_.reset(); }

  std::unique_ptr<QWidget> view_;
};

TEST_F(AppViewTest, SignedOutAtTheSignInRouteThenIntoTheAppAndBackAfterARestart) {
  ASSERT_EQ(boot(), nullptr);
  Router& router = openView();
  // A device that never held a clinic's data welcomes; it has no sign-in yet.
  EXPECT_TRUE(router.location() == u"/welcome" || router.location() == u"/login") << router.location().toStdString();

  runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
  ASSERT_TRUE(waitUntil([&] { return registry().get<SessionServices>().sessionClinic() == clinicA_.clinicId; }));
  router.refresh();
  ASSERT_TRUE(waitUntil([&] { return !router.isNavigating() && !NavigationGuard::isPublic(router.location()); }))
      << router.location().toStdString();
  const QString signedInAt = router.location();
  EXPECT_EQ(signedInAt, QStringLiteral("/home"));
  EXPECT_NE(qobject_cast<OrvaneHomePage*>(static_cast<AppRoot*>(view_.get())->currentPage()), nullptr);

  closeView();
  quit();
  backend_->stop();
  ASSERT_EQ(boot(), nullptr);
  Router& again = openView();
  EXPECT_EQ(again.location(), signedInAt);
}

// A person at the device: from the welcome page to the sign-in page, the
// e-mail and password typed key by key, Enter, and the app's shell around
// the home route.
TEST_F(AppViewTest, SignInByTypingOnTheSignInPageReachesTheShell) {
  ASSERT_EQ(boot(), nullptr);
  Router& router = openView();
  auto* root = static_cast<AppRoot*>(view_.get());
  if (router.location() == u"/welcome") {
    QWidget* signIn = root->currentPage()->findChild<QWidget*>(QStringLiteral("welcome:signIn"));
    ASSERT_TRUE(signIn);
    auto* button = qobject_cast<QAbstractButton*>(signIn);
    if (!button) button = signIn->findChild<QAbstractButton*>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  ASSERT_TRUE(waitUntil([&] { return router.location().startsWith(u"/login") && !router.isNavigating(); }))
      << router.location().toStdString();
  auto* login = qobject_cast<LoginPage*>(root->currentPage());
  ASSERT_TRUE(login);
  auto* identifier = login->findChild<AppTextField*>(QStringLiteral("login:identifier"));
  auto* password = login->findChild<AppTextField*>(QStringLiteral("login:password"));
  ASSERT_TRUE(identifier && password);

  view_->activateWindow();
  QApplication::setActiveWindow(view_.get());
  identifier->lineEdit()->setFocus();
  QTest::keyClicks(identifier->lineEdit(), clinicA_.email);
  QTest::keyClick(identifier->lineEdit(), Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return password->lineEdit()->hasFocus(); }))
      << "Tab moves to the password; focus is on "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
  QTest::keyClicks(password->lineEdit(), clinicA_.password);
  QTest::keyClick(password->lineEdit(), Qt::Key_Return);

  ASSERT_TRUE(waitUntil([&] { return registry().get<SessionServices>().sessionClinic() == clinicA_.clinicId; }))
      << AppLogger::recentLines().join(u'\n').toStdString();
  ASSERT_TRUE(waitUntil([&] { return router.location() == u"/home" && !router.isNavigating(); }))
      << router.location().toStdString();
  auto* frame = view_->findChild<ShellFrame*>();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(waitUntil([&] { return frame->rail()->isVisible(); }));
  EXPECT_EQ(frame->rail()->selectedIndex(), 0);
  // The home, named in the app's language (Persian on a new device); its greeting stands in for the header.
  EXPECT_EQ(frame->title(), QStringLiteral("خانه"));
  EXPECT_TRUE(frame->header()->isHidden());
  EXPECT_FALSE(frame->rail()->destinations().isEmpty());
  QTest::qWait(100);
  savePicture(view_->grab(), qiv::test::testBuildDir() + QStringLiteral("/../shots/app_signed_in.png"));

  // A tapped notification opens its screen over the page the member is on.
  registry().get<TapRouteSource>().request(QStringLiteral("/patients"));
  ASSERT_TRUE(waitUntil([&] { return router.location() == u"/patients" && !router.isNavigating(); }))
      << router.location().toStdString();
  EXPECT_EQ(router.entries().size(), 2);
}

}  // namespace
}  // namespace qiv::test
