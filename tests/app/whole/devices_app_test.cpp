// The devices page through the app's own wiring, on the local backend: in a
// clinic that approves its devices a second install waits, the owner
// approves it, names it, removes it and allows it again from the page; the
// device in use is never offered for removal; a manager sees the page
// without actions and a receptionist does not reach it.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/security/secure_storage.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/devices/device_request_banner.h"
#include "presentation/features/devices/devices_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QUrl>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Waits for a notice that is up and not already closing, takes its message, then closes it, so the
// next call reads the next step's notice and not this one. When none shows before the wait gives
// up, the result is empty and the caller's comparison fails.
QString devicesNotice(AppHarness& app) {
  QString text;
  AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(app.root()->window());
    if (host && host->current() && !host->current()->closing()) text = host->current()->request().message;
    return !text.isEmpty();
  });
  if (SnackBarHost* host = SnackBarHost::of(app.root()->window()); host && host->current())
    host->current()->close(false);
  return text;
}

// Reads the rows held by the backend, not what the app shows, so a match proves the server took
// the change. Callers dereference the result at once, so it is for devices that are already
// registered.
std::optional<Json> devicesRow(AppHarness& app, const QString& deviceId) {
  for (const Json& row : app.backend().rows(QStringLiteral("devices")))
    if (QString::fromStdString(row.value("device_id", std::string())) == deviceId) return row;
  // The id matched is device_id, the one the install chose. The row's own id is another field, and
  // that is the one the rename and approve calls take.
  return std::nullopt;
}

// Runs one sync to its end, with 30 s allowed, so that a row written through another client can
// reach this app.
void devicesSync(AppHarness& app) { runTask(app.registry().get<SyncEngine>().syncNow(), 30s); }

