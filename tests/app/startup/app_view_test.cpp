#include "app/startup/app_view.h"
#include "app/routing/navigation_guard.h"
#include "app/session/session_services.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/not_found_screen.h"
#include "support/qstring_printer.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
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
    view_.reset(buildAppView(registry()));
    view_->resize(1024, 700);
    view_->show();
    Router& router = static_cast<AppRoot*>(view_.get())->router();
    EXPECT_TRUE(waitUntil([&] { return !router.location().isEmpty() && !router.isNavigating(); }));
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
  // Until the home screen lands, its route shows the plain not-found page.
  EXPECT_NE(qobject_cast<NotFoundScreen*>(static_cast<AppRoot*>(view_.get())->currentPage()), nullptr);

  closeView();
  quit();
  backend_->stop();
  ASSERT_EQ(boot(), nullptr);
  Router& again = openView();
  EXPECT_EQ(again.location(), signedInAt);
}

}  // namespace
}  // namespace qiv::test
