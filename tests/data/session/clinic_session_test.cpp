/*
 * Runs ClinicSession against a local backend and a preferences store to check whose rights a
 * signed-in member gets and when followers are told. The usual path is hydrate, which takes the
 * stored session, then sign-in, then load, which reads profile, clinic, membership and dentist
 * links from the server and writes the result back to the store. Rows that arrive by sync enter
 * through the adopt methods and must agree with what load reads. Faults set on the backend stand
 * for a busy, refusing or slow server. The rule behind many cases is that a failed read keeps what
 * is known, while a refusal or an ended membership takes rights away. The last test covers the log
 * lines for failed fetches.
 */
#include "data/session/clinic_session.h"
#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/errors/backend_errors.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/code_enum.h"
#include "data/session/fetch_failure_log.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace qiv::test {
namespace {

// Member order matters here. The backend is built from the path of dataDir_, which must exist
// first, and session_ comes last so that it is destroyed before the client and the preferences it
// was given.
class ClinicSessionTest : public ::testing::Test {
 protected:
  // The backend must be running before its address and key are read. The session is neither
  // hydrated nor signed in here, because the tests differ in what the store holds at that point.
  void SetUp() override {
    ASSERT_TRUE(standIn_.start());
    BackendConfig config;
    config.baseUrl = standIn_.baseUrl();
    config.anonKey = standIn_.anonKey();
    config.restTimeout = std::chrono::milliseconds(5000);
    client_ = std::make_unique<BackendClient>(config, nullptr);
    owner_ = standIn_.seedClinic(QStringLiteral("Smile Clinic"), QStringLiteral("owner@x.test"),
                                 QStringLiteral("pw-123456"));
    session_.setBackend(client_.get());
  }

  // Signs in the client alone; the session learns who the member is at the next load.
  void signIn(const BackendStandIn::Account& account) {
    test::waitFor(client_->auth().signInWithPassword(account.email, account.password));
  }
  ClinicSessionLoad load() { return test::waitFor(session_.load()); }

