#include "core/di/service_registry.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

namespace qiv {
namespace {

using test::AppHarness;

// A signed-in start reads the patient list's roster (read, sorted and keyed
// off the page's thread) while the splash holds, so that the list opened
// from the rail draws it at once instead of reading the register after the
// press.
TEST(PatientListStartAppTest, ASignedInStartReadsTheListsRosterBeforeTheListOpens) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  app.quit();
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitIdle());

  // Held already: a watch has the roster before any turn of the event loop.
  const auto held = app.registry().get<PatientRepository>().watchListedRoster();
  ASSERT_TRUE(held->value()) << "no roster was read at the start";
  const std::shared_ptr<const PatientRoster> ahead = *held->value();
  ASSERT_GT(ahead->size(), 0);

  auto* entry = app.root()->findChild<QAbstractButton*>(QStringLiteral("rail:/patients"));
  ASSERT_TRUE(entry);
  ASSERT_TRUE(app.click(entry));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients")));
  PatientListPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<PatientListPage>();
    return page && page->bloc()->state().kind == PatientListState::Kind::loaded;
  }));
  // The list shows the very roster read at the start.
  EXPECT_EQ(page->bloc()->state().patients.roster().constData(), ahead->patients().constData());
  EXPECT_EQ(page->model().rowCount(), ahead->size());
}

}  // namespace
}  // namespace qiv
