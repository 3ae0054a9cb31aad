/*
 * Signs the seeded owner in, rewrites that user's rows on the local backend and reloads the
 * session, then watches the services come back up for the new clinic. Control passes from
 * `session.load()` to `ClinicChange`, which stops and starts `SessionServices`; this runs
 * asynchronously, so the outcome is polled with `waitUntil`. The log serves as the record of how
 * often a restart and a wipe took place. The second test covers the two situations in which the
 * same signals must lead to no restart.
 */
#include "app/session/clinic_change.h"
#include "app/session/session_services.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/session/clinic_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The signed-in member's clinic changes while the session runs (the account
// was moved to another clinic): the services restart once, on a local store
// that holds only the new clinic's data.
class ClinicChangeTest : public StartupFixture {
 protected:
  SessionServices& services() { return registry().get<SessionServices>(); }

  // Counts matching lines where `logIndexOf` finds just the first, so a second restart or wipe
  // shows up as 2 and fails the test.
  static int logCount(const QString& text) {
    int n = 0;
    for (const QString& line : AppLogger::recentLines()) n += line.contains(text) ? 1 : 0;
    return n;
  }

  // Moves the owner of clinic A into a new clinic B on the server.
  QString moveOwnerToNewClinic() {
    const auto other = backend_->seedClinic(QStringLiteral("Cedar Dental"), QStringLiteral("owner-b@clinic.test"),
                                            QStringLiteral("owner-b-pass"));
    // The stored row is read, changed in one field and put back, so its other columns keep their
    // values. The dereference needs the row to exist, which holds for the account seeded in SetUp.
    Json profile = *backend_->row(QStringLiteral("profiles"), clinicA_.userId);
    profile["clinic_id"] = other.clinicId;
    backend_->putRow(QStringLiteral("profiles"), profile);
    backend_->putRow(QStringLiteral("clinic_members"), Json{{"id", "moved-member"},
                                                            {"clinic_id", other.clinicId},
                                                            {"user_id", clinicA_.userId},
                                                            {"role", "dentist"},
                                                            {"status", "active"},
                                                            {"capabilities", Json::object()},
                                                            {"updated_at", "2030-01-01T00:00:00.000Z"},
                                                            {"deleted", false}});
    return other.clinicId;
  }
};

TEST_F(ClinicChangeTest, ChangedClinicRestartsOnceOnACleanStore) {
  ASSERT_EQ(boot(), nullptr);
  runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
  // Both conditions matter: the clinic must be the expected one and the start must have ended, so
  // that the move below meets running services and not a start in progress.
  ASSERT_TRUE(waitUntil([&] { return services().sessionClinic() == clinicA_.clinicId && !services().isStarting(); }));

  const QString clinicB = moveOwnerToNewClinic();
  ClinicSession& session = registry().get<ClinicSession>();
  runTask(session.load());
  // The session names clinic B from here on, whatever the services still run for; that difference
  // is what calls for the restart.
  ASSERT_EQ(session.clinicId, clinicB);
  // More notices while the restart runs change nothing.
  session.bumpRevision();
  session.bumpRevision();

  ClinicChange& change = registry().get<ClinicChange>();
  ASSERT_TRUE(waitUntil([&] {
    // An idle `ClinicChange` alone would prove nothing, as it is also idle before a restart
    // begins. Asking for clinic B and a finished start as well accepts just the state after it.
    return !change.isRestarting() && services().sessionClinic() == clinicB && !services().isStarting();
  })) << AppLogger::recentLines().join(u'\n').toStdString();
  EXPECT_EQ(logCount(QStringLiteral("signed-in clinic changed mid-session, restarting on a clean local DB")), 1);
  EXPECT_EQ(registry().get<LocalDataOwner>().owner(), clinicB);
  EXPECT_EQ(logCount(QStringLiteral("wiped local data of ") + clinicA_.clinicId), 1);
}

TEST_F(ClinicChangeTest, NoRestartWhileTheServicesAreStoppedOrTheClinicIsTheSame) {
  ASSERT_EQ(boot(), nullptr);
  ClinicChange& change = registry().get<ClinicChange>();
  // Stopped: the session names a clinic, but no services run for one.
  ClinicSession& session = registry().get<ClinicSession>();
  // Set by hand instead of by a sign-in, so the session has a clinic while `sessionClinic()` has
  // none. It is cleared again below, so that the real sign-in starts from an empty session.
  session.clinicId = clinicA_.clinicId;
  change.onClinicIdentityChanged();
  EXPECT_FALSE(change.isRestarting());
  session.clinicId.clear();

  runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
  ASSERT_TRUE(waitUntil([&] { return services().sessionClinic() == clinicA_.clinicId && !services().isStarting(); }));
  session.bumpRevision();
  EXPECT_FALSE(change.isRestarting());
  // This text is the beginning of the restart line counted in the test above, so zero covers both
  // halves of this test.
  EXPECT_EQ(logCount(QStringLiteral("signed-in clinic changed mid-session")), 0);
}

}  // namespace
}  // namespace qiv::test