  QTemporaryDir dataDir_;
  BackendStandIn standIn_{dataDir_.path()};
  std::unique_ptr<BackendClient> client_;
  BackendStandIn::Account owner_;
  TempPreferences store_;
  ClinicSession session_;
};

// Being signed out is an answer of its own, not a failure: the stored clinic stays in the session
// and no revision is raised.
TEST_F(ClinicSessionTest, SignedOutLoadChangesNothing) {
  store_.prefs().setString(QStringLiteral("session_clinic_id"), QStringLiteral("c-old"));
  test::waitFor(session_.hydrate(store_.prefs()));
  EXPECT_EQ(load(), ClinicSessionLoad::signedOut);
  EXPECT_EQ(session_.lastLoad, ClinicSessionLoad::signedOut);
  EXPECT_EQ(session_.clinicId, QStringLiteral("c-old"));
  EXPECT_EQ(session_.revision(), 0);
}

TEST_F(ClinicSessionTest, LoadReadsProfileClinicMembershipAndScopeAndPersistsThem) {
  // An assistant linked to two dentists, one of whom has no provider entry.
  auto assistant = standIn_.addMember(owner_.clinicId, QStringLiteral("asst@x.test"), QStringLiteral("pw-123456"),
                                      QStringLiteral("assistant"));
  auto dentistA = standIn_.addMember(owner_.clinicId, QStringLiteral("da@x.test"), QStringLiteral("pw-123456"),
                                     QStringLiteral("dentist"));
  auto dentistB = standIn_.addMember(owner_.clinicId, QStringLiteral("db@x.test"), QStringLiteral("pw-123456"),
                                     QStringLiteral("dentist"));
  Json rowA = *standIn_.row(QStringLiteral("clinic_members"), dentistA.memberId);
  // The spaces around the id must be gone when it becomes part of the assistant's scope.
  rowA["provider_id"] = " prov-A ";
  standIn_.putRow(QStringLiteral("clinic_members"), rowA);
  Json own = *standIn_.row(QStringLiteral("clinic_members"), assistant.memberId);
  // Only true and false count as capability values, so "x" with the text "yes" is dropped and
  // reportsAll alone remains.
  own["capabilities"] = R"({"reportsAll":true,"x":"yes"})";
  own["provider_id"] = "  ";
  own["display_name"] = " Mina Rahimi ";
  standIn_.putRow(QStringLiteral("clinic_members"), own);
  // Both dentists are linked, but only the first has a provider id, so the scope below holds one
  // entry, prov-A, and not two.
  for (const auto& d : {dentistA, dentistB})
    standIn_.putRow(QStringLiteral("member_doctor_links"), Json{{"id", "l-" + d.memberId.toStdString()},
                                                                {"clinic_id", owner_.clinicId},
                                                                {"member_id", assistant.memberId},
                                                                {"doctor_member_id", d.memberId},
                                                                {"deleted", false}});
  Json profile = *standIn_.row(QStringLiteral("profiles"), assistant.userId);
  profile["clinic_id"] = owner_.clinicId;
  profile["role"] = "receptionist";  // the membership's role wins
  profile["must_change_password"] = true;
  standIn_.putRow(QStringLiteral("profiles"), profile);

  test::waitFor(session_.hydrate(store_.prefs()));
  signIn(assistant);
  QSignalSpy revisions(&session_, &ClinicSession::revisionChanged);
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  // Several tables are read, yet followers hear of the load once, when all of it is in place.
  EXPECT_EQ(revisions.count(), 1);
  EXPECT_EQ(session_.clinicId, owner_.clinicId);
  EXPECT_EQ(session_.userId, assistant.userId);
  EXPECT_EQ(session_.role, UserRole::assistant);
  EXPECT_EQ(session_.clinicName, QStringLiteral("Smile Clinic"));
  EXPECT_EQ(session_.region, QStringLiteral("IR"));
  EXPECT_TRUE(session_.mustChangePassword);
  EXPECT_FALSE(session_.providerId) << "a blank provider id is none";
  EXPECT_EQ(session_.memberName, QStringLiteral("Mina Rahimi"));
  EXPECT_EQ(session_.capabilities, (CapabilityMap{{QStringLiteral("reportsAll"), true}}));
  EXPECT_TRUE(session_.isScoped());
  EXPECT_EQ(session_.assignedDoctorIds, QStringList{QStringLiteral("prov-A")});
  // The id asked about is trimmed like the stored ones. A scoped member is refused both a dentist
  // outside the list and a patient with no dentist at all.
  EXPECT_TRUE(session_.scopeAllows(QStringLiteral(" prov-A")));
  EXPECT_FALSE(session_.scopeAllows(QStringLiteral("prov-B")));
  EXPECT_FALSE(session_.scopeAllows(std::nullopt));

  // The next run knows the member offline.
  ClinicSession next;
  // Reopening reads what was really written, so this proves that the load stored the session, not
  // merely that it is in memory.
  test::waitFor(next.hydrate(store_.reopen()));
  EXPECT_EQ(next.clinicId, owner_.clinicId);
  EXPECT_EQ(next.role, UserRole::assistant);
  EXPECT_EQ(next.assignedDoctorIds, QStringList{QStringLiteral("prov-A")});
  EXPECT_TRUE(next.hasDoctorLinks);
  EXPECT_EQ(next.capabilities, session_.capabilities);
  EXPECT_EQ(next.memberName, QStringLiteral("Mina Rahimi"));
  // No role matrix was set, and the store must give back none, not an empty map.
  EXPECT_FALSE(next.roleMatrix);
}

// The refresh of a signed-in start (the session as stored, then loaded from
// the server) raises no revision when it brings what was stored: every screen
// that follows the rights would read again for nothing. A change of the
// rights, of the clinic's name or of the scope does raise it.
TEST_F(ClinicSessionTest, ARefreshThatBringsTheStoredSessionRaisesNoRevision) {
  // Hydrating first gives the session the store that its load writes to; the cases below start
  // from what this load leaves there.
  test::waitFor(session_.hydrate(store_.prefs()));
  signIn(owner_);
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);

