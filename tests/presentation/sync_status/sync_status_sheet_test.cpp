// The status sheet over a real engine, its encrypted store and the backend
// stand-in: refused and parked changes, who may discard one, what a discard
// reports, sending parked changes again, and the diagnostics copy.

#include "presentation/features/sync_status/sync_status_sheet.h"
#include "presentation/features/sync_status/sync_status_button.h"
#include "presentation/features/sync_status/sync_status_views.h"
#include "support/backend/run_task.h"
#include "support/store_work_back.h"
#include "sync_status_fixture.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/glass_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Written in the form of a stored request error, for mark() to put in last_error; 23505 is
// PostgreSQL's code for a unique violation.
const QString kRefusal23505 = QStringLiteral("RestApiException(message: dup, code: 23505, details: , hint: )");

// The overlay notice is asked before the window's snack bar; when neither shows a card the result
// is a null string.
QString syncNoticeText(QWidget* window) {
  if (NoticeCard* card = OverlayNotice::current()) return card->request().message;
  if (NoticeCard* card = SnackBarHost::of(window)->current()) return card->request().message;
  return {};
}

// Gives the sheet tests a store with two stuck changes and a sheet over the fixture's engine and
// virtual timers. Its helpers use ASSERT, which on failure leaves only the helper: the test body
// goes on after it.
class SyncStatusSheetTest : public SyncStatusFixture {
 protected:
  // Two changes the server did not take: "a" refused on the way, "b" parked.
  void refuseTwo() {
    await(engine_->start());
    settle();
    // "a" reaches the server before the fault is set, while "b" is first saved after it. So a
    // discard of "a" has a server copy to go back to, and a discard of "b" has none.
    save(QStringLiteral("a"), QStringLiteral("Server title"));
    await(engine_->push());
    settle();
    ASSERT_TRUE(standIn_->row(QStringLiteral("notes"), QStringLiteral("a")));
    StandInFault refuse;
    refuse.path = QStringLiteral("/rest/v1/notes");
    refuse.method = "POST";
    // The fault does not wear off: it stands until clearFaults(), so later pushes are refused as
    // well. It covers POST only, which leaves reading the notes possible.
    refuse.times = -1;
    refuse.status = 400;
    // 23514 is PostgreSQL's code for a check violation; the sheet words its note on held changes
    // by this cause.
    refuse.body = Json{{"code", "23514"}, {"message", "new row violates check constraint"}};
    standIn_->addFault(refuse);
    save(QStringLiteral("a"), QStringLiteral("Refused edit"));
    save(QStringLiteral("b"), QStringLiteral("Parked edit"));
    await(engine_->push());
    settle();
    // A negative number of attempts is how a parked row looks in the outbox: after this the
    // snapshot counts one parked change, and the copied diagnostics say attempts -25.
    mark(QStringLiteral("b"), -25, kRefusal23505);
    // The counts as a new run reads them.
    await(engine_->dispose());
    settle();
    await(engine_->start());
    settle();
    // The fault still stands, so this push has "a" refused once more and the new run counts it as
    // held.
    await(engine_->push());
    settle();
  }

  // The sheet is owned by the test body and so is gone before TearDown disposes of the engine it
  // works on.
  std::unique_ptr<SyncStatusSheet> open() {
    auto sheet = std::make_unique<SyncStatusSheet>(SyncSheetServices::of(engine_.get(), timers_));
    sheet->resize(520, 1000);
    sheet->show();
    return sheet;
  }

  // Finds a row by its outbox id rather than its place, because places shift when a change is
  // discarded. Gives null when the change is not listed.
  SyncSheetRow* problemOf(SyncStatusSheet& sheet, qint64 outboxId) {
    for (SyncSheetRow* row : sheet.problemRows())
      if (row->objectName() == QStringLiteral("syncStatus:problem:%1").arg(outboxId)) return row;
    return nullptr;
  }

