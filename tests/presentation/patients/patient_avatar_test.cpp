/*
 * Checks which picture reference an avatar settles on and how often it looks one up. One test runs
 * stored keys and direct references through the avatar's default lookup. The other passes in its
 * own coroutine as the resolver, which counts its calls and can hold one answer back behind a
 * gate.
 */
#include "presentation/features/patients/patient_avatar.h"

#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_gate.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QTest>

namespace qiv {
namespace {

using test::waitUntil;

TEST(PatientAvatarTest, TheStoredReferenceOrTheInitials) {
  const struct {
    std::optional<QString> key, url, shown;
  } cases[] = {
      {QStringLiteral("photos/p.jpg"), QString(), QStringLiteral("photos/p.jpg")},
      {QStringLiteral("photos/p.jpg"), QStringLiteral("https://x/p.jpg"), QStringLiteral("https://x/p.jpg")},
      {std::nullopt, std::nullopt, std::nullopt},
      {QString(), QString(), std::nullopt},
  };
  for (const auto& c : cases) {
    PatientAvatar avatar(QStringLiteral("p"), QStringLiteral("SA"), c.key, c.url, 48);
    int changes = 0;
    QObject::connect(&avatar, &PatientAvatar::referenceChanged, [&] { ++changes; });
    // A case that expects nullopt may give no signal at all, so the wait also ends when the
    // reference already has the expected value.
    ASSERT_TRUE(waitUntil([&] { return changes == 1 || c.shown == avatar.reference(); }));
    EXPECT_EQ(avatar.reference(), c.shown);
  }
  PatientAvatar avatar(QStringLiteral("p"), QStringLiteral("سا"), std::nullopt, std::nullopt, 48);
  avatar.show();
  QDir().mkpath(qiv::test::testBuildDir() + QStringLiteral("/../shots"));
  test::savePicture(avatar.grab(), qiv::test::testBuildDir() + QStringLiteral("/../shots/patient_avatar_initials.png"));
}

TEST(PatientAvatarTest, ResolvedAgainOnlyWhenTheReferencesChangeAndTheLatestWins) {
  test::TestGate slow;
  int calls = 0;
  PatientAvatar::Resolver resolver = [&](QString, std::optional<QString> key,
                                         std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
    ++calls;
    // Only the lookup for "old" stops here, so "new" can be answered first although it was asked
    // second.
    if (key == QStringLiteral("old")) co_await qCoro(&slow, &test::TestGate::opened);
    co_return key;
  };
  PatientAvatar avatar(QStringLiteral("p"), QStringLiteral("A"), QStringLiteral("old"), std::nullopt, 20, resolver);
  // The key and url are the same as before, so only the initials change and calls stays at 1.
  avatar.setPatient(QStringLiteral("p"), QStringLiteral("AB"), QStringLiteral("old"), std::nullopt);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(avatar.initials(), QStringLiteral("AB"));
  avatar.setPatient(QStringLiteral("p"), QStringLiteral("AB"), QStringLiteral("new"), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return avatar.reference() == QStringLiteral("new"); }));
  // The late answer for "old" is let go only now, and the short wait runs the event loop so that
  // it can arrive. It must not replace "new".
  slow.open();
  QTest::qWait(20);
  EXPECT_EQ(avatar.reference(), QStringLiteral("new"));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qiv
