// The follow-up actions over the real store: what a logged call writes and
// does to its follow-up, finishing with Undo, the copy of a number, adding a
// manual follow-up, putting one off, busy follow-ups and refused writes,
// driven through the dialogs and sheets they open.

#include "presentation/features/follow_ups/follow_up_actions.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/communication_log_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/messaging/offline_communication_log_repository.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <algorithm>

namespace qiv::test {
namespace {

// Each test gets its own store and host window, with the real repositories in between. A test
// starts an action as a coroutine, finds the sheet or dialog it opened under host_, answers it,
// waits until the coroutine has ended and then reads the store. Reading earlier could see the row
// before the write.
class FollowUpActionsTest : public OfflineStoreTest {
 protected:
  // openStore() comes first because the repositories are built from the database, engine and
  // permissions it leaves in the base class.
  void SetUp() override {
    openStore();
    repo_ = std::make_unique<OfflineFollowUpRepository>(*db_, *engine_, session_, permissions_.get());
    log_ = std::make_unique<OfflineCommunicationLogRepository>(*db_, *engine_, session_, *permissions_);
    FollowUpActionDeps deps;
    deps.followUps = repo_.get();
    deps.log = log_.get();
    deps.userId = [this] { return session_.userId; };
    deps.mayContact = [] { return true; };
    actions_ = std::make_unique<FollowUpActions>(std::move(deps));
    // The notices are compared with English text, so the locale is pinned and does not follow the
    // machine's.
    host_.setLocale(QLocale(QLocale::English));
    host_.resize(900, 700);
    host_.show();
  }
  // The order matters: the actions go first because they were given raw pointers to both
  // repositories, the engine stops before the repositories built on it go, and the store closes
  // last.
  void TearDown() override {
    clearNotices(&host_);
    actions_.reset();
    stopEngine();
    log_.reset();
    repo_.reset();
    closeStore();
  }
  // Writes the row straight through the connection, past the repository's own operations, so a
  // test can start from any kind and status. The follow-up always has patient p1 and provider d1,
  // which the assignee checks rely on. Returns the copy read back, so later comparisons start from
  // what the store holds.
  FollowUp put(const QString& id, const QString& kind, const QString& status = QStringLiteral("open")) {
    FollowUp f;
    f.id = id;
    f.kind = kind;
    f.status = status;
    f.patientId = QStringLiteral("p1");
    f.providerId = QStringLiteral("d1");
    f.anchorOn = ClinicClock::today();
    f.rulesVersion = 2;
    f.createdAt = DateTime::now().truncatedToSeconds();
    f.updatedAt = f.createdAt;
    // A follow-up set up as already finished needs its closing time too, as the "closed" one in
    // the finishing test does.
    if (FollowUpStatus::isTerminal(status)) f.closedAt = f.createdAt;
    const FollowUpRow row = OfflineFollowUpRepository::rowOf(f, QStringLiteral("c1"));
    run([row](Connection& c) { c.insertOrUpdate(row); });
    return stored(id);
  }
  // The id must be in the store, since the result of the select is dereferenced straight away. It
  // reads afresh on each call; a FollowUp fetched earlier does not change with the store.
  FollowUp stored(const QString& id) {
    return OfflineFollowUpRepository::toEntity(
        *run([id](Connection& c) { return c.selectOne<FollowUpsTable>("WHERE id = ?", {id}); }));
  }
  // Returns the calls logged for all follow-ups of the test so far, not just the latest, so the
  // count grows with each logged call.
  QList<CommunicationLogRow> calls() {
    const auto rows = run([](Connection& c) { return c.selectRows<CommunicationLogTable>("ORDER BY sent_at"); });
    return QList<CommunicationLogRow>(rows.begin(), rows.end());
  }
  // Polls for a W anywhere below the host's window, dialogs included, until it is visible.
  // findChild gives one match, so a closed sheet of the same type that is not yet deleted can hide
  // the new one; tests that open a type twice have to allow for that.
  template <typename W>
  W* shown() {
    W* found = nullptr;
    waitUntil([&] { return (found = host_.window()->findChild<W*>()) != nullptr && found->isVisible(); });
    return found;
  }
  // Answers the date picker now open with `day`.
  bool pickDay(QDate day) {
    QPointer<QDialog> picker;
    // The pointer is cleared on each poll, so a picker seen in an earlier round does not count.
    // Closed pickers can stay among the host's children until they are deleted, hence the
    // visibility check.
    if (!waitUntil([&] {
          picker = nullptr;
          for (QDialog* d : host_.findChildren<QDialog*>(QStringLiteral("booking-date-dialog")))
            if (d->isVisible()) picker = d;
          return picker != nullptr;
        }))
      return false;
    // The day is set before accept(), which ends the dialog with whatever the calendar has
    // selected.
    picker->findChild<QCalendarWidget*>()->setSelectedDate(day);
    picker->accept();
    return true;
  }
  // Logs a call on the follow-up with the outcome, as the sheet is used.
  void logCall(const FollowUp& f, CallOutcome outcome, FollowUpListData data = {}, const QString& note = {}) {
    // Outlives the coroutine's run within this method; the flow sets it through a pointer as its
    // last step.
    bool ended = false;
    // The coroutine lambda captures nothing and takes everything as parameters. Parameters are
    // copied into the coroutine's frame, while captures would live in the lambda object and not in
    // the frame that survives a suspension.
    auto flow = [](FollowUpActions* a, QWidget* h, FollowUp fu, FollowUpListData d, bool* out) -> QCoro::Task<> {
      co_await a->logOutcome(h, fu, d);
      *out = true;
    };
    // A QCoro task starts running at once, so this call goes on until the action waits for its
    // sheet, and the sheet can then be looked for below.
    QCoro::Task<> task = flow(actions_.get(), &host_, f, data, &ended);
    FollowUpLogCallSheet* sheet = shown<FollowUpLogCallSheet>();
    // A failed ASSERT leaves this helper only, not the test that called it, so the caller's own
    // checks still run afterwards.
    ASSERT_TRUE(sheet) << "no log-call sheet";
    // The follow-up counts as busy from the opening of the sheet, not just during the write, and
    // must be free again once the flow has ended.
    EXPECT_TRUE(actions_->busy(f.id));
    sheet->noteField()->setPlainText(note);
    sheet->choose(outcome);
    // This outcome opens a date picker on top of the sheet. The day must have reached the sheet
    // before save(), so the picker is answered and then callBackDay() is waited for. Four days
    // from the clinic's today is also what the test expects in snoozedUntil.
    if (outcome == CallOutcome::callBack) {
      ASSERT_TRUE(pickDay(calendarDate(addDays(ClinicClock::today(), 4))));
      ASSERT_TRUE(waitUntil([&] { return sheet->callBackDay().has_value(); }));
    }
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    waitForStoreWorkBack(*db_);
    EXPECT_FALSE(actions_->busy(f.id));
  }

