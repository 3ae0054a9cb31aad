// What a removed install does (push for a while at most, wipe, sign out) and
// when it does it; the facts an install reports of itself.

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "data/sync/sync_engine.h"
#include "data/team/device_id.h"
#include "data/team/device_removal.h"
#include "data/team/device_telemetry.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QTimer>

namespace qiv::test {
namespace {

// Three parts of removing an install are tested: when a removal is due, how its steps run, and
// what the install reports about itself. The first is a pure decision checked by a table; the
// second records the steps in a list and drives the push limit with a virtual clock, so no real
// waiting is needed. The third builds the report from in-memory storage.
TEST(DeviceRemovalDue, OnlyForThisUsersInstallInTheClinicWhoseDataTheDeviceHolds) {
  const DeviceServerStatus revoked{QStringLiteral("c1"), QStringLiteral("u1"), true};
  // One row of inputs to `due` with the expected answer; the name is printed when a row fails.
  struct Case {
    const char* name;
    QString clinicId;
    bool ready;
    std::optional<QString> localData;
    std::optional<DeviceServerStatus> status;
    std::optional<QString> userId;
    bool due;
  };
  // These variants each differ from the revoked status in a single field, so a changed answer can
  // be put down to that field.
  DeviceServerStatus notRevoked = revoked;
  notRevoked.revoked = false;
  DeviceServerStatus otherClinic = revoked;
  otherClinic.clinicId = QStringLiteral("c2");
  DeviceServerStatus noUser = revoked;
  noUser.userId.clear();
  // The first row is the plain due case. A missing local owner and a status without a user do not
  // block a removal, while a missing status does. The pending row also has no local owner, but as
  // that alone is still due, its false comes from the clinic id not matching.
  const std::vector<Case> cases = {
      {"removed", "c1", true, QStringLiteral("c1"), revoked, QStringLiteral("u1"), true},
      {"no status", "c1", true, QStringLiteral("c1"), std::nullopt, QStringLiteral("u1"), false},
      {"not ready", "c1", false, QStringLiteral("c1"), revoked, QStringLiteral("u1"), false},
      {"not revoked", "c1", true, QStringLiteral("c1"), notRevoked, QStringLiteral("u1"), false},
      {"another clinic's status", "c1", true, QStringLiteral("c1"), otherClinic, QStringLiteral("u1"), false},
      {"another user's status", "c1", true, QStringLiteral("c1"), revoked, QStringLiteral("u2"), false},
      {"a pending clinic", "pending:c1", true, std::nullopt, revoked, QStringLiteral("u1"), false},
      {"another clinic's data here", "c1", true, QStringLiteral("c9"), revoked, QStringLiteral("u1"), false},
      {"no data owner yet", "c1", true, std::nullopt, revoked, QStringLiteral("u1"), true},
      {"a status without a user", "c1", true, QStringLiteral("c1"), noUser, QStringLiteral("u1"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeviceRemoval::due(c.clinicId, c.ready, c.localData, c.status, c.userId), c.due) << c.name;
}

TEST(DeviceRemovalRun, AHangingPushIsLeftAfter20SecondsAndAFailedWipeNeverSignsOut) {
  // Time moves only through `advance`, so the limit can be tested to the millisecond.
  auto timers = std::make_shared<VirtualTimers>(DateTime::utc(2025, 1, 1, 8));
  // A push that hangs until the test lets it end.
  auto never = std::make_shared<SyncCompletion>();
  QStringList steps;
  // Notes its start, then waits on the completion, which stays open until the end of the test.
  const auto hang = [&]() -> QCoro::Task<> {
    steps << QStringLiteral("push");
    co_await SyncCompletion::wait(never);
  };
  // Makes a step that records its name before it may throw, so a failed step still shows in the
  // list.
  const auto step = [&](const char* name, bool fails) {
    return [&steps, name, fails]() -> QCoro::Task<> {
      steps << QString::fromLatin1(name);
      if (fails) throw std::runtime_error("disk full");
      co_return;
    };
  };

  std::optional<DeviceRemovalOutcome> outcome;
  // The coroutine reads its captures through the lambda, which must outlive it.
  const auto firstRun = [&]() -> QCoro::Task<> {
    // The arguments are not in running order: the wipe is passed fourth but runs second, right
    // after the push.
    outcome = co_await DeviceRemoval::run(hang, step("afterWipe", false), step("signOut", false), step("wipe", false),
                                          timers);
  };
  auto first = firstRun();
  // One millisecond short of the 20-second limit: 19999 + 1 = 20000.
  timers->advance(std::chrono::milliseconds(19999));
  EXPECT_EQ(steps, QStringList{"push"}) << "nothing is wiped while the push may still land";
  timers->advance(std::chrono::milliseconds(1));
  // The steps after the limit may need the event loop to turn, so the result is waited for.
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, DeviceRemovalOutcome::signedOut);
  EXPECT_EQ(steps, (QStringList{"push", "wipe", "afterWipe", "signOut"}));
  // The abandoned push must leave a trace in the log, with the limit written out as a duration.
  const QStringList lines = AppLogger::recentLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
    return l.contains(QStringLiteral("last push still running after 0:00:20.000000"));
  }));

