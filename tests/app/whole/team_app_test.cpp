// The team page through the app's own wiring, on the local backend: the
// owner invites a receptionist, the invitee joins with the code on the join
// road, the owner changes the new member's role, resets their password,
// disables and re-enables them and hands over ownership after one wrong
// password; a manager is refused what only the owner may do, on the page
// and by the server.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/team/team_call.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/auth/recovery_codes_dialogs.h"
#include "presentation/features/auth/voze_sign_up_form.h"
#include "presentation/features/onboarding/join_team_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/team/admin_shell_page.h"
#include "presentation/features/team/invite_wizard.h"
#include "presentation/features/team/links_dialog.h"
#include "presentation/features/team/reset_password_dialog.h"
#include "presentation/features/team/role_dialog.h"
#include "presentation/features/team/share_code_dialog.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_member_tile.h"
#include "presentation/features/team/temp_password_dialog.h"
#include "presentation/features/team/transfer_dialog.h"
#include "support/app/app_harness.h"
#include "support/app/sign_up_code.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/team_rows.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QUrl>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

QString teamAppPath(AppHarness& app) { return QUrl(app.location()).path(); }

void teamAppEnglish(AppHarness& app) {
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  QApplication::processEvents();
}

AdminTeamView* teamAppView(AppHarness& app) {
  if (!app.go(QStringLiteral("/admin/team"))) return nullptr;
  auto* page = app.pageAs<AdminShellPage>();
  if (!page) return nullptr;
  AdminTeamView* view = page->view();
  AppHarness::waitUntil([&] { return !view->showsLoading() && view->cubit()->state().pendingLoaded; });
  return view;
}

std::optional<Json> teamAppMemberRow(AppHarness& app, const QString& userId) {
  for (const Json& row : app.backend().rows(QStringLiteral("clinic_members")))
    if (QString::fromStdString(row.value("user_id", std::string())) == userId && !row.value("deleted", false))
      return row;
  return std::nullopt;
}

void teamAppSignOut(AppHarness& app) {
  runTask(app.registry().get<BackendClient>().auth().signOut(), 30s);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QString path = teamAppPath(app);
    return app.settled() && (path == u"/welcome" || path == u"/login");
  })) << app.location().toStdString();
}

// The page in English and Persian, light and dark, under shots/team_app.
void teamAppShots(AppHarness& app, const QString& name) { app.shootEveryLook(QStringLiteral("team_app"), name); }

// Runs a member's action from the row's menu: a click on the row's button,
// then on the item.
bool teamAppChoose(AdminTeamView* view, const QString& memberId, TeamAction action) {
  return chooseTeamAction(view, memberId, action);
}

