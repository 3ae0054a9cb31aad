// The reminders page closed while one of its actions is still writing: the
// write ends, the notice reaches the window the action started from, and its
// undo still acts.

#include "presentation/features/reminders/reminders_page.h"
#include "data/reminders/reminder_repository.h"
#include "data/settings/alert_prefs.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_gate.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {
namespace {

// Answers one list and holds each write until released.
class WriteHeldReminders : public ReminderRepository {
 public:
  // Every read gives this same list, whatever was written, so a reload does not reflect a change
  // of status.
  QList<Reminder> listed;
  bool holdWrites = false;
  QStringList writes;

  void release() { held_.open(); }

  QCoro::Task<QList<Reminder>> getRemindersForPatient(QString) override { co_return QList<Reminder>(listed); }
  QCoro::Task<QList<Reminder>> getPendingReminders() override { co_return QList<Reminder>(listed); }
  QCoro::Task<> saveReminder(Reminder r) override { co_await write(QStringLiteral("save ") + r.id); }
  QCoro::Task<bool> createForRecord(Reminder) override { co_return false; }
  QCoro::Task<> updateStatus(QString id, QString status) override { co_await write(id + u' ' + status); }
  QCoro::Task<> deleteReminder(QString id) override { co_await write(QStringLiteral("delete ") + id); }
  QCoro::Task<> restoreReminder(QString) override { co_return; }
  QCoro::Task<> applySendStamp(QString id, DateTime) override { co_await write(QStringLiteral("stamp ") + id); }

 private:
  test::TestGate held_;

  // The entry is appended after the wait, so writes holds finished writes only.
  QCoro::Task<> write(QString what) {
    // holdWrites is read once, when the write starts. Clearing it later does not free a write
    // already waiting; that takes release().
    if (holdWrites) co_await qCoro(&held_, &test::TestGate::opened);
    writes.append(what);
  }
};

class AlwaysOnPermission : public NotificationPermissionSource {
 public:
  bool ready() const override { return true; }
  QCoro::Task<std::optional<bool>> requestPermission() override { co_return std::optional<bool>(true); }
  QCoro::Task<std::optional<bool>> permissionGranted() override { co_return std::optional<bool>(true); }
};

// Looks for a card in the window's own snack bar first and falls back to the overlay notice. Null
// means that neither shows one yet, so callers poll it.
NoticeCard* pageGoneNotice(QWidget* window) {
  if (SnackBarHost* host = SnackBarHost::of(window))
    if (NoticeCard* card = host->current()) return card;
  return OverlayNotice::current();
}

TEST(RemindersPageTest, AnActionEndingAfterThePageClosedIsToldOnItsWindowAndCanStillBeUndone) {
  WriteHeldReminders store;
  AlwaysOnPermission permission;
  Reminder r;
  r.id = QStringLiteral("r1");
  r.title = QStringLiteral("Order gloves");
  r.dueDate = DateTime::now().add(std::chrono::hours(3));
  store.listed = {r};
  RemindersPageDeps deps;
  deps.cubit.reminders = &store;
  deps.cubit.permission = &permission;
  deps.cubit.now = [] { return DateTime::now(); };
  deps.cubit.newId = [] { return QStringLiteral("new"); };

  QWidget window;
  auto* column = new QVBoxLayout(&window);
  // The window's layout takes the page over, and the QPointer turns null once the page is deleted.
  QPointer<RemindersPage> page = new RemindersPage(deps, std::nullopt);
  column->addWidget(page);
  window.resize(900, 700);
  window.show();
  // The row has to be listed before it can be acted on.
  ASSERT_TRUE(test::waitUntil([&] { return page->tileOf(QStringLiteral("r1")).has_value(); }));

  store.holdWrites = true;
  // The task runs at once as far as the held write, so the row is busy by the next line while
  // nothing has been written.
  QCoro::Task<> marking = page->act(r, ReminderRowAction::done);
  EXPECT_TRUE(page->busy(QStringLiteral("r1")));
  // The page goes while its action is suspended in the store. From here on only the window, the
  // store and the task may be used.
  delete page.data();
  // Cleared so that the undo's write further down goes straight through; the release then frees
  // the one that is waiting.
  store.holdWrites = false;
  store.release();
  test::runTask(std::move(marking));
  EXPECT_EQ(store.writes, QStringList{QStringLiteral("r1 done")});

  NoticeCard* card = nullptr;
  // The notice may need some turns of the event loop to appear, so the card is fetched again on
  // each try.
  ASSERT_TRUE(test::waitUntil([&] { return (card = pageGoneNotice(&window)) != nullptr; }));
  EXPECT_EQ(card->request().message, u"Marked done");
  ASSERT_TRUE(card->request().action);
  card->request().action->onPressed();
  // Pressed twice in a row, before the first undo is known to have ended. Only one "r1 pending"
  // may be written.
  card->request().action->onPressed();
  ASSERT_TRUE(test::waitUntil([&] { return store.writes.size() == 2; }));
  EXPECT_EQ(store.writes.last(), u"r1 pending");
  // Gives a stray second undo the chance to land before the count is checked again.
  QCoreApplication::processEvents();
  EXPECT_EQ(store.writes.size(), 2) << "a second press does nothing";
}

}  // namespace
}  // namespace qiv
