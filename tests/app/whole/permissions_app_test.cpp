// The two permission pages through the app's own wiring, on the local
// backend: the owner blocks a capability for receptionists from the team
// page's "Roles & permissions" and a receptionist's device loses it after
// sync; the owner allows it again for one receptionist only, then clears
// that member's exceptions; a manager sees both pages read-only.

#include "core/locale/locale_cubit.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"
#include "data/team/offline_clinic_role_repository.h"
#include "presentation/features/permissions/admin_roles_page.h"
#include "presentation/features/permissions/member_permissions_page.h"
#include "presentation/features/permissions/permission_controls.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/sync_status/sync_progress_overlay.h"
#include "presentation/features/team/admin_shell_page.h"
#include "presentation/features/team/admin_team_view.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_member_tile.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "support/team_rows.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QMenu>
#include <QUrl>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Both tests compare captions, notes and notices with English literals, so they call this after
// start() and before anything is read from a page.
void permissionsEnglish(AppHarness& app) {
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  QApplication::processEvents();
}

// Null means the route was refused or another page stands there, and callers assert on it. After a
// wait that timed out the view is returned all the same, so a non-null result says only that the
// page was reached.
AdminTeamView* permissionsTeamView(AppHarness& app) {
  if (!app.go(QStringLiteral("/admin/team"))) return nullptr;
  auto* page = app.pageAs<AdminShellPage>();
  if (!page) return nullptr;
  AdminTeamView* view = page->view();
  AppHarness::waitUntil([&] { return !view->showsLoading() && view->cubit()->state().pendingLoaded; });
  return view;
}

// The snack bar's text once one shows.
QString permissionsNotice(AppHarness& app) {
  // Copied inside the wait, so the text outlives the notice it came from. It stays empty on a
  // timeout, and the caller's comparison then fails.
  QString text;
  AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(app.root()->window());
    if (host && host->current()) text = host->current()->request().message;
    return !text.isEmpty();
  });
  return text;
}

// Needed between two actions that each show a notice: permissionsNotice takes whatever text is
// current, so an old notice left standing would be read as the answer to the next action. A window
// with no host counts as dismissed.
void permissionsDismissNotice(AppHarness& app) {
  if (SnackBarHost* host = SnackBarHost::of(app.root()->window()))
    if (host->current()) host->current()->close(false);
  AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(app.root()->window());
    return !host || !host->current();
  });
}

// Picks `choice` in the cell's menu, as a click on the item does.
bool permissionsChoose(PermissionMatrixCell* cell, const char* choice) {
  // The menu opens in answer to the click, so it is waited for before its items are looked up.
  QTest::mouseClick(cell, Qt::LeftButton);
  if (!AppHarness::waitUntil([&] { return cell->openMenu() && cell->openMenu()->isVisible(); })) return false;
  QMenu* menu = cell->openMenu();
  // Items are found by object name, "choice:block" for instance, so the lookup does not depend on
  // the language shown.
  QAction* item = menu->findChild<QAction*>(QStringLiteral("choice:") + QLatin1String(choice));
  if (!item) return false;
  menu->setActiveAction(item);
  // trigger() fires the action without a mouse release in the menu, so the menu has to be closed
  // by hand. A true result means only that the item was triggered; the save or the question that
  // follows is waited for by the caller.
  item->trigger();
  menu->close();
  return true;
}

