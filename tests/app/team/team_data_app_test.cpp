// The team as data through the app's own wiring: the receptionist's device
// (the app started whole over the real store) and the owner's device (a
// client of the same local backend). Changes the owner makes on the server
// reach the receptionist's session and permission checks; every team
// function refuses the receptionist; a device the owner removes signs
// itself out after its last push.

#include "backend/backend_client.h"
#include "backend/functions_client.h"
#include "backend/http_transport.h"
#include "backend/rest_client.h"
#include "backend/rest_query.h"
#include "core/di/service_registry.h"
#include "core/security/secure_storage.h"
#include "core/utils/detached_task.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "data/session/staff_names.h"
#include "data/sync/sync_engine.h"
#include "data/team/team_call.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/member_admin_exception.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Signs the receptionist in on a whole app and the owner in on a second client of the same
// backend, then follows changes from one to the other. The helpers send a function or procedure
// call through whichever client they are given and turn a refusal into its code, so one
// expectation can check a whole table of calls. The test runs in a fixed order: refusals first,
// then the owner's changes read back from the receptionist's session, then a last patient edit,
// and the device's removal at the end, since that ends the session the earlier steps need.
QCoro::Task<Json> ownerCall(BackendClient& client, QString function, Json body) {
  return runTeamCall([&client, function, body](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
    FunctionOptions options;
    options.call.abort = abort;
    co_return (co_await client.functions().invoke(function, body, options)).data;
  });
}

// The same wrapping for a database procedure. The name and params are copied into the lambda
// because this function returns before the task is done; client is held by reference and must
// outlive the task.
QCoro::Task<Json> ownerProcedure(BackendClient& client, QString name, Json params) {
  return runTeamCall([&client, name, params](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
    CallOptions options;
    options.abort = abort;
    co_return co_await client.rest().rpc(name, params, options);
  });
}

// Gives "ok" when the call is accepted, which equals none of the expected codes, so an accepted
// call fails its expectation. Only MemberAdminException is turned into a code; any other exception
// goes on to the test and fails it there.
QString refusalOf(QCoro::Task<> call) {
  try {
    runTask(std::move(call));
    return QStringLiteral("ok");
  } catch (const MemberAdminException& e) {
    return e.code();
  }
}

// Lets calls with differing results share the Task<> type that the table and refusalOf take. An
// exception passes through the co_await, so a refusal still reaches refusalOf.
template <typename T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