  QWidget host_;
  std::unique_ptr<OfflineFollowUpRepository> repo_;
  std::unique_ptr<OfflineCommunicationLogRepository> log_;
  // Declared after the repositories, as members are destroyed in reverse order and this one points
  // to both.
  std::unique_ptr<FollowUpActions> actions_;
};

// Each case logs one call on a follow-up of its own, so the effects of one outcome cannot leak
// into the next.
TEST_F(FollowUpActionsTest, ALoggedCallIsWrittenOnceAndDoesWhatItsOutcomeSays) {
  // The expected state after the call. The reason is empty unless the follow-up closes, and
  // snoozed says only whether a day is set; the day itself is compared separately.
  struct Case {
    const char* kind;
    CallOutcome outcome;
    QString status;
    std::optional<QString> reason;
    bool snoozed;
    int priority;
    QString notice;
  };
  // The kind matters as well as the outcome: reaching the patient leaves a recall open but
  // finishes a manual follow-up. Declining closes with a reason, calling back keeps the follow-up
  // open but puts it off, and a problem raises the priority from 0 to 2 and changes the notice.
  const Case cases[] = {
      {"recall", CallOutcome::reached, "open", std::nullopt, false, 0, "Call logged"},
      {"manual", CallOutcome::reached, "done", std::nullopt, false, 0, "Call logged"},
      {"treatment", CallOutcome::wrongNumber, "open", std::nullopt, false, 0, "Call logged"},
      {"missed", CallOutcome::declined, "closed", QStringLiteral("declined"), false, 0, "Call logged"},
      {"recall", CallOutcome::callBack, "open", std::nullopt, true, 0, "Call logged"},
      {"post_op", CallOutcome::problem, "open", std::nullopt, false, 2, "Marked urgent for the doctor"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE((c.kind + QStringLiteral(" ") + code(c.outcome)).toStdString());
    // Five of the six cases expect the same text, so a notice left from the case before would hide
    // a missing one.
    clearNotices(&host_);
    // The counter gives the ids f1 to f6 and is also the number of calls that must be in the log
    // by then.
    const FollowUp f = put(QStringLiteral("f%1").arg(++n), c.kind);
    // The spaces around the note are deliberate: the logged body is expected without them.
    logCall(f, c.outcome, {}, QStringLiteral("  spoke to her husband "));
    const FollowUp after = stored(f.id);
    EXPECT_EQ(after.status, c.status);
    EXPECT_EQ(after.closedReason, c.reason);
    EXPECT_EQ(after.snoozedUntil.has_value(), c.snoozed);
    if (c.snoozed) EXPECT_EQ(*after.snoozedUntil, addDays(ClinicClock::today(), 4));
    EXPECT_EQ(after.priority, c.priority);
    EXPECT_EQ(after.assigneeId, std::nullopt);  // no member is linked to the provider
    EXPECT_EQ(noticeText(&host_), c.notice);
    const auto logged = calls();
    // After the fourth case, for example, exactly four rows must exist; a call written twice or
    // not at all breaks the count.
    ASSERT_EQ(logged.size(), n);
    // Found by follow-up and not taken as the last row, because calls logged in quick succession
    // could share the same sent_at.
    const auto it = std::find_if(logged.begin(), logged.end(), [&](const auto& r) { return r.followUpId == f.id; });
    ASSERT_NE(it, logged.end());
    const CommunicationLogRow& row = *it;
    EXPECT_EQ(row.channel, "call");
    EXPECT_EQ(row.direction, std::optional<QString>("out"));
    EXPECT_EQ(row.outcome, std::optional<QString>(code(c.outcome)));
    EXPECT_EQ(row.followUpId, std::optional<QString>(f.id));
    EXPECT_EQ(row.body, "spoke to her husband");
    EXPECT_EQ(row.patientId, "p1");
  }
  // A problem reported hands the follow-up to the member linked to its doctor.
  FollowUpListData data;
  // The link runs through d1, the provider that put() gives every follow-up. The cases above
  // passed no members, which is why their assignee stayed empty even for a reported problem.
  data.members = {{"u9", UserRole::dentist, QStringLiteral("Dr Amiri"), QStringLiteral("d1")}};
  const FollowUp postOp = put(QStringLiteral("urgent"), QStringLiteral("post_op"));
  logCall(postOp, CallOutcome::problem, data);
  EXPECT_EQ(stored(postOp.id).assigneeId, std::optional<QString>("u9"));

  // Nothing to log for visits left open or a follow-up without a patient.
  FollowUp unclosed = put(QStringLiteral("days"), QStringLiteral("visits_unclosed"));
  runTask(actions_->logOutcome(&host_, unclosed, {}));
  // Asks for no sheet at all, not just no visible one, so the sheets of the calls above must be
  // deleted by now as well.
  EXPECT_FALSE(host_.window()->findChild<FollowUpLogCallSheet*>());
}

TEST_F(FollowUpActionsTest, FinishingOffersUndoThatOpensANewCycle) {
  const FollowUp f = put(QStringLiteral("todo"), QStringLiteral("manual"));
  runTask(actions_->done(&host_, f));
  waitForStoreWorkBack(*db_);
  EXPECT_EQ(stored(f.id).status, "done");
  EXPECT_EQ(noticeText(&host_), "Follow-up finished");
  const auto undo = noticeAction(&host_);
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->label, "Undo");
  // Pressing Undo is simulated by running the notice's callback. The write ends later, so the
  // status is polled before the epoch is read.
  undo->onPressed();
  ASSERT_TRUE(waitUntil([&] { return stored(f.id).status == u"open"; }));
  // Undo does more than set the status back: the epoch goes up by one, so a follow-up at epoch 0
  // would come back at 1.
  EXPECT_EQ(stored(f.id).epoch, f.epoch + 1);

  // Finishing a follow-up that already finished changes nothing and still says so.
  const FollowUp closed = put(QStringLiteral("old"), QStringLiteral("recall"), QStringLiteral("closed"));
  // The same words are expected again, so the first notice has to go or it would satisfy the check
  // below.
  clearNotices(&host_);
  runTask(actions_->done(&host_, closed));
  waitForStoreWorkBack(*db_);
  EXPECT_EQ(stored(closed.id).status, "closed");
  EXPECT_EQ(noticeText(&host_), "Follow-up finished");

  // Delete touches manual follow-ups only.
  runTask(actions_->remove(&host_, closed));
  waitForStoreWorkBack(*db_);
  EXPECT_FALSE(stored(closed.id).id.isEmpty());
}

TEST_F(FollowUpActionsTest, CopyingANumberAddingAndPuttingOff) {
  // A known text on the clipboard shows that a number made only of spaces is treated as none and
  // leaves the clipboard alone.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  actions_->call(&host_, QStringLiteral("   "));
  EXPECT_EQ(noticeText(&host_), "No phone number on file");
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  clearNotices(&host_);
  actions_->call(&host_, QStringLiteral(" 09121234567 "));
  EXPECT_EQ(QApplication::clipboard()->text(), "09121234567");
  EXPECT_EQ(noticeText(&host_), "Number copied");
  clearNotices(&host_);

  // Added for the given patient, taken by the member with "I'll handle it" on.
  std::optional<std::optional<FollowUp>> added;
  // The outer optional is set once add() has ended; the inner one holds the new follow-up, or
  // nothing if the dialog was cancelled. This lets the test tell "still open" from "cancelled".
  auto add = [](FollowUpActions* a, QWidget* h, std::optional<std::optional<FollowUp>>* out) -> QCoro::Task<> {
    *out = co_await a->add(h, QStringLiteral("p1"));
  };
  QCoro::Task<> adding = add(actions_.get(), &host_, &added);
  FollowUpAddDialog* dialog = shown<FollowUpAddDialog>();
  ASSERT_TRUE(dialog);
  // Left untouched, the dialog proposes a day two weeks after the clinic's today.
  EXPECT_EQ(dialog->due(), addDays(ClinicClock::today(), 14));
  dialog->noteField()->setPlainText(QStringLiteral("Ask about the night guard"));
  dialog->tryAdd();
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  ASSERT_TRUE(added->has_value());
  const FollowUp made = stored((*added)->id);
  EXPECT_EQ(made.kind, "manual");
  EXPECT_EQ(made.assigneeId, std::optional<QString>("u1"));
  EXPECT_EQ(made.note, "Ask about the night guard");
  EXPECT_EQ(noticeText(&host_), "Follow-up added");

  // A cancelled dialog adds nothing.
  added.reset();
  // The outer optional was emptied first, so the wait below sees the end of this run and not of
  // the one before.
  QCoro::Task<> cancelled = add(actions_.get(), &host_, &added);
  ASSERT_TRUE((dialog = shown<FollowUpAddDialog>()));
  dialog->reject();
  ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  EXPECT_FALSE(added->has_value());

  // Put off a week, then brought back.
  bool ended = false;
  auto snooze = [](FollowUpActions* a, QWidget* h, FollowUp f, bool* out) -> QCoro::Task<> {
    co_await a->snooze(h, f);
    *out = true;
  };
  QCoro::Task<> putOff = snooze(actions_.get(), &host_, made, &ended);
  FollowUpChoiceSheet* sheet = shown<FollowUpChoiceSheet>();
  ASSERT_TRUE(sheet);
  // Nothing is put off yet, so there is nothing to wake and the row must be missing.
  EXPECT_FALSE(sheet->row(QStringLiteral("snooze:%1").arg(int(SnoozeChoice::wake))));
  // As high as its six rows, not the window's height.
  const auto* glass = host_.window()->findChild<GlassSheet*>();
  ASSERT_TRUE(glass);
  // With the host 700 high, the sheet has to stay under 600.
  EXPECT_LT(glass->height(), host_.window()->height() - 100) << glass->height() << " of " << host_.window()->height();
  sheet->choose(2);  // in a week
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  waitForStoreWorkBack(*db_);
  EXPECT_EQ(stored(made.id).snoozedUntil, std::optional<DateTime>(addDays(ClinicClock::today(), 7)));
  ended = false;
  // The follow-up is read again because `made` still holds the state from before it was put off,
  // and the wake row depends on the copy passed in.
  QCoro::Task<> back = snooze(actions_.get(), &host_, stored(made.id), &ended);
  // Waiting for any visible choice sheet could pick up the first one again. Asking for the wake
  // row as well makes sure it is the new sheet.
  ASSERT_TRUE(waitUntil([&] {
    sheet = host_.window()->findChild<FollowUpChoiceSheet*>();
    return sheet && sheet->isVisible() && sheet->row(QStringLiteral("snooze:%1").arg(int(SnoozeChoice::wake)));
  }));
  // Rows count from zero: the six of the first sheet take 0 to 5, so 6 is the wake row. Choosing
  // it clears snoozedUntil.
  sheet->choose(6);
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  waitForStoreWorkBack(*db_);
  EXPECT_EQ(stored(made.id).snoozedUntil, std::nullopt);
}

// The log-call and put-off sheets say whom the call is about, and sit as
// high as what they hold, also once the call-back day's button shows.
// Pictured at 1280 x 800, both languages and both looks.
TEST_F(FollowUpActionsTest, TheLogCallAndPutOffSheetsNameThePatientAndSitCompact) {
  const FollowUp f = put(QStringLiteral("named"), QStringLiteral("recall"));
  FollowUpListData data;
  // The name comes from this list data, looked up by the patient's id; the follow-up itself
  // carries only the id.
  data.patients.insert(QStringLiteral("p1"), FollowUpPatient{QStringLiteral("p1"), QStringLiteral("Sara Karimi"),
                                                             std::nullopt, std::nullopt});
  host_.resize(1280, 800);
  // How much taller the sheet's body stands than what it holds asks for:
  // the room a sheet as high as the window spreads over its rows.
  const auto spread = [](QWidget* body) { return body->height() - body->heightForWidth(body->width()); };
  // A sheet as high as it asks for its width, within the window.
  const auto fitted = [this](GlassSheet* glass) {
    // A sheet asking for 500 in the 800 high window must be 500 high; one asking for 900 must stop
    // at 800.
    return glass->height() == std::min(glass->heightForWidth(glass->width()), host_.window()->height());
  };
  // The patient's name under the heading, at the reading edge of the screen.
  const auto patientLine = [](QWidget* sheet, bool fa) {
    // One string reports three results: empty if the label is missing or hidden, a marked text if
    // it sits away from the reading edge, and the bare name if all is right. A failed comparison
    // then shows which it was.
    auto* label = sheet->window()->findChild<QLabel*>(QStringLiteral("sheetPatient"));
    if (!label || !label->isVisibleTo(sheet->window())) return QString();
    // Measures where the text is drawn inside the label under its own alignment. The label may
    // fill the whole width, so its own edges would prove nothing.
    const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()), label->text());
    const bool atEdge =
        fa ? text.right() >= label->contentsRect().right() - 1 : text.left() <= label->contentsRect().left() + 1;
    return atEdge ? label->text() : QStringLiteral("(off its edge) ") + label->text();
  };
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : ""));
      applyLook(&host_, fa, dark);
      const QString look = QString::fromLatin1(fa ? "fa" : "en") + (dark ? QStringLiteral("_dark") : QString());
      const QString dir = testBuildDir() + QStringLiteral("/shots/follow_ups");
      QDir().mkpath(dir);

      bool ended = false;
      auto log = [](FollowUpActions* a, QWidget* h, FollowUp fu, FollowUpListData d, bool* out) -> QCoro::Task<> {
        co_await a->logOutcome(h, fu, d);
        *out = true;
      };
      QCoro::Task<> logging = log(actions_.get(), &host_, f, data, &ended);
      FollowUpLogCallSheet* call = shown<FollowUpLogCallSheet>();
      ASSERT_TRUE(call);
      // Sizes are settled by layout events, so measuring straight after the sheet appears could
      // give heights from before the layout.
      settleEvents();
      EXPECT_EQ(patientLine(call, fa), u"Sara Karimi");
      EXPECT_LE(spread(call), 8) << "the log-call sheet spreads out";
      auto* glass = host_.window()->findChild<GlassSheet*>();
      ASSERT_TRUE(glass);
      EXPECT_TRUE(fitted(glass)) << glass->height() << " of " << host_.height();
      savePicture(glass->grab(), dir + QStringLiteral("/log_call_%1.png").arg(look));
      // "Call again later" opens the day's picker (Gregorian or Jalali);
      // dismissed, the sheet shows its button for picking the day later.
      call->choose(CallOutcome::callBack);
      QPointer<QDialog> picker;
      ASSERT_TRUE(waitUntil([&] {
        for (QDialog* d : host_.findChildren<QDialog*>(QStringLiteral("booking-date-dialog")))
          if (d->isVisible()) picker = d;
        return picker != nullptr;
      }));
      // Dismissing the picker closes neither the sheet nor the action; the sheet stays without a
      // day and shows the button instead.
      picker->reject();
      ASSERT_TRUE(waitUntil([&] { return call->callBackButton()->isVisible(); }));
      settleEvents();
      EXPECT_LE(spread(call), 8) << "with the call-back day";
      EXPECT_TRUE(fitted(glass)) << "grown with the call-back day: " << glass->height();
      // The sheet was already open when the button appeared, so it must grow upwards: its lower
      // edge stays at the window's bottom while the height follows the content.
      EXPECT_GE(glass->geometry().bottom(), host_.window()->rect().bottom() - 1) << "the sheet stands on the bottom";
      EXPECT_TRUE(glass->rect().contains(call->callBackButton()->mapTo(glass, call->callBackButton()->rect().center())))
          << "the grown sheet holds the call-back day";
      savePicture(glass->grab(), dir + QStringLiteral("/log_call_back_%1.png").arg(look));
      // Closing without save() ends the action with no call logged, so the same follow-up serves
      // all four looks.
      glass->reject();
      ASSERT_TRUE(waitUntil([&] { return ended; }));

      ended = false;
      auto putOff = [](FollowUpActions* a, QWidget* h, FollowUp fu, FollowUpListData d, bool* out) -> QCoro::Task<> {
        co_await a->snooze(h, fu, d);
        *out = true;
      };
      QCoro::Task<> snoozing = putOff(actions_.get(), &host_, f, data, &ended);
      FollowUpChoiceSheet* choice = shown<FollowUpChoiceSheet>();
      ASSERT_TRUE(choice);
      settleEvents();
      EXPECT_EQ(patientLine(choice, fa), u"Sara Karimi");
      EXPECT_LE(spread(choice), 8) << "the put-off sheet spreads out";
      EXPECT_TRUE(fitted(host_.window()->findChild<GlassSheet*>()));
      savePicture(host_.window()->findChild<GlassSheet*>()->grab(), dir + QStringLiteral("/put_off_%1.png").arg(look));
      host_.window()->findChild<GlassSheet*>()->reject();
      ASSERT_TRUE(waitUntil([&] { return ended; }));
      waitForStoreWorkBack(*db_);
      // The sheets and the day's picker go before the next look opens its own.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  // The loop ends on Persian and dark, so the host is set back to English, light and left to
  // right.
  applyLook(&host_, false, false);
  host_.setLayoutDirection(Qt::LeftToRight);
}