TEST(WholeAppDevices, TheOwnerApprovesNamesRemovesAndAllowsAgainASecondInstall) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  // The language is fixed before sign-in because the checks below compare English text word for
  // word.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  // The owner's own install is in; from now on the clinic holds new ones back.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !app.backend().rows(QStringLiteral("devices")).isEmpty(); }));
  // The whole row is read, one field is changed and the whole row is put back, so the clinic's
  // other settings stay as they were.
  Json settings = *app.backend().row(QStringLiteral("clinic_settings"), app.demoClinicId());
  settings["require_device_approval"] = true;
  app.backend().putRow(QStringLiteral("clinic_settings"), settings);

  // The receptionist signs in on a second machine.
  InMemorySecureStorage deskSecrets;
  // The second machine is a bare client on the same backend. It gets its own secret storage, apart
  // from the app's, and the storage is declared before the client that points to it, so it is
  // destroyed after it.
  BackendConfig config;
  config.baseUrl = app.backend().baseUrl();
  config.anonKey = app.backend().anonKey();
  BackendClient desk(config, &deskSecrets);
  const auto& receptionist = app.demoUser(QStringLiteral("receptionist"));
  runTask(
      desk.auth().signInWithPassword(receptionist.username + app.backend().syntheticDomain(), receptionist.password));
  // This is the registration a new install makes, called directly, so no second app has to run.
  // The platform sent here gives the card its first title further down.
  const Json registered = runTask(desk.rest().rpc(QStringLiteral("register_clinic_device"),
                                                  Json{{"p_device_id", "front-desk-pc"},
                                                       {"p_device_secret", "front-desk-pc-secret-0123456789abcdef"},
                                                       {"p_platform", "windows"},
                                                       {"p_app_version", "2.4.0"},
                                                       {"p_region", "voze"}}));
  // The default is false, so an answer without the field fails here too.
  ASSERT_EQ(registered.value("blocked", false), true) << "a new install waits";
  devicesSync(app);

  // Elsewhere in the app the owner is told, and Review leads to the page.
  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  // The banner is looked up once and the pointer is used again after the approval, to see its
  // count fall to zero.
  auto* banner = app.root()->window()->findChild<DeviceRequestBanner*>();
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return banner->isVisible(); }));
  EXPECT_EQ(banner->text()->text(), u"1 device is waiting for you") << "this install is not counted";
  app.click(banner->reviewButton());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/admin/devices"))) << app.location().toStdString();
  EXPECT_FALSE(banner->isVisible()) << "not on the devices page itself";
  auto* page = app.pageAs<DevicesPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(QStringLiteral("front-desk-pc")) != nullptr; }));
  // The id of this install can still be empty when the cards are up. The lookups of its card below
  // need it, so the test waits for it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->thisDeviceId().isEmpty(); }));
  DeviceCard* card = page->card(QStringLiteral("front-desk-pc"));
  // isVisibleTo asks whether the button would show if its card did, so the answer does not depend
  // on what is around the card.
  EXPECT_TRUE(card->approveButton()->isVisibleTo(card));
  // No name has been given yet, so the title comes from the platform: "windows" is shown as
  // "Windows".
  EXPECT_EQ(card->title()->text(), u"Windows");
  // The device in use is never offered for removal.
  ASSERT_TRUE(page->card(page->thisDeviceId()));
  EXPECT_FALSE(page->card(page->thisDeviceId())->actionButton()->isVisibleTo(page->card(page->thisDeviceId())));
  EXPECT_EQ(page->card(page->thisDeviceId())->note()->text(), u"You can't remove the device you're using.");
  EXPECT_FALSE(page->lockLine()->isVisibleTo(page)) << "the owner may manage devices";
  app.shootEveryLook(QStringLiteral("devices_app"), QStringLiteral("waiting"));
  // Page and card are looked up afresh after the pictures were taken in each look, instead of
  // relying on the earlier pointers.
  page = app.pageAs<DevicesPage>();
  card = page->card(QStringLiteral("front-desk-pc"));

  // Approving takes two clicks, the card's button and the dialog's confirmation. The test then
  // reads the notice first and the server's row after it.
  QTest::mouseClick(card->approveButton(), Qt::LeftButton);
  auto* ask = app.shownDialog<TeamConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(devicesNotice(app), u"Device approved.");
  // The default is true, so a row without the field counts as still blocked and the wait goes on.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return devicesRow(app, QStringLiteral("front-desk-pc"))->value("blocked", true) == false; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return banner->waiting() == 0; })) << "none waits once approved";
  // Visible is not enough: a click on a disabled button does nothing, so the test waits for both.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return card->renameButton()->isVisibleTo(card) && card->renameButton()->isEnabled();
  })) << "a clinic that approves its devices names them";

  // Named with spaces around it: the server keeps the name as normalised.
  QTest::mouseClick(card->renameButton(), Qt::LeftButton);
  auto* naming = app.shownDialog<QDialog>();
  ASSERT_NE(naming, nullptr);
  auto* field = naming->findChild<AppTextField*>(QStringLiteral("device:name"));
  ASSERT_NE(field, nullptr);
  // Spaces at both ends and three in the middle: the outer ones must go and the inner run must
  // become one, which gives "Reception PC".
  app.type(field->lineEdit(), QStringLiteral("  Reception   PC "));
  QTest::mouseClick(naming->findChild<OrvaneButton*>(QStringLiteral("device:saveName")), Qt::LeftButton);
  EXPECT_EQ(devicesNotice(app), u"Device renamed.");
  // The row is read straight after the notice with no wait, so the notice has to come after the
  // server has taken the name.
  EXPECT_EQ(devicesRow(app, QStringLiteral("front-desk-pc"))->value("display_name", std::string()), "Reception PC");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return card->title()->text() == u"Reception PC"; }));

  // The server holds to the 40 code points whoever calls it.
  const QString sixty = QString(60, QChar(u'س'));
  // Sent past the page with the app's own client, so no limit in the name field can do the
  // shortening.
  runTask(app.registry().get<BackendClient>().rest().rpc(
      QStringLiteral("rename_clinic_device"),
      Json{{"p_device_row", devicesRow(app, QStringLiteral("front-desk-pc"))->value("id", std::string())},
           {"p_name", sixty.toStdString()}}));
  EXPECT_EQ(
      QString::fromStdString(devicesRow(app, QStringLiteral("front-desk-pc"))->value("display_name", std::string())),
      sixty.left(40));

  // Removed, then allowed again.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return card->actionButton()->isVisibleTo(card) && card->actionButton()->isEnabled(); }));
  // One button serves both directions, and its text tells which one a click would take: "Remove"
  // now, "Allow again" once the device is out.
  EXPECT_EQ(card->actionButton()->text(), u"Remove");
  QTest::mouseClick(card->actionButton(), Qt::LeftButton);
  ask = app.shownDialog<TeamConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(devicesNotice(app), u"Device removed.");
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return devicesRow(app, QStringLiteral("front-desk-pc"))->value("revoked", false) == true; }));
  // An approval that reaches a device removed meanwhile leaves it out.
  const QString rowId =
      QString::fromStdString(devicesRow(app, QStringLiteral("front-desk-pc"))->value("id", std::string()));
  // The approval is sent directly with the row's id, as if it had been on its way while the device
  // was being removed. The status in the answer must map to "removed", and the row must stay
  // revoked.
  const Json late = runTask(app.registry().get<BackendClient>().rest().rpc(QStringLiteral("approve_clinic_device"),
                                                                           Json{{"p_device_row", rowId}}));
  EXPECT_EQ(deviceApprovalOutcomeOf(QString::fromStdString(late.value("status", std::string()))),
            DeviceApprovalOutcome::removed);
  EXPECT_EQ(devicesRow(app, QStringLiteral("front-desk-pc"))->value("revoked", false), true);
  // The click has to wait for the new text, since the same button meant removal a moment ago.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return card->actionButton()->text() == u"Allow again" && card->actionButton()->isEnabled(); }));
  QTest::mouseClick(card->actionButton(), Qt::LeftButton);
  ask = app.shownDialog<TeamConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(devicesNotice(app), u"Device allowed again.");
  // The default is now true, so a row without the field does not pass for an allowed device.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return devicesRow(app, QStringLiteral("front-desk-pc"))->value("revoked", true) == false; }));
}

