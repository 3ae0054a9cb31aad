// Old sample billing rows taken out through the app's wiring: the owner sees
// the danger-zone card only while the clinic holds such rows, confirms with
// the typed word, and the rows go through the ledger's own soft delete.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "presentation/features/settings/danger_actions.h"
#include "presentation/features/settings/sample_data_card.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Walks from the shell to its current page to the card, starting over on each poll because any of
// them may not exist yet. The wait's result is not passed on: after a timeout the caller gets
// whatever the last poll found, possibly null, so each call is followed by an assert.
SampleDataCard* sampleCard(AppHarness& app) {
  SampleDataCard* card = nullptr;
  AppHarness::waitUntil([&] {
    SettingsShell* shell = app.pageAs<SettingsShell>();
    SettingsPageView* page = shell ? shell->pageView() : nullptr;
    card = page ? qobject_cast<SampleDataCard*>(page->card(QStringLiteral("sampleData"))) : nullptr;
    return card && card->count().has_value();
  });
  return card;
}

TEST(WholeAppSampleData, TheCardShowsWhileSampleRowsStayAndRemovesThemWithTheTypedWord) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  ASSERT_TRUE(app.waitIdle());
  // Button and notice texts are compared with English literals below, so the locale is fixed
  // first.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/data")));
  SampleDataCard* card = sampleCard(app);
  ASSERT_TRUE(card);
  // The count is an optional, so this holds only for a count that was taken and came to zero, not
  // for one still pending.
  EXPECT_EQ(card->count(), 0);
  EXPECT_FALSE(card->row()->isVisible()) << "no sample rows, nothing shown";

  AppDatabase& db = app.registry().get<AppDatabase>();
  const QString clinic = app.demoClinicId();
  // The total is taken after the two inserts and includes them. With 10 rows before, realRows is
  // 12 and the last check expects 10.
  const int realRows = int(onStore(db, [clinic](Connection& c) {
    const QString patient =
        c.scalar(QStringLiteral("SELECT id FROM patients WHERE deleted = 0 AND clinic_id = ? ORDER BY id"), {clinic})
            .toText();
    for (const char* id : {"seed-1", "seed-2"})
      c.execute(QStringLiteral("INSERT INTO ledger_entries (id, patient_id, type, amount, date, description, "
                               "clinic_id, updated_at) VALUES (?, ?, 'Charge', 100, 0, 'Sample', ?, 0)"),
                {QString::fromLatin1(id), patient, clinic});
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_entries WHERE deleted = 0")).toInteger();
  }));
  // The rows went in by plain SQL, behind the page. Leaving and coming back gives a card that
  // counts them, and the old pointer is replaced.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/help")));
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/data")));
  card = sampleCard(app);
  ASSERT_TRUE(card);
  ASSERT_EQ(card->count(), 2);
  EXPECT_TRUE(card->row()->isVisible());
  EXPECT_EQ(card->row()->button()->text(), "Remove 2 sample entries");

  // The typed confirmation as each look opens it.
  const QString shots = testBuildDir() + QStringLiteral("/shots/sample_data_app");
  QDir().mkpath(shots);
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      // Changing language or theme may rebuild the page, so the card is looked up again before its
      // button is clicked.
      app.setLook(fa, dark);
      card = sampleCard(app);
      ASSERT_TRUE(card);
      QTest::mouseClick(card->row()->button(), Qt::LeftButton);
      TypedConfirmDialog* shown = app.shownDialog<TypedConfirmDialog>();
      ASSERT_TRUE(shown);
      expectLookShows(
          shown, fa,
          {fa ? QStringLiteral("برای تأیید، «حذف» را بنویسید") : QStringLiteral("To confirm, type “DELETE”"),
           fa ? QStringLiteral("داده‌های نمونه") : QStringLiteral("Sample data")});
      // Four pictures result, from typed_confirm_en.png for light English to
      // typed_confirm_fa_dark.png for dark Persian.
      savePicture(shown->grab(), shots + QStringLiteral("/typed_confirm_%1%2.png")
                                             .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                  dark ? QStringLiteral("_dark") : QString()));
      // Cancelling leaves both rows in place, so the button is still there for the next look and
      // for the real removal.
      QTest::mouseClick(shown->findChild<OrvaneButton*>(QStringLiteral("settings:typedConfirm:cancel")),
                        Qt::LeftButton);
      ASSERT_TRUE(AppHarness::waitUntil([&] {
        return !app.appWindow()->findChild<TypedConfirmDialog*>() ||
               !app.appWindow()->findChild<TypedConfirmDialog*>()->isVisible();
      }));
      // Deletes dialogs waiting on deleteLater now, so the next search cannot find the one just
      // closed.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  // Back to light English, since the notice text below is English.
  app.setLook(false, false);
  card = sampleCard(app);
  ASSERT_TRUE(card);
  QTest::mouseClick(card->row()->button(), Qt::LeftButton);
  TypedConfirmDialog* dialog = app.shownDialog<TypedConfirmDialog>();
  ASSERT_TRUE(dialog);
  dialog->field()->setFocus();
  // One letter short of the word keeps the button disabled. The next keys make "DELETe ", which is
  // accepted, so neither case nor a trailing space matters.
  QTest::keyClicks(dialog->field(), QStringLiteral("DELET"));
  EXPECT_FALSE(dialog->confirmButton()->isEnabled());
  QTest::keyClicks(dialog->field(), QStringLiteral("e "));
  EXPECT_TRUE(dialog->confirmButton()->isEnabled()) << "\"DELETe \" matches";
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Removed 2 sample entries")));
  // The same card is watched without navigating: its count must drop to zero by itself after the
  // removal.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return card->count() == 0; }));
  EXPECT_FALSE(card->row()->isVisible());
  // Counts rows not marked deleted, across the whole table: exactly the two samples are gone and
  // no real entry went with them.
  EXPECT_EQ(
      onStore(db,
              [](Connection& c) {
                return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_entries WHERE deleted = 0")).toInteger();
              }),
      realRows - 2);
  // Lets work the app still has running finish before the harness is torn down at the end of the
  // test.
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