  // Checks first that the widget can really be clicked; a click on a hidden or disabled button
  // would do nothing, and the test would fail later with a less telling message.
  static void click(QWidget* w) {
    ASSERT_TRUE(w && w->isVisible() && w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
};

TEST_F(SyncStatusSheetTest, RefusedAndParkedChangesAreListedAndOnlyTheirAuthorOrAManagerMayDiscard) {
  refuseTwo();
  const SyncSnapshot s = engine_->snapshot();
  ASSERT_GE(s.held, 1) << "the refused change is held";
  ASSERT_EQ(s.parked, 1);
  auto sheet = open();
  // The list is loaded from the store asynchronously, so the rows may come some time after the
  // sheet is shown.
  ASSERT_TRUE(waitUntil([&] { return sheet->problemRows().size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(sheet->headlineText(), QStringLiteral("1 change could not be saved on the server"));
  ASSERT_TRUE(sheet->row(QStringLiteral("held")));
  EXPECT_EQ(sheet->row(QStringLiteral("parked"))->value(), QStringLiteral("1 change could not be saved on the server"));
  EXPECT_TRUE(sheet->row(QStringLiteral("parked"))->note().isEmpty()) << "the explanation above says it";
  EXPECT_TRUE(sheet->row(QStringLiteral("held"))
                  ->note()
                  .startsWith(QStringLiteral("The server did not accept these changes: a value in them is one it will "
                                             "not take.")))
      << "its cause, a check the server holds (23514), not a right: "
      << sheet->row(QStringLiteral("held"))->note().toStdString();
  EXPECT_EQ(sheet->row(QStringLiteral("parked"))->action()->text(), QStringLiteral("Try them again"));
  // "b" was queued after "a", so with the newest first rows[0] is the parked change and rows[1]
  // the refused one.
  const QList<SyncSheetRow*> rows = sheet->problemRows();
  EXPECT_EQ(rows[0]->title(), QStringLiteral("Not accepted by the server")) << "newest first: b is parked";
  EXPECT_EQ(rows[1]->title(), QStringLiteral("Refused by the server"));
  EXPECT_EQ(rows[0]->value(), QStringLiteral("Record")) << "notes have no noun in the audit words";
  EXPECT_TRUE(rows[0]->note().startsWith(QStringLiteral("Changed ")));
  for (SyncSheetRow* row : rows) {
    EXPECT_TRUE(row->isVisible());
    EXPECT_GE(row->action()->width(), row->action()->sizeHint().width()) << "the label is not cut";
    EXPECT_EQ(row->action()->text(), QStringLiteral("Discard this change"));
  }
  saveShot(sheet.get(), QStringLiteral("sync_sheet_refused_en"));

  // Another member signed in on this device: neither offered nor accepted.
  const qint64 b = outboxIdOf(QStringLiteral("b"));
  // Only the id the engine reads through its hook changes; the client's session is still the
  // owner's. The list has to be loaded again, since the right to discard is worked out when it
  // loads.
  user_ = QStringLiteral("someone-else");
  await(sheet->cubit().loadStuck());
  for (SyncSheetRow* row : sheet->problemRows()) EXPECT_TRUE(row->action()->isHidden());
  // Asks the engine directly, past the hidden button: it must turn the discard down itself and
  // leave the row in the queue.
  EXPECT_EQ(await(engine_->discardOutboxRow(b)), OutboxDiscard::notRefused);
  EXPECT_EQ(outboxIdOf(QStringLiteral("b")), b);

  // A member with the manager/owner right may discard anyone's change.
  engine_->setMayDiscardOthers([] { return true; });
  // The user is still "someone-else", so the buttons can come back only through the right just
  // given. The row is looked up afresh after the reload.
  await(sheet->cubit().loadStuck());
  SyncSheetRow* row = problemOf(*sheet, b);
  ASSERT_TRUE(row);
  click(row->action());
  QDialog* dialog = nullptr;
  // The dialog opens some time after the click, so it is looked for by its object name until it
  // exists, and the pointer is kept for the steps that follow.
  ASSERT_TRUE(waitUntil(
      [&] { return (dialog = sheet->findChild<QDialog*>(QStringLiteral("syncStatus:discardDialog"))) != nullptr; },
      std::chrono::seconds(3)));
  ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }, std::chrono::seconds(3)));
  saveShot(dialog, QStringLiteral("sync_discard_dialog_en"));
  click(dialog->findChild<OrvaneButton*>(QStringLiteral("syncStatus:discardConfirm")));
  // The discard ends in stages, each awaited in turn: the queue row goes, the cubit leaves its
  // discarding state, then the notice appears. Reading the notice right after the first stage
  // could find it still empty.
  ASSERT_TRUE(waitUntil([&] { return outboxIdOf(QStringLiteral("b")) < 0; }, std::chrono::seconds(10)));
  ASSERT_TRUE(waitUntil([&] { return !sheet->cubit().state().discarding; }, std::chrono::seconds(10)));
  ASSERT_TRUE(waitUntil([&] { return !sheet->lastNotice().isEmpty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(sheet->lastNotice(), QStringLiteral("Change discarded — the server's copy is back on this device"));
  EXPECT_EQ(syncNoticeText(sheet->window()), sheet->lastNotice()) << "shown as the app's notice";
  EXPECT_FALSE(local(QStringLiteral("b"))) << "the server never had it: removed here";
  ASSERT_TRUE(waitUntil([&] { return sheet->problemRows().size() == 1; }, std::chrono::seconds(5)));
  // Discarding one change must take nothing but its own row out of the queue.
  EXPECT_TRUE(outboxIdOf(QStringLiteral("a")) > 0) << "the other change stays";
}

TEST_F(SyncStatusSheetTest, ADiscardCancelledOrNotRestoredLeavesTheChangeAndSaysSo) {
  refuseTwo();
  auto sheet = open();
  ASSERT_TRUE(waitUntil([&] { return sheet->problemRows().size() == 2; }, std::chrono::seconds(5)));
  const qint64 a = outboxIdOf(QStringLiteral("a"));
  // Cancelled in the dialog: nothing happens.
  click(problemOf(*sheet, a)->action());
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (dialog = sheet->findChild<QDialog*>(QStringLiteral("syncStatus:discardDialog"))) != nullptr; },
      std::chrono::seconds(3)));
  click(dialog->findChild<OrvaneButton*>(QStringLiteral("syncStatus:discardCancel")));
  // A check that nothing happened proves little if made too early, so pending store work is waited
  // for before the queue is read.
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  EXPECT_EQ(outboxIdOf(QStringLiteral("a")), a);
  EXPECT_FALSE(sheet->cubit().state().discarding);

  // The server's copy cannot be put back here: the change stays, and the person is told so.
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(
      QStringLiteral("notes"), [](Connection&, const Json&) { throw std::runtime_error("constraint failed"); }));
  // Answers yes in place of the dialog, so that discard() can be awaited directly from here on.
  sheet->setConfirm([](QWidget*, QString) -> QCoro::Task<bool> { co_return true; });
  // The list is newest first, so its last entry is "a". The server's copy can still be fetched, as
  // the refusal covers POST only; it is the handler's local write that throws. The queue row and
  // the edited title must both survive that.
  await(sheet->discard(sheet->cubit().state().stuck.back()));
  EXPECT_EQ(outboxIdOf(QStringLiteral("a")), a);
  EXPECT_EQ(local(QStringLiteral("a"))->title, QStringLiteral("Refused edit"));
  EXPECT_TRUE(sheet->lastNotice().startsWith(QStringLiteral("The change was not discarded")))
      << sheet->lastNotice().toStdString();
  EXPECT_EQ(sheet->problemRows().size(), 2);

  // The server cannot be reached: its own notice.
  StandInFault down;
  // Now the fetch itself fails, before the handler is reached, and the notice must speak of the
  // connection rather than of a change that could not be put back.
  down.path = QStringLiteral("/rest/v1/notes");
  down.method = "GET";
  down.times = -1;
  down.action = StandInFault::Action::drop;
  standIn_->addFault(down);
  await(sheet->discard(sheet->cubit().state().stuck.back()));
  EXPECT_EQ(sheet->lastNotice(), QStringLiteral("Couldn't discard the change — check the connection and try again"));
  EXPECT_EQ(outboxIdOf(QStringLiteral("a")), a);
}

TEST_F(SyncStatusSheetTest, ParkedChangesAreSentAgainAndTheListFollowsTheCounts) {
  refuseTwo();
  // Lifted before the sheet opens; with the refusal still in place the change sent again would
  // only be turned down once more.
  standIn_->clearFaults();
  auto sheet = open();
  ASSERT_TRUE(waitUntil([&] { return sheet->problemRows().size() == 2; }, std::chrono::seconds(5)));
  click(sheet->row(QStringLiteral("parked"))->action());
  // The notice counts only what the button acts on, the parked "b", though the list also holds the
  // refused "a".
  ASSERT_TRUE(waitUntil([&] { return sheet->lastNotice() == u"Sending 1 change again"; }, std::chrono::seconds(10)));
  settle();
  ASSERT_TRUE(waitUntil([&] { return engine_->snapshot().parked == 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(standIn_->row(QStringLiteral("notes"), QStringLiteral("b"))) << "the parked change landed";
  // The row for parked changes is not left at zero but taken away, so asking for it gives null.
  ASSERT_TRUE(waitUntil([&] { return !sheet->row(QStringLiteral("parked")); }, std::chrono::seconds(5)));
  EXPECT_EQ(sheet->cubit().state().retrying, false);
}

TEST_F(SyncStatusSheetTest, CopyDetailsCarriesCodesAndCountsButNoValuesOrAddresses) {
  refuseTwo();
  auto sheet = open();
  ASSERT_TRUE(waitUntil([&] { return sheet->problemRows().size() == 2; }, std::chrono::seconds(5)));
  // The clipboard is shared with the rest of the process and the desktop; old text on it would end
  // the wait below before the sheet has copied anything.
  QApplication::clipboard()->clear();
  click(sheet->copyButton());
  ASSERT_TRUE(waitUntil([&] { return !QApplication::clipboard()->text().isEmpty(); }, std::chrono::seconds(8)));
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Qiv sync diagnostics · "))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nparked: ")) || text.contains(QStringLiteral(" · parked: 1 · ")));
  EXPECT_TRUE(text.contains(QStringLiteral("\noutbox: parked notes b · attempts -25 · ")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nrequests: push ")));
  // The table name and the row id may be in the copy. What a person typed, the address of the
  // backend and the account's email may not.
  for (const QString& secret : {QStringLiteral("Parked edit"), QStringLiteral("Refused edit"),
                                QStringLiteral("127.0.0.1"), standIn_->baseUrl().toString(), owner_.email})
    EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
  EXPECT_EQ(sheet->lastNotice(), QStringLiteral("Copied to clipboard"));
}

TEST_F(SyncStatusSheetTest, ARunningCycleShowsItsProgressAndTheSheetInPersian) {
  useLanguage(QStringLiteral("fa"));
  refuseTwo();
  // A status of the test's own stands in for the engine's, so the sheet can be shown in a running
  // state that no real cycle has to hold still for. It is declared before the sheet and so
  // outlives it.
  SyncStatus status;
  // Starts from the engine's snapshot, which keeps the real held and parked counts beside the
  // invented progress.
  SyncSnapshot s = engine_->snapshot();
  s.phase = SyncPhase::syncing;
  s.cycleStartedAt = timers_->now();
  s.tablesDone = 3;
  s.tablesTotal = 9;
  s.progress = 3.0 / 9;
  s.clockSkew = 4min;
  s.pullRefused = {{QStringLiteral("lab_cases"), QStringLiteral("42501")},
                   {QStringLiteral("xray_vendors"), QStringLiteral("PGRST205")}};
  s.lastError = QStringLiteral("503 · unavailable");
  s.lastErrorAt = timers_->now();
  s.errorKind = SyncErrorKind::none;
  status.publish(s);
  SyncSheetServices services = SyncSheetServices::of(engine_.get(), timers_);
  // Only the status is replaced; the list of problems still comes from the engine, so the two rows
  // of refuseTwo() appear.
  services.status = &status;
  SyncStatusSheet sheet(services);
  sheet.resize(520, 1100);
  sheet.show();
  ASSERT_TRUE(waitUntil([&] { return sheet.problemRows().size() == 2; }, std::chrono::seconds(5)));
  EXPECT_TRUE(sheet.progressShown());
  EXPECT_EQ(sheet.syncNowButton()->text(), QStringLiteral("در حال همگام\u200cسازی…"));
  EXPECT_FALSE(sheet.syncNowButton()->isEnabled());
  // A table without a noun is shown by its name.
  EXPECT_EQ(sheet.row(QStringLiteral("pullRefused"))->value(), QStringLiteral("کار لابراتوار، xray_vendors"));
  EXPECT_EQ(sheet.row(QStringLiteral("clock"))->colorRole(), &OrvaneColors::warn);
  // 59 s of running shows no running time; 4 minutes does, and the cycle has stalled by then.
  timers_->advance(59s);
  status.publish(s);
  EXPECT_FALSE(sheet.progressCaption().contains(QStringLiteral("مدت اجرا")));
  // 59 s + 181 s = 240 s, the 4 minutes in the caption. The same snapshot is published again, so
  // its start time is unchanged and only the virtual clock has moved.
  timers_->advance(181s);
  status.publish(s);
  EXPECT_EQ(sheet.cubit().state().headline, SyncHeadline::stalled);
  EXPECT_EQ(sheet.progressCaption(), QStringLiteral("۳ از ۹ جدول، مدت اجرا: ۴ دقیقه"));
  saveShot(&sheet, QStringLiteral("sync_sheet_running_fa"));
}

TEST_F(SyncStatusSheetTest, WithoutAnEngineTheSheetOnlyShowsAndCopies) {
  // Without an engine the sheet reads the process-wide status, which an earlier test may have left
  // filled; an empty snapshot gives a known start.
  SyncEngine::globalStatus().publish(SyncSnapshot{});
  SyncSheetServices services = SyncSheetServices::of(nullptr, timers_);
  SyncStatusSheet sheet(services);
  sheet.resize(520, 800);
  sheet.show();
  // With no engine there is nothing that could run a sync, so the button is taken away instead of
  // being shown disabled.
  EXPECT_TRUE(sheet.syncNowButton()->isHidden());
  EXPECT_EQ(sheet.headlineText(), QStringLiteral("Not synced yet"));
  EXPECT_EQ(sheet.row(QStringLiteral("waiting"))->value(), QStringLiteral("Nothing"));
  EXPECT_EQ(sheet.row(QStringLiteral("clock"))->value(), QStringLiteral("Not checked yet"));
  EXPECT_EQ(sheet.row(QStringLiteral("live"))->value(),
            QStringLiteral("Reconnecting — refreshing every couple of minutes meanwhile"));
  saveShot(&sheet, QStringLiteral("sync_sheet_no_engine_en"));
}

TEST_F(SyncStatusSheetTest, FilesTheFullCloudStorageRefusedSayWhyTheyWait) {
  SyncSnapshot s;
  s.lastSyncedAt = DateTime::now();
  s.filesWaiting = 2;
  s.storageFull = true;
  // Published before the sheet is built, so this checks what it shows on opening; the later
  // publish checks that an open sheet follows.
  SyncEngine::globalStatus().publish(s);
  SyncStatusSheet sheet(SyncSheetServices::of(nullptr, timers_));
  sheet.resize(520, 800);
  sheet.show();
  EXPECT_EQ(sheet.headlineText(), QStringLiteral("Cloud storage full"));
  const QString why =
      QStringLiteral("The clinic's cloud storage is full: files stay only on this device until space is freed.");
  EXPECT_EQ(sheet.explanationText(), why);
  EXPECT_EQ(sheet.row(QStringLiteral("waiting"))->value(), QStringLiteral("2 files waiting"));
  saveShot(&sheet, QStringLiteral("sync_sheet_storage_full_en"));
  // Behind changes waiting to go out, the waiting row says it.
  s.pending = 3;
  // With 3 changes pending the headline has something else to tell, so the reason for the waiting
  // files moves into the waiting row and is not lost.
  SyncEngine::globalStatus().publish(s);
  EXPECT_TRUE(sheet.row(QStringLiteral("waiting"))->value().contains(why))
      << sheet.row(QStringLiteral("waiting"))->value().toStdString();
  // The global status outlives this test, so the full storage must not be left in it.
  SyncEngine::globalStatus().publish(SyncSnapshot{});
}

// The help button at the title's end opens the sheet's guide, or says help
// is not there yet.
TEST_F(SyncStatusSheetTest, TheHelpButtonOpensTheSyncGuide) {
  SyncEngine::globalStatus().publish(SyncSnapshot{});
  {
    // These services have no openHelpGuide, so a click can only give the notice. The inner scope
    // ends this sheet before the second one is made.
    SyncStatusSheet sheet(SyncSheetServices::of(nullptr, timers_));
    sheet.show();
    EXPECT_EQ(sheet.helpButton()->toolTip(), QStringLiteral("Help with this page"));
    EXPECT_EQ(sheet.helpButton()->accessibleName(), QStringLiteral("Help with this page"));
    EXPECT_EQ(sheet.helpButton()->iconKind(), AppIconKind::helpOutline);
    // The object name carries the id of the guide, the same "sync-waiting" that the opener is
    // given further down.
    EXPECT_EQ(sheet.helpButton()->objectName(), QStringLiteral("help.on.sync-waiting"));
    QTest::mouseClick(sheet.helpButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.lastNotice(), QStringLiteral("Help isn't available on this device yet."));
  }
  SyncSheetServices services = SyncSheetServices::of(nullptr, timers_);
  QStringList opened;
  services.openHelpGuide = [&](QWidget* from, QString guide) {
    EXPECT_TRUE(from);
    opened << guide;
  };
  SyncStatusSheet sheet(services);
  sheet.show();
  QTest::mouseClick(sheet.helpButton(), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{QStringLiteral("sync-waiting")});
  // With an opener in place the click goes to it alone, and the notice that help is missing must
  // not appear as well.
  EXPECT_TRUE(sheet.lastNotice().isEmpty());
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// What the shell uses: the sheet opens as a bottom sheet over the window from
// the bars' button, and the engine holds the discard right it was given.
TEST_F(SyncStatusSheetTest, TheViewsOpenTheSheetOverTheWindowAndGiveTheEngineTheDiscardRight) {
  refuseTwo();
  // Captured by reference, so a change here is seen by the views' right without building them
  // again.
  bool manager = false;
  // Making the views is what gives the engine the right to ask; nothing in this test calls
  // setMayDiscardOthers() itself.
  SyncStatusViews views([this] { return engine_.get(); }, [&manager] { return manager; });
  // Neither change was made by this user, so canDiscard depends on the manager flag alone.
  user_ = QStringLiteral("someone-else");
  std::vector<OutboxProblem> problems = await(engine_->outboxProblems());
  ASSERT_EQ(problems.size(), 2u);
  for (const auto& p : problems) EXPECT_FALSE(p.canDiscard);
  manager = true;
  problems = await(engine_->outboxProblems());
  for (const auto& p : problems) EXPECT_TRUE(p.canDiscard) << "read at each ask";

  QWidget window;
  window.resize(900, 700);
  auto* v = new QVBoxLayout(&window);
  SyncStatusButton* button = views.makeButton(&window);
  v->addWidget(button, 0, Qt::AlignRight | Qt::AlignTop);
  window.show();
  // The button hides while the status tells of parked changes, and refuseTwo() leaves one. A calm
  // snapshot brings the button back so that it can be clicked.
  SyncSnapshot calm;
  calm.lastSyncedAt = DateTime::now();
  SyncEngine::globalStatus().publish(calm);
  ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }, std::chrono::seconds(3)));
  QTest::mouseClick(button, Qt::LeftButton);
  SyncStatusSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        // The glass sheet is a top-level widget of its own and not a child of window, so it is
        // searched for among all of them. The pointer to the inner sheet is set on the way.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* glass = qobject_cast<GlassSheet*>(w); glass && glass->isVisible())
            if ((sheet = glass->findChild<SyncStatusSheet*>())) return true;
        return false;
      },
      std::chrono::seconds(3)));
  // The status is calm now, yet both problems are listed: the list is read through the engine and
  // not from the snapshot.
  ASSERT_TRUE(waitUntil([&] { return sheet->problemRows().size() == 2; }, std::chrono::seconds(5)));
  // The window is 900 wide; the sheet must keep to its own limit instead of filling it.
  EXPECT_LE(sheet->width(), 560);
  saveShot(sheet->window(), QStringLiteral("sync_sheet_opened_en"));
  qobject_cast<GlassSheet*>(sheet->window())->pop();
  SyncEngine::globalStatus().publish(SyncSnapshot{});
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Takes the completion by value, so the suspended coroutine keeps it alive itself. It answers only
// after complete() is called, and then with an empty list.
QCoro::Task<std::vector<OutboxProblem>> neverAnswers(std::shared_ptr<SyncCompletion> never) {
  co_await SyncCompletion::wait(never);
  co_return std::vector<OutboxProblem>{};
}

