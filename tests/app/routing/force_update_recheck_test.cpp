/*
 * Runs the repeated update check against a fake that answers after a short delay, and looks at the
 * state signals and the notice left on the page. The delay keeps the check open long enough to
 * press again or to close the page in the middle of it. A second press must not start another
 * check, and a closed page must get no further signals.
 */
#include "app/routing/force_update_recheck.h"
#include "support/backend/run_task.h"
#include "uikit/feedback/app_notice.h"

#include <QCoro/QCoroTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qiv;
using namespace std::chrono_literals;

namespace {

class SlowUpdate : public UpdateStatus {
 public:
  UpdateCheckOutcome answer = UpdateCheckOutcome::required;
  int checks = 0;
  bool isUpdateRequired() const override { return answer == UpdateCheckOutcome::required; }
  QCoro::Task<UpdateCheckOutcome> check() override {
    // Counted before the wait, so a check that has started is counted even while its answer is
    // still out.
    ++checks;
    co_await QCoro::sleepFor(20ms);
    co_return answer;
  }
};

// Notices belong to the top-level window, so the lookup goes through window(). An empty string
// stands for no notice, which is what the silent outcomes expect.
QString shownNotice(QWidget* page) {
  NoticeCard* card = SnackBarHost::of(page->window())->current();
  return card ? card->request().message : QString();
}

}  // namespace

TEST(ForceUpdateRecheckTest, ANoticeByTheOutcome) {
  struct Case {
    UpdateCheckOutcome outcome;
    bool persian;
    QString notice;
  };
  const Case cases[] = {
      {UpdateCheckOutcome::failed, false, QStringLiteral("Couldn't check for updates. Check your connection and try again.")},
      {UpdateCheckOutcome::required, false, QStringLiteral("This version still needs the update.")},
      {UpdateCheckOutcome::required, true, QStringLiteral("این نسخه هنوز به به\u200cروزرسانی نیاز دارد.")},
      {UpdateCheckOutcome::upToDate, false, QString()},
      {UpdateCheckOutcome::available, false, QString()},
  };
  for (const Case& c : cases) {
    SlowUpdate update;
    update.answer = c.outcome;
    // A new page for each case keeps a notice from the previous outcome from being read as this
    // one's.
    QWidget page;
    page.setLocale(c.persian ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    page.resize(400, 300);
    page.show();
    auto* recheck = new ForceUpdateRecheck(update, &page);
    QList<bool> states;
    QObject::connect(recheck, &ForceUpdateRecheck::checkingChanged, [&](bool on) { states << on; });

    // The coroutine runs up to its first wait before the call returns, so checking() is already
    // true on the next line, before the event loop turns.
    QCoro::Task<> running = recheck->recheck();
    EXPECT_TRUE(recheck->checking());
    test::runTask(recheck->recheck());  // a second press while checking does nothing
    test::runTask(std::move(running));
    EXPECT_EQ(update.checks, 1);
    EXPECT_FALSE(recheck->checking());
    // Exactly one start and one end: the ignored second press may not add a signal of its own.
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_EQ(shownNotice(&page), c.notice);
  }
  // The Persian connection notice joins its word for update with a half-space.
  EXPECT_TRUE(ForceUpdateRecheck::notice(UpdateCheckOutcome::failed, true)->contains(QChar(0x200C)));
}

TEST(ForceUpdateRecheckTest, APageClosedDuringTheCheckIsLeftAlone) {
  SlowUpdate update;
  auto* page = new QWidget;
  auto* recheck = new ForceUpdateRecheck(update, page);
  int changes = 0;
  QObject::connect(recheck, &ForceUpdateRecheck::checkingChanged, [&](bool) { ++changes; });
  QCoro::Task<> running = recheck->recheck();
  // Deletes the recheck too, as the page is its parent, while its coroutine is still waiting for
  // the answer. The task is then run to its end and must not touch either object.
  delete page;
  test::runTask(std::move(running));
  EXPECT_EQ(changes, 1);  // only the start of the check
}
