// The support thread page through the app's own wiring, on the local
// backend: a request opened from the help page's tile shows the desk's reply
// and reads it, a reply written offline shows at once as waiting to be sent
// and goes once the server is back, a solved request asks whether it was
// solved, and a request not on this device says so.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/sync/sync_engine.h"
#include "domain/support/support_repository.h"
#include "presentation/features/help/help_support_page.h"
#include "presentation/features/help/support_thread_page.h"
#include "presentation/features/help/support_ticket_tile.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/backend/support_desk.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QPlainTextEdit>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// A pull that starts after the desk's last write: a sync already under way
// (which syncNow joins) may have read the feed before it.
void syncThread(AppHarness& app) {
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
}

TEST(WholeAppSupportThread, TheThreadReadsTheReplySendsAnOfflineReplyAndAsksWhetherItWasSolved) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  SupportRepository& store = app.registry().get<SupportRepository>();
  const SupportTicket ticket =
      runTask(store.openTicket({}, std::nullopt, SupportKind::problem, QStringLiteral("The scanner is not found")));
  syncThread(app);
  ASSERT_TRUE(waitUntil([&] { return app.backend().row(QStringLiteral("support_tickets"), ticket.id).has_value(); }));
  SupportDesk desk(app.backend());
  const QString deskReply =
      QString::fromStdString(desk.answer(ticket.id, QStringLiteral("Is the cable plugged in?"), QStringLiteral("Sara"))
                                 .value("id", std::string()));
  ASSERT_FALSE(deskReply.isEmpty());
  syncThread(app);
  SupportUnreadFeed& unread = app.registry().get<SupportUnreadFeed>();
  ASSERT_TRUE(waitUntil([&] { return unread.count() == 1; }));

  // From the help page's tile.
  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  auto* help = app.pageAs<HelpSupportPage>();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return help->ticketTile(ticket.id) != nullptr; }));
  EXPECT_TRUE(help->ticketTile(ticket.id)->unreadBadge()->isVisibleTo(help->ticketTile(ticket.id)));
  ASSERT_TRUE(app.click(help->ticketTile(ticket.id)));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help/requests/") + ticket.id));
  auto* page = app.pageAs<SupportThreadPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bubble(deskReply) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return unread.count() == 0; })) << "shown, the reply is read";
  EXPECT_TRUE(page->windowTitle().startsWith(u"T-"));

  // A reply written while the server is away shows at once, waiting to be sent.
  app.stopBackend();
  page->replyField()->textEdit()->setPlainText(QStringLiteral("  Yes, it is plugged in.  "));
  page->sendButton()->click();
  auto watch = store.watchThread(ticket.id);
  QString mine;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    if (!watch->value() || !*watch->value()) return false;
    for (const SupportMessage& m : (*watch->value())->messages)
      if (m.body == u"Yes, it is plugged in.") mine = m.id;
    return !mine.isEmpty() && page->bubble(mine) != nullptr;
  }));
  // The bubble follows the store's watch, which may show it before the send's own end empties the field.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return page->replyField()->textEdit()->toPlainText().isEmpty(); }))
      << "the field is emptied";
  auto* queued = page->findChild<ThemedLabel*>(QStringLiteral("help.message.") + mine + QStringLiteral(".queued"));
  ASSERT_NE(queued, nullptr);
  // The message is stored before its outbox entry: the mark may follow a moment later.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return queued->isVisibleTo(page); }));
  shootAndCheckEveryLook(
      QStringLiteral("support_thread_app"), QStringLiteral("thread"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("پشتیبانی قیو"), QStringLiteral("در انتظار ارسال"),
                                QStringLiteral("شما")}
                  : QStringList{QStringLiteral("Sara · Qiv support"), QStringLiteral("Waiting to send"),
                                QStringLiteral("Is the cable plugged in?"), QStringLiteral("You")};
      });
  app.setLook(false, false);
  ASSERT_TRUE(app.startBackend());
  syncThread(app);
  ASSERT_TRUE(waitUntil([&] {
    for (const Json& m : app.backend().rows(QStringLiteral("support_messages")))
      if (m.value("id", std::string()) == mine.toStdString())
        return m.value("body", std::string()) == "Yes, it is plugged in.";
    return false;
  }));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    auto* q = page->findChild<ThemedLabel*>(QStringLiteral("help.message.") + mine + QStringLiteral(".queued"));
    return q && !q->isVisibleTo(page);
  }));

  // The desk solves it: the page asks.
  desk.move(ticket.id, Json{{"status", "solved"}});
  syncThread(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->solvedQuestion()->isVisibleTo(page); }));
  EXPECT_EQ(page->statusLabel()->text(), u"Solved");

  // Not solved after all: the backend takes the answer, the ticket goes back to
  // Sara, and once its row comes back the question is gone.
  clearNotices(page);
  page->noButton()->click();
  EXPECT_TRUE(
      AppHarness::sawNotice(app.appWindow(), QStringLiteral("We opened it again. Write below what is still wrong.")));
  const Json answered = desk.thread(ticket.id)["ticket"];
  EXPECT_EQ(answered.value("solved_feedback", std::string()), "no");
  EXPECT_EQ(answered.value("status", std::string()), "open");
  syncThread(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->solvedQuestion()->isVisibleTo(page); }));
  EXPECT_EQ(page->statusLabel()->text(), u"Sara is on it");
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppSupportThread, ARequestNotOnThisDeviceSaysSo) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.go(QStringLiteral("/help/requests/not-here")));
  auto* page = app.pageAs<SupportThreadPage>();
  ASSERT_NE(page, nullptr);
  QLabel* missing = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    missing = page->findChild<QLabel*>(QStringLiteral("help.thread.missing"));
    return missing && missing->isVisibleTo(page);
  }));
  EXPECT_EQ(page->windowTitle(), u"Support request");
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
