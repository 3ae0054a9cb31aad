// The appointment types page through the app's own wiring: its restore
// question open when the session ends. The page goes then, and the question
// with it; a question that waited in a nested event loop of its own would
// come back into the freed page.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/detached_task.h"
#include "presentation/features/scheduling/appointment_types_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace qiv::test {
namespace {

int typesAppRowOf(AppointmentTypesPage& page, const QString& id) {
  for (int row = 0; row < page.model().rowCount(); ++row)
    if (page.model().recordAt(row)->id == id) return row;
  return -1;
}

// A click on the type's row, as a person picks it.
bool typesAppPick(AppointmentTypesPage& page, const QString& id) {
  const int row = typesAppRowOf(page, id);
  if (row < 0) return false;
  RecordListView* list = page.list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page.model().index(row)).center());
  return list->currentId() == id;
}

TEST(AppointmentTypesAppTest, TheRestoreQuestionGoesWithThePageWhenTheSessionEnds) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.go(QStringLiteral("/admin/appointment-types"))) << app.location().toStdString();
  QPointer<AppointmentTypesPage> page = app.pageAs<AppointmentTypesPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return typesAppRowOf(*page, QStringLiteral("builtin:exam")) >= 0; }));

  // A hidden built-in type is the clinic's own edit of it, which the page offers to restore.
  ASSERT_TRUE(typesAppPick(*page, QStringLiteral("builtin:exam")));
  app.click(page->toggleButton());
  QString edited;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (int row = 0; row < page->model().rowCount(); ++row)
      if (page->model().recordAt(row)->id.endsWith(QStringLiteral(":builtin:exam")))
        edited = page->model().recordAt(row)->id;
    return !edited.isEmpty();
  }));
  ASSERT_TRUE(typesAppPick(*page, edited));
  ASSERT_TRUE(page->restoreButton()->isEnabled());

  // The session ends from the event loop while the question is on screen,
  // as a sign-out from another window or an expired session does.
  bool questionShown = false;
  bool signedOut = false;
  QMetaObject::invokeMethod(
      app.root(),
      [&] {
        auto* box = page ? page->findChild<QMessageBox*>(QStringLiteral("restoreConfirm")) : nullptr;
        questionShown = box && box->isVisible();
        startDetached(
            [](BackendClient& client, bool& done) -> QCoro::Task<> {
              co_await client.auth().signOut();
              done = true;
            }(app.registry().get<BackendClient>(), signedOut),
            QStringLiteral("test"), QStringLiteral("sign out"));
      },
      Qt::QueuedConnection);
  QTest::mouseClick(page->restoreButton(), Qt::LeftButton);

  ASSERT_TRUE(AppHarness::waitUntil([&] { return signedOut && !page && app.settled(); }))
      << "the page outlived the session: " << app.location().toStdString();
  EXPECT_TRUE(questionShown);
  EXPECT_TRUE(app.appWindow()->findChildren<QMessageBox*>(QStringLiteral("restoreConfirm")).isEmpty());
  const QString path = QUrl(app.location()).path();
  EXPECT_TRUE(path == u"/welcome" || path == u"/login") << path.toStdString();
}

}  // namespace
}  // namespace qiv::test