TEST_F(FollowUpActionsTest, AWriteTheStoreRefusesShowsTheErrorAndChangesNothing) {
  const FollowUp f = put(QStringLiteral("todo"), QStringLiteral("manual"));
  // The role is changed after the follow-up is in place; it is what makes the store refuse the
  // write below. Permissions and repository are then built again so that both work from the new
  // role.
  session_.role = UserRole::lab;
  permissions_ = std::make_unique<Permissions>(session_);
  repo_ = std::make_unique<OfflineFollowUpRepository>(*db_, *engine_, session_, permissions_.get());
  FollowUpActionDeps deps;
  deps.followUps = repo_.get();
  deps.log = log_.get();
  // The earlier actions still point to the replaced repository, so they are built anew before
  // anything is called on them. Finishing needs neither userId nor mayContact here.
  actions_ = std::make_unique<FollowUpActions>(std::move(deps));
  runTask(actions_->done(&host_, f));
  waitForStoreWorkBack(*db_);
  EXPECT_EQ(stored(f.id).status, "open");
  // The error's wording is left open: there must be a notice, and it must not be the one for
  // success.
  EXPECT_FALSE(noticeText(&host_).isEmpty());
  EXPECT_NE(noticeText(&host_), "Follow-up finished");
  // The failing path has to release the follow-up too, or it would stay busy and could not be
  // acted on again.
  EXPECT_FALSE(actions_->busy(f.id));
}

