// The language changed while a sheet or a dialog is open over the app: the
// open windows take it at once, as the pages under them do.

#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>

namespace qiv::test {
namespace {

TEST(WholeAppLanguageSwitch, OpenSheetsAndDialogsTakeTheNewLanguage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  QWidget* window = app.appWindow();

  QPointer<GlassSheet> sheet;
  GlassSheetOptions options;
  options.closeButton = true;
  bool sheetEnded = false;
  auto flow = [](QWidget* over, GlassSheetOptions o, QPointer<GlassSheet>* made, bool* ended) -> QCoro::Task<> {
    co_await showGlassModalSheet(
        over,
        [over, made](GlassSheet* s) -> QWidget* {
          *made = s;
          followScreen(s, over);
          return new QLabel(QStringLiteral("Details"));
        },
        o);
    *ended = true;
  }(window, options, &sheet, &sheetEnded);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->closeButton());
  EXPECT_EQ(sheet->closeButton()->toolTip(), QStringLiteral("Close"));
  QDialog dialog(window);
  followScreen(&dialog, window);
  dialog.show();

  app.setLook(true, false);
  for (QWidget* open : {static_cast<QWidget*>(sheet.data()), static_cast<QWidget*>(&dialog)}) {
    SCOPED_TRACE(open->metaObject()->className());
    EXPECT_EQ(open->locale().language(), QLocale::Persian);
    EXPECT_EQ(open->layoutDirection(), Qt::RightToLeft);
  }
  EXPECT_EQ(sheet->closeButton()->toolTip(), QStringLiteral("بستن")) << "the sheet's close kept its English name";
  // Its close stands at the start side of the mirrored sheet.
  EXPECT_LT(sheet->closeButton()->x(), sheet->width() / 2);

  dialog.reject();
  sheet->reject();
  EXPECT_TRUE(waitUntil([&] { return sheetEnded; }));
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
