#include "app/session/session_services.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The app against the local backend, run after run on one device: a sign-in
// starts the session, a restart without the network resumes it from the
// stored session and the local store, and a sign-in to another clinic takes
// the previous clinic's data off the device first.
class SessionFlowTest : public StartupFixture {
 protected:
  SessionServices& services() { return registry().get<SessionServices>(); }

  void signIn(const BackendStandIn::Account& account) {
    runTask(registry().get<BackendClient>().auth().signInWithPassword(account.email, account.password));
    ASSERT_TRUE(waitUntil([&] { return services().sessionClinic() == account.clinicId && !services().isStarting(); }))
        << AppLogger::recentLines().join(u'\n').toStdString();
  }

  // A row of `clinicId` in the local store that sync would never bring.
  void putLocalMember(const QString& id, const QString& clinicId) {
    runTask(registry().get<AppDatabase>().run([id, clinicId](Connection& c) {
      c.execute(QStringLiteral("INSERT INTO clinic_members (id, clinic_id, user_id, role, updated_at) "
                               "VALUES (?, ?, 'u', 'dentist', 1700000000)"),
                {id, clinicId});
    }));
  }
  bool hasLocalMember(const QString& id) {
    return runTask(registry().get<AppDatabase>().run([id](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM clinic_members WHERE id = ?"), {id}).toInteger() == 1;
    }));
  }
  qint64 localMembers(const QString& clinicId) {
    return runTask(registry().get<AppDatabase>().run([clinicId](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM clinic_members WHERE clinic_id = ?"), {clinicId})
          .toInteger();
    }));
  }
};

TEST_F(SessionFlowTest, SignInThenResumeOfflineFromTheStoredSession) {
  ASSERT_EQ(boot(), nullptr);
  signIn(clinicA_);
  EXPECT_EQ(ClinicSession::instance().clinicId, clinicA_.clinicId);
  EXPECT_EQ(registry().get<LocalDataOwner>().owner(), clinicA_.clinicId);
  putLocalMember(QStringLiteral("kept-member"), clinicA_.clinicId);

  // Quit, and start again with the backend gone.
  quit();
  backend_->stop();
  AppLogger::resetForTesting();
  ASSERT_EQ(boot(), nullptr);
  EXPECT_GE(logIndexOf(QStringLiteral("Sync started for existing session")), 0)
      << AppLogger::recentLines().join(u'\n').toStdString();
  EXPECT_EQ(services().sessionClinic(), clinicA_.clinicId);
  EXPECT_EQ(ClinicSession::instance().clinicId, clinicA_.clinicId);
  EXPECT_EQ(ClinicSession::instance().role, UserRole::owner);
  // The first run's sync may have brought the clinic's own rows beside it.
  EXPECT_TRUE(hasLocalMember(QStringLiteral("kept-member")));
  EXPECT_EQ(logIndexOf(QStringLiteral("wiped local data")), -1);
}

TEST_F(SessionFlowTest, SignOutStopsTheSessionAndClearsIt) {
  ASSERT_EQ(boot(), nullptr);
  signIn(clinicA_);
  runTask(registry().get<BackendClient>().auth().signOut());
  ASSERT_TRUE(waitUntil([&] { return !services().sessionClinic() && ClinicSession::instance().clinicId.isEmpty(); }));
  EXPECT_FALSE(registry().get<Preferences>().value(QStringLiteral("session_clinic_id")).has_value());
}

// A sign-out that overtakes a start leaves the services stopped: the start
// ends without the sync engine and without claiming a running session.
TEST_F(SessionFlowTest, SignOutDuringAStartLeavesTheServicesStopped) {
  ASSERT_EQ(boot(), nullptr);
  backend_->addFault(
      {.path = QStringLiteral("/rest/v1/profiles"), .times = 1, .action = StandInFault::Action::delay, .delayMs = 600});
  QStringList startedFor;
  QObject::connect(&services(), &SessionServices::started, [&](const QString& clinic) { startedFor.append(clinic); });
  runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
  ASSERT_TRUE(services().isStarting());
  runTask(registry().get<BackendClient>().auth().signOut());
  ASSERT_TRUE(waitUntil([&] { return !services().isStarting(); }));
  EXPECT_TRUE(startedFor.isEmpty());
  EXPECT_FALSE(services().sessionClinic().has_value());
}

// A stored session that does not name its user belongs to nobody in
// particular: the next sign-in must not inherit it, even though it names a
// real clinic.
TEST_F(SessionFlowTest, SignInToAnotherClinicWipesThePreviousClinicsData) {
  const auto clinicB = backend_->seedClinic(QStringLiteral("Cedar Dental"), QStringLiteral("owner-b@clinic.test"),
                                            QStringLiteral("owner-b-pass"), QStringLiteral("Dr B"));
  ASSERT_EQ(boot(), nullptr);
  signIn(clinicA_);
  putLocalMember(QStringLiteral("member-of-a"), clinicA_.clinicId);
  putLocalMember(QStringLiteral("member-of-b"), clinicB.clinicId);

  // The app ends without a sign-out; the stored session lost its user.
  quit();
  runTask(secrets_.store().remove(QStringLiteral("sb_session_v1")));
  {
    SettingsPreferences prefs(deviceDir_.filePath(QStringLiteral("prefs.ini")));
    prefs.remove(QStringLiteral("session_user_id"));
  }
  AppLogger::resetForTesting();
  ASSERT_EQ(boot(), nullptr);
  EXPECT_FALSE(services().sessionClinic().has_value());

  QStringList startedFor;
  QObject::connect(&services(), &SessionServices::started, [&](const QString& clinic) { startedFor.append(clinic); });
  signIn(clinicB);
  // Not even for a moment under the old clinic's session.
  EXPECT_EQ(startedFor, QStringList{clinicB.clinicId});
  EXPECT_EQ(ClinicSession::instance().clinicId, clinicB.clinicId);
  EXPECT_EQ(registry().get<LocalDataOwner>().owner(), clinicB.clinicId);
  EXPECT_GE(logIndexOf(QStringLiteral("wiped local data of ") + clinicA_.clinicId), 0)
      << AppLogger::recentLines().join(u'\n').toStdString();
  // The old clinic's rows are gone; the new clinic's rows stay.
  EXPECT_EQ(localMembers(clinicA_.clinicId), 0);
  EXPECT_EQ(localMembers(clinicB.clinicId), 1);
}

}  // namespace
}  // namespace qiv::test