TEST(TeamAppTest, TheOwnerInvitesTheInviteeJoinsAndTheOwnerManagesThem) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  teamAppEnglish(app);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());

  // Reached from the command palette's Team entry: its route is the page's.
  AdminTeamView* view = teamAppView(app);
  ASSERT_NE(view, nullptr) << app.location().toStdString();
  EXPECT_EQ(app.root()->window()->findChild<AdminShellPage*>()->windowTitle(), u"Team");
  const QString ownerUser = ClinicSession::instance().userId.value_or(QString());
  ASSERT_FALSE(ownerUser.isEmpty());

  // The invite wizard mints a receptionist's code.
  app.click(view->inviteButton());
  auto* wizard = app.shownDialog<InviteWizard>();
  ASSERT_NE(wizard, nullptr);
  QTest::mouseClick(wizard->chip(InviteWizard::Preset::frontDesk), Qt::LeftButton);
  app.type(wizard->nameField()->lineEdit(), QStringLiteral("Mina Karimi"));
  QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  auto* share = app.shownDialog<ShareCodeDialog>();
  ASSERT_NE(share, nullptr) << (wizard ? wizard->shownError().toStdString() : std::string());
  const QString code = share->shownCode();
  EXPECT_TRUE(code.startsWith(u"QIV-"));
  QTest::mouseClick(share->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto& pending = view->cubit()->state().pending;
    return pending.size() == 1 && pending.first().displayName == QStringLiteral("Mina Karimi");
  }));
  EXPECT_EQ(view->cubit()->state().pending.first().role, UserRole::receptionist);

  // The invitee joins on this device with the code, through "/join".
  teamAppSignOut(app);
  ASSERT_TRUE(app.go(QStringLiteral("/join")));
  auto* join = app.pageAs<JoinTeamPage>();
  ASSERT_NE(join, nullptr) << app.location().toStdString();
  app.type(join->codeField()->lineEdit(), code);
  app.click(join->continueButton());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login"))) << app.location().toStdString();
  auto* login = app.pageAs<LoginPage>();
  ASSERT_NE(login, nullptr);
  VozeSignUpForm* form = login->signUpForm();
  ASSERT_NE(form, nullptr);
  app.type(form->field(QStringLiteral("name"))->lineEdit(), QStringLiteral("Mina Karimi"));
  app.type(form->field(QStringLiteral("mobile"))->lineEdit(), QStringLiteral("09120008888"));
  app.type(form->field(QStringLiteral("username"))->lineEdit(), QStringLiteral("mina.front"));
  app.type(form->field(QStringLiteral("password"))->lineEdit(), QStringLiteral("team-pass-1"));
  app.type(form->field(QStringLiteral("again"))->lineEdit(), QStringLiteral("team-pass-1"));
  QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  ASSERT_TRUE(proveMobileOnSignUp(app, form, QStringLiteral("09120008888"))) << form->shownError().toStdString();
  auto* codes = app.shownDialog<RecoveryCodesDialog>();
  ASSERT_NE(codes, nullptr) << form->shownError().toStdString();
  QTest::mouseClick(codes->savedBox(), Qt::LeftButton);
  QTest::mouseClick(codes->continueButton(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return ClinicSession::instance().clinicId == app.demoClinicId() &&
           ClinicSession::instance().role == UserRole::receptionist;
  }));
  const QString minaUser = ClinicSession::instance().userId.value_or(QString());
  ASSERT_FALSE(minaUser.isEmpty());
  // A receptionist does not reach the team page.
  app.go(QStringLiteral("/admin/team"));
  EXPECT_EQ(app.pageAs<AdminShellPage>(), nullptr);

  // The owner sees the new member and manages them.
  teamAppSignOut(app);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  teamAppEnglish(app);
  view = teamAppView(app);
  ASSERT_NE(view, nullptr);
  const auto minaRow = teamAppMemberRow(app, minaUser);
  ASSERT_TRUE(minaRow);
  const QString mina = QString::fromStdString(minaRow->value("id", std::string()));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return view->memberTile(mina) != nullptr; }));
  EXPECT_EQ(view->memberTile(mina)->label, u"Mina Karimi");
  EXPECT_TRUE(AppHarness::waitUntil([&] { return view->cubit()->state().pending.isEmpty(); }))
      << "the used invitation leaves the list";
  runTask(app.registry().get<SyncEngine>().firstCycle(), 60s);
  teamAppShots(app, QStringLiteral("team_page"));
  teamAppEnglish(app);

  // Change the role: receptionist to assistant.
  ASSERT_TRUE(teamAppChoose(view, mina, TeamAction::editRole));
  auto* roles = app.shownDialog<RoleDialog>();
  ASSERT_NE(roles, nullptr);
  QTest::mouseClick(roles->rowFor(UserRole::assistant), Qt::LeftButton, {},
                    QPoint(8, roles->rowFor(UserRole::assistant)->height() / 2));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = teamAppMemberRow(app, minaUser);
    return row && row->value("role", std::string()) == "assistant";
  }));
  // The row's menu comes back once the call has ended, which may be after
  // the change has come back by sync.
  const auto offers = [&](TeamAction action) {
    const TeamMemberTile* tile = view->memberTile(mina);
    return tile && tile->showsMenu() && tile->actions.contains(action);
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto m = view->cubit()->state().memberById(mina);
    return m && m->role == UserRole::assistant && offers(TeamAction::linkDoctors);
  })) << "the change comes back by sync";

  // As an assistant, Mina works for the clinic's dentist: the link reaches the server and comes back.
  QString dentist;
  for (const ClinicMember& m : view->cubit()->state().members)
    if (m.role == UserRole::dentist && m.providerId) dentist = m.id;
  ASSERT_FALSE(dentist.isEmpty());
  ASSERT_TRUE(teamAppChoose(view, mina, TeamAction::linkDoctors));
  auto* links = app.shownDialog<LinksDialog>();
  ASSERT_NE(links, nullptr);
  ASSERT_NE(links->rowFor(dentist), nullptr);
  QTest::mouseClick(links->rowFor(dentist), Qt::LeftButton, {}, QPoint(8, links->rowFor(dentist)->height() / 2));
  ASSERT_TRUE(links->rowFor(dentist)->isChecked());
  QTest::mouseClick(links->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Json& row : app.backend().rows(QStringLiteral("member_doctor_links")))
      if (QString::fromStdString(row.value("member_id", std::string())) == mina &&
          QString::fromStdString(row.value("doctor_member_id", std::string())) == dentist &&
          !row.value("deleted", false))
        return true;
    return false;
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto m = view->cubit()->state().memberById(mina);
    return m && m->assignedDoctorMemberIds == QList<QString>{dentist} && offers(TeamAction::resetPassword);
  })) << "the link comes back by sync";

  // Reset the password: the temporary password is shown once.
  ASSERT_TRUE(teamAppChoose(view, mina, TeamAction::resetPassword));
  auto* reset = app.shownDialog<ResetPasswordDialog>();
  ASSERT_NE(reset, nullptr);
  QTest::mouseClick(reset->resetButton(), Qt::LeftButton);
  auto* temp = app.shownDialog<TempPasswordDialog>();
  ASSERT_NE(temp, nullptr);
  EXPECT_FALSE(temp->shownPassword().isEmpty());
  QTest::mouseClick(temp->doneButton(), Qt::LeftButton);

  // Disable, then re-enable.
  ASSERT_TRUE(teamAppChoose(view, mina, TeamAction::disable));
  auto* confirm = app.shownDialog<TeamConfirmDialog>();
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto m = view->cubit()->state().memberById(mina);
    return m && m->status == MemberStatus::disabled && offers(TeamAction::activate);
  }));
  EXPECT_TRUE(view->memberTile(mina)->tagTexts().contains(QStringLiteral("Disabled")));
  ASSERT_TRUE(teamAppChoose(view, mina, TeamAction::activate));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto m = view->cubit()->state().memberById(mina);
    return m && m->status == MemberStatus::active && offers(TeamAction::transferOwnership);
  }));

  // Ownership goes to Mina after one wrong password; the former owner, now a manager, stays.
  ASSERT_TRUE(teamAppChoose(view, mina, TeamAction::transferOwnership));
  auto* transfer = app.shownDialog<TransferDialog>();
  ASSERT_NE(transfer, nullptr);
  app.type(transfer->passwordField()->lineEdit(), QStringLiteral("not-the-password"));
  QTest::mouseClick(transfer->transferButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !transfer->busy() && !transfer->shownError().isEmpty(); }));
  EXPECT_EQ(transfer->shownError(), u"Re-authentication failed — wrong password.");
  transfer->passwordField()->lineEdit()->selectAll();
  QTest::keyClick(transfer->passwordField()->lineEdit(), Qt::Key_Backspace);
  app.type(transfer->passwordField()->lineEdit(), app.demoUser(QStringLiteral("owner")).password);
  QTest::mouseClick(transfer->transferButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = teamAppMemberRow(app, minaUser);
    return row && row->value("is_owner", false);
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !ClinicSession::instance().isOwner; }))
      << "the former owner's reduced rights";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled(); }));
  EXPECT_EQ(teamAppPath(app), u"/admin/team") << "a manager may still see the team";

  // The new owner makes the former one a receptionist: the team page is no longer theirs, and they land home.
  const QString formerUser = ClinicSession::instance().userId.value_or(QString());
  auto former = teamAppMemberRow(app, formerUser);
  ASSERT_TRUE(former);
  (*former)["role"] = "receptionist";
  (*former)["updated_at"] = "2030-01-01T00:00:00.000Z";
  app.backend().putRow(QStringLiteral("clinic_members"), *former);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicSession::instance().role == UserRole::receptionist; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && teamAppPath(app) == u"/home"; }))
      << app.location().toStdString();
  EXPECT_EQ(app.pageAs<AdminShellPage>(), nullptr);
}

