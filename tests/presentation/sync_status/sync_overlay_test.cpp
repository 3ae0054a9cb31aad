// The banner and progress line over the app's pages, the first download's
// panel, and the bars' sync button, driven by the engine's status in virtual time.

#include "presentation/features/sync_status/sync_progress_line.h"
#include "presentation/features/sync_status/sync_progress_overlay.h"
#include "presentation/features/sync_status/sync_status_button.h"
#include "support/backend/run_task.h"
#include "sync_status_fixture.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// A stand-in for the routed pages: a plain page with a heading.
QWidget* page() {
  auto* w = new QWidget;
  w->setAutoFillBackground(true);
  auto* v = new QVBoxLayout(w);
  v->addWidget(new QLabel(QStringLiteral("Patients")));
  v->addStretch(1);
  return w;
}

// Drives the overlay and the button from a SyncStatus that the test publishes to by hand, so no
// engine, store or network takes part. Virtual time starts at a fixed instant and moves only when
// a test advances it. The widgets under test are locals of the test bodies and therefore go before
// status_ and timers_, which they are given.
class SyncOverlayTest : public ::testing::Test {
 protected:
  SyncOverlayTest() : timers_(std::make_shared<VirtualTimers>(DateTime::utc(2026, 3, 1, 9).toLocal())) {}
  // The locale and the layout direction are process-wide, so a test that ends in Persian would
  // otherwise hand it on to the next one.
  ~SyncOverlayTest() override { useLanguage(QStringLiteral("en")); }

  // Call this after useLanguage(), so that the overlay is built in the language under test. The
  // callback only counts: opened_ tells how often the overlay asked for the sheet.
  std::unique_ptr<SyncProgressOverlay> make() {
    auto overlay = std::make_unique<SyncProgressOverlay>(
        page(), &status_, [this] { ++opened_; }, timers_);
    overlay->resize(900, 560);
    overlay->show();
    return overlay;
  }

  SyncStatus status_;
  std::shared_ptr<VirtualTimers> timers_;
  // Counts on through both languages of a loop, since one test object serves both passes.
  int opened_ = 0;
};

TEST_F(SyncOverlayTest, AFirstDownloadShowsItsCountsAndCanGoToTheBackground) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fa")}) {
    useLanguage(lang);
    auto overlay = make();
    SyncSnapshot s;
    // A watched, syncing snapshot without a lastSyncedAt is what brings up the first download's
    // panel.
    s.phase = SyncPhase::syncing;
    s.watched = true;
    s.cycleStartedAt = timers_->now();
    s.tablesTotal = 9;
    status_.publish(s);
    EXPECT_TRUE(overlay->firstDownloadPanel()->isVisible());
    // The panel comes at once, the line only after a delay on the virtual timers; it must be there
    // by 400 ms.
    EXPECT_FALSE(overlay->lineShown());
    timers_->advance(400ms);
    EXPECT_TRUE(overlay->lineShown());
    EXPECT_EQ(overlay->progressLine()->value(), std::nullopt) << "nothing pulled yet: indeterminate";
    s.tablesDone = 3;
    s.progress = 3.0 / 9;
    status_.publish(s);
    EXPECT_NEAR(overlay->progressLine()->value().value_or(0), 1.0 / 3, 1e-9);
    EXPECT_EQ(overlay->firstDownloadPanel()->countText(),
              lang == u"en" ? QStringLiteral("3 of 9 tables") : QStringLiteral("۳ از ۹ جدول"));
    // The rows the server has sent so far, as they arrive.
    s.rowsReceived = {{QStringLiteral("patients"), 1000}, {QStringLiteral("appointments"), 204}};
    // The count is the sum over the tables, 1000 + 204 = 1204, written with the digits and the
    // group separator of the language.
    status_.publish(s);
    EXPECT_EQ(overlay->firstDownloadPanel()->countText(), lang == u"en"
                                                              ? QStringLiteral("1,204 records received · 3 of 9 tables")
                                                              : QStringLiteral("۱٬۲۰۴ رکورد دریافت شد، ۳ از ۹ جدول"));
    saveShot(overlay.get(), QStringLiteral("sync_first_download_") + lang);

    QTest::mouseClick(overlay->firstDownloadPanel()->backgroundButton(), Qt::LeftButton);
    EXPECT_FALSE(overlay->firstDownloadPanel()->isVisible()) << "the download goes on in the background";
    EXPECT_TRUE(overlay->lineShown());
    s.tablesDone = 4;
    status_.publish(s);
    EXPECT_FALSE(overlay->firstDownloadPanel()->isVisible());

    // It ends cleanly: the line flashes once and the panel is gone for good.
    SyncSnapshot done;
    done.lastSyncedAt = timers_->now();
    status_.publish(done);
    EXPECT_TRUE(overlay->lineShown());
    EXPECT_EQ(overlay->indicator().view().completions, 1);
    // The flash runs in real time, unlike the delay before the line appeared, so the test waits
    // for real: half of kFlashMs in, the line is still there, and it must be gone within 4 s more.
    QTest::qWait(SyncProgressOverlay::kFlashMs / 2);
    EXPECT_TRUE(overlay->lineShown()) << "still fading";
    EXPECT_TRUE(waitUntil([&] { return !overlay->lineShown(); }, std::chrono::seconds(4)));
    // status_ outlives this overlay, so it is emptied before the next language builds its own.
    status_.publish(SyncSnapshot{});
  }
}

