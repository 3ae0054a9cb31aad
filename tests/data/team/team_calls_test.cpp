// The team calls against the local backend on 127.0.0.1, as the app makes
// them (runTeamCall over the app's own client): who may ask what, the
// refusal codes, the error model, the time limits, the sync kick and the
// answered exceptions written over the copy the call started from.

#include "support/backend/backend_fixture.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include "backend/functions_client.h"
#include "backend/http_transport.h"
#include "backend/realtime_client.h"
#include "backend/rest_client.h"
#include "core/errors/backend_errors.h"
#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/team/clinic_roster_datasource.h"
#include "data/team/device_admin_datasource.h"
#include "data/team/device_id.h"
#include "data/team/device_telemetry.h"
#include "data/team/offline_clinic_member_repository.h"
#include "data/team/team_call.h"
#include "domain/team/member_admin_exception.h"
#include "support/store_unit.h"

#include <QRegularExpression>

namespace qiv::test {
namespace {

// "ok" or the code of the MemberAdminException the call ended with.
QString teamOutcome(QCoro::Task<Json> call) {
  // Only a MemberAdminException becomes a code here. Anything else that escapes the call leaves
  // runTask as it is and fails the test, so an error that was not sorted into a refusal code
  // cannot pass as an expected one.
  try {
    runTask(std::move(call));
    return QStringLiteral("ok");
  } catch (const MemberAdminException& e) {
    return e.code();
  }
}

// A function invoked as the app invokes it: runTeamCall hands the lambda an abort signal, and the
// lambda passes it on to the request. The name and body are copied into the lambda, but the client
// is held by reference and must outlive the returned task.
QCoro::Task<Json> callFunction(BackendClient& client, QString name, Json body) {
  return runTeamCall([&client, name, body](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
    FunctionOptions options;
    // Without this the time limit of runTeamCall would still be raised, but the request would not
    // hear of it and would run on. The silent backend test leaves the signal out on purpose to
    // show that difference.
    options.call.abort = abort;
    co_return (co_await client.functions().invoke(name, body, options)).data;
  });
}

// The same wrapping for a database procedure. Here the signal sits directly in the call options,
// and rpc already gives the Json, so there is no data member to take out of a response.
QCoro::Task<Json> callProcedure(BackendClient& client, QString name, Json params) {
  return runTeamCall([&client, name, params](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
    CallOptions options;
    options.abort = abort;
    co_return co_await client.rest().rpc(name, params, options);
  });
}

// The clinic's team: the owner (a provider), a manager, a second manager, a
// dentist linked to a provider, an assistant, a receptionist, a lab seat and
// a disabled member.
class TeamCalls : public BackendFixture {
 protected:
  // The base set-up comes first because every line after it reads owner_ or writes through
  // standIn_. The order inside matters too: a member has to be added before setMember can change
  // its row.
  void SetUp() override {
    BackendFixture::SetUp();
    const QString clinic = owner_.clinicId;
    const auto add = [&](const char* who, const char* role) {
      return standIn_->addMember(clinic, QString::fromLatin1(who) + QStringLiteral("@lotus.test"),
                                 QStringLiteral("pass-") + QString::fromLatin1(who), QString::fromLatin1(role));
    };
    manager_ = add("manager", "manager");
    manager2_ = add("manager2", "manager");
    dentist_ = add("dentist", "dentist");
    assistant_ = add("assistant", "assistant");
    receptionist_ = add("desk", "receptionist");
    lab_ = add("lab", "lab");
    disabled_ = add("gone", "receptionist");
    // The member is added like the others and only then turned to disabled in its row, so the
    // account exists and can sign in. The tests of a disabled viewer depend on that sign-in
    // working.
    setMember(disabled_.memberId, "status", Json("disabled"));
    standIn_->putRow(QStringLiteral("providers"), Json{{"id", "prov-d"},
                                                       {"clinic_id", clinic},
                                                       {"name", "Dr Dent"},
                                                       {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                       {"deleted", false}});
    standIn_->putRow(QStringLiteral("providers"), Json{{"id", "prov-free"},
                                                       {"clinic_id", clinic},
                                                       {"name", "Dr Free"},
                                                       {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                       {"deleted", false}});
    // From here on prov-d belongs to the dentist and prov-free to nobody. The cases for a taken
    // provider, a free one and an owner-only unlink all build on this split.
    setMember(dentist_.memberId, "provider_id", Json("prov-d"));
  }
  // Reads the whole row, changes one column and writes the whole row back, so the other columns
  // keep their values. The id must name an existing member, because the result of the lookup is
  // dereferenced without a check.
  void setMember(const QString& id, const char* key, const Json& value) {
    Json row = *standIn_->row(QStringLiteral("clinic_members"), id);
    row[key] = value;
    standIn_->putRow(QStringLiteral("clinic_members"), row);
  }
  // Reads the row from the backend at each call, so an expectation placed after a team call sees
  // what that call left behind. The id must exist, as in setMember.
  Json member(const QString& id) { return *standIn_->row(QStringLiteral("clinic_members"), id); }

 public:
  // A member of the team by its name in the tables of cases.
  const BackendStandIn::Account& who(const QString& name) const {
    // The two lists run in parallel: "desk" is entry 5 and so is receptionist_. A new member has
    // to be added at the same place in both, and a name that is not listed gives index -1, which
    // the array lookup does not catch. The method is public because the case bodies reach it
    // through a plain TeamCalls reference, which protected access would not allow.
    static const QStringList names = {"owner", "manager", "manager2", "dentist", "assistant", "desk", "lab", "gone"};
    // This array is built at each call and must not become static like the names: it points into
    // this fixture object, and googletest makes a new fixture for each test.
    const BackendStandIn::Account* all[] = {&owner_,     &manager_,      &manager2_, &dentist_,
                                            &assistant_, &receptionist_, &lab_,      &disabled_};
    return *all[names.indexOf(name)];
  }

 protected:
  // Gives the operation of each audit row, accepted steps and logged refusals alike. A refusal has
  // its code appended, as in "transfer_ownership:reauth_failed".
  QStringList auditOperations() {
    QStringList out;
    for (const Json& row : standIn_->rows(QStringLiteral("audit_log"))) out << jsonString(row, "operation");
    return out;
  }

  BackendStandIn::Account manager_, manager2_, dentist_, assistant_, receptionist_, lab_, disabled_;
};

// The cases run in order against one backend, so an accepted case changes what the later ones
// meet. Linking prov-free to the assistant is first refused as bad_request; then the assistant is
// flagged a provider, and near the end the same link is ok. Moving or inserting an accepted case
// can therefore change the expected code of another.
TEST_F(TeamCalls, EveryTeamCallChecksWhoIsAskingAndAnswersItsRefusalCode) {
  struct Case {
    const char* name;
    const char* viewer;
    const char* function;
    // A function rather than a ready body, so that member ids are looked up from the fixture when
    // the case runs. The test calls it with itself as the argument.
    std::function<Json(TeamCalls&)> body;
    QString expected;
  };
  using T = TeamCalls;
  // Builds the body of an action on one member. The action and the member id are written after the
  // extra entries are copied, so an extra entry of the same name would be overwritten. Action and
  // target are kept as bare pointers, which holds because the callers pass string literals.
  const auto act = [](const char* action, const char* target, Json extra = Json::object()) {
    return [action, target, extra](T& t) {
      Json body = extra;
      body["action"] = action;
      body["member_id"] = t.who(QString::fromLatin1(target)).memberId;
      return body;
    };
  };
  // For bodies that need nothing from the fixture: actions without a target member, or with an id
  // that is meant to be unknown, such as "nobody".
  const auto plain = [](Json body) { return [body](T&) { return body; }; };
  // An invitation with nothing in it to refuse, so the receptionist's refusal comes from who is
  // asking. The two copies below change just what their own case is about: the role for
  // managerInvite, the role and the provider flag for labProvider.
  const Json invite{{"role", "receptionist"},      {"is_provider", false},  {"provider_id", nullptr},
                    {"doctor_member_id", nullptr}, {"display_name", "New"}, {"contact_phone", nullptr}};
  Json managerInvite = invite;
  managerInvite["role"] = "manager";
  Json labProvider = invite;
  labProvider["role"] = "lab";
  labProvider["is_provider"] = true;
  const std::vector<Case> cases = {
      // Without the right to manage the team, nothing.
      {"receptionist sets a role", "desk", "manage-member", act("set_role", "dentist", Json{{"role", "assistant"}}),
       "not_admin"},
      {"receptionist lists invitations", "desk", "manage-member", plain(Json{{"action", "list_pending"}}), "not_admin"},
      {"receptionist invites", "desk", "create-invitation", plain(invite), "not_admin"},
      {"receptionist resets a password", "desk", "admin-reset-member-password",
       [](T& t) {
         // The reset function takes only the member and has no action entry, so act, which always
         // writes one, does not fit here.
         return Json{{"member_id", t.who("dentist").memberId}};
       },
       "not_admin"},
      {"receptionist overrides a role", "desk", "manage-member",
       plain(Json{{"action", "set_role_permission"}, {"role", "dentist"}, {"permission", "rxSign"}, {"value", false}}),
       "not_admin"},
      {"dentist disables", "dentist", "manage-member", act("disable", "desk"), "not_admin"},
      {"lab seat sets a role", "lab", "manage-member", act("set_role", "desk", Json{{"role", "dentist"}}), "not_admin"},
      {"disabled member lists", "gone", "manage-member", plain(Json{{"action", "list_pending"}}), "not_admin"},
      {"receptionist moves ownership", "desk", "manage-member",
       act("transfer_ownership", "dentist", Json{{"password", "pass-desk"}}), "owner_only"},
      // A manager's limits.
      {"manager on the owner", "manager", "manage-member",
       [](T& t) {
         return Json{{"action", "disable"}, {"member_id", t.who("owner").memberId}};
       },
       "owner_only"},
      {"manager on itself", "manager", "manage-member", act("set_role", "manager", Json{{"role", "dentist"}}),
       "self_target"},
      {"manager on a manager", "manager", "manage-member", act("disable", "manager2"), "manager_ceiling"},
      {"manager invites a manager", "manager", "create-invitation", plain(managerInvite), "manager_ceiling"},
      {"manager moves ownership", "manager", "manage-member",
       act("transfer_ownership", "dentist", Json{{"password", "pass-manager"}}), "owner_only"},
      // What the members allow.
      {"provider made lab", "owner", "manage-member", act("set_role", "dentist", Json{{"role", "lab"}}),
       "provider_blocks_lab"},
      {"lab made provider", "manager", "manage-member", act("set_provider", "lab", Json{{"is_provider", true}}),
       "lab_cannot_be_provider"},
      {"lab invited as provider", "manager", "create-invitation", plain(labProvider), "lab_cannot_be_provider"},
      // What only the owner does, whatever the manager's menu would show.
      {"manager unflags a provider", "manager", "manage-member",
       act("set_provider", "dentist", Json{{"is_provider", false}}), "owner_only"},
      {"manager changes a dentist's role", "manager", "manage-member",
       act("set_role", "dentist", Json{{"role", "assistant"}}), "owner_only"},
      {"manager unlinks a linked provider", "manager", "manage-member",
       act("link_provider", "dentist", Json{{"provider_id", Json()}}), "owner_only"},
      {"manager resets a provider's password", "manager", "admin-reset-member-password",
       [](T& t) {
         return Json{{"member_id", t.who("dentist").memberId}};
       },
       "provider_protected"},
      {"a link for a member who is no provider", "manager", "manage-member",
       act("link_provider", "assistant", Json{{"provider_id", "prov-free"}}), "bad_request"},
      {"manager flags an assistant a provider", "manager", "manage-member",
       act("set_provider", "assistant", Json{{"is_provider", true}}), "ok"},
      {"unknown provider", "manager", "manage-member", act("link_provider", "assistant", Json{{"provider_id", "nope"}}),
       "provider_not_found"},
      {"provider taken", "manager", "manage-member", act("link_provider", "assistant", Json{{"provider_id", "prov-d"}}),
       "provider_taken"},
      {"doctor without provider", "manager", "manage-member",
       [](T& t) {
         // The desk member has no provider link, so naming it as the assistant's doctor is what
         // gets refused. The target itself is an assistant, which keeps this case apart from the
         // next one.
         return Json{{"action", "set_links"},
                     {"member_id", t.who("assistant").memberId},
                     {"doctor_member_ids", Json::array({t.who("desk").memberId.toStdString()})}};
       },
       "doctor_not_linked"},
      {"doctors for a receptionist", "manager", "manage-member",
       [](T& t) {
         // Here the named doctor is linked to prov-d, so the doctor cannot be the reason. What is
         // refused is a receptionist as the member who is given doctors.
         return Json{{"action", "set_links"},
                     {"member_id", t.who("desk").memberId},
                     {"doctor_member_ids", Json::array({t.who("dentist").memberId.toStdString()})}};
       },
       "bad_request"},
      {"disable a disabled member", "manager", "manage-member", act("disable", "gone"), "member_inactive"},
      {"re-enable an active member", "manager", "manage-member", act("activate", "desk"), "bad_request"},
      {"exception for a lab seat", "owner", "manage-member",
       act("set_capability", "lab", Json{{"capability", "auditRead"}, {"value", true}}), "lab_target"},
      {"exception for a disabled member", "owner", "manage-member",
       act("set_capability", "gone", Json{{"capability", "auditRead"}, {"value", true}}), "member_inactive"},
      {"the lab role's rights", "owner", "manage-member",
       plain(Json{{"action", "set_role_permission"}, {"role", "lab"}, {"permission", "auditRead"}, {"value", true}}),
       "lab_target"},
      // Permissions are the owner's to set, even for a manager who manages the team.
      {"manager overrides a role", "manager", "manage-member",
       plain(Json{{"action", "set_role_permission"}, {"role", "dentist"}, {"permission", "rxSign"}, {"value", false}}),
       "owner_only"},
      {"manager gives an exception", "manager", "manage-member",
       act("set_capability", "desk", Json{{"capability", "auditRead"}, {"value", false}}), "owner_only"},
      // A disabled member's role may change before they come back.
      {"role of a disabled member", "manager", "manage-member", act("set_role", "gone", Json{{"role", "dentist"}}),
       "ok"},
      {"unknown member", "manager", "manage-member",
       plain(Json{{"action", "set_role"}, {"member_id", "nobody"}, {"role", "dentist"}}), "no_member"},
      {"role owner", "manager", "manage-member", act("set_role", "assistant", Json{{"role", "owner"}}), "bad_request"},
      {"unknown role", "manager", "manage-member", act("set_role", "assistant", Json{{"role", "chef"}}), "bad_request"},
      {"unknown invitation", "manager", "manage-member",
       plain(Json{{"action", "revoke_invitation"}, {"invitation_id", "nope"}}), "not_found"},
      {"wrong password", "owner", "manage-member", act("transfer_ownership", "manager", Json{{"password", "not-it"}}),
       "reauth_failed"},
      // Allowed.
      {"manager sets a role", "manager", "manage-member", act("set_role", "assistant", Json{{"role", "dentist"}}),
       "ok"},
      {"manager links the free provider", "manager", "manage-member",
       act("link_provider", "assistant", Json{{"provider_id", "prov-free"}}), "ok"},
      {"owner lists invitations", "owner", "manage-member", plain(Json{{"action", "list_pending"}}), "ok"},
      // The owner takes a linked provider's status; the link stays for the owner to free.
      {"linked provider unflagged by the owner", "owner", "manage-member",
       act("set_provider", "dentist", Json{{"is_provider", false}}), "ok"},
  };
  // One signed-in client for each viewer, made at the viewer's first case and used again for the
  // later ones. The map holds plain pointers to clients it does not own; the key is the account's
  // email.
  std::map<QString, BackendClient*> clients;
  for (const Case& c : cases) {
    const BackendStandIn::Account& viewer = who(QString::fromLatin1(c.viewer));
    if (!clients.count(viewer.email)) clients[viewer.email] = &signedInClient(viewer);
    EXPECT_EQ(teamOutcome(callFunction(*clients[viewer.email], QString::fromLatin1(c.function), c.body(*this))),
              c.expected)
        << c.name;
  }
  // An "ok" only says that the call was answered. These rows show that the steps were taken: the
  // assistant ended as a dentist linked to prov-free.
  EXPECT_EQ(jsonString(member(assistant_.memberId), "role"), QStringLiteral("dentist"));
  EXPECT_EQ(jsonString(member(assistant_.memberId), "provider_id"), QStringLiteral("prov-free"));
  // The owner's last case took the dentist's provider flag but left the link, so is_provider is
  // false while provider_id is still prov-d. The link also shows that the manager's refused
  // attempt to unlink changed nothing.
  EXPECT_FALSE(jsonBool(member(dentist_.memberId), "is_provider"));
  EXPECT_EQ(jsonString(member(dentist_.memberId), "provider_id"), QStringLiteral("prov-d"));
  // The log is searched for three entries and not compared as a whole, so other logged steps do
  // not break the test. The third entry shows that a wrong password at a transfer is recorded
  // although ownership did not move.
  const QStringList audit = auditOperations();
  EXPECT_TRUE(audit.contains(QStringLiteral("set_role")));
  EXPECT_TRUE(audit.contains(QStringLiteral("link_provider")));
  EXPECT_TRUE(audit.contains(QStringLiteral("transfer_ownership:reauth_failed")));
}

TEST_F(TeamCalls, ADisabledMemberHoldsNothingOfTheClinic) {
  BackendClient& disabled = signedInClient(disabled_);
  // The read is answered, not refused: a disabled member gets an empty array for the very clinic
  // they belong to. Code that reads as such a member sees no error, only no rows.
  const Json rows = runTask(disabled.rest().select(
      RestQuery(QStringLiteral("clinic_members")).select().eq(QStringLiteral("clinic_id"), owner_.clinicId)));
  EXPECT_TRUE(rows.is_array() && rows.empty());

  // A member disabled while listening hears nothing more: the channel ends.
  BackendClient& desk = signedInClient(receptionist_);
  RealtimeChannelConfig config;
  config.isPrivate = true;
  RealtimeChannel* channel = desk.realtime().channel(QStringLiteral("clinic:") + owner_.clinicId, config);
  // Every status is kept in order, since the test needs two moments: the first subscribed, and
  // later a further status that ends it. Both handlers are connected before subscribe, so no early
  // status can be missed.
  QList<RealtimeChannelStatus> statuses;
  QObject::connect(channel, &RealtimeChannel::statusChanged, channel,
                   [&statuses](RealtimeChannelStatus s) { statuses.append(s); });
  int heard = 0;
  QObject::connect(channel, &RealtimeChannel::broadcastReceived, channel, [&heard](const Json&) { ++heard; });
  channel->subscribe();
  ASSERT_TRUE(waitUntil([&] { return statuses.contains(RealtimeChannelStatus::subscribed); }));
  BackendClient& owner = signedInClient(owner_);
  runTask(callFunction(owner, QStringLiteral("manage-member"),
                       Json{{"action", "disable"}, {"member_id", receptionist_.memberId}}));
  // Written after the member was disabled, on the clinic whose channel is being listened to. If
  // the channel still served the member, this row is what they would hear about.
  standIn_->putRow(QStringLiteral("patients"), Json{{"id", "after"},
                                                    {"clinic_id", owner_.clinicId},
                                                    {"first_name", "P"},
                                                    {"updated_at", "2025-01-01T08:00:00.000Z"}});
  // Waiting for a second status comes before the count is read. Checking heard straight after the
  // write would prove little, because a broadcast could still have been on its way.
  ASSERT_TRUE(waitUntil([&] { return statuses.size() > 1; }));
  EXPECT_NE(statuses.last(), RealtimeChannelStatus::subscribed);
  EXPECT_EQ(heard, 0);
}

TEST_F(TeamCalls, InvitationsResetsAndOwnershipAsTheServerAnswersThem) {
  BackendClient& owner = signedInClient(owner_);
  const Json minted = runTask(callFunction(owner, QStringLiteral("create-invitation"),
                                           Json{{"role", "dentist"},
                                                {"is_provider", true},
                                                {"provider_id", nullptr},
                                                {"doctor_member_id", nullptr},
                                                {"display_name", "Dr New"},
                                                {"contact_phone", nullptr}}));
  // The code is eight characters from the digits and capital letters, without I, L, O and U, the
  // letters that are easily misread or left out of such alphabets. So "7KQ2M9XZ" would match and
  // "7KO2M9XZ" would not.
  const QString code = jsonString(minted, "code");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{8}$")).match(code).hasMatch())
      << code.toStdString();
  const auto expires = QDateTime::fromString(jsonString(minted, "expires_at"), Qt::ISODateWithMs);
  // Seven days are 604800 seconds. The 120 seconds of tolerance allow for the time between the
  // server's stamp and this line, so between 604680 and 604920 is accepted.
  EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(expires)), 7 * 24 * 3600.0, 120.0);
  const Json pending = runTask(callFunction(owner, QStringLiteral("manage-member"), Json{{"action", "list_pending"}}));
  ASSERT_EQ(pending.at("invitations").size(), 1u);
  EXPECT_EQ(jsonString(pending.at("invitations").at(0), "display_name"), QStringLiteral("Dr New"));