TEST(TeamDataApp, ServerChangesReachTheReceptionistsSessionAndARemovedDeviceSignsItselfOut) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  ClinicSession& session = registry.get<ClinicSession>();
  Permissions& permissions = registry.get<Permissions>();
  SyncEngine& engine = registry.get<SyncEngine>();
  BackendStandIn& backend = app.backend();
  const QString clinic = app.demoClinicId();
  const QString deskUser = session.userId.value_or(QString());
  ASSERT_FALSE(deskUser.isEmpty());

  // The members, as the server keeps them.
  QString deskMember, dentistMember, dentistProvider, ownerMember;
  // One pass finds the ids used below. Rows of other clinics are skipped, and if several dentists
  // match, the last one is kept, with its member id and provider id taken from the same row.
  for (const Json& m : backend.rows(QStringLiteral("clinic_members"))) {
    if (jsonString(m, "clinic_id") != clinic) continue;
    if (jsonString(m, "user_id") == deskUser) deskMember = jsonString(m, "id");
    if (jsonString(m, "role") == u"dentist") {
      dentistMember = jsonString(m, "id");
      dentistProvider = jsonString(m, "provider_id");
    }
    if (jsonBool(m, "is_owner")) ownerMember = jsonString(m, "id");
  }
  ASSERT_FALSE(deskMember.isEmpty());
  ASSERT_FALSE(dentistProvider.isEmpty());

  // The roster reached the device: every member is named, none "Unknown".
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // roster() can be empty at first, so it is tested before its size is read.
    const auto roster = registry.get<StaffNames>().roster();
    return roster && roster->size() >= 4;
  }));
  const auto roster = registry.get<StaffNames>().roster();
  EXPECT_EQ(roster->actorOf(deskUser).name, QStringLiteral("Neda Hosseini"));

  // Every team function refuses the receptionist, whose token the server checks.
  auto& members = registry.get<ClinicMemberRepository>();
  // Each call is held as a function, not a task, so the request is made only when the loop below
  // reaches its row. The lambdas capture locals by reference and are used only within this test.
  struct Refusal {
    const char* name;
    std::function<QCoro::Task<>()> call;
    QString code;
  };
  // The expected code is part of each row because handing over ownership is refused with
  // "owner_only", while the rest answer "not_admin".
  const std::vector<Refusal> refusals = {
      {"list invitations", [&] { return dropResult(members.listPendingInvitations()); }, "not_admin"},
      {"invite",
       [&] {
         return dropResult(members.createInvitation(UserRole::receptionist, false, std::nullopt, std::nullopt,
                                                    QStringLiteral("New"), std::nullopt));
       },
       "not_admin"},
      {"personal exception", [&] { return members.setCapability(dentistMember, QStringLiteral("auditRead"), true); },
       "not_admin"},
      {"disable", [&] { return members.disableMember(dentistMember); }, "not_admin"},
      {"activate", [&] { return members.activateMember(dentistMember); }, "not_admin"},
      {"role", [&] { return members.setRole(dentistMember, UserRole::assistant); }, "not_admin"},
      {"provider flag", [&] { return members.setProvider(dentistMember, false); }, "not_admin"},
      {"provider link", [&] { return members.linkProvider(dentistMember, std::nullopt); }, "not_admin"},
      {"doctor links", [&] { return members.setAssistantLinks(deskMember, {dentistMember}); }, "not_admin"},
      {"ownership", [&] { return members.transferOwnership(dentistMember, QStringLiteral("x")); }, "owner_only"},
      {"password reset", [&] { return dropResult(members.resetMemberPassword(dentistMember)); }, "not_admin"},
      {"withdraw invitation", [&] { return members.revokeInvitation(QStringLiteral("any")); }, "not_admin"},
      {"role override",
       [&] {
         // Despite the helper's name, the client passed in decides who is asking: here it is the
         // app's own, signed in as the receptionist.
         return dropResult(ownerCall(registry.get<BackendClient>(), QStringLiteral("manage-member"),
                                     Json{{"action", "set_role_permission"},
                                          {"role", "receptionist"},
                                          {"permission", "auditRead"},
                                          {"value", true}}));
       },
       "not_admin"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(refusalOf(r.call()), r.code) << r.name;
  // One body serves all four procedures. The device id is a dummy, and the expected code is still
  // about the caller's rights, not about a device that can't be found.
  for (const char* procedure :
       {"approve_clinic_device", "allow_clinic_device", "rename_clinic_device", "revoke_clinic_device"}) {
    EXPECT_EQ(refusalOf(dropResult(ownerProcedure(registry.get<BackendClient>(), QString::fromLatin1(procedure),
                                                  Json{{"p_device_row", "any"}, {"p_name", "x"}}))),
              QStringLiteral("not_admin"))
        << procedure;
  }

  // The owner's device.
  InMemorySecureStorage ownerSecrets;
  BackendConfig config;
  config.baseUrl = backend.baseUrl();
  config.anonKey = backend.anonKey();
  // The owner gets a separate secret store, so this sign-in doesn't touch the receptionist's. The
  // store is declared before the client that points to it and so is destroyed after it.
  BackendClient owner(config, &ownerSecrets);
  const auto& ownerUser = app.demoUser(QStringLiteral("owner"));
  runTask(owner.auth().signInWithPassword(ownerUser.username + backend.syntheticDomain(), ownerUser.password));

  // A role change, a doctor link and a role override made on the server.
  runTask(ownerCall(owner, QStringLiteral("manage-member"),
                    Json{{"action", "set_role"}, {"member_id", deskMember}, {"role", "assistant"}}));
  // Sent after the role change, so the links go to a member who is already an assistant.
  runTask(ownerCall(owner, QStringLiteral("manage-member"),
                    Json{{"action", "set_links"},
                         {"member_id", deskMember},
                         {"doctor_member_ids", Json::array({dentistMember.toStdString()})}}));
  // This switches the permission off for the whole assistant role, not for one member.
  runTask(ownerCall(
      owner, QStringLiteral("manage-member"),
      Json{
          {"action", "set_role_permission"}, {"role", "assistant"}, {"permission", "imagingWrite"}, {"value", false}}));
  startDetached(engine.syncNow(), QStringLiteral("Test"), QStringLiteral("sync"));
  // All three changes must have arrived before the checks below. Waiting for the role alone could
  // read the links or the role matrix too early, as the sync was started without waiting for its
  // end.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return session.role == UserRole::assistant && session.hasDoctorLinks && session.roleMatrix.has_value();
  })) << code(session.role).toStdString();
  // The link was sent as a member id, but the session lists the dentist's provider id.
  EXPECT_EQ(session.assignedDoctorIds, QStringList{dentistProvider});
  EXPECT_TRUE(permissions.can(Capability::clinicalChartWrite, {.providerId = dentistProvider}));
  // The same permission with a provider the assistant isn't linked to: the link, not the role
  // alone, is what allows the chart above.
  EXPECT_FALSE(permissions.can(Capability::clinicalChartWrite, {.providerId = QStringLiteral("another")}));
  // With the provider scope set aside, the refusal can't be put down to a missing doctor link; it
  // shows the role override.
  EXPECT_FALSE(permissions.can(Capability::imagingWrite, {.ignoreScope = true}));

  // The owner removes the receptionist's device; the change it sent before
  // stays, then its clinic data goes and it signs out.
  QString deskDevice;
  // The wait covers the time until the signed-in app's device has a row on the server. The row is
  // found by user, and its id is what the removal below needs.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Json& d : backend.rows(QStringLiteral("devices")))
      if (jsonString(d, "user_id") == deskUser) deskDevice = jsonString(d, "id");
    return !deskDevice.isEmpty();
  }));
  // The change is sent before the removal: a removed device's session
  // reaches none of the clinic's rows.
  Json patient = backend.rows(QStringLiteral("patients")).first();
  const QString patientId = jsonString(patient, "id");
  patient["first_name"] = "Last push";
  // The row is a copy of the server's with a fresh time, and changed_columns names the one field
  // edited.
  patient["updated_at"] = SyncDate::toIso(DateTime::now());
  patient["changed_columns"] = Json::array({"first_name"});
  runTask(engine.enqueueUpsert(QStringLiteral("patients"), patientId, patient));
  // The removal must wait until the server itself holds the new name; having it queued on the
  // device is not enough.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return jsonString(*backend.row(QStringLiteral("patients"), patientId), "first_name") == u"Last push"; }));
  runTask(ownerProcedure(owner, QStringLiteral("revoke_clinic_device"), Json{{"p_device_row", deskDevice}}));
  startDetached(engine.syncNow(), QStringLiteral("Test"), QStringLiteral("sync"));
  // An empty userId is the sign that the session has ended, so the checks after this see the state
  // left by the sign-out.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !session.userId.has_value(); }));
  // Read again after the sign-out, to show that clearing the device did not undo or delete the
  // patient on the server.
  EXPECT_EQ(jsonString(*backend.row(QStringLiteral("patients"), patientId), "first_name"), QStringLiteral("Last push"));
  // Either page counts as signed out. The second wait starts only if the first one fails.
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")) || app.waitForRoute(QStringLiteral("/welcome")))
      << app.location().toStdString();
  // Counted in the local database itself, so zero means the rows are gone from the device and not
  // just hidden by the sign-out.
  const int patientsLeft = runTask(registry.get<AppDatabase>().run(
      [](Connection& c) { return int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM patients")).toInteger()); }));
  EXPECT_EQ(patientsLeft, 0);
}

}  // namespace
}  // namespace qiv::test