TEST_F(SyncOverlayTest, BannersInterruptOpenTheSheetAndStepAsideForTheKiosk) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fa")}) {
    useLanguage(lang);
    auto overlay = make();
    SyncSnapshot s;
    s.lastSyncedAt = timers_->now();
    s.clockSkew = 3h;
    status_.publish(s);
    EXPECT_EQ(overlay->banner()->kind(), SyncBannerKind::clockSkew);
    // The clock skew stays in the snapshot, so this also checks the order of the banners: held
    // changes win over a wrong clock.
    s.held = 2;
    status_.publish(s);
    ASSERT_TRUE(overlay->banner()->isVisible());
    EXPECT_EQ(overlay->banner()->kind(), SyncBannerKind::held);
    EXPECT_EQ(overlay->banner()->text(),
              lang == u"en" ? QStringLiteral("2 changes were refused by the server — click for details")
                            : QStringLiteral("۲ تغییر توسط سرور رد شد؛ برای جزئیات کلیک کنید"));
    // The layout moves the pages only once events are handled; mapped too early, their top could
    // still be at 0.
    QTest::qWait(10);
    EXPECT_GT(overlay->pages()->mapTo(overlay.get(), QPoint(0, 0)).y(), 0) << "the banner pushes the pages down";
    saveShot(overlay.get(), QStringLiteral("sync_banner_held_") + lang);
    QTest::mouseClick(overlay->banner(), Qt::LeftButton);
    EXPECT_EQ(opened_, lang == u"en" ? 1 : 2);

    overlay->setKioskActive(true);
    EXPECT_FALSE(overlay->banner()->isVisible());
    // Nothing is published between the two calls, so the banner has to return from the state the
    // overlay already holds.
    overlay->setKioskActive(false);
    EXPECT_TRUE(overlay->banner()->isVisible()) << "the held banner is back at once";

    // Offline with one change: a banner only once it waited 30 minutes.
    SyncSnapshot offline;
    offline.phase = SyncPhase::offline;
    offline.pending = 1;
    offline.oldestPending = timers_->now().subtract(29min);
    status_.publish(offline);
    EXPECT_FALSE(overlay->banner()->isVisible());
    // 29 + 2 = 31 minutes, past the limit, and no new snapshot comes: the overlay has to notice by
    // the timers alone.
    timers_->advance(2min);
    ASSERT_TRUE(overlay->banner()->isVisible());
    if (lang == u"en")
      EXPECT_EQ(overlay->banner()->text(),
                QStringLiteral("Offline — 1 change saved on this device, uploads when you are back online"));
    status_.publish(SyncSnapshot{});
  }
}