  struct Case {
    const char* what;
    std::function<void()> serverChange;
    bool raises;
  };
  // The cases build on each other: server rows and store keep each change. When the clinic's name
  // changes, the manager role is already stored, so the name alone accounts for that revision.
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"the role",
       [this] {
         Json own = *standIn_.row(QStringLiteral("clinic_members"), owner_.memberId);
         own["role"] = "manager";
         standIn_.putRow(QStringLiteral("clinic_members"), own);
       },
       true},
      {"the clinic's name",
       [this] {
         Json clinic = *standIn_.row(QStringLiteral("clinics"), owner_.clinicId);
         clinic["name"] = "Smile Clinic North";
         standIn_.putRow(QStringLiteral("clinics"), clinic);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.serverChange();
    // A new run: the session as the last one stored it, then the refresh.
    ClinicSession next;
    next.setBackend(client_.get());
    test::waitFor(next.hydrate(store_.reopen()));
    // The spy is attached after hydrate, so it counts the refresh alone.
    QSignalSpy revisions(&next, &ClinicSession::revisionChanged);
    ASSERT_EQ(test::waitFor(next.load()), ClinicSessionLoad::loaded);
    EXPECT_EQ(revisions.count(), c.raises ? 1 : 0);
    // The same session loaded again in the same run changes nothing either.
    revisions.clear();
    ASSERT_EQ(test::waitFor(next.load()), ClinicSessionLoad::loaded);
    EXPECT_EQ(revisions.count(), 0);
  }
}

// A clinic id that starts with "pending:" is no real clinic, so there is nothing to read for it.
// The load still succeeds, here even without a hydrated store.
TEST_F(ClinicSessionTest, PendingClinicSkipsClinicAndMembershipReads) {
  Json profile = *standIn_.row(QStringLiteral("profiles"), owner_.userId);
  profile["clinic_id"] = "pending:abc";
  standIn_.putRow(QStringLiteral("profiles"), profile);
  signIn(owner_);
  // Membership requests are compared with the count before the load, so any made during setup do
  // not matter.
  const int before = standIn_.requestCount(QStringLiteral("/rest/v1/clinic_members"));
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  EXPECT_EQ(session_.clinicId, QStringLiteral("pending:abc"));
  EXPECT_FALSE(session_.hasRealClinic());
  // Even when the founded id equals the session's, a pending clinic does not count as founded
  // here.
  session_.foundedClinicId = QStringLiteral("pending:abc");
  EXPECT_FALSE(session_.foundedHere());
  EXPECT_EQ(standIn_.requestCount(QStringLiteral("/rest/v1/clinic_members")), before);
  EXPECT_EQ(standIn_.requestCount(QStringLiteral("/rest/v1/clinics")), 0);
}

TEST_F(ClinicSessionTest, NullProfileClinicKeepsTheHydratedOne) {
  // The clinic id comes from the store here, so hydrate has to run before load: the owner's
  // membership is then found through that id.
  store_.prefs().setString(QStringLiteral("session_clinic_id"), owner_.clinicId);
  test::waitFor(session_.hydrate(store_.prefs()));
  signIn(owner_);
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  EXPECT_EQ(session_.clinicId, owner_.clinicId);
  EXPECT_TRUE(session_.isOwner);
  EXPECT_EQ(session_.role, UserRole::owner);
  EXPECT_TRUE(session_.isAdmin());
}

TEST_F(ClinicSessionTest, FailedMembershipReadKeepsCacheButAnEndedMembershipDropsIt) {
  store_.prefs().setString(QStringLiteral("session_clinic_id"), owner_.clinicId);
  test::waitFor(session_.hydrate(store_.prefs()));
  signIn(owner_);
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  // Plants a capability that does not come from the server's row. If auditRead is still there
  // after a load, the cache was kept; if it is gone, the cache was dropped.
  test::waitFor(session_.adoptOwnMembership({{QStringLiteral("auditRead"), true}}, true, true, QStringLiteral("p1"),
                                            UserRole::owner, std::nullopt, MemberStatus::active));

  StandInFault offline;
  offline.path = QStringLiteral("/rest/v1/clinic_members");
  offline.times = -1;
  offline.status = 503;
  standIn_.addFault(offline);
  // A busy membership table does not fail the load, as a busy profile table does.
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  EXPECT_EQ(session_.capabilities.value(QStringLiteral("auditRead")), true) << "offline: the cache stays";
  EXPECT_TRUE(session_.isOwner);
  standIn_.clearFaults();

  Json member = *standIn_.row(QStringLiteral("clinic_members"), owner_.memberId);
  // This time the server does answer, and its answer is that the membership has ended. That is
  // knowledge, not a failed read, so everything the membership gave goes.
  member["deleted"] = true;
  standIn_.putRow(QStringLiteral("clinic_members"), member);
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  EXPECT_TRUE(session_.capabilities.isEmpty());
  EXPECT_FALSE(session_.isOwner);
  EXPECT_FALSE(session_.providerId);
  EXPECT_EQ(session_.status, MemberStatus::disabled);
  EXPECT_EQ(session_.role, UserRole::none);
  EXPECT_FALSE(session_.isAdmin());
  // The loss must reach the store too, or the next offline start would bring the old rights back.
  // The key is still there; just its content has changed.
  EXPECT_FALSE(store_.reopen().getString(QStringLiteral("session_capabilities"))->contains(QStringLiteral("audit")));
}

