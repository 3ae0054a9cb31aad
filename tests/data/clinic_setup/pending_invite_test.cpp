/*
 * Checks how long an invite code kept in the preferences can be read back, using a fixed save time
 * and a reading time passed in, so no test waits. A code and its time are saved as two values, and
 * reading needs both, in the right form and within the allowed age. Storage failures are played by
 * a wrapper around the same preferences and must come back as "no code" or false, not as an
 * exception.
 */
#include "data/clinic_setup/pending_invite.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using test::runTask;

TEST(PendingInvite, ARememberedCodeIsGoodForExactlyAWeek) {
  const QDateTime saved = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
  const struct {
    const char* name;
    qint64 laterMs;
    bool held;
  } cases[] = {
      {"at once", 0, true},
      {"a week to the millisecond", PendingInvite::kValidMs, true},
      {"a millisecond more", PendingInvite::kValidMs + 1, false},
      {"saved in the future (clock moved back)", -1, false},
  };
  test::TempPreferences prefs;
  // The code goes in as lower case and is stored in capitals, so reading returns the stored form,
  // not the typed one.
  ASSERT_TRUE(PendingInvite::save(prefs.prefs(), QStringLiteral("qiv-7k3m-9pqr"), saved));
  EXPECT_EQ(prefs.prefs().getString(QString::fromLatin1(PendingInvite::kCodeKey)), QStringLiteral("QIV-7K3M-9PQR"));
  for (const auto& c : cases) {
    // The range includes both ends: ages from 0 to kValidMs hold, while -1 and kValidMs + 1 do
    // not.
    const auto code = PendingInvite::read(prefs.reopen(), saved.addMSecs(c.laterMs));
    EXPECT_EQ(code.has_value(), c.held) << c.name;
    if (c.held) EXPECT_EQ(*code, QStringLiteral("QIV-7K3M-9PQR"));
  }
  // Ignored is not deleted: the values stay until a sign-up or sign-out clears them.
  EXPECT_TRUE(prefs.prefs().contains(QString::fromLatin1(PendingInvite::kCodeKey)));
  runTask(PendingInvite::clear(prefs.prefs()));
  EXPECT_FALSE(prefs.prefs().contains(QString::fromLatin1(PendingInvite::kCodeKey)));
  EXPECT_FALSE(prefs.prefs().contains(QString::fromLatin1(PendingInvite::kAtKey)));
}

TEST(PendingInvite, HalfAValueOrAnUnreadableStoreHoldsNoCode) {
  test::TempPreferences prefs;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  prefs.prefs().setString(QString::fromLatin1(PendingInvite::kCodeKey), QStringLiteral("QIV-7K3M-9PQR"));
  EXPECT_FALSE(PendingInvite::held(prefs.prefs(), now)) << "no time saved";
  prefs.prefs().setString(QString::fromLatin1(PendingInvite::kAtKey), QStringLiteral("yesterday"));
  EXPECT_FALSE(PendingInvite::held(prefs.prefs(), now)) << "time of another kind";

  test::FlakyPreferences flaky(prefs.prefs());
  // This save must succeed first, so that the next check fails because of the read and not for
  // want of values.
  ASSERT_TRUE(PendingInvite::save(flaky, QStringLiteral("QIV-7K3M-9PQR"), now));
  flaky.failReads = true;
  EXPECT_FALSE(PendingInvite::held(flaky, now));
  flaky.refuseWrites = true;
  EXPECT_FALSE(PendingInvite::save(flaky, QStringLiteral("QIV-7K3M-9PQR"), now));
}

}  // namespace
}  // namespace qiv