// A change the clinic's record did not keep withdraws the "Undo" offered on
// screen at once (its action may be the one taken back), showing or waiting
// its turn; other notices stay. The notices count down on the test's virtual
// time, so none leaves by its own countdown while the test looks.
TEST_F(SyncOverlayTest, AChangeNotKeptWithdrawsTheUndoOnScreen) {
  // Declared before the overlay, so it is destroyed after it and is in force for each notice shown
  // here.
  const NoticeTimersOverride virtualTime(timers_);
  auto overlay = make();
  overlay->resize(800, 600);
  overlay->show();
  const QString undoable = QStringLiteral("Procedure completed"), plain = QStringLiteral("Saved to the folder");
  const struct {
    const char* name;
    bool undoFirst;  // the Undo shows; else it waits behind the plain notice
  } cases[] = {{"the Undo showing", true}, {"the Undo waiting its turn", false}};
  // A rise in this count is what tells of another change taken back, so it runs on through the
  // cases: the first goes from 0 to 1, the second from 1 to 2. Each case first publishes the count
  // it starts from.
  int takenBack = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncSnapshot s;
    s.lastSyncedAt = timers_->now();
    s.takenBack = takenBack;
    status_.publish(s);
    int undone = 0;
    const auto showUndo = [&] {
      showAppNotice(overlay.get(), undoable, NoticeAction{QStringLiteral("Undo"), [&undone] { ++undone; }});
    };
    // The host shows the first notice and queues the second, so the order of these calls is all
    // that separates the two cases.
    if (c.undoFirst) showUndo();
    showAppNotice(overlay.get(), plain);
    if (!c.undoFirst) showUndo();
    SnackBarHost* host = SnackBarHost::of(overlay->window());
    ASSERT_TRUE(host && host->current());
    ASSERT_EQ(host->current()->request().message, c.undoFirst ? undoable : plain);
    ASSERT_EQ(host->queued(), 1);
    timers_->advance(1s);
    ASSERT_TRUE(host->current()) << "nothing left by its countdown yet";

    s.takenBack = ++takenBack;
    status_.publish(s);
    EXPECT_EQ(overlay->banner()->kind(), SyncBannerKind::takenBack);
    // At once, with no time gone by.
    ASSERT_TRUE(host->current()) << "the notice without an action stays";
    EXPECT_EQ(host->current()->request().message, plain);
    EXPECT_FALSE(host->current()->actionButton());
    EXPECT_EQ(host->queued(), 0) << "no Undo waits its turn either";
    EXPECT_EQ(undone, 0);
    // The plain notice is still on screen; left there, it would stand ahead of the next case's
    // notices and upset the order expected of them.
    clearAppNotices(overlay.get());
  }
}

TEST_F(SyncOverlayTest, TheSyncButtonShowsTheSettledHeadlineAndStepsAsideForABanner) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fa")}) {
    useLanguage(lang);
    int opened = 0;
    // The button is a child of bar and is deleted with it at the end of each pass, before status_
    // goes.
    QWidget bar;
    auto* h = new QHBoxLayout(&bar);
    auto* button = new SyncStatusButton(
        &status_, [&opened] { ++opened; }, timers_, &bar);
    h->addStretch(1);
    h->addWidget(button);
    bar.resize(420, 56);
    bar.show();
    SyncSnapshot s;
    s.lastSyncedAt = timers_->now();
    s.pending = 3;
    status_.publish(s);
    // The button shows a settled headline, so virtual time has to pass between the publish and the
    // reading.
    timers_->advance(1s);
    EXPECT_EQ(button->shownHeadline(), SyncHeadline::pendingUpload);
    EXPECT_EQ(button->text(),
              lang == u"en" ? QStringLiteral("3 changes waiting") : QStringLiteral("۳ تغییر در انتظار"));
    EXPECT_EQ(button->toolTip(), lang == u"en" ? QStringLiteral("3 changes pending")
                                               : QStringLiteral("۳ تغییر در انتظار همگام\u200cسازی"));
    saveShot(&bar, QStringLiteral("sync_button_") + lang);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    s.parked = 1;
    status_.publish(s);
    // No time is advanced here: the button must step aside as soon as the snapshot arrives.
    // isHidden() asks whether the button itself was hidden, whatever the state of its parent.
    EXPECT_TRUE(button->isHidden()) << "the parked banner says it louder";
    status_.publish(SyncSnapshot{});
  }
}

}  // namespace
}  // namespace qiv::test