// A reload of the membership that the server answered before the member's
// row changed, but that comes back after sync brought the change, leaves the
// synced rights: sync brings nothing more of that row to put them right.
TEST_F(ClinicSessionTest, AMembershipReadAnsweredBeforeASyncedRowLeavesTheSyncedRow) {
  store_.prefs().setString(QStringLiteral("session_clinic_id"), owner_.clinicId);
  test::waitFor(session_.hydrate(store_.prefs()));
  signIn(owner_);
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  ASSERT_TRUE(session_.isOwner);

  StandInFault late;
  late.path = QStringLiteral("/rest/v1/clinic_members");
  late.method = "GET";
  // The server works out its answer from the row as it is now, then holds the reply back, which
  // makes the reply out of date once the synced row is adopted.
  late.action = StandInFault::Action::applyThenHold;
  standIn_.addFault(late);
  // The task is kept instead of awaited, so the load is still under way while the test goes on.
  QCoro::Task<ClinicSessionLoad> reload = session_.load();
  // Waiting for the held reply fixes the order: the server has read the old row before the new one
  // is adopted. Without it the adoption could come first and the test would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return standIn_.heldCount() == 1; }));
  test::waitFor(session_.adoptOwnMembership({}, false, false, std::nullopt, UserRole::receptionist, DateTime::now(),
                                            MemberStatus::active));
  standIn_.releaseHeld();
  EXPECT_EQ(test::waitFor(std::move(reload)), ClinicSessionLoad::loaded);
  EXPECT_EQ(session_.role, UserRole::receptionist);
  EXPECT_FALSE(session_.isOwner);

  // With no synced row in between, the read's answer is taken.
  EXPECT_EQ(load(), ClinicSessionLoad::loaded);
  EXPECT_EQ(session_.role, UserRole::owner);
  EXPECT_TRUE(session_.isOwner);
}

// Rights come from an active membership the server shows this account, never
// from a guess: a refused read means the membership is gone, an ended one
// leaves no role (not even the profile's), and a row without a known role or
// status grants nothing.
TEST_F(ClinicSessionTest, MissingUnknownRefusedOrEndedMembershipsGrantNothing) {
  Json profile = *standIn_.row(QStringLiteral("profiles"), owner_.userId);
  profile["clinic_id"] = owner_.clinicId;
  profile["role"] = "manager";
  standIn_.putRow(QStringLiteral("profiles"), profile);
  // An unchanged copy of the good row; each variant is made from it, and it is put back to restore
  // the rights.
  const Json member = *standIn_.row(QStringLiteral("clinic_members"), owner_.memberId);
  signIn(owner_);
  // Replaces the membership row and loads again. The load itself must succeed in each case, since
  // it is the rights that differ.
  const auto loadWith = [&](const Json& row) {
    standIn_.putRow(QStringLiteral("clinic_members"), row);
    EXPECT_EQ(load(), ClinicSessionLoad::loaded);
  };
  loadWith(member);
  ASSERT_TRUE(session_.isAdmin());

  // The row still says owner, so this shows that ownership without an active status gives no admin
  // rights.
  Json noStatus = member;
  noStatus["status"] = nullptr;
  loadWith(noStatus);
  EXPECT_NE(session_.status, MemberStatus::active) << "a missing status is not active";
  EXPECT_FALSE(session_.isAdmin()) << "an owner whose membership is not active is no admin";

  Json unknownRole = member;
  unknownRole["role"] = "hygienist";
  // With the owner flag taken off, the role is all that could grant something, and an unknown one
  // grants nothing.
  unknownRole["is_owner"] = false;
  loadWith(unknownRole);
  EXPECT_EQ(session_.role, UserRole::none) << "an unknown role is no role, not a receptionist";

  for (int status : {401, 403}) {
    // Each status starts from full rights, so what is lost afterwards is lost through the refusal.
    // With a 503 the cache would stay; 401 and 403 end the membership.
    loadWith(member);
    ASSERT_TRUE(session_.isAdmin());
    StandInFault refused;
    refused.path = QStringLiteral("/rest/v1/clinic_members");
    refused.status = status;
    refused.body = Json{{"code", "42501"}, {"message", "permission denied for table clinic_members"}};
    standIn_.addFault(refused);
    EXPECT_EQ(load(), ClinicSessionLoad::loaded);
    standIn_.clearFaults();
    EXPECT_FALSE(session_.isOwner) << status;
    EXPECT_EQ(session_.status, MemberStatus::disabled) << status;
    EXPECT_EQ(session_.role, UserRole::none) << "the profile's manager role does not stay; " << status;
    EXPECT_FALSE(session_.isAdmin()) << status;
  }
}

