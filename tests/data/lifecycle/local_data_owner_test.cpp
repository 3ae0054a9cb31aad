/*
 * Checks how a device decides whether its local data belongs to the signed-in clinic. The owner
 * under test gets two callbacks from the fixture: one answers whose unclaimed rows the store
 * holds, the other stands for the wipe, and both record their calls. A clinic is first compared
 * with the stored owner, and the store is read only when there is no stored owner and no hint. The
 * outcome is then remembered, so later and concurrent calls share it unless they ask for a retry.
 */
#include "data/lifecycle/local_data_owner.h"
#include "core/utils/app_logger.h"
#include "lifecycle_fixture.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <stdexcept>

namespace qiv::test {
namespace {

class LocalDataOwnerTest : public ::testing::Test {
 protected:
  // Both callbacks use the fixture's fields when they run, so a test can change a flag after the
  // owner is built. The owner must not outlive the fixture or the preferences.
  std::unique_ptr<LocalDataOwner> makeOwner(Preferences& prefs) {
    return std::make_unique<LocalDataOwner>(
        prefs,
        [this](QString clinicId) -> QCoro::Task<std::optional<QString>> {
          ++reads;
          readFor = clinicId;
          if (readFails) throw std::runtime_error("store unreadable");
          co_return unclaimed;
        },
        [this](QString from, QString to) -> QCoro::Task<> {
          // Recorded before the delay and the failure, so the list counts attempts and not
          // successes.
          wipes.append(from + QStringLiteral("->") + to);
          if (wipeDelayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(wipeDelayMs));
          if (wipeFails) throw std::runtime_error("disk full");
        });
  }
  TempPreferences store;
  int reads = 0;
  QString readFor;
  bool readFails = false;
  // What the store read answers. Empty stands for a device without unclaimed rows, which may
  // simply be adopted.
  std::optional<QString> unclaimed;
  QStringList wipes;
  bool wipeFails = false;
  int wipeDelayMs = 0;
};

// An empty or pending clinic decides nothing, whoever the owner is. A missing, empty or pending
// owner counts as none and leads to adopting, while "(unknown)" counts as a real, different owner
// and leads to a wipe.
TEST(LocalDataOwnerDecide, Table) {
  struct Case {
    QString clinic;
    std::optional<QString> owner;
    LocalDataVerdict verdict;
  } cases[] = {
      {QString(), A, LocalDataVerdict::undecided},
      {QStringLiteral("pending:x"), A, LocalDataVerdict::undecided},
      {A, std::nullopt, LocalDataVerdict::adopt},
      {A, QString(), LocalDataVerdict::adopt},
      {A, QStringLiteral("pending:x"), LocalDataVerdict::adopt},
      {A, A, LocalDataVerdict::keep},
      {A, B, LocalDataVerdict::wipe},
      {A, QStringLiteral("(unknown)"), LocalDataVerdict::wipe},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalDataOwner::decide(c.clinic, c.owner), c.verdict) << c.clinic.toStdString();
}

TEST_F(LocalDataOwnerTest, PendingClinicIsUndecidedAndTouchesNothing) {
  auto owner = makeOwner(store.prefs());
  EXPECT_EQ(test::waitFor(owner->ensureFor(QStringLiteral("pending:abc"))), LocalDataVerdict::undecided);
  EXPECT_FALSE(owner->owner());
  EXPECT_FALSE(owner->settledFor());
  EXPECT_EQ(reads, 0);
}

TEST_F(LocalDataOwnerTest, FreshDeviceAdoptsAndThenKeepsFromMemory) {
  auto owner = makeOwner(store.prefs());
  EXPECT_EQ(test::waitFor(owner->ensureFor(A)), LocalDataVerdict::adopt);
  EXPECT_EQ(readFor, A);
  EXPECT_EQ(store.reopen().getString(LocalDataOwner::kOwnerKey), A);
  FlakyPreferences broken(store.prefs());
  broken.failReads = true;
  EXPECT_EQ(test::waitFor(owner->ensureFor(A)), LocalDataVerdict::keep) << "settled in memory, the store is not read";
  EXPECT_TRUE(wipes.isEmpty());
}

TEST_F(LocalDataOwnerTest, UnclaimedRowsOfAnotherClinicAreWiped) {
  // No owner is stored, so the comparison alone would adopt. The read then answers clinic-A, which
  // turns it into a wipe.
  unclaimed = A;
  auto owner = makeOwner(store.prefs());
  EXPECT_EQ(test::waitFor(owner->ensureFor(B)), LocalDataVerdict::wipe);
  EXPECT_EQ(wipes, QStringList{QStringLiteral("clinic-A->clinic-B")});
  EXPECT_EQ(owner->owner(), B);

  // Data that names no clinic is "(unknown)" and wiped too.
  TempPreferences other;
  unclaimed = QStringLiteral("(unknown)");
  auto second = makeOwner(other.prefs());
  EXPECT_EQ(test::waitFor(second->ensureFor(B)), LocalDataVerdict::wipe);
  EXPECT_EQ(wipes.last(), QStringLiteral("(unknown)->clinic-B"));
  EXPECT_EQ(second->owner(), B);
}

TEST_F(LocalDataOwnerTest, AHintSkipsReadingTheStoreAndAStoredOwnerWins) {
  auto owner = makeOwner(store.prefs());
  // No owner is stored yet, so the hint A takes the place of the read. After this wipe B is the
  // stored owner, and the next call ignores its hint.
  EXPECT_EQ(test::waitFor(owner->ensureFor(B, A)), LocalDataVerdict::wipe);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(test::waitFor(owner->ensureFor(A, QStringLiteral("clinic-C"))), LocalDataVerdict::wipe);
  EXPECT_EQ(wipes.last(), QStringLiteral("clinic-B->clinic-A")) << "the stored owner, not the hint";
}

TEST_F(LocalDataOwnerTest, FailedWipeIsRememberedUntilARetrySucceeds) {
  store.prefs().setString(LocalDataOwner::kOwnerKey, A);
  wipeFails = true;
  auto owner = makeOwner(store.prefs());
  QSignalSpy changes(owner.get(), &LocalDataOwner::changesChanged);
  EXPECT_EQ(test::waitFor(owner->ensureFor(B)), LocalDataVerdict::wipeFailed);
  EXPECT_TRUE(owner->failedFor(B));
  EXPECT_EQ(owner->changes(), 1);
  EXPECT_EQ(owner->owner(), A) << "the stored owner stays for the next attempt";
  // Without the retry flag the remembered failure is answered, and no second wipe starts.
  EXPECT_EQ(test::waitFor(owner->ensureFor(B)), LocalDataVerdict::wipeFailed);
  EXPECT_EQ(wipes.size(), 1) << "the guard does not retry";
  wipeFails = false;
  // The third argument asks for a retry. The wipe now succeeds, and only then does the stored
  // owner move from A to B.
  EXPECT_EQ(test::waitFor(owner->ensureFor(B, std::nullopt, true)), LocalDataVerdict::wipe);
  EXPECT_FALSE(owner->failedFor(B));
  EXPECT_EQ(owner->changes(), 2);
  // One signal for the failure and one for the success, in step with the counter.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(owner->owner(), B);
}

TEST_F(LocalDataOwnerTest, UnreadableUnclaimedDataFailsWithoutClaiming) {
  readFails = true;
  auto owner = makeOwner(store.prefs());
  // The failure verdict also covers a read that failed before any wipe. Adopting here could claim
  // rows of another clinic.
  EXPECT_EQ(test::waitFor(owner->ensureFor(A)), LocalDataVerdict::wipeFailed);
  EXPECT_FALSE(owner->owner());
  EXPECT_TRUE(AppLogger::recentLines().join(u'\n').contains(QStringLiteral("not claiming it")));
}

TEST_F(LocalDataOwnerTest, ConcurrentCallersShareOneResolution) {
  store.prefs().setString(LocalDataOwner::kOwnerKey, A);
  wipeDelayMs = 50;
  auto owner = makeOwner(store.prefs());
  // Tasks start when created, so the first call is inside its 50 ms wipe when the second arrives.
  // The second joins it and then finds B as the owner, hence keep.
  auto first = owner->ensureFor(B);
  auto second = owner->ensureFor(B);
  EXPECT_EQ(test::waitFor(std::move(first)), LocalDataVerdict::wipe);
  EXPECT_EQ(test::waitFor(std::move(second)), LocalDataVerdict::keep);
  EXPECT_EQ(wipes.size(), 1);

  // A failing resolution: the joiner answers the failure, unless it retries.
  TempPreferences other;
  other.prefs().setString(LocalDataOwner::kOwnerKey, A);
  wipeFails = true;
  auto failing = makeOwner(other.prefs());
  auto a = failing->ensureFor(B);
  auto b = failing->ensureFor(B);
  auto c = failing->ensureFor(B, std::nullopt, true);
  EXPECT_EQ(test::waitFor(std::move(a)), LocalDataVerdict::wipeFailed);
  EXPECT_EQ(test::waitFor(std::move(b)), LocalDataVerdict::wipeFailed);
  EXPECT_EQ(test::waitFor(std::move(c)), LocalDataVerdict::wipeFailed);
  // The list still holds the wipe from the first half: 1 from there, 1 shared by the first two
  // callers here and 1 by the retry make 3.
  EXPECT_EQ(wipes.size(), 3) << "only the retrying caller started a second wipe";
}

}  // namespace
}  // namespace qiv::test
