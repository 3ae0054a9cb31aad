// The compose page through the app's own wiring: from the help page's New
// message, empty words are refused, the app details are shown before they
// are sent, and a request written offline is stored, opens its thread waiting
// to be sent and reaches the backend with its kind and diagnostics once the
// server is back.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/help/help_support_page.h"
#include "presentation/features/help/support_compose_page.h"
#include "presentation/features/help/support_thread_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

TEST(WholeAppSupportCompose, ARequestWrittenOfflineOpensItsThreadAndReachesTheDeskWithItsDetails) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  auto* help = app.pageAs<HelpSupportPage>();
  ASSERT_NE(help, nullptr);
  auto* write = help->findChild<OrvaneButton*>(QStringLiteral("help.newMessage"));
  ASSERT_NE(write, nullptr);
  ASSERT_TRUE(app.click(write));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help/new")));
  auto* page = app.pageAs<SupportComposePage>();
  ASSERT_NE(page, nullptr);

  page->sendButton()->click();
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Write a few words first.")));

  // What is sent, shown first: scrubbed JSON, left to right.
  page->detailsButton()->click();
  auto* dialog = app.shownDialog<QDialog>();
  ASSERT_NE(dialog, nullptr);
  auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("help.details.text"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().contains(u"\"v\": 1"));
  EXPECT_TRUE(text->toPlainText().contains(u"\"locale\": \"en\""));
  EXPECT_EQ(text->layoutDirection(), Qt::LeftToRight);
  dialog->accept();

  shootAndCheckEveryLook(
      QStringLiteral("support_compose_app"), QStringLiteral("compose"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("دربارهٔ چیست؟"), QStringLiteral("پیشنهاد"), QStringLiteral("ارسال")}
                  : QStringList{QStringLiteral("What is it about?"), QStringLiteral("Idea"),
                                QStringLiteral("Include app details"), QStringLiteral("Send")};
      });
  app.setLook(false, false);

  app.stopBackend();
  page->kindChip(SupportKind::idea)->click();
  EXPECT_EQ(page->kind(), SupportKind::idea);
  page->textField()->textEdit()->setPlainText(QStringLiteral("Could the day sheet show the lab cases due?"));
  page->sendButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location().startsWith(u"/help/requests/"); }));
  ASSERT_TRUE(app.waitSettled());
  auto* thread = app.pageAs<SupportThreadPage>();
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return thread->statusLabel()->text() == u"Waiting to send"; }));
  const QString ticketId = app.location().mid(QStringLiteral("/help/requests/").size());
  // The compose page went: Back returns to the help page.
  EXPECT_TRUE(app.router().canPop());

  ASSERT_TRUE(app.startBackend());
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  ASSERT_TRUE(waitUntil([&] { return app.backend().row(QStringLiteral("support_tickets"), ticketId).has_value(); }));
  const Json sent = *app.backend().row(QStringLiteral("support_tickets"), ticketId);
  EXPECT_EQ(sent.value("kind", std::string()), "idea");
  EXPECT_EQ(sent.value("title", std::string()), "Could the day sheet show the lab cases due?");
  ASSERT_TRUE(sent.contains("diagnostics"));
  EXPECT_EQ(sent["diagnostics"].value("v", 0), 1);
  EXPECT_EQ(sent["diagnostics"].value("platform", std::string()), "Windows");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return thread->statusLabel()->text() != u"Waiting to send"; }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
