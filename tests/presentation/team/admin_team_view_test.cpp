// The team page's body over a roster the test holds: rows in roster order
// with their tags and menus, the shield where there is nothing to do, the
// invitations with their revoke rule, the invite flow opened by the route,
// and the page and the wizard in English and Persian, light and dark.

#include "presentation/features/team/admin_team_view.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/team/invite_wizard.h"
#include "presentation/features/team/share_code_dialog.h"
#include "presentation/features/team/team_member_row.h"
#include "presentation/features/team/team_pending_row.h"
#include "support/team_fakes.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

struct ViewRig {
  TeamFakeMembers members;
  TeamFakeProviders providers;
  TeamViewer viewer{QStringLiteral("user-own"), true, true};
  QStringList pushed;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AdminTeamView* view = nullptr;

  ViewRig() {
    ClinicMember owner = teamMember(QStringLiteral("own"), UserRole::owner, QStringLiteral("Parisa Kamali"),
                                    MemberStatus::active, true, QStringLiteral("p1"));
    owner.isOwner = true;
    ClinicMember assistant = teamMember(QStringLiteral("as"), UserRole::assistant, QStringLiteral("Roya Farahani"));
    assistant.assignedDoctorMemberIds = {QStringLiteral("doc"), QStringLiteral("left")};
    members.roster = {
        teamMember(QStringLiteral("rec"), UserRole::receptionist, QStringLiteral("Sima Rad")),
        teamMember(QStringLiteral("doc"), UserRole::dentist, QString(), MemberStatus::active, true,
                   QStringLiteral("p2")),
        owner,
        assistant,
        teamMember(QStringLiteral("mgr"), UserRole::manager, QStringLiteral("Kian Moradi"), MemberStatus::disabled),
        teamMember(QStringLiteral("new"), UserRole::dentist, QStringLiteral("Omid Saberi"), MemberStatus::active, true),
    };
    providers.providers = {
        Provider{QStringLiteral("p1"), QStringLiteral("Parisa Kamali"), QStringLiteral("DDS"), std::nullopt, true},
        Provider{QStringLiteral("p2"), QStringLiteral("Ali Tehrani"), QString(), std::nullopt, true},
        Provider{QStringLiteral("p3"), QStringLiteral("Bahar Nouri"), QString(), std::nullopt, true}};
    members.pending = {
        PendingInvitation{QStringLiteral("i-rec"),
                          UserRole::receptionist,
                          false,
                          QStringLiteral("Mina"),
                          QStringLiteral("09121234567"),
                          {},
                          DateTime::now().add(std::chrono::hours(72))},
        PendingInvitation{QStringLiteral("i-mgr"), UserRole::manager, false, {}, {}, {}, DateTime::utc(2020, 1, 1)}};
  }

  void build(bool openInvite = false) {
    AdminTeamViewServices s;
    s.makeCubit = [this] {
      AdminTeamServices services;
      services.members = &members;
      services.providers = &providers;
      return std::make_unique<AdminTeamCubit>(std::move(services));
    };
    s.viewer = [this] { return viewer; };
    s.canSee = [](const QString&) { return true; };
    s.push = [this](const QString& location) { pushed.append(location); };
    s.go = [this](const QString& location) { pushed.append(QStringLiteral("go ") + location); };
    s.clinicName = [] { return QStringLiteral("Nika Dental"); };
    view = new AdminTeamView(std::move(s), openInvite, window.get());
    window->resize(760, 980);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->show();
    waitForCondition([&] { return !view->showsLoading() && view->cubit()->state().pendingLoaded; });
    QApplication::processEvents();
  }
};

