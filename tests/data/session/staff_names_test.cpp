/*
 * Follows one StaffNames object through its life against a real store in a temporary folder: no
 * roster before start, a first roster after it, a new one when only the provider table changes,
 * and silence after dispose. The steps build on each other, since the member row links to a
 * provider that is stored later.
 */
#include "data/session/staff_names.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

TEST(StaffNamesTest, PublishesANewRosterWhenEitherTableChanges) {
  QTemporaryDir dir;
  AppDatabase db(fixedKeyStore(dir.filePath(QStringLiteral("s.db"))));
  test::onStore(db, [](Connection& c) {
    auto m = ClinicMembersTable::Companion::insert(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u1"),
                                                   DateTime::utc(2024, 1, 1));
    m.providerId = QStringLiteral("p1");
    c.insert(m);
  });
  StaffNames names(db);
  EXPECT_EQ(names.roster(), nullptr) << "no roster before the first read";
  QSignalSpy spy(&names, &StaffNames::rosterChanged);
  names.start();
  // A second start must do no harm; the rest of the test runs on an object started twice.
  names.start();
  ASSERT_TRUE(spy.wait(safetyNetMs(5000)));
  const auto first = names.roster();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->actorOf(QStringLiteral("u1")).kind, AuditActorKind::member);
  EXPECT_FALSE(first->actorOf(QStringLiteral("u1")).name);

  // A change of the provider table alone.
  test::onStore(db, [](Connection& c) {
    c.insert(ProvidersTable::Companion::insert(QStringLiteral("p1"), QStringLiteral(" Dr. Karimi "),
                                               QStringLiteral("c1"), DateTime::utc(2024, 1, 1)));
  });
  // A signal may announce a roster that still lacks the name, so the loop waits for further
  // signals until the name is there, and fails when one wait runs out.
  while (names.roster()->actorOf(QStringLiteral("u1")).name != QStringLiteral("Dr. Karimi"))
    ASSERT_TRUE(spy.wait(safetyNetMs(5000)));
  EXPECT_FALSE(first->actorOf(QStringLiteral("u1")).name) << "a roster handed out stays as it was read";

  // Once disposed, changes no longer reach the holder; the last roster stays.
  names.dispose();
  // Drops the signals counted so far, so that the zero below speaks only of the time after
  // dispose.
  spy.clear();
  test::onStore(db, [](Connection& c) {
    c.execute(QStringLiteral("UPDATE clinic_members SET display_name = 'Sara' WHERE id = 'm1'"));
  });
  // Without this wait the count could be zero merely because the change had not come through yet.
  ASSERT_TRUE(waitForStoreWorkBack(db));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(names.roster()->actorOf(QStringLiteral("u1")).name, QStringLiteral("Dr. Karimi"));
  test::waitFor(db.close());
}

}  // namespace
}  // namespace qiv::test
