// What the team page offers is what the server accepts: for each viewer
// who manages the team and each kind of member, every action the member's
// row offers succeeds on the local backend, and every other one is refused
// with a refusal code. The server's rows are put back after each ask, so
// each one meets the clinic as the page showed it.

#include "backend/backend_client.h"
#include "backend/functions_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/json.h"
#include "data/team/team_call.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/team/admin_shell_page.h"
#include "presentation/features/team/admin_team_view.h"
#include "presentation/features/team/team_member_tile.h"
#include "presentation/features/team/team_rules.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QSet>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The tables a member action may write, as the server holds them.
const char* const kTeamTables[] = {"clinic_members", "member_doctor_links", "providers", "clinics"};

struct ServerTeamRows {
  QHash<QString, QList<Json>> tables;
};

ServerTeamRows teamRowsOf(BackendStandIn& backend) {
  ServerTeamRows out;
  for (const char* t : kTeamTables) out.tables.insert(QString::fromLatin1(t), backend.rows(QString::fromLatin1(t)));
  return out;
}

// Only the rows an ask changed: each row put announces itself to the signed-in
// app, which reads it in again.
void putTeamRowsBack(BackendStandIn& backend, const ServerTeamRows& saved) {
  for (auto it = saved.tables.begin(); it != saved.tables.end(); ++it) {
    QSet<QString> ids;
    for (const Json& row : it.value()) ids.insert(jsonString(row, "id"));
    QHash<QString, Json> now;
    for (const Json& row : backend.rows(it.key())) {
      const QString id = jsonString(row, "id");
      if (ids.contains(id)) now.insert(id, row);
      else backend.deleteRow(it.key(), id);
    }
    for (const Json& row : it.value())
      if (const auto at = now.constFind(jsonString(row, "id")); at == now.constEnd() || *at != row)
        backend.putRow(it.key(), row);
  }
  // As they were, whatever order the server now lists them in.
  const auto byId = [](const QList<Json>& rows) {
    QHash<QString, Json> out;
    for (const Json& row : rows) out.insert(jsonString(row, "id"), row);
    return out;
  };
  for (auto it = saved.tables.begin(); it != saved.tables.end(); ++it)
    ASSERT_EQ(byId(backend.rows(it.key())), byId(it.value())) << it.key().toStdString() << " put back";
}

Json withMemberField(BackendStandIn& backend, const QString& memberId, const char* key, Json value) {
  Json row = *backend.row(QStringLiteral("clinic_members"), memberId);
  row[key] = std::move(value);
  backend.putRow(QStringLiteral("clinic_members"), row);
  return row;
}

