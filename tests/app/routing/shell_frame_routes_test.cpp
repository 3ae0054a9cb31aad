#include "app/routing/navigation_guard.h"
#include "app/session/session_services.h"
#include "app/startup/app_view.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/not_found_screen.h"
#include "support/qstring_printer.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QTest>

namespace qiv::test {
namespace {

// The app as wired: the shell's frame stands around the routed pages, shows
// no chrome on the sign-in pages, and once the member is in, the rail of the
// member's destinations around the home route (the not-found page until the
// home screen lands).
class ShellFrameRoutesTest : public StartupFixture {
 protected:
  void TearDown() override {
    view_.reset();
    StartupFixture::TearDown();
  }
  std::unique_ptr<QWidget> view_;
};

TEST_F(ShellFrameRoutesTest, ChromeOnlyForTheSignedInMember) {
  ASSERT_EQ(boot(), nullptr);
  view_.reset(buildAppView(registry()));
  view_->resize(1280, 760);
  view_->show();
  Router& router = static_cast<AppRoot*>(view_.get())->router();
  ASSERT_TRUE(waitUntil([&] { return !router.location().isEmpty() && !router.isNavigating(); }));
  auto* frame = view_->findChild<ShellFrame*>();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->rail()->isHidden()) << router.location().toStdString();

  runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
  ASSERT_TRUE(waitUntil([&] { return registry().get<SessionServices>().sessionClinic() == clinicA_.clinicId; }));
  router.refresh();
  ASSERT_TRUE(waitUntil([&] { return !router.isNavigating() && router.location() == u"/home"; }))
      << router.location().toStdString();
  EXPECT_NE(qobject_cast<NotFoundScreen*>(static_cast<AppRoot*>(view_.get())->currentPage()), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !frame->rail()->isHidden(); }));
  EXPECT_EQ(frame->rail()->selectedIndex(), 0);
  EXPECT_FALSE(frame->rail()->destinations().isEmpty());

  auto* patients = frame->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/patients"));
  ASSERT_TRUE(patients);
  QTest::mouseClick(patients, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return router.location().startsWith(u"/patients") && !router.isNavigating(); }));
  QTest::qWait(1200);  // past the opening splash
  view_->grab().save(QStringLiteral(QIV_TEST_BUILD_DIR "/../shots/app_patients_en.png"));
}

}  // namespace
}  // namespace qiv::test
