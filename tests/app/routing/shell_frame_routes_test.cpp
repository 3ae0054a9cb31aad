#include "app/routing/navigation_guard.h"
#include "app/routing/patient_mode_state.h"
#include "app/session/session_services.h"
#include "app/startup/app_view.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "l10n/app_localizations.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/navigation/alert_bell.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/not_found_screen.h"
#include "presentation/features/sync_status/sync_progress_overlay.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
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
  // No splash over the pages: the last of them is photographed at once.
  view_.reset(buildAppView(registry(), {.minimumMs = 0, .fadeMs = 0}));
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
  EXPECT_NE(qobject_cast<OrvaneHomePage*>(static_cast<AppRoot*>(view_.get())->currentPage()), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !frame->rail()->isHidden(); }));
  EXPECT_EQ(frame->rail()->selectedIndex(), 0);
  // The home greets the member in place of the header's title.
  EXPECT_TRUE(frame->header()->isHidden());
  EXPECT_NE(frame->title(), QStringLiteral("/home"));
  EXPECT_FALSE(frame->rail()->destinations().isEmpty());

  auto* patients = frame->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/patients"));
  ASSERT_TRUE(patients);
  QTest::mouseClick(patients, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return router.location().startsWith(u"/patients") && !router.isNavigating(); }));
  ASSERT_TRUE(waitUntil([&] { return static_cast<AppRoot*>(view_.get())->splashGate()->done(); }));
  savePicture(view_->grab(), qiv::test::testBuildDir() + QStringLiteral("/../shots/app_patients_en.png"));
}

// What later subsystems plug in, as a test sets it.
struct SwitchedPatientMode : PatientModeState {
  bool on = false;
  bool active() const override { return on; }
  void set(bool value) {
    on = value;
    Q_EMIT activeChanged(value);
  }
};
template <typename Feed>
struct SetCount : Feed {
  int n = 0;
  int count() const override { return n; }
  void set(int value) {
    n = value;
    Q_EMIT this->countChanged(value);
  }
};

// The seams as the app wires them: the bells follow the alert centre's feed,
// the account button the support inbox's (silent for a patient at the
// kiosk), and the sync banner steps aside while patient mode is on.
TEST_F(ShellFrameRoutesTest, TheShellFollowsTheAlertSupportAndPatientModeSeams) {
  SwitchedPatientMode* patientMode = nullptr;
  SetCount<AlertFeed>* alerts = nullptr;
  SetCount<SupportUnreadFeed>* support = nullptr;
  StartupPlatform p = platform();
  p.overrides = [&](ServiceRegistry& r) {
    auto mode = std::make_unique<SwitchedPatientMode>();
    patientMode = mode.get();
    r.registerSingleton<PatientModeState>(std::move(mode));
    auto a = std::make_unique<SetCount<AlertFeed>>();
    alerts = a.get();
    r.registerSingleton<AlertFeed>(std::move(a));
    auto s = std::make_unique<SetCount<SupportUnreadFeed>>();
    support = s.get();
    r.registerSingleton<SupportUnreadFeed>(std::move(s));
  };
  ASSERT_EQ(boot(std::move(p)), nullptr);
  runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
  ASSERT_TRUE(waitUntil([&] { return registry().get<SessionServices>().sessionClinic() == clinicA_.clinicId; }));
  view_.reset(buildAppView(registry()));
  view_->resize(1280, 760);
  view_->show();
  Router& router = static_cast<AppRoot*>(view_.get())->router();
  ASSERT_TRUE(waitUntil([&] { return router.location() == u"/home" && !router.isNavigating(); }));
  auto* frame = view_->findChild<ShellFrame*>();
  auto* overlay = view_->findChild<SyncProgressOverlay*>();
  ASSERT_TRUE(frame && overlay && patientMode && alerts && support);
  ASSERT_TRUE(waitUntil([&] { return frame->railBell()->isVisible(); }));

  alerts->set(4);
  EXPECT_EQ(frame->railBell()->unread(), 4);
  EXPECT_EQ(frame->railBell()->toolTip(), AlertBell::countSentence(4, AppLocalizations::of(frame).isPersian()));
  support->set(2);
  EXPECT_EQ(frame->rail()->accountButton()->supportUnread(), 2);

  EXPECT_FALSE(overlay->kioskActive());
  patientMode->set(true);
  EXPECT_TRUE(overlay->kioskActive());
  EXPECT_EQ(frame->rail()->accountButton()->supportUnread(), 0) << "no badge for a patient";
  patientMode->set(false);
  EXPECT_FALSE(overlay->kioskActive());
  EXPECT_EQ(frame->rail()->accountButton()->supportUnread(), 2);
}

}  // namespace
}  // namespace qiv::test