QString newProvider(BackendStandIn& backend, const QString& clinicId, const QString& id, const QString& name) {
  backend.putRow(QStringLiteral("providers"), Json{{"id", id},
                                                   {"clinic_id", clinicId},
                                                   {"name", name},
                                                   {"active", true},
                                                   {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                   {"deleted", false}});
  return id;
}

const char* teamActionName(TeamAction a) {
  switch (a) {
    case TeamAction::editRole: return "editRole";
    case TeamAction::treatPatients: return "treatPatients";
    case TeamAction::toggleProvider: return "toggleProvider";
    case TeamAction::linkProvider: return "linkProvider";
    case TeamAction::freeProvider: return "freeProvider";
    case TeamAction::linkDoctors: return "linkDoctors";
    case TeamAction::permissions: return "permissions";
    case TeamAction::myPermissions: return "myPermissions";
    case TeamAction::resetPassword: return "resetPassword";
    case TeamAction::transferOwnership: return "transferOwnership";
    case TeamAction::activate: return "activate";
    case TeamAction::disable: return "disable";
  }
  return "?";
}

// The actions that ask the server (the permission pages only open a page).
const TeamAction kServerActions[] = {
    TeamAction::editRole,          TeamAction::toggleProvider, TeamAction::linkProvider,
    TeamAction::freeProvider,      TeamAction::linkDoctors,    TeamAction::resetPassword,
    TeamAction::transferOwnership, TeamAction::activate,       TeamAction::disable};

struct TeamViewerCase {
  const char* name;
  const char* username;  // empty: the demo owner
  const char* password;
};

class TeamActionsServer : public ::testing::TestWithParam<TeamViewerCase> {};

TEST_P(TeamActionsServer, EveryOfferedActionIsAcceptedAndEveryOtherRefused) {
  const TeamViewerCase& viewer = GetParam();
  AppHarness app;
  BackendStandIn& backend = app.backend();
  const QString clinic = app.demoClinicId();
  const auto add = [&](const char* who, const char* role) {
    return backend
        .addMember(clinic, QString::fromLatin1(who) + QLatin1String(kSyntheticEmailDomain),
                   QStringLiteral("pass-") + QString::fromLatin1(who), QString::fromLatin1(role),
                   QString::fromLatin1(who), QString::fromLatin1(who))
        .memberId;
  };
  // Besides the demo clinic's owner, dentist, assistant and receptionist:
  const QString manager = backend
                              .addMember(clinic, QStringLiteral("kian.manager") + QLatin1String(kSyntheticEmailDomain),
                                         QStringLiteral("manager-pass-1"), QStringLiteral("manager"),
                                         QStringLiteral("Kian Moradi"), QStringLiteral("kian.manager"))
                              .memberId;
  const QString manager2 = add("manager2", "manager");
  const QString lab = add("lab", "lab");
  const QString unlinked = add("unlinked", "dentist");
  withMemberField(backend, unlinked, "is_provider", true);
  const QString paused = add("paused", "receptionist");
  withMemberField(backend, paused, "status", "paused");
  const QString invited = add("invited", "receptionist");
  withMemberField(backend, invited, "status", "invited");
  const QString gone = add("gone", "dentist");
  withMemberField(backend, gone, "is_provider", true);
  withMemberField(backend, gone, "provider_id", newProvider(backend, clinic, QStringLiteral("prov-gone"), "Dr Gone"));
  withMemberField(backend, gone, "status", "disabled");
  const QString freeProvider = newProvider(backend, clinic, QStringLiteral("prov-free"), QStringLiteral("Dr Free"));

  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  const QString password =
      *viewer.username ? QString::fromLatin1(viewer.password) : app.demoUser(QStringLiteral("owner")).password;
  if (*viewer.username) ASSERT_TRUE(app.signInWith(QString::fromLatin1(viewer.username), password));
  else ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/team"))) << app.location().toStdString();
  auto* page = app.pageAs<AdminShellPage>();
  ASSERT_TRUE(page);
  AdminTeamView* view = page->view();
  const int staff = 4 + 7;  // the demo clinic's four and the seven added here
  QList<ClinicMember> members;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    members = view->cubit()->state().members;
    return !view->showsLoading() && members.size() >= staff;
  })) << members.size();

  QString dentist;
  for (const ClinicMember& m : members)
    if (m.role == UserRole::dentist && m.providerId && !m.providerId->isEmpty() && m.status == MemberStatus::active)
      dentist = m.id;
  ASSERT_FALSE(dentist.isEmpty());

  ClinicMemberRepository& repository = app.registry().get<ClinicMemberRepository>();
  BackendClient& client = app.registry().get<BackendClient>();
  // The ask each action makes, as the page's dialogs make it.
  const auto ask = [&](TeamAction action, const ClinicMember& m) -> QCoro::Task<> {
    switch (action) {
      case TeamAction::editRole:
        return repository.setRole(m.id,
                                  m.role == UserRole::receptionist ? UserRole::assistant : UserRole::receptionist);
      case TeamAction::toggleProvider: return repository.setProvider(m.id, !m.isProvider);
      case TeamAction::linkProvider: return repository.linkProvider(m.id, freeProvider);
      case TeamAction::freeProvider: return repository.linkProvider(m.id, std::nullopt);
      case TeamAction::linkDoctors: return repository.setAssistantLinks(m.id, {dentist});
      case TeamAction::resetPassword:
        return [](ClinicMemberRepository& r, QString id) -> QCoro::Task<> { co_await r.resetMemberPassword(id); }(
                                                             repository, m.id);
      case TeamAction::transferOwnership:
        // The repository refuses a viewer without the right before asking; the server is asked itself.
        return [](BackendClient& c, QString id, QString pass) -> QCoro::Task<> {
          try {
            co_await c.functions().invoke(
                QStringLiteral("manage-member"),
                Json{{"action", "transfer_ownership"}, {"member_id", id}, {"password", pass}});
          } catch (...) {
            throw teamAdminErrorOf(std::current_exception());
          }
        }(client, m.id, password);
      case TeamAction::activate: return repository.activateMember(m.id);
      case TeamAction::disable: return repository.disableMember(m.id);
      // Only ever the caller's own step, asked in the owner's own tests.
      case TeamAction::treatPatients:
      case TeamAction::permissions:
      case TeamAction::myPermissions: break;
    }
    return []() -> QCoro::Task<> { co_return; }();
  };

  // What the rows offer, read before any ask: an accepted one (a handed-over
  // ownership) reaches this device and redraws the page until put back.
  QHash<QString, QList<TeamAction>> offeredOf;
  for (const ClinicMember& m : members) {
    const TeamMemberTile* row = view->memberTile(m.id);
    ASSERT_TRUE(row) << m.displayName.value_or(m.id).toStdString();
    offeredOf.insert(m.id, row->actions);
  }
  const ServerTeamRows before = teamRowsOf(backend);
  int offeredSeen = 0;
  for (const ClinicMember& m : members) {
    const QList<TeamAction> offered = offeredOf.value(m.id);
    for (TeamAction action : kServerActions) {
      // "Not linked" in the provider link dialog asks what freeing a link asks.
      const bool isOffered = offered.contains(action) ||
                             (action == TeamAction::freeProvider && offered.contains(TeamAction::linkProvider));
      QString outcome = QStringLiteral("accepted");
      try {
        runTask(ask(action, m), 30s);
      } catch (...) {
        outcome = teamAdminErrorOf(std::current_exception()).code();
      }
      putTeamRowsBack(backend, before);
      const std::string what = std::string(viewer.name) + " → " + m.displayName.value_or(m.id).toStdString() + " (" +
                               code(m.role).toStdString() + ", " + code(m.status).toStdString() +
                               "): " + teamActionName(action);
      if (isOffered) {
        ++offeredSeen;
        EXPECT_EQ(outcome, u"accepted") << what << " is offered";
      } else {
        EXPECT_NE(outcome, u"accepted") << what << " is not offered";
        EXPECT_NE(outcome, u"error") << what << " is refused with a code of its own";
        EXPECT_NE(outcome, u"server_error") << what;
      }
    }
  }
  EXPECT_GT(offeredSeen, 10);
  (void)manager;
  (void)manager2;
  (void)lab;
  (void)paused;
  (void)invited;
}

INSTANTIATE_TEST_SUITE_P(Viewers, TeamActionsServer,
                         ::testing::Values(TeamViewerCase{"owner", "", ""},
                                           TeamViewerCase{"manager", "kian.manager", "manager-pass-1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