// A scroll-controlled sheet of choices (a wrap-up line's actions) is as high
// as its rows, each at its own height, with no empty band below them.
TEST_F(FollowUpActionsTest, AChoiceSheetIsAsHighAsItsRowsAndKeepsThemTight) {
  host_.resize(900, 800);
  host_.show();
  QList<FollowUpSheetRow> rows;
  for (const char* name : {"a:confirm", "a:edit", "a:move"}) {
    FollowUpSheetRow row;
    // The name is the key by which the row's widget is found again below; here it doubles as the
    // title.
    row.name = QString::fromLatin1(name);
    row.title = row.name;
    rows << row;
  }
  GlassSheetOptions options;
  options.isScrollControlled = true;
  // Opens the sheet directly, without the follow-up actions, so the height depends on these three
  // rows and the options alone. The task is kept while the sheet is open.
  auto task = showGlassModalSheet(
      &host_, [rows](GlassSheet* sheet) { return new FollowUpChoiceSheet(QString(), rows, sheet); }, options);
  FollowUpChoiceSheet* sheet = shown<FollowUpChoiceSheet>();
  ASSERT_NE(sheet, nullptr);
  QCoreApplication::processEvents();
  auto* glass = qobject_cast<GlassSheet*>(sheet->window());
  ASSERT_TRUE(glass);
  // The exact comparison below would also pass if heightForWidth() itself came out too large, so a
  // fixed limit is set as well: three rows must need less than 600 of the window's 800.
  EXPECT_LT(glass->height(), 600);
  EXPECT_EQ(glass->height(), glass->heightForWidth(glass->width()));
  for (const FollowUpSheetRow& r : rows) {
    QWidget* row = sheet->row(r.name);
    ASSERT_NE(row, nullptr);
    // Spare height could also be hidden inside stretched rows. A row that asks for 50 may be at
    // most 58 high.
    EXPECT_LE(row->height(), row->sizeHint().height() + 8) << r.name.toStdString();
  }
  sheet->window()->close();
}

}  // namespace
}  // namespace qiv::test
