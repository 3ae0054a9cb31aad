// The help screens through the app's own wiring: the help centre lists every
// guide under its topic and searches them, a guide's page shows its body and
// related guides, an unknown guide says it is not in this version, the
// palette offers the guides, a screen's help button opens the guide in a
// sheet without its related guides, and each screen that offers help has
// the button of its own guide in its bar.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "presentation/features/help/help_center_page.h"
#include "presentation/features/help/help_guide_button.h"
#include "presentation/features/help/help_guide_page.h"
#include "presentation/features/help/help_library_frame.h"
#include "presentation/features/help/still_stuck_card.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QUrl>

namespace qiv::test {
namespace {

// Brings the app to a signed-in owner with English texts and a window of fixed size, or returns
// false at the first step that fails, so callers assert on it. The language is set before signing
// in, as the tests compare exact English texts. The height of 900 also feeds the check of how tall
// a sheet opens.
bool startInEnglish(AppHarness& app) {
  if (!app.start()) return false;
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  if (!app.signIn(QStringLiteral("owner")) || !app.waitForSplashDone()) return false;
  app.root()->window()->resize(1280, 900);
  return true;
}

// Empties the field before typing, so a search never runs on the rest of an earlier one: after "
// zqxw " the next call searches for "sync" alone.
void search(AppHarness& app, HelpCenterPage* page, const QString& text) {
  page->searchField()->lineEdit()->clear();
  app.type(page->searchField()->lineEdit(), text);
}

TEST(WholeAppHelpScreens, TheHelpCentreListsAndSearchesTheGuidesAndAGuideOpensWithItsRelatedGuides) {
  AppHarness app;
  ASSERT_TRUE(startInEnglish(app));
  ASSERT_TRUE(app.go(QStringLiteral("/help/guides")));
  auto* centre = app.pageAs<HelpCenterPage>();
  ASSERT_NE(centre, nullptr) << app.location().toStdString();
  // The page can be there before its guides are, hence the wait. The checks below read the page
  // once, counting on the other tiles having come with this one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return centre->guideTile(QStringLiteral("sync-waiting")) != nullptr; }));
  EXPECT_TRUE(centre->findChild<ThemedLabel*>(QStringLiteral("help.topic.start")));
  EXPECT_TRUE(centre->guideTile(QStringLiteral("first-run")));
  EXPECT_TRUE(centre->guideTile(QStringLiteral("get-help")));
  // No WhatsApp number has reached this device: the card leads to help and support alone.
  auto* card = centre->findChild<StillStuckCard*>();
  ASSERT_NE(card, nullptr);
  // isVisibleTo asks whether the widget would show inside the given parent, while findChild also
  // returns hidden widgets. The card can therefore stand with its WhatsApp button built but
  // hidden.
  EXPECT_TRUE(card->isVisibleTo(centre));
  EXPECT_FALSE(card->whatsappButton()->isVisibleTo(card));
  EXPECT_TRUE(card->supportButton()->isVisibleTo(card));

  shootAndCheckEveryLook(
      QStringLiteral("help_screens_app"), QStringLiteral("help_centre"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("مقاله‌های راهنما"), QStringLiteral("شروع کار"),
                                QStringLiteral("برنامه و داده‌های شما")}
                  : QStringList{QStringLiteral("Help articles"), QStringLiteral("Getting started"),
                                QStringLiteral("The app and your data"),
                                QStringLiteral("Short how-tos for the questions we hear most.")};
      });
  // Back to English and light, because the texts compared from here on are English.
  app.setLook(false, false);

  // Spaces alone list the topics; a word nothing has says so, as typed and trimmed.
  search(app, centre, QStringLiteral("   "));
  EXPECT_TRUE(centre->guideTile(QStringLiteral("first-run")));
  EXPECT_EQ(centre->noMatch(), nullptr);
  search(app, centre, QStringLiteral("  zqxw "));
  // Once the notice stands, the topic tiles must be gone as well. The text is compared whole, so "
  // zqxw " has to come back as “zqxw”, with neither leading nor trailing spaces inside the quotes.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return centre->noMatch() != nullptr; }));
  EXPECT_EQ(centre->noMatch()->text(), u"No article matches “zqxw”.");
  EXPECT_EQ(centre->guideTile(QStringLiteral("first-run")), nullptr);
  search(app, centre, QStringLiteral("sync"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return centre->guideTile(QStringLiteral("sync-waiting")) != nullptr; }));
  EXPECT_EQ(centre->noMatch(), nullptr);
  // The tile with the key sync-waiting is in the topic list too, so finding it does not prove that
  // a search ran. The missing topic heading does.
  EXPECT_EQ(centre->findChild<ThemedLabel*>(QStringLiteral("help.topic.start")), nullptr) << "results, not topics";