// The profile's role gives no rights, whatever its membership read brings: a
// busy server keeps the membership cached for this clinic, and a first load
// (or one whose clinic changed) then knows none.
TEST_F(ClinicSessionTest, RightsComeFromTheMembershipRowAloneNeverFromTheProfile) {
  // Three sources give three different roles: the profile says manager, the cache assistant and
  // the membership row receptionist. The resulting role therefore shows where it came from.
  const auto clerk = standIn_.addMember(owner_.clinicId, QStringLiteral("clerk@x.test"), QStringLiteral("pw-123456"),
                                        QStringLiteral("receptionist"));
  Json profile = *standIn_.row(QStringLiteral("profiles"), clerk.userId);
  profile["clinic_id"] = owner_.clinicId;
  profile["role"] = "manager";
  standIn_.putRow(QStringLiteral("profiles"), profile);
  struct Case {
    const char* name;
    std::optional<QString> cachedClinic;  // none: a first load
    bool membershipAnswers;
    UserRole expected;
  };
  const QString otherClinic = QStringLiteral("c-other");
  // A cached role counts only for the clinic it was stored with. With c-other in the store, the
  // profile moves the session to the owner's clinic and the cached assistant role is dropped,
  // which leaves none.
  const Case cases[] = {
      {"first load, membership busy", std::nullopt, false, UserRole::none},
      {"cached membership, membership busy", owner_.clinicId, false, UserRole::assistant},
      {"another clinic's cache, membership busy", otherClinic, false, UserRole::none},
      {"membership read", owner_.clinicId, true, UserRole::receptionist},
  };
  signIn(clerk);
  for (const Case& c : cases) {
    // A fresh store for each case, so that no role written by an earlier load can pass for a
    // cached one.
    TempPreferences store;
    if (c.cachedClinic) {
      store.prefs().setString(QStringLiteral("session_clinic_id"), *c.cachedClinic);
      // The cache names the account that signs in, so the clinic is the one thing that sets the
      // second and third cases apart.
      store.prefs().setString(QStringLiteral("session_user_id"), clerk.userId);
      store.prefs().setString(QStringLiteral("session_role"), QStringLiteral("assistant"));
      store.prefs().setString(QStringLiteral("session_member_status"), QStringLiteral("active"));
    }
    ClinicSession session;
    session.setBackend(client_.get());
    test::waitFor(session.hydrate(store.prefs()));
    if (!c.membershipAnswers) {
      StandInFault busy;
      busy.path = QStringLiteral("/rest/v1/clinic_members");
      busy.times = -1;
      busy.status = 503;
      standIn_.addFault(busy);
    }
    EXPECT_EQ(test::waitFor(session.load()), ClinicSessionLoad::loaded) << c.name;
    standIn_.clearFaults();
    EXPECT_EQ(session.clinicId, owner_.clinicId) << c.name;
    EXPECT_EQ(session.role, c.expected) << c.name;
    EXPECT_FALSE(session.isAdmin()) << c.name;
    // The store must agree with memory, or the next start would hydrate a role that this load had
    // ruled out.
    EXPECT_EQ(store.reopen().getString(QStringLiteral("session_role")), code(c.expected)) << c.name;
  }
}