// Waits for a confirmation dialog on screen, null on a timeout. Hidden ones are skipped, because
// an answered dialog can remain a child of the window for a while.
TeamConfirmDialog* permissionsConfirm(AppHarness& app) {
  TeamConfirmDialog* found = nullptr;
  AppHarness::waitUntil([&] {
    for (auto* d : app.root()->window()->findChildren<TeamConfirmDialog*>())
      if (d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

// Reads the backend's own row, so a comparison proves what was sent and not merely what the page
// shows. No row gives an empty map.
CapabilityMap permissionsOfRow(const std::optional<Json>& row, const char* column) {
  if (!row) return {};
  return parseCapabilities(row->value(column, Json()));
}

// The steps build on one another: the role's block is what the member's page first reports, the
// member's exception then overrides it, and clearing the exception needs one to be there. Results
// are checked in the cubit's state, in the widgets and in the backend's row.
TEST(WholeAppPermissions, TheOwnerChangesARoleAndOneMembersExceptionsAndTheReceptionistsDeviceFollows) {
  AppHarness app;
  const QString clinic = app.demoClinicId();
  // Added before the app starts, so the member already exists when the owner's device first
  // downloads the clinic. Its memberId later finds the tile, the route and the backend row.
  const BackendStandIn::Account desk =
      app.backend().addMember(clinic, QStringLiteral("sara.desk@clinic.test"), QStringLiteral("desk-pass-1"),
                              QStringLiteral("receptionist"), QStringLiteral("Sara Rahimi"));
  ASSERT_TRUE(app.start());
  permissionsEnglish(app);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  // Wide enough for the grid, which wide() confirms below; the manager's test uses 900 and gets
  // the narrow layout.
  app.root()->window()->resize(1280, 900);

  // The receptionist's own device follows its role's column through sync.
  QTemporaryDir deskHome;
  // Declaration order matters: locals are destroyed in reverse, so the repository goes before the
  // device it refers to, and the device before the folder holding its database.
  SyncedDevice deskDevice(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), desk,
                          UserRole::receptionist);
  OfflineClinicRoleRepository deskRoles(*deskDevice.db, deskDevice.session, *deskDevice.engine);
  deskDevice.sync();
  // Called once, after the first sync. Following the later sync the test only waits for the
  // session's rights to change.
  runTask(deskRoles.primeSession());
  // The starting point: without it, the later check that the right is gone could pass with no
  // change having arrived.
  ASSERT_TRUE(MemberRights::of(deskDevice.session).can(Capability::schedulingWrite, {.ignoreScope = true}));

  // From the team page's "Roles & permissions": the grid, as the window is wide.
  AdminTeamView* team = permissionsTeamView(app);
  ASSERT_NE(team, nullptr) << app.location().toStdString();
  app.click(team->rolesButton());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/admin/roles"))) << app.location().toStdString();
  auto* roles = app.pageAs<AdminRolesPage>();
  ASSERT_NE(roles, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !roles->cubit()->state().loading; }));
  ASSERT_TRUE(roles->wide());
  // This pointer is read again after the save, so the test relies on the grid updating its cells
  // in place.
  PermissionMatrixCell* cell = roles->cell(UserRole::receptionist, Capability::schedulingWrite);
  ASSERT_TRUE(cell->interactive());
  EXPECT_FALSE(roles->cell(UserRole::receptionist, Capability::transferOwnership)->interactive())
      << "owner-only cells never change";

  ASSERT_TRUE(permissionsChoose(cell, "block"));
  // The notice is also the signal that the save ended: the state and the backend row below are
  // read with no further wait.
  EXPECT_EQ(permissionsNotice(app), u"Saved: \u201CBook & change appointments\u201D is now blocked for Receptionist.");
  permissionsDismissNotice(app);
  // The whole map is compared, so the role must hold this one entry and no copies of the defaults
  // for other capabilities.
  EXPECT_EQ(roles->cubit()->state().matrixFor(UserRole::receptionist),
            std::optional(CapabilityMap{{QStringLiteral("schedulingWrite"), false}}));
  // A role's row id is the clinic's id, a colon and the role's code.
  EXPECT_EQ(
      permissionsOfRow(app.backend().row(QStringLiteral("clinic_roles"), clinic + QStringLiteral(":receptionist")),
                       "permissions"),
      (CapabilityMap{{QStringLiteral("schedulingWrite"), false}}));
  // The setting has three values: empty when the clinic set nothing, true for allowed, false for
  // blocked. Comparing with optional(false) tells blocked from not set.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cell->cell().clinicSetting == std::optional(false); }));
  ASSERT_TRUE(roles->resetButton(UserRole::receptionist)->isVisible()) << "the column says it changed";

  deskDevice.sync();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !MemberRights::of(deskDevice.session).can(Capability::schedulingWrite, {.ignoreScope = true});
  })) << "the receptionist's device loses the right after sync";

  app.shootEveryLook(QStringLiteral("permissions_app"), QStringLiteral("roles_grid"));
  // Every role's name fits its column, word by word, in both languages.
  for (const bool fa : {false, true}) {
    app.setLook(fa, false);
    for (const UserRole role : AdminRolesState::roles()) {
      QLabel* header = roles->roleHeader(role);
      ASSERT_TRUE(AppHarness::waitUntil([&] { return header->isVisible() && !header->text().isEmpty(); }));
      // A name of several words may wrap at its spaces, so each word is measured alone against the
      // header's inner width.
      for (const QString& word : header->text().split(u' ', Qt::SkipEmptyParts))
        EXPECT_LE(header->fontMetrics().horizontalAdvance(word), header->contentsRect().width())
            << word.toStdString() << (fa ? " (Persian)" : "");
    }
  }
  // Back to English and the light look, as the texts compared from here on are English.
  app.setLook(false, false);

  // Blocking the day-to-day screens asks first; Cancel sends nothing.
  ASSERT_TRUE(permissionsChoose(roles->cell(UserRole::receptionist, Capability::clinicAccess), "block"));
  TeamConfirmDialog* ask = permissionsConfirm(app);
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
  // Cancel should cause nothing, so there is no result to wait for; handling the queued events
  // gives a wrongly started save the chance to show in the state.
  QApplication::processEvents();
  EXPECT_FALSE(roles->cubit()->state().busyKey);
  // This tests that the optional is empty, not that its value is false: a stored block would hold
  // false and still fail here.
  EXPECT_FALSE(roles->cubit()->state().cellFor(UserRole::receptionist, Capability::clinicAccess).clinicSetting);

  // One receptionist only gets the right back, from their row's Permissions.
  team = permissionsTeamView(app);
  ASSERT_NE(team, nullptr);
  // The member list may fill in after the view is ready, so the tile is waited for before its
  // actions are read.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return team->memberTile(desk.memberId) != nullptr; }));
  ASSERT_TRUE(team->memberTile(desk.memberId)->actions.contains(TeamAction::permissions));
  ASSERT_TRUE(chooseTeamAction(team, desk.memberId, TeamAction::permissions));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/admin/team/") + desk.memberId + QStringLiteral("/permissions")))
      << app.location().toStdString();
  auto* member = app.pageAs<MemberPermissionsPage>();
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return member->cubit()->state().roleMatrix.has_value(); }));
  // The role's rights come before the member's own reads end; until they have,
  // the bar takes no choice (a click on two busy cores fell there).
  ASSERT_TRUE(app.waitIdle());
  // The role's block does not count as a personal exception, so the count begins at none although
  // the right is already refused.
  EXPECT_EQ(member->pill()->text(), u"No personal exceptions");
  EXPECT_FALSE(member->stateChip(Capability::schedulingWrite)->allowed()) << "the role blocks it";
  EXPECT_EQ(member->rowNote(Capability::schedulingWrite)->text(),
            u"This role does not allow it (the clinic's own setting)");
  QTest::mouseClick(member->bar(Capability::schedulingWrite)->segment(PermissionChoice::allow), Qt::LeftButton);
  // The characters around the name are Unicode's first strong isolate and its closing mark; they
  // keep a name written in the other direction from reordering the sentence.
  EXPECT_EQ(permissionsNotice(app),
            u"Saved: \u201CBook & change appointments\u201D is now allowed for \u2068Sara "
            u"Rahimi\u2069.");
  permissionsDismissNotice(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return member->pill()->text() == u"1 personal exception"; }));
  EXPECT_TRUE(member->stateChip(Capability::schedulingWrite)->allowed());
  // The exception lives in the member's own row. The role's entry is still false, so the allowed
  // chip above shows that the member's true wins over it.
  EXPECT_EQ(permissionsOfRow(app.backend().row(QStringLiteral("clinic_members"), desk.memberId), "capabilities"),
            (CapabilityMap{{QStringLiteral("schedulingWrite"), true}}));
  app.shootEveryLook(QStringLiteral("permissions_app"), QStringLiteral("member"), 900);

  // Clearing every exception puts the member back on the role's column.
  app.click(member->clearAllButton());
  ask = permissionsConfirm(app);
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(permissionsNotice(app),
            u"\u2068Sara Rahimi\u2069 follows the Receptionist role again, with no personal exceptions.");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return member->pill()->text() == u"No personal exceptions"; }));
  // Empty, not schedulingWrite set to false: clearing removes the entries, since a copied false
  // would itself be an exception and would no longer follow the role.
  EXPECT_TRUE(
      permissionsOfRow(app.backend().row(QStringLiteral("clinic_members"), desk.memberId), "capabilities").isEmpty());
}