// A session that ends while the invite wizard is open takes the team page
// and its wizard away. The wizard is shown over the window but works on the
// page's state holder: left over the sign-in page, a press on it would reach
// the page's freed objects.
TEST(TeamAppTest, TheInviteWizardGoesWithTheTeamPageWhenTheSessionEnds) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  teamAppEnglish(app);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  QPointer<AdminTeamView> view = teamAppView(app);
  ASSERT_TRUE(view) << app.location().toStdString();
  app.click(view->inviteButton());
  QPointer<InviteWizard> wizard = app.shownDialog<InviteWizard>();
  ASSERT_TRUE(wizard);
  app.type(wizard->nameField()->lineEdit(), QStringLiteral("Mina Karimi"));

  teamAppSignOut(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !view; })) << "the team page outlived the session";
  EXPECT_FALSE(wizard) << "the invite wizard outlived its page";
  EXPECT_TRUE(app.root()->window()->findChildren<InviteWizard*>().isEmpty());
}

TEST(TeamAppTest, AManagerIsRefusedTheOwnersActionsOnThePageAndByTheServer) {
  AppHarness app;
  const BackendStandIn::Account manager =
      app.backend().addMember(app.demoClinicId(), QStringLiteral("kian.manager") + QLatin1String(kSyntheticEmailDomain),
                              QStringLiteral("manager-pass-1"), QStringLiteral("manager"),
                              QStringLiteral("Kian Moradi"), QStringLiteral("kian.manager"));
  ASSERT_TRUE(app.start());
  teamAppEnglish(app);
  ASSERT_TRUE(app.signInWith(QStringLiteral("kian.manager"), QStringLiteral("manager-pass-1")));
  AdminTeamView* view = teamAppView(app);
  ASSERT_NE(view, nullptr) << app.location().toStdString();
  QString ownerMember, dentistMember, receptionistMember;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const ClinicMember& m : view->cubit()->state().members) {
      if (m.isOwner) ownerMember = m.id;
      if (m.role == UserRole::dentist && m.isProvider) dentistMember = m.id;
      if (m.role == UserRole::receptionist) receptionistMember = m.id;
    }
    return !ownerMember.isEmpty() && !dentistMember.isEmpty() && !receptionistMember.isEmpty();
  }));
  // On the page: no actions on the owner, no role change of a dentist, no transfer.
  EXPECT_TRUE(view->memberTile(ownerMember)->showsShield());
  EXPECT_FALSE(view->memberTile(dentistMember)->actions.contains(TeamAction::editRole));
  EXPECT_FALSE(view->memberTile(receptionistMember)->actions.contains(TeamAction::transferOwnership));
  EXPECT_TRUE(view->memberTile(receptionistMember)->actions.contains(TeamAction::editRole));

  // By the server, with the manager's own token: each owner-only ask is refused with its code.
  BackendClient& client = app.registry().get<BackendClient>();
  ClinicMemberRepository& repository = app.registry().get<ClinicMemberRepository>();
  const auto codeOf = [](const std::function<QCoro::Task<>()>& call) -> QString {
    try {
      runTask(call());
      return QStringLiteral("accepted");
    } catch (...) {
      return teamAdminErrorOf(std::current_exception()).code();
    }
  };
  struct Ask {
    const char* name;
    std::function<QCoro::Task<>()> call;
    const char* code;
  };
  // The repository refuses a transfer on the device already; the server is asked directly.
  const auto transferAsk = [&]() -> QCoro::Task<> {
    co_await client.functions().invoke(
        QStringLiteral("manage-member"),
        Json{{"action", "transfer_ownership"}, {"member_id", receptionistMember}, {"password", "manager-pass-1"}});
  };
  const Ask asks[] = {
      {"transfer ownership", transferAsk, "owner_only"},
      {"change a dentist's role", [&] { return repository.setRole(dentistMember, UserRole::assistant); }, "owner_only"},
      {"take a provider's status", [&] { return repository.setProvider(dentistMember, false); }, "owner_only"},
      {"unlink a linked provider", [&] { return repository.linkProvider(dentistMember, std::nullopt); }, "owner_only"},
      {"disable the owner", [&] { return repository.disableMember(ownerMember); }, "owner_only"},
      {"make a manager", [&] { return repository.setRole(receptionistMember, UserRole::manager); }, "manager_ceiling"},
      {"reset a provider's password",
       [&]() -> QCoro::Task<> { co_await repository.resetMemberPassword(dentistMember); }, "provider_protected"},
  };
  for (const Ask& a : asks) EXPECT_EQ(codeOf(a.call), QString::fromLatin1(a.code)) << a.name;
  // What the manager is offered, the server accepts.
  EXPECT_EQ(codeOf([&] { return repository.setRole(receptionistMember, UserRole::lab); }), u"accepted");
  (void)manager;
}

}  // namespace
}  // namespace qiv::test
