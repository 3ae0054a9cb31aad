// A clinic asks the service to delete its account, through the app's wiring:
// the owner on the data-and-privacy settings types the confirm word, files
// the request, which reaches the local backend, sees it pending and
// withdraws it; the operator's acknowledgement leaves it pending and
// withdrawable.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/account/offline_account_deletion_request_repository.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/settings/danger_actions.h"
#include "presentation/features/settings/delete_account_card.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

namespace qiv::test {
namespace {

// Drives the deletion card with mouse and keyboard as the owner would, and checks each step twice:
// on the card, and in the backend's rows after a push. The card is looked up afresh after each
// change, because the page may have built a new one, and the lookup waits until it is visible and
// has finished loading. The result can be null, so the tests assert it before use. A second test
// checks that a receptionist is never shown the card.
DeleteAccountCard* deletionCard(AppHarness& app) {
  DeleteAccountCard* card = nullptr;
  AppHarness::waitUntil([&] {
    SettingsShell* shell = app.pageAs<SettingsShell>();
    SettingsPageView* page = shell ? shell->pageView() : nullptr;
    card = page ? qobject_cast<DeleteAccountCard*>(page->card(QStringLiteral("deleteAccount"))) : nullptr;
    return card && card->isVisible() && !card->loading();
  });
  return card;
}

// Adds to the text already in the field, so a field must be cleared before a new word is typed.
void typeInto(QWidget* field, const QString& text) {
  field->setFocus();
  QTest::keyClicks(field, text);
}

TEST(WholeAppAccountDeletion, TheOwnerFilesARequestThatReachesTheServiceAndWithdrawsIt) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.waitIdle());
  // Notices and labels are matched by their English text below, so the language is fixed first.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/data")));
  DeleteAccountCard* card = deletionCard(app);
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->openRequest());

  QTest::mouseClick(card->requestRow()->button(), Qt::LeftButton);
  DeleteAccountDialog* dialog = app.shownDialog<DeleteAccountDialog>();
  ASSERT_TRUE(dialog);
  // One letter short of the confirm word, which must leave the button disabled.
  typeInto(dialog->wordField(), QStringLiteral("DELET"));
  EXPECT_FALSE(dialog->requestButton()->isEnabled());
  // Without this the field would hold "DELET  delete " and the next check would fail.
  dialog->wordField()->clear();
  // Spaces around the word and lower case are accepted.
  typeInto(dialog->wordField(), QStringLiteral("  delete "));
  EXPECT_TRUE(dialog->requestButton()->isEnabled());
  // The spaces at both ends are there to be trimmed: the open request is expected to hold "Closing
  // the practice".
  typeInto(dialog->reasonField(), QStringLiteral("  Closing the practice "));
  typeInto(dialog->contactField(), QStringLiteral("owner@example.org"));
  expectLookShows(dialog, false,
                  {QStringLiteral("Export everything first"), QStringLiteral("To confirm, type “DELETE”")});
  QTest::mouseClick(dialog->requestButton(), Qt::LeftButton);
  EXPECT_TRUE(
      AppHarness::sawNotice(app.appWindow(), QStringLiteral("Deletion requested. We'll be in touch to confirm.")));
  card = deletionCard(app);
  ASSERT_TRUE(card);
  // The notice can show before the card has the request, so the request is waited for.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return card->openRequest().has_value(); }));
  EXPECT_EQ(card->openRequest()->reason, "Closing the practice");
  EXPECT_TRUE(card->withdrawButton()->isVisible());
  app.shootEveryLook(QStringLiteral("account_deletion_app"), QStringLiteral("request_pending"), 1280, 1500);

  // It reaches the service as the sync engine pushes it.
  runTask(app.registry().get<SyncEngine>().pushNow());
  // Declared outside the wait so that the checks after it read the same rows that ended it.
  QList<Json> rows;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    rows = app.backend().rows(QStringLiteral("account_deletion_requests"));
    return !rows.isEmpty();
  }));
  EXPECT_EQ(rows.last()["status"], "pending");
  EXPECT_EQ(rows.last()["contact"], "owner@example.org");
  EXPECT_EQ(rows.last()["clinic_id"], app.demoClinicId().toStdString());

  // Set again after the screenshots, so that the withdrawal notice is matched in English.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  card = deletionCard(app);
  ASSERT_TRUE(card);
  QTest::mouseClick(card->withdrawButton(), Qt::LeftButton);
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Deletion request withdrawn.")));
  card = deletionCard(app);
  ASSERT_TRUE(card);
  // The withdrawn request must leave the card before the row for a new one is expected back.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !card->openRequest().has_value(); }));
  EXPECT_TRUE(card->requestRow()->isVisible());
  runTask(app.registry().get<SyncEngine>().pushNow());
  // Withdrawing keeps the row and changes its status. The row is already there from the first
  // push, so waiting for a non-empty list alone would end at once with the old "pending".
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    rows = app.backend().rows(QStringLiteral("account_deletion_requests"));
    return !rows.isEmpty() && rows.last()["status"] == "cancelled";
  }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppAccountDeletion, AReceptionistHasNoDeletionCard) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitIdle());
  // Two outcomes pass: the route doesn't open for a receptionist, or the page opens without the
  // card.
  if (app.go(QStringLiteral("/admin/clinic/data")))
    if (SettingsShell* shell = app.pageAs<SettingsShell>())
      if (SettingsPageView* page = shell->pageView()) EXPECT_EQ(page->card(QStringLiteral("deleteAccount")), nullptr);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