  // A temporary password: the member's sessions end, the password works once
  // and asks for a new one.
  BackendClient& desk = signedInClient(receptionist_);
  // The desk client signed in before this reset. That order is the point of the failed read below:
  // it shows that a session already open is ended, not just that the old password stops working.
  const Json reset = runTask(
      callFunction(owner, QStringLiteral("admin-reset-member-password"), Json{{"member_id", receptionist_.memberId}}));
  const QString temp = jsonString(reset, "temp_password");
  EXPECT_GE(temp.size(), 12);
  // Any exception will do, since the test asks only that the old session can no longer read, not
  // how the client words the failure.
  EXPECT_THROW(runTask(desk.rest().select(RestQuery(QStringLiteral("patients")).select())), std::exception);
  BackendClient& again = newClient();
  runTask(again.auth().signInWithPassword(receptionist_.email, temp));
  // The flag sits on the user's profile, not on the clinic member's row, so it is looked up by
  // user id.
  const auto profile = standIn_->row(QStringLiteral("profiles"), receptionist_.userId);
  EXPECT_TRUE(jsonBool(*profile, "must_change_password"));

  // Ownership moves with the owner's own password.
  runTask(callFunction(
      owner, QStringLiteral("manage-member"),
      Json{{"action", "transfer_ownership"}, {"member_id", manager_.memberId}, {"password", owner_.password}}));
  // Both rows are checked because the move has two halves. A transfer that only set the new flag
  // would leave two owners, and one that only cleared the old flag would leave none.
  EXPECT_TRUE(jsonBool(member(manager_.memberId), "is_owner"));
  EXPECT_FALSE(jsonBool(member(owner_.memberId), "is_owner"));
  EXPECT_TRUE(auditOperations().contains(QStringLiteral("transfer_ownership")));
}

TEST_F(TeamCalls, DeviceProceduresActOnOtherDevicesOfTheClinicOnly) {
  BackendClient& owner = signedInClient(owner_);
  BackendClient& desk = signedInClient(receptionist_);
  // Registers an install and returns the id of its device row. The secret is made from the device
  // name, so reporting "install-desk" twice sends the same pair of id and secret, as one install
  // would.
  const auto report = [](BackendClient& client, const char* device) {
    return jsonString(
        runTask(callProcedure(
            client, QStringLiteral("register_clinic_device"),
            Json{{"p_device_id", device},
                 {"p_device_secret", QString::fromLatin1(device) + QStringLiteral("-secret-0123456789abcdef0123")},
                 {"p_platform", "linux"},
                 {"p_app_version", "1.0.0+1"},
                 {"p_region", "voze"}})),
        "id");
  };
  const QString ownerRow = report(owner, "install-owner");
  const QString deskRow = report(desk, "install-desk");
  ASSERT_FALSE(deskRow.isEmpty());
  EXPECT_EQ(report(desk, "install-desk"), deskRow) << "one row per install and user";
  // A function and not a stored copy, because the procedures below rename, remove and allow this
  // device, and each check needs the row as it stands by then.
  const auto deskDevice = [&] { return *standIn_->row(QStringLiteral("devices"), deskRow); };
  EXPECT_EQ(jsonString(deskDevice(), "platform"), QStringLiteral("linux"));
  EXPECT_FALSE(jsonString(deskDevice(), "first_seen").isEmpty());

  struct Case {
    const char* name;
    BackendClient* caller;
    const char* procedure;
    Json params;
    QString expected;
  };
  // Removing the desk comes last on purpose. The first case calls from the desk's own client and
  // expects not_admin, and once its device is removed that client is answered "unauthorized"
  // instead.
  const std::vector<Case> cases = {
      {"receptionist removes", &desk, "revoke_clinic_device", Json{{"p_device_row", ownerRow}}, "not_admin"},
      {"owner removes its own", &owner, "revoke_clinic_device", Json{{"p_device_row", ownerRow}}, "self_target"},
      {"unknown row", &owner, "approve_clinic_device", Json{{"p_device_row", "nope"}}, "not_found"},
      {"owner renames", &owner, "rename_clinic_device",
       Json{{"p_device_row", deskRow}, {"p_name", QStringLiteral("  Front\u0007 desk ") + QString(50, u'x')}}, "ok"},
      {"owner removes the desk", &owner, "revoke_clinic_device", Json{{"p_device_row", deskRow}}, "ok"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(teamOutcome(callProcedure(*c.caller, QString::fromLatin1(c.procedure), c.params)), c.expected) << c.name;
  // The name was sent with 64 characters: leading spaces, a control character after "Front" and 50
  // times x. Stored, it has neither the leading spaces nor the control character and is cut to 40:
  // "Front desk " takes 11 of them, which leaves room for 29 x.
  const QString name = jsonString(deskDevice(), "display_name");
  EXPECT_EQ(name.size(), 40);
  EXPECT_TRUE(name.startsWith(QStringLiteral("Front desk")));
  EXPECT_TRUE(jsonBool(deskDevice(), "revoked"));

  // A removed device makes no team call; allowed again, its owner decides.
  EXPECT_EQ(teamOutcome(callFunction(desk, QStringLiteral("manage-member"), Json{{"action", "list_pending"}})),
            QStringLiteral("unauthorized"));
  // Allowing a device clears the revoked flag on the same row; the desk does not have to register
  // again to get a row.
  const Json allowed =
      runTask(callProcedure(owner, QStringLiteral("allow_clinic_device"), Json{{"p_device_row", deskRow}}));
  EXPECT_EQ(jsonString(allowed, "status"), QStringLiteral("allowed"));
  EXPECT_FALSE(jsonBool(deskDevice(), "revoked"));
}

// The app's own report of its install, over its client: an install whose
// secret store holds another install's id (copied, or restored on another
// machine) is told the id is taken, takes an id of its own and waits for
// approval as the new install it is; the install that registered the id
// keeps its approved row at every later sign-in.
TEST_F(TeamCalls, AnInstallNamingAnotherInstallsIdRegistersAsANewInstall) {
  // DeviceId is reset here and again at the end, so that nothing it holds from another test
  // reaches this one and the ids made here do not reach the next.
  DeviceId::resetForTesting();
  Json settings = *standIn_->row(QStringLiteral("clinic_settings"), owner_.clinicId);
  // The setting must be on before the desk's first report, because the test needs new installs to
  // wait for approval. The row is read, changed and written back whole, so the clinic's other
  // settings stay.
  settings["require_device_approval"] = true;
  standIn_->putRow(QStringLiteral("clinic_settings"), settings);
  BackendClient& owner = signedInClient(owner_);
  // Tells whether the client may read at all. An empty list still counts as true, since only an
  // exception gives false, so the test does not depend on any patients being there.
  const auto patientsRead = [](BackendClient& client) {
    try {
      runTask(client.rest().select(RestQuery(QStringLiteral("patients")).select()));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };

  InMemorySecureStorage deskStore;
  DeviceTelemetry desk(deskStore, QStringLiteral("2.4.0"), QStringLiteral("7"), QStringLiteral("linux"));
  const std::optional<QString> deskRow = runTask(desk.report(signedInClient(receptionist_)));
  ASSERT_TRUE(deskRow);
  // The desk's store started empty, so the id read here was put there by the report above. It has
  // to be read after the report, and it is the value that gets copied to the other machine.
  const QString deskId = runTask(deskStore.read(DeviceId::kStorageKey)).value_or(QString());
  // Without this approval the desk would be waiting too, and the last reads could not tell the
  // approved install from the copied one.
  ASSERT_EQ(jsonString(runTask(callProcedure(owner, QStringLiteral("approve_clinic_device"),
                                             Json{{"p_device_row", *deskRow}})),
                       "status"),
            QStringLiteral("approved"));

  // Another machine, the desk's id copied into its store, the receptionist's password.
  InMemorySecureStorage copiedStore;
  runTask(copiedStore.write(DeviceId::kStorageKey, deskId));
  DeviceTelemetry copied(copiedStore, QStringLiteral("2.4.0"), QStringLiteral("7"), QStringLiteral("linux"));
  // The same receptionist on a session of its own. User and clinic are equal to the desk's, so the
  // id and what the install knows about it are all that can tell the two apart.
  BackendClient& elsewhere = signedInClient(receptionist_);
  // One report covers the whole detour: the copied id is turned down, a new one is taken and
  // registered, and the row returned is already that of the new id.
  const std::optional<QString> copiedRow = runTask(copied.report(elsewhere));
  ASSERT_TRUE(copiedRow);
  EXPECT_NE(*copiedRow, *deskRow);
  const QString newId = runTask(copiedStore.read(DeviceId::kStorageKey)).value_or(QString());
  EXPECT_FALSE(newId.isEmpty());
  EXPECT_NE(newId, deskId) << "the copy took an id of its own";
  // The row is checked against the id in the store, because the two must agree: a row under one id
  // and a store holding another would make the next sign-in look like a third install.
  const Json held = *standIn_->row(QStringLiteral("devices"), *copiedRow);
  EXPECT_EQ(jsonString(held, "device_id"), newId);
  EXPECT_TRUE(jsonBool(held, "blocked")) << "and waits for approval";
  EXPECT_FALSE(patientsRead(elsewhere));
  EXPECT_EQ(runTask(copied.report(signedInClient(receptionist_))), copiedRow) << "its own id registers again";

  // The desk itself, signed in again, is the approved install it was.
  BackendClient& again = signedInClient(receptionist_);
  // The collision must not have cost the desk anything. It gets the same row as at first, can read
  // the patients and still has its first id in its store.
  EXPECT_EQ(runTask(desk.report(again)), deskRow);
  EXPECT_TRUE(patientsRead(again));
  EXPECT_EQ(runTask(deskStore.read(DeviceId::kStorageKey)), deskId);
  DeviceId::resetForTesting();
}

TEST(TeamErrorModel, EveryFailureBecomesOneRefusalCode) {
  struct Case {
    const char* name;
    // An exception_ptr lets one table hold failures of unrelated types, and it is also the form in
    // which teamAdminErrorOf takes them.
    std::exception_ptr error;
    QString code;
    // The reason behind the code, kept as the server sent it once trimmed, even when the code is
    // only "error": the unknown reason "weird" gives code "error" and detail "weird". It is empty
    // when there is no reason to keep, as with a lost connection.
    std::optional<QString> detail;
  };
  const auto ptr = [](auto e) { return std::make_exception_ptr(e); };
  // Two rows show the order of the checks. A 401 is "unauthorized" although its body says
  // not_admin, so the status outranks the body. A body that arrives as text is parsed as JSON and
  // its reason trimmed: "  forbidden_owner_only " becomes the detail "forbidden_owner_only" and
  // the code "owner_only". With status 0 the last argument decides: true is an abort and reads as
  // timeout, false reads as offline.
  const std::vector<Case> cases = {
      {"401 whatever its body", ptr(FunctionCallException(401, Json{{"error", "not_admin"}})), "unauthorized",
       std::nullopt},
      {"JSON text details", ptr(FunctionCallException(403, Json("{\"error\": \"  forbidden_owner_only \"}"))),
       "owner_only", QStringLiteral("forbidden_owner_only")},
      {"no error entry", ptr(FunctionCallException(400, Json{{"message", "x"}})), "error", std::nullopt},
      {"an unknown reason", ptr(FunctionCallException(400, Json{{"error", "weird"}})), "error",
       QStringLiteral("weird")},
      {"device_not_found", ptr(FunctionCallException(404, Json{{"error", "device_not_found"}})), "not_found",
       QStringLiteral("device_not_found")},
      {"no answer", ptr(FunctionCallException(0, Json("refused"), false)), "offline", std::nullopt},
      {"aborted", ptr(FunctionCallException(0, Json("aborted"), true)), "timeout", std::nullopt},
      {"REST message", ptr(RestApiException(QStringLiteral("not_admin"), QStringLiteral("P0001"))), "not_admin",
       QStringLiteral("not_admin")},
      {"socket", ptr(NetworkException(NetworkException::Kind::socket, QStringLiteral("reset"))), "offline",
       std::nullopt},
      {"TLS", ptr(NetworkException(NetworkException::Kind::tlsHandshake, QStringLiteral("bad"))), "offline",
       std::nullopt},
      {"time limit", ptr(TimeoutException(QStringLiteral("x"))), "timeout", std::nullopt},
      {"sign-in service unreachable", ptr(AuthApiException(QStringLiteral("x"), {}, {}, true)), "offline",
       std::nullopt},
      {"sign-in service refused", ptr(AuthApiException(QStringLiteral("secret body"), QStringLiteral("400"))), "error",
       QStringLiteral("AuthApiException")},
      {"already sorted", ptr(MemberAdminException(QStringLiteral("owner_only"), QStringLiteral("owner_only"))),
       "owner_only", QStringLiteral("owner_only")},
      {"anything else", ptr(std::out_of_range("x")), "error", QStringLiteral("out_of_range")},
  };
  // For a refusal by the sign-in service and for an unknown exception the detail is the type's
  // name alone. The text "secret body" must not turn up in it, as the comparison with
  // "AuthApiException" shows.
  for (const Case& c : cases) {
    const MemberAdminException e = teamAdminErrorOf(c.error);
    EXPECT_EQ(e.code(), c.code) << c.name;
    EXPECT_EQ(e.detail(), c.detail) << c.name;
    EXPECT_EQ(e.needsConnection(), c.code == u"offline" || c.code == u"timeout") << c.name;
  }
  // Refusals, lost connections and time limits count as expected failures. The plain "error" has
  // no such kind, so its result is empty and callers must allow for that.
  EXPECT_EQ(MemberAdminException(QStringLiteral("not_admin")).expectedFailure(), ExpectedFailure::refused);
  EXPECT_EQ(MemberAdminException(QStringLiteral("offline")).expectedFailure(), ExpectedFailure::offline);
  EXPECT_EQ(MemberAdminException(QStringLiteral("timeout")).expectedFailure(), ExpectedFailure::timedOut);
  EXPECT_FALSE(MemberAdminException(QStringLiteral("error")).expectedFailure());
  EXPECT_EQ(MemberAdminException(QStringLiteral("x"), QStringLiteral("y")).toString(),
            QStringLiteral("MemberAdminException(x, y)"));
}

TEST_F(TeamCalls, ASilentBackendIsAbortedAt20SecondsAndGivenUpBy22) {
  BackendClient& owner = signedInClient(owner_);
  // The limits run on this clock, which moves only when the test advances it, so 22 seconds pass
  // without waiting. It is shared because runTeamCall takes it through its limits.
  auto timers = std::make_shared<VirtualTimers>(DateTime::utc(2025, 1, 1, 8));
  // The request honours the abort: the call ends when it fires.
  standIn_->addFault(
      {.path = QStringLiteral("/functions/v1/manage-member"), .times = -1, .action = StandInFault::Action::noReply});
  bool aborted = false;
  std::optional<QString> code;
  // A coroutine that ends with the refusal code in code and lets any other exception through. It
  // reads its captures through this lambda, so run has to stay alive until each task it started
  // has finished.
  auto run = [&](bool honourAbort) -> QCoro::Task<> {
    try {
      co_await runTeamCall(
          [&, honourAbort](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
            QObject::connect(abort.data(), &AbortSignal::aborted, [&] { aborted = true; });
            FunctionOptions options;
            // When the signal is left out, the request does not know that it was aborted. Only the
            // second limit of runTeamCall can then end the call.
            if (honourAbort) options.call.abort = abort;
            // The request's own timeout is put far beyond both limits, so that it cannot end the
            // call first and hide which limit did.
            options.call.timeout = std::chrono::hours(1);
            co_return (co_await owner.functions().invoke(QStringLiteral("manage-member"),
                                                         Json{{"action", "list_pending"}}, options))
                .data;
          },
          TeamCallLimits{.timers = timers});
    } catch (const MemberAdminException& e) {
      code = e.code();
    }
  };
  // First a request that listens to the abort and ends at 20 seconds, then one that does not and
  // is given up at 22. The flag and the code are cleared at the start of each pass, so the second
  // cannot read the first one's result.
  for (bool honour : {true, false}) {
    aborted = false;
    code.reset();
    // The count goes on growing over both passes, so it is compared with its value just before the
    // call. The clock may move only once the request has reached the backend; otherwise the abort
    // could end a call that was not yet waiting for an answer.
    const int before = standIn_->requestCount(QStringLiteral("/functions/v1/manage-member"));
    auto task = run(honour);
    ASSERT_TRUE(
        waitUntil([&] { return standIn_->requestCount(QStringLiteral("/functions/v1/manage-member")) > before; }));
    // One millisecond before the limit of 20000 nothing may have happened. The events are
    // processed first, so that an abort fired too early would show here.
    timers->advance(std::chrono::milliseconds(19999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(code);
    timers->advance(std::chrono::milliseconds(1));
    // Read straight after the clock moved, without processing events: the abort has to fire within
    // the advance itself.
    EXPECT_TRUE(aborted);
    if (honour) {
      ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    } else {
      QCoreApplication::processEvents();
      EXPECT_FALSE(code) << "a request that ignores the abort runs on until the limit";
      // Together with the 20000 milliseconds already passed this makes 22000, the point at which
      // runTeamCall stops waiting for the request.
      timers->advance(std::chrono::milliseconds(2000));
      ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    }
    EXPECT_EQ(code, QStringLiteral("timeout"));
    standIn_->clearFaults();
    standIn_->addFault(
        {.path = QStringLiteral("/functions/v1/manage-member"), .times = -1, .action = StandInFault::Action::noReply});
    // The task is run to its end before it and the flags it writes to go out of use, and an
    // exception other than the expected one would come out here.
    runTask(std::move(task));
  }
}

// The roster store's calls on one device of the owner: the real encrypted
// store, a sync engine that never sends, and the kicks counted.
class TeamStoreCalls : public TeamCalls {
 protected:
  // The parts are built in the order they need one another: the store, the client, the session,
  // the engine over store and client, and last the repository over all of them.
  void SetUp() override {
    TeamCalls::SetUp();
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath(QStringLiteral("team.db"))));
    client_ = &signedInClient(owner_);
    // The session has to match the account the client is signed in with, because the repository
    // decides some refusals from it without asking the server. It starts as the active owner.
    session_.clinicId = owner_.clinicId;
    session_.userId = owner_.userId;
    session_.role = UserRole::owner;
    session_.isOwner = true;
    session_.status = MemberStatus::active;
    SyncEngineHooks hooks;
    // The hooks read session_ each time they are called, so a test that changes the session does
    // not have to build the engine again.
    hooks.clinicId = [this] { return session_.clinicId; };
    hooks.userId = [this] { return session_.userId; };
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    timers_ = std::make_shared<VirtualTimers>(DateTime::utc(2025, 1, 1, 8));
    repo_ = std::make_unique<OfflineClinicMemberRepository>(
        *db_, session_, *engine_, client_,
        [this]() -> QCoro::Task<> {
          // Stands in for the sync that the app would run. Nothing is pulled by it, so a changed
          // local row in these tests comes either from pullMember or from the answer of the call
          // itself.
          ++kicks_;
          co_return;
        },
        TeamCallLimits{.timers = timers_});
  }
  // The reverse of the set-up: the repository goes first because it refers to the engine and the
  // store, the engine is disposed before it is destroyed, and the store closes once nothing uses
  // it. The base comes last, as the client was taken from it.
  void TearDown() override {
    repo_.reset();
    runTask(engine_->dispose());
    engine_.reset();
    runTask(db_->close());
    TeamCalls::TearDown();
  }
  // The member's row as sync brought it.
  void pullMember(const QString& id, const char* stamp) {
    // Takes the server's row as it is at this moment and changes only its stamp, so earlier
    // accepted changes come along. It goes through the engine's own path for pulled pages, which
    // makes the stamp count as it would in a real sync.
    Json row = member(id);
    row["updated_at"] = stamp;
    runTask(engine_->applyPulledPage(ClinicMemberRepository::kRemoteTable, {row}));
  }
  // Empty when the member has not been pulled to this device. The id is copied into the function
  // because that function is handed over to the store to run there.
  std::optional<ClinicMemberRow> local(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<ClinicMembersTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  std::unique_ptr<AppDatabase> db_;
  BackendClient* client_ = nullptr;
  ClinicSession session_;
  std::unique_ptr<SyncEngine> engine_;
  std::shared_ptr<VirtualTimers> timers_;
  std::unique_ptr<OfflineClinicMemberRepository> repo_;
  int kicks_ = 0;
};

// The kicks add up over the test: 0 after listing, 1 and 2 after the exception is set and removed,
// still 2 after the refusal, 3 after the call whose answer is skipped and 4 after the timeout. A
// step added in between shifts the counts after it.
TEST_F(TeamStoreCalls, AcceptedChangesAskForASyncAndTheAnsweredExceptionsLandOnTheCopyTheCallStartedFrom) {
  EXPECT_TRUE(runTask(repo_->listPendingInvitations()).isEmpty());
  EXPECT_EQ(kicks_, 0) << "reading the invitations changes nothing";

  // The local copy has to be there first, since the answered exceptions are written onto it. As
  // the kick pulls nothing, the capabilities compared below can only have come from the answer.
  pullMember(dentist_.memberId, "2025-01-01T08:00:00Z");
  runTask(repo_->setCapability(dentist_.memberId, QStringLiteral("auditRead"), true));
  EXPECT_EQ(kicks_, 1);
  EXPECT_EQ(local(dentist_.memberId)->capabilities, QStringLiteral("{\"auditRead\":true}"));
  runTask(repo_->setCapability(dentist_.memberId, QStringLiteral("auditRead"), std::nullopt));
  EXPECT_EQ(local(dentist_.memberId)->capabilities, QStringLiteral("{}")) << "null removes the exception";

  // A refusal asks for nothing.
  try {
    runTask(repo_->setRole(owner_.memberId, UserRole::dentist));
    ADD_FAILURE() << "the owner cannot target itself";
  } catch (const MemberAdminException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("self_target"));
  }
  EXPECT_EQ(kicks_, 2);

  // A newer copy that lands while the call runs wins over the answer.
  standIn_->addFault({.path = QStringLiteral("/functions/v1/manage-member"),
                      .action = StandInFault::Action::applyThenDelay,
                      .delayMs = 300});
  const auto capabilityCall = [this]() -> QCoro::Task<> {
    co_await repo_->setCapability(dentist_.memberId, QStringLiteral("rxSign"), false);
  };
  // A QCoro task starts running when it is created, so the call is under way, from the older copy,
  // before the next line brings in a copy stamped a day later. The server's delayed answer then
  // comes back to a row that is no longer the one it started from.
  auto call = capabilityCall();
  pullMember(dentist_.memberId, "2025-01-02T08:00:00Z");
  runTask(std::move(call));
  // The pulled copy stands as it came, without the rxSign exception of the answer. The change is
  // not lost: this call asks for a sync like any accepted one.
  EXPECT_EQ(local(dentist_.memberId)->capabilities, QStringLiteral("{}"));
  // The row alone could also look like this if the answer had been dropped unnoticed, so the log
  // line is checked to show that it was skipped knowingly. The list is kept in a variable because
  // begin and end must come from the same one.
  const QStringList lines = AppLogger::recentLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [this](const QString& line) {
    return line.contains(QStringLiteral("override answer for ") + dentist_.memberId + QStringLiteral(" skipped"));
  }));

  // A call that times out may have changed the server: it asks for a sync.
  standIn_->addFault({.path = QStringLiteral("/functions/v1/manage-member"), .action = StandInFault::Action::noReply});
  std::optional<QString> code;
  // The coroutine reads its captures through the lambda, which must outlive it.
  const auto silentCall = [&]() -> QCoro::Task<> {
    try {
      co_await repo_->disableMember(receptionist_.memberId);
    } catch (const MemberAdminException& e) {
      code = e.code();
    }
  };
  auto silent = silentCall();
  // The clock may only be moved once the timers of the call are set; timers created after the
  // advance would count from the later time and not fire. Moving it by 22 seconds then passes both
  // the abort at 20 and the final limit.
  ASSERT_TRUE(waitUntil([&] { return timers_->activeTimers() >= 2; }));
  timers_->advance(std::chrono::seconds(22));
  runTask(std::move(silent));
  EXPECT_EQ(code, QStringLiteral("timeout"));
  EXPECT_EQ(kicks_, 4);
}

TEST_F(TeamStoreCalls, TransferAndResetAnswersAsTheScreensReadThem) {
  // Without the right to move ownership, the call is refused before it is sent.
  session_.isOwner = false;
  // Only the session says manager; the client is still signed in as the owner. The server would
  // thus not answer owner_only to this call, so that code shows that the repository decided by
  // itself, and the unchanged request count confirms it.
  session_.role = UserRole::manager;
  const int sent = standIn_->requestCount(QStringLiteral("/functions/v1/manage-member"));
  try {
    runTask(repo_->transferOwnership(manager_.memberId, QStringLiteral("x")));
    ADD_FAILURE();
  } catch (const MemberAdminException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("owner_only"));
  }
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/functions/v1/manage-member")), sent);

  // The session is still that of a manager, which is enough to reset a receptionist's password.
  const QString temp = runTask(repo_->resetMemberPassword(receptionist_.memberId));
  EXPECT_FALSE(temp.isEmpty());
  EXPECT_EQ(temp, temp.trimmed());
  standIn_->addFault({.path = QStringLiteral("/functions/v1/admin-reset-member-password"),
                      .status = 200,
                      .body = Json{{"temp_password", "  "}}});
  // The answer has status 200, but its password is only blanks. That must end as an error and not
  // return an empty text, which a screen would show to the manager as the new password.
  try {
    runTask(repo_->resetMemberPassword(receptionist_.memberId));
    ADD_FAILURE();
  } catch (const MemberAdminException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("error"));
    EXPECT_EQ(e.detail(), QStringLiteral("no temporary password in the answer"));
  }
}

// The server takes the step and the connection closes before its answer;
// the network layer sends the request again over a new connection. The
// step is taken once and reads as taken: one invitation, and ownership moved without the resend being refused as a
// move by a member who no longer owns the clinic.
TEST_F(TeamStoreCalls, AStepWhoseAnswerWasLostIsTakenOnce) {
  standIn_->addFault(
      {.path = QStringLiteral("/functions/v1/create-invitation"), .action = StandInFault::Action::applyThenDrop});
  const MintedInvitation minted = runTask(repo_->createInvitation(UserRole::dentist, true, std::nullopt, std::nullopt,
                                                                  QStringLiteral("Dr New"), std::nullopt));
  // Two requests show that the connection really was lost and the resend happened. Without this
  // check a single undisturbed request would pass the rest of the test as well.
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/functions/v1/create-invitation")), 2) << "sent again";
  const QList<PendingInvitation> pending = runTask(repo_->listPendingInvitations());
  EXPECT_FALSE(minted.code.isEmpty());
  ASSERT_EQ(pending.size(), 1) << "a second invitation nobody was shown";
  EXPECT_EQ(pending.front().displayName, QStringLiteral("Dr New"));

  standIn_->addFault(
      {.path = QStringLiteral("/functions/v1/manage-member"), .action = StandInFault::Action::applyThenDrop});
  // By the time of the resend the caller is no longer the owner, so a server that judged it as a
  // new request would answer owner_only and this would throw.
  EXPECT_NO_THROW(runTask(repo_->transferOwnership(manager_.memberId, owner_.password)));
  EXPECT_TRUE(jsonBool(member(manager_.memberId), "is_owner"));
  EXPECT_FALSE(jsonBool(member(owner_.memberId), "is_owner"));
}

TEST_F(TeamCalls, TheServersRosterAndRegistryReadAsTheyStand) {
  BackendClient& owner = signedInClient(owner_);
  // Both sources read this variable through their functions at each fetch. Setting it and clearing
  // it further down changes what they ask for without building them again.
  std::optional<QString> clinic;
  ClinicRosterDatasource roster(owner, [&clinic] { return clinic; });
  DeviceAdminDatasource devices(owner, [&clinic] { return clinic; });

  // Without a real clinic nothing is asked.
  const int before = standIn_->requestCount(QStringLiteral("/rest/v1/clinic_members"));
  // With no clinic the roster is a default one, and the request count below shows that it did not
  // come from an empty answer of the server.
  EXPECT_EQ(runTask(roster.fetchRoster()), ClinicRoster{});
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/rest/v1/clinic_members")), before);

  clinic = owner_.clinicId;
  // A second row of the dentist's account, a numeric role, an invitation
  // without a user and providers with and without names.
  standIn_->putRow(QStringLiteral("clinic_members"), Json{{"id", "zz-second"},
                                                          {"clinic_id", owner_.clinicId},
                                                          {"user_id", dentist_.userId.toStdString()},
                                                          {"role", 7},
                                                          {"status", "active"},
                                                          {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                          {"deleted", false}});
  // This row has no user_id. The roster is keyed by user, so the row must be left out and not
  // filed under an empty id, where it would turn up for any lookup without a user.
  standIn_->putRow(QStringLiteral("clinic_members"), Json{{"id", "invited"},
                                                          {"clinic_id", owner_.clinicId},
                                                          {"role", "dentist"},
                                                          {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                          {"deleted", false}});
  standIn_->putRow(QStringLiteral("providers"), Json{{"id", "prov-fa"},
                                                     {"clinic_id", owner_.clinicId},
                                                     {"name", "مریم"},
                                                     {"title", "دندان‌پزشک"},
                                                     {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                     {"deleted", false}});
  standIn_->putRow(QStringLiteral("providers"), Json{{"id", "prov-blank"},
                                                     {"clinic_id", owner_.clinicId},
                                                     {"name", "  "},
                                                     {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                     {"deleted", false}});
  const ClinicRoster read = runTask(roster.fetchRoster());
  EXPECT_FALSE(read.membersByUserId.contains(QString()));
  // A user has one entry in the map, though two rows of the dentist's account were stored. The one
  // kept is zz-second, whose role is the number 7, and the next check relies on that choice.
  EXPECT_EQ(read.membersByUserId.value(dentist_.userId).id, QStringLiteral("zz-second"));
  // A role this build cannot read grants nothing (the app's one reader of roles).
  EXPECT_EQ(read.membersByUserId.value(dentist_.userId).role, UserRole::none);
  EXPECT_EQ(read.membersByUserId.value(receptionist_.userId).role, UserRole::receptionist);
  // Name and title are joined with the Persian comma and a space. The provider whose name is only
  // blanks gets no entry at all, so a lookup finds nothing rather than an empty name.
  EXPECT_EQ(read.providerNames.value(QStringLiteral("prov-fa")), QString::fromUtf8("مریم، دندان‌پزشک"));
  EXPECT_FALSE(read.providerNames.contains(QStringLiteral("prov-blank")));

  // The provider names may fail alone; the members may not.
  standIn_->addFault({.path = QStringLiteral("/rest/v1/providers"), .status = 500});
  // The failed provider request is swallowed and leaves the names empty, and the fetch itself does
  // not throw. A caller therefore cannot tell this from a clinic without named providers.
  EXPECT_TRUE(runTask(roster.fetchRoster()).providerNames.isEmpty());
  standIn_->addFault({.path = QStringLiteral("/rest/v1/clinic_members"),
                      .status = 403,
                      .body = Json{{"code", "P0001"}, {"message", "not_admin"}}});
  // The roster is no Json, so a small coroutine wraps the fetch to fit teamOutcome and gives an
  // empty value if it succeeds. The lambda is a temporary, but it lives until the whole expression
  // is done, and teamOutcome runs the task to its end within that.
  EXPECT_EQ(teamOutcome([&]() -> QCoro::Task<Json> {
              co_await roster.fetchRoster();
              co_return Json();
            }()),
            QStringLiteral("not_admin"));

  // A device row's flags count only as the bool true.
  standIn_->putRow(QStringLiteral("devices"), Json{{"id", "dev-1"},
                                                   {"clinic_id", owner_.clinicId},
                                                   {"user_id", owner_.userId.toStdString()},
                                                   {"device_id", "install-1"},
                                                   {"revoked", "true"},
                                                   {"blocked", true},
                                                   {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                   {"deleted", false}});
  const QList<DeviceRecord> listed = runTask(devices.fetchClinicDevices());
  ASSERT_EQ(listed.size(), 1);
  // The row says revoked with the text "true" and blocked with the bool true. Only the second
  // counts, so the device reads as blocked but not revoked.
  EXPECT_FALSE(listed[0].revoked);
  EXPECT_TRUE(listed[0].blocked);
  // The registry differs from the roster here: with no clinic it still asks the server and lists
  // what comes back.
  clinic.reset();
  EXPECT_EQ(runTask(devices.fetchClinicDevices()).size(), 1) << "without a clinic the server's scope decides";
}

}  // namespace
}  // namespace qiv::test