// A dentist scope that could not be read admits no patient until it is read,
// in this run and in the next one that starts from the store.
TEST_F(ClinicSessionTest, AnUnreadDentistScopeAdmitsNoPatient) {
  store_.prefs().setString(QStringLiteral("session_clinic_id"), owner_.clinicId);
  test::waitFor(session_.hydrate(store_.prefs()));
  signIn(owner_);
  // Not knowing the scope is treated as being restricted, even before the first load.
  EXPECT_TRUE(session_.isScoped()) << "a fresh session knows no scope";
  StandInFault offline;
  offline.path = QStringLiteral("/rest/v1/member_doctor_links");
  offline.times = -1;
  offline.status = 503;
  standIn_.addFault(offline);
  // The load succeeds although the links could not be read; the gap shows in the scope, which
  // admits nobody.
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  EXPECT_TRUE(session_.isScoped());
  EXPECT_FALSE(session_.scopeAllows(std::nullopt));
  EXPECT_FALSE(session_.scopeAllows(QStringLiteral("prov-A")));
  // A second preferences object on the same path plays the next start of the app.
  SettingsPreferences nextRun(store_.path());
  ClinicSession next;
  test::waitFor(next.hydrate(nextRun));
  EXPECT_FALSE(next.scopeAllows(std::nullopt)) << "the next run does not take the unread scope for none";

  standIn_.clearFaults();
  ASSERT_EQ(load(), ClinicSessionLoad::loaded);
  // An empty answer differs from no answer: the links were read and there are none, so the owner
  // may see every patient, including one without a dentist.
  EXPECT_FALSE(session_.isScoped()) << "read: the owner has no dentist links";
  EXPECT_TRUE(session_.scopeAllows(std::nullopt));
  SettingsPreferences laterRun(store_.path());
  ClinicSession after;
  test::waitFor(after.hydrate(laterRun));
  // The known, open scope is stored as well, so a later start needs no server to admit patients.
  EXPECT_TRUE(after.scopeAllows(QStringLiteral("prov-A")));
}

// The server reads succeed here and just the writing fails. It still counts as a failure, since
// the next start would not know what was read.
TEST_F(ClinicSessionTest, ALoadThatCouldNotBeStoredIsAFailure) {
  TempPreferences backing;
  FlakyPreferences prefs(backing.prefs());
  test::waitFor(session_.hydrate(prefs));
  signIn(owner_);
  prefs.refuseWrites = true;
  QSignalSpy revisions(&session_, &ClinicSession::revisionChanged);
  EXPECT_EQ(load(), ClinicSessionLoad::failed);
  EXPECT_EQ(session_.lastLoad, ClinicSessionLoad::failed);
  prefs.refuseWrites = false;
  EXPECT_EQ(load(), ClinicSessionLoad::loaded);
  // What the failed load read is told with the load that stored it.
  EXPECT_EQ(revisions.count(), 1);
}

// Without the profile there is nothing to base a session on, so the load fails as a whole and the
// known clinic id stays.
TEST_F(ClinicSessionTest, ProfileFailureAnswersFailedAndKeepsTheSession) {
  store_.prefs().setString(QStringLiteral("session_clinic_id"), QStringLiteral("c-known"));
  test::waitFor(session_.hydrate(store_.prefs()));
  signIn(owner_);
  StandInFault drop;
  drop.path = QStringLiteral("/rest/v1/profiles");
  drop.times = -1;
  drop.status = 503;
  standIn_.addFault(drop);
  EXPECT_EQ(load(), ClinicSessionLoad::failed);
  EXPECT_EQ(session_.lastLoad, ClinicSessionLoad::failed);
  EXPECT_EQ(session_.clinicId, QStringLiteral("c-known"));
}

TEST(ClinicSessionState, HydrateAndClear) {
  TempPreferences store;
  // Only the ids are stored, without a flag that links exist.
  store.prefs().setStringList(QStringLiteral("session_assigned_doctor_ids"), {QStringLiteral("p1")});
  // Unreadable capabilities must end as none and must not stop hydrate from taking the other keys.
  store.prefs().setString(QStringLiteral("session_capabilities"), QStringLiteral("not json"));
  store.prefs().setString(QStringLiteral("session_role_matrix"), QStringLiteral(R"({"a":false})"));
  // The role is recognised in spite of its capital letter.
  store.prefs().setString(QStringLiteral("session_role"), QStringLiteral("Dentist"));
  ClinicSession session;
  test::waitFor(session.hydrate(store.prefs()));
  EXPECT_TRUE(session.hasDoctorLinks) << "links are implied by stored ids";
  EXPECT_TRUE(session.capabilities.isEmpty());
  EXPECT_EQ(session.roleMatrix, (CapabilityMap{{QStringLiteral("a"), false}}));
  EXPECT_EQ(session.role, UserRole::dentist);
  EXPECT_EQ(session.revision(), 0) << "hydrating raises nothing";

  // Clearing tells followers once, and the session keeps its preferences, so it can be used for
  // the next sign-in.
  test::waitFor(session.clear());
  EXPECT_EQ(session.revision(), 1);
  EXPECT_EQ(session.prefs(), &store.prefs());
  ClinicSession again;
  test::waitFor(again.hydrate(store.reopen()));
  EXPECT_FALSE(again.hasDoctorLinks);
  EXPECT_TRUE(again.assignedDoctorIds.isEmpty());
  EXPECT_FALSE(again.roleMatrix);
  EXPECT_EQ(again.role, UserRole::none);
  EXPECT_FALSE(again.scopeAllows(std::nullopt)) << "a cleared session knows no scope";
  // Goes through the session's own list of keys, so that nothing of the former member is left
  // behind in the store.
  for (const QString& key : ClinicSession::storedKeys())
    EXPECT_FALSE(store.reopen().contains(key)) << key.toStdString();
}