  steps.clear();
  outcome.reset();
  // A push that throws at once needs no clock: the run goes on to the wipe. The failing wipe then
  // ends it, so neither later step appears in the list.
  const auto secondRun = [&]() -> QCoro::Task<> {
    outcome = co_await DeviceRemoval::run(step("push", true), step("afterWipe", false), step("signOut", false),
                                          step("wipe", true), timers);
  };
  auto second = secondRun();
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, DeviceRemovalOutcome::wipeFailed);
  EXPECT_EQ(steps, (QStringList{"push", "wipe"}));

  // A failing sign-out still ends signed out.
  steps.clear();
  // Also shows that a failure after the wipe doesn't keep the sign-out from being tried.
  outcome = runTask(DeviceRemoval::run(step("push", false), step("afterWipe", true), step("signOut", true),
                                       step("wipe", false), timers));
  EXPECT_EQ(*outcome, DeviceRemovalOutcome::signedOut);
  EXPECT_EQ(steps, (QStringList{"push", "wipe", "afterWipe", "signOut"}));
  // Lets the push left hanging by the first run finish while the list and lambdas it refers to
  // still exist.
  never->complete();
  runTask(std::move(first));
  runTask(std::move(second));
}

TEST(DeviceTelemetryTest, TheFourFactsOfThisInstall) {
  // Reset here and again at the end, so that no device id carries over between tests.
  DeviceId::resetForTesting();
  InMemorySecureStorage storage;
  // The spaces around the version are deliberate: they must be trimmed before the build number is
  // joined on, giving "2.3.0+41".
  DeviceTelemetry windows(storage, QStringLiteral(" 2.3.0 "), QStringLiteral("41"), QStringLiteral("windows"));
  const auto facts = runTask(windows.build());
  ASSERT_TRUE(facts);
  QStringList keys;
  // Collects the keys in the object's own order, so the comparison checks the order as well as the
  // exact set.
  for (auto it = facts->begin(); it != facts->end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"device_id", "platform", "app_version", "region"}));
  EXPECT_EQ(jsonString(*facts, "device_id"), runTask(DeviceId::get(storage)));
  EXPECT_EQ(jsonString(*facts, "platform"), QStringLiteral("windows"));
  EXPECT_EQ(jsonString(*facts, "app_version"), QStringLiteral("2.3.0+41"));
  EXPECT_EQ(jsonString(*facts, "region"), QStringLiteral("voze"));

  // Without a version the fallback stands alone: the build number 41 is not appended.
  DeviceTelemetry unnamed(storage, QString(), QStringLiteral("41"), QStringLiteral("linux"));
  EXPECT_EQ(unnamed.appVersion(), QStringLiteral("0.0.0"));
  // A platform it doesn't accept yields no report at all, not one with a field left out.
  DeviceTelemetry other(storage, QStringLiteral("2.3.0"), QStringLiteral("41"), QStringLiteral("plan9"));
  EXPECT_FALSE(runTask(other.build()));
  DeviceId::resetForTesting();
}

}  // namespace
}  // namespace qiv::test