TEST_F(SyncStatusSheetTest, SyncNowTellsWhatBecameOfItAndASlowListIsLeftOutOfTheCopy) {
  await(engine_->start());
  settle();
  save(QStringLiteral("w"), QStringLiteral("Waiting"));
  // Neither a path nor a method is named, so the drop is not tied to one table or kind of request.
  // It is set after the note is saved, which leaves one change waiting in the queue.
  StandInFault down;
  down.times = -1;
  down.action = StandInFault::Action::drop;
  standIn_->addFault(down);
  auto sheet = open();
  click(sheet->syncNowButton());
  // The request has to fail in real time before the notice can come, and the client's timeouts are
  // 3 s, so this wait is longer than most others here.
  ASSERT_TRUE(waitUntil([&] { return !sheet->lastNotice().isEmpty(); }, std::chrono::seconds(15)));
  EXPECT_EQ(sheet->lastNotice(), QStringLiteral("Still no connection — your changes stay saved on this device"));
  EXPECT_FALSE(sheet->cubit().state().syncing);
  EXPECT_EQ(sheet->headlineText(), QStringLiteral("Offline"));
  settleEvents();
  saveShot(sheet.get(), QStringLiteral("sync_sheet_offline_en"));

  // A problem list that does not answer within 3 s: the copy goes without it.
  auto never = std::make_shared<SyncCompletion>();
  // The engine's services with one part replaced: a problem list that stays unanswered until the
  // test releases it.
  SyncSheetServices services = SyncSheetServices::of(engine_.get(), timers_);
  services.loadProblems = [never](int) { return neverAnswers(never); };
  // The cubit is used without a sheet, so nothing but the diagnostics call asks for the slow list.
  SyncStatusCubit cubit(services);
  std::optional<QString> copied;
  // A coroutine copies its parameters into its own frame, but captures stay in the lambda object.
  // Passing pointers as parameters therefore keeps them valid while the call is suspended.
  auto copy = [](SyncStatusCubit* c, std::optional<QString>* out) -> QCoro::Task<> {
    *out = co_await c->diagnostics();
  };
  auto running = copy(&cubit, &copied);
  // Lets the copy get as far as waiting for the list before any virtual time passes, so that its 3
  // s are counted from the start.
  QCoreApplication::processEvents();
  timers_->advance(2999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(copied);
  // 2999 ms + 1 ms makes exactly 3000 ms: nothing may be copied one millisecond earlier, and the
  // copy must come at the limit.
  timers_->advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }, std::chrono::seconds(3)));
  EXPECT_FALSE(copied->contains(QStringLiteral("\noutbox: ")));
  EXPECT_TRUE(copied->contains(QStringLiteral("phase: offline")));
  // Releases the coroutine still waiting in neverAnswers(), so that it can run to its end.
  never->complete();
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The shell's window carries the system's locale, here the bare "C": the
// sheet speaks the language of the button that opened it.
TEST_F(SyncStatusSheetTest, TheSheetSpeaksTheAppsLanguageWhateverTheWindowsLocale) {
  const struct {
    QLocale app;
    QString headline;
    Qt::LayoutDirection direction;
  } cases[] = {
      {QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("هنوز همگام نشده"), Qt::RightToLeft},
      {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Not synced yet"), Qt::LeftToRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app.name().toStdString());
    SyncEngine::globalStatus().publish(SyncSnapshot{});
    // No engine and no discard right: the sheet shows the empty global status, whose headline
    // differs between the two languages.
    SyncStatusViews views([] { return static_cast<SyncEngine*>(nullptr); }, [] { return false; });
    QWidget window;
    // The window and the widget inside it are given different locales. The button is a child of
    // the inner one and inherits its locale, so a sheet that took the window's would show neither
    // the Persian text nor its direction.
    window.setLocale(QLocale::c());
    window.resize(900, 700);
    auto* v = new QVBoxLayout(&window);
    auto* app = new QWidget(&window);
    app->setLocale(c.app);
    v->addWidget(app);
    auto* row = new QVBoxLayout(app);
    SyncStatusButton* button = views.makeButton(app);
    row->addWidget(button, 0, Qt::AlignRight | Qt::AlignTop);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }, std::chrono::seconds(3)));
    QTest::mouseClick(button, Qt::LeftButton);
    SyncStatusSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* glass = qobject_cast<GlassSheet*>(w); glass && glass->isVisible())
              if ((sheet = glass->findChild<SyncStatusSheet*>())) return true;
          return false;
        },
        std::chrono::seconds(3)));
    EXPECT_EQ(sheet->headlineText(), c.headline);
    EXPECT_EQ(sheet->layoutDirection(), c.direction);
    if (c.app.language() == QLocale::Persian) saveShot(sheet->window(), QStringLiteral("sync_sheet_opened_fa"));
    // Closing may take a while, and the search above takes the first visible glass sheet it meets;
    // one left over could be mistaken for the next case's.
    qobject_cast<GlassSheet*>(sheet->window())->pop();
    // Gone before the next case looks for its sheet.
    ASSERT_TRUE(waitUntil([] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<GlassSheet*>(w) && w->isVisible()) return false;
      return true;
    }));
  }
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A value changed here and on another device outranks the calm states and
// being offline, and yields to what stops every change from going.
TEST(SyncBothChangedHeadline, StaysToldOfflineTooAndYieldsOnlyToWhatStopsEveryChange) {
  // Each case sets the phase, the error and the held count beside one value changed on both sides,
  // and names the headline that must win. The last two rows are those where it has to give way.
  struct Case {
    const char* what;
    SyncPhase phase;
    SyncErrorKind error;
    int held;
    SyncHeadline shown;
  } cases[] = {
      {"up to date", SyncPhase::idle, SyncErrorKind::none, 0, SyncHeadline::bothChanged},
      {"offline", SyncPhase::offline, SyncErrorKind::none, 0, SyncHeadline::bothChanged},
      {"syncing", SyncPhase::syncing, SyncErrorKind::none, 0, SyncHeadline::bothChanged},
      {"changes refused", SyncPhase::idle, SyncErrorKind::none, 2, SyncHeadline::held},
      {"signed out", SyncPhase::error, SyncErrorKind::auth, 0, SyncHeadline::authFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyncSnapshot s;
    s.phase = c.phase;
    s.errorKind = c.error;
    s.held = c.held;
    s.lastSyncedAt = DateTime::now();
    s.bothChanged = 1;
    EXPECT_EQ(syncHeadlineOf(s), c.shown);
    // The same snapshot without the waiting value must not show that headline, which proves that
    // it comes from this count and not from the phase.
    s.bothChanged = 0;
    EXPECT_NE(syncHeadlineOf(s), SyncHeadline::bothChanged);
  }
}

// Takes the list by value, so the task answers with a copy that later changes to the test's own
// list do not touch.
QCoro::Task<std::vector<both_changed::WaitingValue>> valuesNow(std::vector<both_changed::WaitingValue> values) {
  co_return values;
}
QCoro::Task<> chosenNow() { co_return; }

// The sheet lists each value with its patient, record and field, both
// values and the two choices; a choice goes to the engine once, and the row
// leaves when the value no longer waits.
TEST_F(SyncStatusSheetTest, AValueChangedOnTwoDevicesIsListedWithBothValuesAndItsChoices) {
  SyncStatus status;
  // An id is the table, the record and the field joined by line breaks. Of the two values that
  // follow the field, the first is this device's and the second the other side's, as mine() and
  // theirs() show below.
  std::vector<both_changed::WaitingValue> values = {
      {QStringLiteral("patients\np-1\nemail"), QStringLiteral("patients"), QStringLiteral("p-1"),
       QStringLiteral("email"), Json("sara.zand@example.com"), Json("sara.front@example.com"), DateTime::now(),
       QStringLiteral("Sara Zand"), std::nullopt, QString(), QString(), std::nullopt},
      {QStringLiteral("lab_cases\nl-1\nnotes"), QStringLiteral("lab_cases"), QStringLiteral("l-1"),
       QStringLiteral("notes"), Json("Shade B1"), Json("Shade A2"), DateTime::now(), QStringLiteral("Sara Zand"),
       std::nullopt, QString(), QString(), std::nullopt},
  };
  std::vector<std::pair<QString, bool>> chosen;
  // Filled in by hand with no engine behind it: the two functions below play its part, working on
  // the list above.
  SyncSheetServices services;
  services.status = &status;
  services.timers = timers_;
  // Reads the list at each call, so a reload after a choice gets what is left at that moment.
  services.loadBothChanged = [&values] { return valuesNow(values); };
  // Plays the engine's part in a choice: it records the choice, drops the value and publishes the
  // lower count, which is what makes the sheet drop the row. The id is taken by value and so stays
  // valid while the entry it names is erased.
  services.keepBothChanged = [&](QString id, bool mine) {
    chosen.emplace_back(id, mine);
    std::erase_if(values, [&id](const both_changed::WaitingValue& v) { return v.id == id; });
    // Copies the current snapshot and changes only the count, so lastSyncedAt stays and the sheet
    // does not fall back to a state of never having synced.
    SyncSnapshot next = status.value();
    next.bothChanged = int(values.size());
    status.publish(next);
    return chosenNow();
  };
  SyncSnapshot s;
  s.lastSyncedAt = DateTime::now();
  s.bothChanged = 2;
  status.publish(s);
  SyncStatusSheet sheet(services);
  sheet.resize(520, 900);
  sheet.show();
  ASSERT_TRUE(waitUntil([&] { return sheet.bothChangedRows().size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(sheet.headlineText(), QStringLiteral("2 values changed on two devices"));
  SyncBothChangedRow* email = sheet.bothChangedRows().at(0);
  EXPECT_TRUE(email->title().contains(QStringLiteral("Sara Zand")) && email->title().contains(QStringLiteral("Email")))
      << email->title().toStdString();
  EXPECT_TRUE(email->theirs().contains(QStringLiteral("sara.front@example.com")));
  EXPECT_TRUE(email->mine().contains(QStringLiteral("sara.zand@example.com")));
  EXPECT_TRUE(sheet.bothChangedRows().at(1)->title().contains(QStringLiteral("Notes")));
  saveShot(&sheet, QStringLiteral("sync_sheet_both_changed_en"));

  // The second row is chosen first, so a sheet that sent the id of the top row instead would be
  // caught. Keeping the other side's value arrives as false.
  click(sheet.bothChangedRows().at(1)->keepTheirs());
  ASSERT_TRUE(waitUntil([&] { return sheet.bothChangedRows().size() == 1; }, std::chrono::seconds(5))) << chosen.size();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen.front(), std::pair(QStringLiteral("lab_cases\nl-1\nnotes"), false));
  EXPECT_EQ(sheet.headlineText(), QStringLiteral("1 value changed on two devices"));
  click(sheet.bothChangedRows().at(0)->keepMine());
  ASSERT_TRUE(waitUntil([&] { return sheet.bothChangedRows().isEmpty(); }, std::chrono::seconds(5)));
  // Two choices in all, one per click: a choice sent twice would show here as a larger count.
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen.back(), std::pair(QStringLiteral("patients\np-1\nemail"), true));
  // With no value left the count is 0, and the headline must move on rather than keep its last
  // text.
  EXPECT_NE(sheet.headlineText(), QStringLiteral("1 value changed on two devices"));
}

}  // namespace
}  // namespace qiv::test