// The adopt methods work on a session that was never hydrated. Their answer says whether something
// a follower can see has changed.
TEST(ClinicSessionState, SyncedRowsRaiseTheRevisionOnlyOnChange) {
  ClinicSession session;
  const DateTime t1 = DateTime::utc(2024, 5, 1);
  const DateTime t2 = DateTime::utc(2024, 5, 2);
  EXPECT_TRUE(test::waitFor(
      session.adoptOwnMembership({}, false, true, QStringLiteral(" p "), UserRole::dentist, t1, MemberStatus::active)));
  EXPECT_EQ(session.providerId, QStringLiteral("p"));
  EXPECT_EQ(session.revision(), 1);
  // " p " was stored trimmed, so "p" is the same provider and the row brings no change but its
  // time. The revision stays at 1.
  EXPECT_FALSE(test::waitFor(
      session.adoptOwnMembership({}, false, true, QStringLiteral("p"), UserRole::dentist, t2, MemberStatus::active)));
  EXPECT_EQ(session.revision(), 1);
  EXPECT_EQ(session.updatedAt, t2) << "a newer row moves the time even without a change";

  // Ids are trimmed, blanks dropped and repeats merged: " a", "a" and an empty text become the
  // single id "a".
  test::waitFor(session.adoptDoctorScope(true, {QStringLiteral(" a"), QStringLiteral("a"), QString()}));
  EXPECT_EQ(session.assignedDoctorIds, QStringList{QStringLiteral("a")});
  EXPECT_EQ(session.revision(), 2);
  test::waitFor(session.adoptDoctorScope(true, {QStringLiteral("a")}));
  EXPECT_EQ(session.revision(), 2);

  // Setting no matrix where there is none is no change. The first real matrix raises the revision
  // from 2 to 3, and the same one again leaves it there.
  test::waitFor(session.setRoleMatrix(std::nullopt));
  EXPECT_EQ(session.revision(), 2);
  test::waitFor(session.setRoleMatrix(CapabilityMap{{QStringLiteral("x"), true}}));
  test::waitFor(session.setRoleMatrix(CapabilityMap{{QStringLiteral("x"), true}}));
  EXPECT_EQ(session.revision(), 3);
  // The call answers the number that stood before it, 3, and not one higher.
  EXPECT_EQ(session.bumpRevision(), 3);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The kind of failure decides the wording and the level: a failed TLS handshake is logged as a
// certificate problem with a warning, a socket failure as perhaps being offline, for information.
TEST(FetchFailureLog, CertificateFailuresWarnAndOtherFailuresInform) {
  logFetchFailure(QStringLiteral("ClinicSession"), QStringLiteral("Could not load session"),
                  std::make_exception_ptr(NetworkException(NetworkException::Kind::tlsHandshake,
                                                           QStringLiteral("CERTIFICATE_VERIFY_FAILED: self-signed"))));
  logFetchFailure(QStringLiteral("ClinicSession"), QStringLiteral("Could not load session"),
                  std::make_exception_ptr(NetworkException(NetworkException::Kind::socket, QStringLiteral("refused"))));
  const QStringList lines = AppLogger::recentLines();
  // The list of recent lines is shared and may hold lines of other tests, so the last two are
  // looked at, in the order of the calls. The check on the size must stop the test, because the
  // index below would otherwise go out of range.
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("Could not load session (certificate): ")));
  EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("⚠️")));
  EXPECT_TRUE(lines.last().contains(QStringLiteral("Could not load session (offline?): ")));
  EXPECT_TRUE(lines.last().contains(QStringLiteral("ℹ️")));
}

}  // namespace
}  // namespace qiv::test