TEST(TeamView, RowsFollowRosterOrderWithTheirTagsShieldsAndMenus) {
  ViewRig rig;
  rig.build();
  EXPECT_EQ(rig.view->memberOrder(), (QStringList{QStringLiteral("own"), QStringLiteral("doc"), QStringLiteral("new"),
                                                  QStringLiteral("as"), QStringLiteral("rec"), QStringLiteral("mgr")}));
  TeamMemberRow* doc = rig.view->rowOf(QStringLiteral("doc"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->label(), u"Ali Tehrani") << "nameless: the provider's name";
  EXPECT_EQ(doc->tags(),
            (QStringList{QStringLiteral("Provider"), QStringLiteral("Schedule: ") + isolatedText(u"Ali Tehrani")}));
  EXPECT_TRUE(rig.view->rowOf(QStringLiteral("new"))->tags().contains(QStringLiteral("Not linked to the schedule")));
  const QStringList assistantTags = rig.view->rowOf(QStringLiteral("as"))->tags();
  EXPECT_TRUE(assistantTags.value(0).startsWith(u"Assists "));
  EXPECT_TRUE(assistantTags.value(0).contains(u"No longer on the team"));
  EXPECT_TRUE(assistantTags.contains(QStringLiteral("A linked provider has left or isn't on the schedule")));
  EXPECT_TRUE(rig.view->rowOf(QStringLiteral("mgr"))->tags().contains(QStringLiteral("Disabled")));
  EXPECT_TRUE(rig.view->rowOf(QStringLiteral("rec"))->lastCheckIn().isEmpty()) << "no device check-in";
  EXPECT_EQ(rig.view->rowOf(QStringLiteral("own"))->actions(),
            (QList<TeamAction>{TeamAction::toggleProvider, TeamAction::linkProvider, TeamAction::myPermissions}));

  // A manager looking: the owner's row and a disabled manager show the shield.
  rig.viewer = TeamViewer{QStringLiteral("user-x"), false, false};
  rig.view->refresh();
  EXPECT_TRUE(rig.view->rowOf(QStringLiteral("own"))->showsShield());
  EXPECT_EQ(rig.view->rowOf(QStringLiteral("own"))->shieldTip(),
            u"The owner's role and permissions can't be changed here.");
  EXPECT_TRUE(rig.view->rowOf(QStringLiteral("mgr"))->showsShield());
  EXPECT_EQ(rig.view->rowOf(QStringLiteral("mgr"))->shieldTip(),
            u"Only the owner can make someone a manager or change a manager.");
  // A manager's invitation has no Revoke for a viewer who is not the owner.
  EXPECT_TRUE(rig.view->pendingRowOf(QStringLiteral("i-mgr"))->revokeButton()->isHidden());
  EXPECT_FALSE(rig.view->pendingRowOf(QStringLiteral("i-rec"))->revokeButton()->isHidden());
  EXPECT_TRUE(rig.view->pendingRowOf(QStringLiteral("i-mgr"))->subtitle().contains(u"Expired "));
  EXPECT_TRUE(rig.view->pendingRowOf(QStringLiteral("i-mgr"))->subtitleIsError());

  // Permissions push the member's permissions page; a menu item runs its flow.
  QMenu* menu = rig.view->rowOf(QStringLiteral("rec"))->menu();
  QAction* permissions = menu->findChild<QAction*>(QStringLiteral("action:%1").arg(int(TeamAction::permissions)));
  ASSERT_NE(permissions, nullptr);
  permissions->trigger();
  ASSERT_TRUE(waitForCondition([&] { return !rig.pushed.isEmpty(); }));
  EXPECT_EQ(rig.pushed.value(0), u"/admin/team/rec/permissions");
}

TEST(TeamView, ActivateRunsGuardedAndTheRowsSpinnerGivesWayToItsMenuAgain) {
  ViewRig rig;
  rig.build();
  rig.members.callsGated = true;
  rig.members.refuse = QStringLiteral("owner_only");
  auto flow = rig.view->runAction(QStringLiteral("mgr"), TeamAction::activate);
  ASSERT_TRUE(waitForCondition([&] { return rig.view->rowOf(QStringLiteral("mgr"))->showsSpinner(); }));
  rig.members.callGate.open();
  runTask(std::move(flow));
  EXPECT_FALSE(rig.view->rowOf(QStringLiteral("mgr"))->showsSpinner());
  EXPECT_EQ(rig.members.calls, QStringList{QStringLiteral("activate mgr")});
}

TEST(TeamView, TheRouteOpensTheWizardOnceAndAMintedCodeShowsTheShareDialog) {
  ViewRig rig;
  rig.build(true);
  InviteWizard* wizard = nullptr;
  ASSERT_TRUE(waitForCondition([&] {
    wizard = rig.window->findChild<InviteWizard*>();
    return wizard && wizard->isVisible();
  }));
  rig.view->refresh();
  QApplication::processEvents();
  EXPECT_EQ(rig.window->findChildren<InviteWizard*>().size(), 1) << "a rebuild opens nothing more";
  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral("Mina Karimi"));
  QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  ShareCodeDialog* share = nullptr;
  ASSERT_TRUE(waitForCondition([&] {
    share = rig.window->findChild<ShareCodeDialog*>();
    return share && share->isVisible();
  }));
  EXPECT_EQ(share->shownCode(), u"QIV-7K3M-9PQ1");
  EXPECT_EQ(rig.members.reads, 2) << "the list is read again after the invitation";
  QTest::mouseClick(share->doneButton(), Qt::LeftButton);
}

TEST(TeamView, ThePageAndTheWizardInEveryLook) {
  ViewRig rig;
  rig.build();
  const auto look = [&](bool fa, bool dark) { applyLook(rig.window.get(), fa, dark); };
  shootEveryLook(QStringLiteral("team"), QStringLiteral("team_page"), rig.window.get(), look);

  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      applyLook(rig.window.get(), fa, dark);
      QApplication::processEvents();
      auto body = [&]() -> QCoro::Task<> { co_await rig.view->cubit()->loadProviders(); };
      runTask(body());
      TeamViewer v = rig.viewer;
      InviteWizard wizard(
          *rig.view->cubit(), [v] { return v; }, nullptr, rig.window.get());
      wizard.choosePreset(InviteWizard::Preset::advanced);
      wizard.chooseAdvancedRole(UserRole::dentist);
      typeAnyText(wizard.nameField()->lineEdit(), fa ? QStringLiteral("مینا کریمی") : QStringLiteral("Mina Karimi"));
      wizard.show();
      QTest::qWait(50);
      const QString dir = testBuildDir() + QStringLiteral("/shots/team");
      QDir().mkpath(dir);
      EXPECT_TRUE(wizard.grab().save(dir + QStringLiteral("/invite_wizard_%1%2.png")
                                               .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                    dark ? QStringLiteral("_dark") : QString())));
      ShareCodeDialog share(QStringLiteral("7K3M9PQ1"), DateTime::now().add(std::chrono::hours(168)),
                            QStringLiteral("Nika Dental"), {}, rig.window.get());
      share.show();
      QTest::qWait(50);
      EXPECT_TRUE(share.grab().save(dir + QStringLiteral("/share_code_%1%2.png")
                                              .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                   dark ? QStringLiteral("_dark") : QString())));
      share.done(0);
    }
  applyLook(rig.window.get(), false, false);
}

}  // namespace
}  // namespace qiv::test