TEST(WholeAppPermissions, AManagerSeesBothPagesReadOnly) {
  AppHarness app;
  // The last argument is the bare user name, which signInWith takes below in place of the full
  // address.
  app.backend().addMember(app.demoClinicId(), QStringLiteral("kian.manager") + app.backend().syntheticDomain(),
                          QStringLiteral("manager-pass-1"), QStringLiteral("manager"), QStringLiteral("Kian Moradi"),
                          QStringLiteral("kian.manager"));
  ASSERT_TRUE(app.start());
  permissionsEnglish(app);
  ASSERT_TRUE(app.signInWith(QStringLiteral("kian.manager"), QStringLiteral("manager-pass-1")));
  app.root()->window()->resize(900, 900);
  // The first download's panel goes once the clinic's records are in.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Looked up afresh on each poll, as the panel may be deleted meanwhile; gone and hidden both
    // count as finished.
    auto* panel = app.root()->window()->findChild<SyncFirstDownloadPanel*>();
    return !panel || !panel->isVisible();
  }));

  ASSERT_TRUE(app.go(QStringLiteral("/admin/roles")));
  auto* roles = app.pageAs<AdminRolesPage>();
  ASSERT_NE(roles, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !roles->cubit()->state().loading; }));
  // In the narrow layout the choices are bars for one role, not grid cells, so the loop below asks
  // for roleBar and not cell.
  EXPECT_FALSE(roles->wide());
  ASSERT_NE(roles->note(), nullptr);
  EXPECT_EQ(roles->note()->text(),
            u"Only the clinic owner can change permissions. You are seeing what the clinic has set.");
  for (Capability capability : capabilitiesInDisplayOrder())
    if (PermissionChoiceBar* bar = roles->roleBar(capability); bar->isVisibleTo(roles))
      EXPECT_FALSE(bar->segment(PermissionChoice::block)->isEnabled()) << code(capability).toStdString();
  app.shootEveryLook(QStringLiteral("permissions_app"), QStringLiteral("roles_manager_narrow"));

  QString receptionist;
  // Any receptionist will do; with several rows the last one is taken.
  for (const Json& row : app.backend().rows(QStringLiteral("clinic_members")))
    if (row.value("role", std::string()) == "receptionist") receptionist = QString::fromStdString(row.value("id", ""));
  ASSERT_FALSE(receptionist.isEmpty());
  ASSERT_TRUE(app.go(QStringLiteral("/admin/team/") + receptionist + QStringLiteral("/permissions")));
  auto* member = app.pageAs<MemberPermissionsPage>();
  ASSERT_NE(member, nullptr);
  // The banner and buttons below depend on who the member is, so the wait is for the member's
  // record.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return member->cubit()->state().member.has_value(); }));
  ASSERT_NE(member->banner(), nullptr);
  EXPECT_EQ(member->banner()->text(),
            u"Only the clinic owner can change permissions. You are seeing what the clinic has set.");
  EXPECT_FALSE(member->clearAllButton()->isVisibleTo(member));
  EXPECT_FALSE(member->bar(Capability::auditRead)->segment(PermissionChoice::allow)->isEnabled());
  // The caption names the role of the member being viewed, not that of the manager signed in.
  EXPECT_EQ(member->rolesButton()->text(), u"See what the Receptionist role may do");
}

}  // namespace
}  // namespace qiv::test
