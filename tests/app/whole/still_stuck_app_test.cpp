// The still-stuck card through the app's own wiring: the support WhatsApp
// number arrives with the backend's remote configuration and is kept on the
// device; the card under the help articles opens WhatsApp with a message that
// names the clinic, its code and the app, and leads to the help and support
// page; in a guide's sheet it offers WhatsApp alone.

#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "domain/update/update_service.h"
#include "presentation/features/help/help_center_page.h"
#include "presentation/features/help/still_stuck_card.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/recorded_links.h"
#include "support/app/start_in_english.h"
#include "support/app/support_contacts.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QUrlQuery>

namespace qiv::test {
namespace {

TEST(WholeAppStillStuck, TheCardOpensWhatsappWithTheClinicsDetailsAndLeadsToHelpAndSupport) {
  AppHarness app;
  offerSupportContacts(app, {{"support_whatsapp", "0912 345-6789"}});
  RecordingUrlOpener* links = recordOpenedLinks(app);
  ASSERT_TRUE(startInEnglishAs(app, QStringLiteral("owner")));
  app.root()->window()->resize(1280, 900);
  Preferences& prefs = app.registry().get<Preferences>();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return prefs.getString(QStringLiteral("support_contact.support_whatsapp")) == u"0912 345-6789"; }));

  ASSERT_TRUE(app.go(QStringLiteral("/help/guides")));
  auto* centre = app.pageAs<HelpCenterPage>();
  ASSERT_NE(centre, nullptr);
  StillStuckCard* card = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    card = centre->findChild<StillStuckCard*>();
    return card && card->isVisibleTo(centre);
  }));
  EXPECT_TRUE(card->whatsappButton()->isVisibleTo(card));
  EXPECT_TRUE(card->supportButton()->isVisibleTo(card));
  shootAndCheckEveryLook(
      QStringLiteral("still_stuck_app"), QStringLiteral("card"), card,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("هنوز مشکل دارید؟"), QStringLiteral("گفت‌وگو در واتساپ")}
                  : QStringList{QStringLiteral("Still stuck?"), QStringLiteral("Chat on WhatsApp"),
                                QStringLiteral("Chat with us on WhatsApp.")};
      });
  app.setLook(false, false);

  card->whatsappButton()->click();
  ASSERT_EQ(links->opened.size(), 1);
  const QUrl chat = links->opened.front();
  EXPECT_EQ(chat.host(), u"wa.me");
  EXPECT_EQ(chat.path(), u"/989123456789");
  const QString text = QUrlQuery(chat).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
  EXPECT_TRUE(text.startsWith(u"Hello Qiv support, I need help.\n\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Clinic code: ") + app.demoClinicId().left(8).toUpper()))
      << text.toStdString();
  EXPECT_TRUE(text.contains(u"App: ")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(u"My question: "));

  ASSERT_TRUE(app.click(card->supportButton()));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help")));

  // Over another screen, the guide's card offers WhatsApp alone.
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  app.registry().get<HelpGuides>().open(app.page(), QStringLiteral("syncWaiting"));
  auto* sheet = app.shownDialog<GlassSheet>();
  ASSERT_NE(sheet, nullptr);
  StillStuckCard* inSheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    inSheet = sheet->findChild<StillStuckCard*>();
    return inSheet != nullptr;
  }));
  EXPECT_TRUE(inSheet->isVisibleTo(sheet));
  EXPECT_TRUE(inSheet->whatsappButton()->isVisibleTo(inSheet));
  EXPECT_FALSE(inSheet->supportButton()->isVisibleTo(inSheet));
  sheet->pop();
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