  // A tile opens its guide, titled with it; a related guide opens from it.
  ASSERT_TRUE(app.click(centre->guideTile(QStringLiteral("sync-waiting"))));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help/guides/sync-waiting")));
  auto* guide = app.pageAs<HelpGuidePage>();
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return guide->windowTitle() == u"Changes waiting to sync"; }));
  QWidget* related = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    related = guide->findChild<QWidget*>(QStringLiteral("help.related.device-approval"));
    return related != nullptr;
  }));
  shootAndCheckEveryLook(
      QStringLiteral("help_screens_app"), QStringLiteral("guide_page"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("تغییرهای در انتظار همگام‌سازی"),
                                QStringLiteral("مقاله‌های مرتبط")}
                  : QStringList{QStringLiteral("Changes waiting to sync"), QStringLiteral("Related articles")};
      });
  app.setLook(false, false);
  // Looked up again after the changes of language and look, since a page that rebuilds its rows
  // would leave the earlier pointer dangling.
  related = guide->findChild<QWidget*>(QStringLiteral("help.related.device-approval"));
  ASSERT_NE(related, nullptr);
  ASSERT_TRUE(app.click(related));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help/guides/device-approval")));
  // Back returns to the guide it came from.
  app.router().pop();
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help/guides/sync-waiting")));

  // A guide this version does not carry.
  ASSERT_TRUE(app.go(QStringLiteral("/help/guides/no-such-guide")));
  auto* missing = app.pageAs<HelpGuidePage>();
  ASSERT_NE(missing, nullptr);
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return missing->findChild<QLabel*>(QStringLiteral("help.guide.notFound")); }));
  EXPECT_EQ(missing->windowTitle(), u"Help articles");
  // findChild would find a hidden card too, so a null result means that the page of an unknown
  // guide has no such widget at all.
  EXPECT_EQ(missing->findChild<QWidget*>(QStringLiteral("help.stillStuck")), nullptr);
  // Outstanding app work is waited for while the registry still exists: the harness is a local and
  // is destroyed when the test returns.
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppHelpScreens, ThePaletteOffersTheGuidesAndAHelpButtonOpensTheGuideInASheet) {
  AppHarness app;
  ASSERT_TRUE(startInEnglish(app));
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  ASSERT_TRUE(
      app.openFromPalette({QStringLiteral("Changes waiting to sync")}, QStringLiteral("/help/guides/sync-waiting")));
  ASSERT_TRUE(app.go(QStringLiteral("/home")));

  // The screens name their guide by its id ("syncWaiting").
  app.registry().get<HelpGuides>().open(app.page(), QStringLiteral("syncWaiting"));
  // The id syncWaiting and the key sync-waiting mean the same guide: it is opened by the first,
  // and the view inside the sheet is named with the second.
  auto* sheet = app.shownDialog<GlassSheet>();
  ASSERT_NE(sheet, nullptr);
  ThemedLabel* title = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    title = sheet->findChild<ThemedLabel*>(QStringLiteral("help.sheet.title"));
    return title != nullptr;
  }));
  EXPECT_EQ(title->text(), u"Changes waiting to sync");
  EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("help.guideView.sync-waiting")));
  // The full page of the same guide has this row, as the first test shows, so its absence comes
  // from the sheet and not from the guide.
  EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("help.related.device-approval")), nullptr)
      << "a sheet shows no related guides";
  // Multiplying first keeps the integer arithmetic right: for a window 900 high, 900 * 8 / 10 is
  // 720, whereas 8 / 10 alone would be 0.
  EXPECT_GE(sheet->height(), app.root()->window()->height() * 8 / 10) << "the sheet opens tall";
  auto* card = sheet->findChild<StillStuckCard*>();
  EXPECT_TRUE(!card || !card->isVisibleTo(sheet)) << "without WhatsApp nor a link, no card in the sheet";
  shootAndCheckEveryLook(
      QStringLiteral("help_screens_app"), QStringLiteral("guide_sheet"), sheet,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("تغییرهای در انتظار همگام‌سازی")}
                  : QStringList{QStringLiteral("Changes waiting to sync")};
      });
  app.setLook(false, false);
  sheet->pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

// The screens that offer help carry the button of their guide, which opens it
// over them in a sheet.
TEST(WholeAppHelpScreens, EachScreensHelpButtonOpensItsOwnGuide) {
  AppHarness app;
  ASSERT_TRUE(startInEnglish(app));
  // One guide key gives both names the loop looks for: device-approval becomes
  // help.on.device-approval for the button and help.guideView.device-approval for the view in the
  // sheet.
  struct Screen {
    const char* route;
    const char* guide;
  };
  for (const Screen& screen :
       {Screen{"/admin/devices", "device-approval"}, Screen{"/booking-link", "booking-link"},
        Screen{"/patients/import", "import-patients"}, Screen{"/radiology-setup", "sensor-setup"}}) {
    SCOPED_TRACE(screen.route);
    ASSERT_TRUE(app.go(QString::fromLatin1(screen.route)));
    const QString key = QStringLiteral("help.on.") + QString::fromLatin1(screen.guide);
    HelpGuideButton* button = nullptr;
    // The assignment inside the condition keeps the button that was found, and a null value means
    // try again. The page is fetched on each try, so the search follows the page on show.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return (button = app.page()->findChild<HelpGuideButton*>(key)); }))
        << app.location().toStdString();
    EXPECT_EQ(button->toolTip(), u"Help with this page");
    if (QString::fromLatin1(screen.route) == u"/admin/devices")
      shootAndCheckEveryLook(
          QStringLiteral("help_screens_app"), QStringLiteral("devices_help_button"), app.root()->window(),
          [&](bool fa, bool dark) { app.setLook(fa, dark); },
          [](bool fa) { return fa ? QStringList{QStringLiteral("بازگشت")} : QStringList{QStringLiteral("Back")}; });
    // Stands outside the if, which has no braces and covers the screenshots alone. The English
    // tooltip check of the next pass needs the language restored.
    app.setLook(false, false);
    ASSERT_TRUE(app.click(button));
    auto* sheet = app.shownDialog<GlassSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      return sheet->findChild<QWidget*>(QStringLiteral("help.guideView.") + QString::fromLatin1(screen.guide));
    }));
    // The sheet has to be gone before the next pass, or shownDialog could return this one instead
    // of the next screen's.
    sheet->pop();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
  }
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