TEST(WholeAppDevices, AManagerSeesThePageWithoutActionsAndAReceptionistDoesNotReachIt) {
  AppHarness app;
  // The harness is given a manager here, before the app starts, so the account is there to sign in
  // with.
  app.backend().addMember(app.demoClinicId(), QStringLiteral("kian.manager") + app.backend().syntheticDomain(),
                          QStringLiteral("manager-pass-1"), QStringLiteral("manager"), QStringLiteral("Kian Moradi"),
                          QStringLiteral("kian.manager"));
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signInWith(QStringLiteral("kian.manager"), QStringLiteral("manager-pass-1")));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/devices")));
  auto* page = app.pageAs<DevicesPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  // An empty list would make the loop below pass without checking a single card, so the test waits
  // for holders and not just for the load.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return page->board()->state().loaded && !page->board()->state().holders.isEmpty(); }));
  // The counterpart of the owner's test, where this line is hidden.
  EXPECT_TRUE(page->lockLine()->isVisibleTo(page));
  EXPECT_EQ(page->lockLine()->text(), u"Only the clinic owner can remove a device or allow one again.");
  for (const DeviceGroup& g : page->board()->state().holders) {
    DeviceCard* card = page->card(g.deviceId);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->actionButton()->isVisibleTo(card)) << g.deviceId.toStdString();
  }
  // Signed out through the auth client and not through a menu. The app has to notice by itself and
  // leave the page.
  runTask(app.registry().get<BackendClient>().auth().signOut(), 30s);
  // Either page will do as the landing place, but the app must also be settled before the next
  // sign-in begins.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QString path = QUrl(app.location()).path();
    return app.settled() && (path == u"/welcome" || path == u"/login");
  }));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  // The result is ignored on purpose, as arriving is not expected. What counts is the page that is
  // up once the app has settled.
  app.go(QStringLiteral("/admin/devices"));
  ASSERT_TRUE(app.waitSettled());
  EXPECT_EQ(app.pageAs<DevicesPage>(), nullptr) << app.location().toStdString();
}

}  // namespace
}  // namespace qiv::test
