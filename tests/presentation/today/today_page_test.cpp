// The today page driven by events on its virtual clock, over the real store
// of one device for its status writes and a board source the test controls
// (the states a real store cannot be made to show: a failed read).

#include "presentation/features/today/today_page.h"
#include "support/backend/run_task.h"

#include "data/access/access.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_store_fixture.h"
#include "presentation/features/today/today_elements.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "support/sync/virtual_timers.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/status_chip.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace qiv::test {
namespace {

// The board the test hands out; a read fails while `failing` is set.
class TodayBoardSource : public OperationsServiceNotYet {
 public:
  bool available() const override { return true; }
  // The answer is decided when the read resumes, not when it is asked for: both `failing` and
  // `board` are looked at after the suspension, so a change the test makes in between still takes
  // effect.
  QCoro::Task<TodayBoard> today(Now) override {
    // A read answers on a later turn of the event loop, as the store's does.
    ++pending;
    // Even a zero-length sleep suspends until a timer fires, which is what lets a test see the
    // page in its "loading" state right after it opens.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Counted down before the throw, so that a failed read also counts as ended and TearDown does
    // not wait for it in vain.
    --pending;
    if (failing) throw AppException(QStringLiteral("board read failed"));
    TodayBoard copy = board;
    co_return copy;
  }
  // Ownership goes to the caller, while the source keeps a guarded pointer for change(). The
  // counter goes up once per watch opened, not per read, which lets tests tell a reopened watch
  // from a refreshed one.
  std::unique_ptr<TodayBoardStream> watchToday() override {
    ++watches;
    auto s = std::make_unique<TodayBoardStream>([this]() -> QCoro::Task<TodayBoard> { return today(std::nullopt); });
    stream = s.get();
    return s;
  }
  // Makes the current watch read again without opening a new one, so `watches` stays as it was.
  // Tests alter `board` or `failing` first and then call this. With no stream alive it does
  // nothing.
  void change() {
    if (stream) stream->refresh();
  }
  TodayBoard board;
  bool failing = false;
  int watches = 0;
  int pending = 0;  // reads waiting for their turn of the event loop
  // Becomes null by itself when the page drops its stream, for example on a retry or a new day.
  QPointer<TodayBoardStream> stream;
};

// Every visit made here belongs to patient "p1". A follow-up list naming that patient therefore
// flags each such row.
TodayAppointment todayPageVisit(const QString& id, const DateTime& start, const QString& status,
                                std::optional<DateTime> arrived = std::nullopt) {
  TodayAppointment v;
  v.id = id;
  v.patientId = QStringLiteral("p1");
  v.patientName = QStringLiteral("Sara Ahmadi");
  v.operatoryId = QStringLiteral("Chair 1");
  v.visitStatus = status;
  v.startTime = start;
  v.arrivedAt = arrived;
  return v;
}

class TodayPageTest : public AppointmentRepositoryTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, then the role is set, and only then is Access built over
    // the permissions.
    AppointmentRepositoryTest::SetUp();
    session_.role = UserRole::owner;
    // The page's clock starts at nine and moves only when a test calls advance() or
    // setWallClock(), so waits and midnights can be checked to the exact minute.
    timers_ = std::make_shared<VirtualTimers>(nine);
    access_ = std::make_unique<Access>(*permissions_);
    source_.board.dayStart = DateTime::local(2024, 5, 6);
  }
  void TearDown() override {
    // A read a test's last step started ends before the test does: left
    // waiting on its timer, its flow would never be resumed.
    EXPECT_TRUE(settle([this] { return source_.pending == 0; }));
    // The page was given raw pointers to the access object and the repository, so it must go
    // before either of them. The base fixture is torn down last.
    page_.reset();
    access_.reset();
    AppointmentRepositoryTest::TearDown();
  }
  // The page is owned by the fixture, and the returned pointer is good until TearDown or another
  // call. Clock, board or rights that should hold for the first drawing have to be set before
  // this.
  TodayPage* open() {
    TodayPageDeps d;
    d.operations = &source_;
    d.appointments = repo_.get();
    // The two permission callbacks read the fixture's members at each call. A test can flip
    // mayWrite or hidden while the page stands, but the page shows it only once something makes it
    // redraw.
    d.canChangeVisitStatus = [this] { return mayWrite; };
    d.allowsLocation = [this](const QString& route) { return !hidden.contains(route); };
    d.access = access_.get();
    d.timers = timers_;
    d.syncNow = [this] { return timers_->now(); };
    page_ = std::make_unique<TodayPage>(d);
    page_->resize(900, 1400);
    page_->show();
    return page_.get();
  }
  // This limit is twenty seconds of real time, spent letting reads and writes finish. It does not
  // move the page's virtual clock.
  static bool settle(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(20)); }
  // Holds one message at most, that of the card on display. Notices still queued behind it are not
  // included, so value(0) gives the current message or an empty string.
  QStringList notices() const {
    QStringList out;
    if (SnackBarHost* host = SnackBarHost::of(page_->window()))
      if (NoticeCard* card = host->current()) out.append(card->request().message);
    return out;
  }
  bool mayWrite = true;
  QSet<QString> hidden;
  std::unique_ptr<Access> access_ = nullptr;
  std::shared_ptr<VirtualTimers> timers_;
  TodayBoardSource source_;
  std::unique_ptr<TodayPage> page_;
};

TEST_F(TodayPageTest, AFailedReadShowsAnErrorWithRetryAndABoardShownStaysUnderTheErrorLine) {
  source_.failing = true;
  TodayPage* page = open();
  // Can be checked without waiting, as the source answers on a later turn of the event loop at the
  // earliest.
  EXPECT_EQ(page->bodyState(), QStringLiteral("loading"));
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"error"; }));
  auto* error = page->findChild<ErrorView*>(QStringLiteral("today:error"));
  ASSERT_TRUE(error && error->isVisible());
  ASSERT_TRUE(error->retryButton());
  source_.failing = false;
  QTest::mouseClick(reinterpret_cast<QWidget*>(error->retryButton()), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"board"; }));
  // Retry opens a fresh watch instead of refreshing the failed one, hence the second count.
  EXPECT_EQ(source_.watches, 2);
  EXPECT_FALSE(page->errorLine()->isVisible());
  source_.failing = true;
  // This time the failing read comes through the watch already open. The page has a board by now,
  // so it keeps that board and adds the error line, where the first failure had to take over the
  // whole body.
  source_.change();
  ASSERT_TRUE(settle([&] { return page->readFailed(); }));
  EXPECT_EQ(page->bodyState(), QStringLiteral("board"));
  EXPECT_TRUE(page->errorLine()->isVisible());
}

TEST_F(TodayPageTest, HeadlinesOfAnEmptyDayAndADayThatFellThrough) {
  TodayPage* page = open();
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"board"; }));
  EXPECT_EQ(page->pulseCard()->headline(), QStringLiteral("Nothing scheduled today"));
  EXPECT_FALSE(page->pulseCard()->figuresShown());
  EXPECT_TRUE(page->emptyDay()->isVisible());
  EXPECT_TRUE(page->followUpStrip()->allClearShown() || !page->followUpStrip()->pills().isEmpty());

  source_.board.appointments = {todayPageVisit("a", nine, "cancelled"), todayPageVisit("b", nine, "noshow")};
  source_.change();
  // The row count is what shows that the new board has arrived. Waiting for bodyState() would pass
  // at once, since it was already "board" with the empty day.
  ASSERT_TRUE(settle([&] { return page->timelineOrder().size() == 2; }));
  EXPECT_EQ(page->pulseCard()->headline(), QStringLiteral("Every visit today was cancelled or missed"));
  // With both visits cancelled or missed there is no live visit to measure progress against, and
  // the ring must stand at 0 and not at a full or undefined share.
  EXPECT_EQ(page->pulseCard()->ring()->fraction(), 0);
  EXPECT_FALSE(page->pulseCard()->figuresShown());
  EXPECT_FALSE(page->emptyDay()->isVisible());
  EXPECT_TRUE(page->row("a")->nodeFilled());
}

TEST_F(TodayPageTest, TheNowLineAndTheWaitsMoveWithThePagesClock) {
  using namespace std::chrono_literals;
  const DateTime ten = nine.add(1h), eleven = nine.add(2h);
  source_.board.appointments = {todayPageVisit("v9", nine, "arrived", nine.add(15min)),
                                todayPageVisit("v10", ten, "scheduled"), todayPageVisit("v11", eleven, "confirmed")};
  // Set before open(), so that the page's first drawing is already made for 8:59.
  timers_->setWallClock(nine.subtract(1min));
  TodayPage* page = open();
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"board"; }));
  // 8:59: nothing started, no line; the arrival lies ahead, so no wait yet.
  EXPECT_EQ(page->timelineOrder(), QStringList({"v9", "v10", "v11"}));
  // The arrival at 9:15 is 16 minutes ahead of the clock. The row shows zero and not a negative
  // wait.
  EXPECT_EQ(page->row("v9")->waitText(), QStringLiteral("0 min"));
  EXPECT_EQ(page->pulseCard()->waitBadge(), QString());
  // 10:30 after the ticks: between the 10:00 and the 11:00 rows; waited 75 minutes.
  timers_->advance(91min);
  EXPECT_EQ(page->timelineOrder(), QStringList({"v9", "v10", "now", "v11"}));
  EXPECT_EQ(page->row("v9")->waitText(), QStringLiteral("75 min"));
  EXPECT_EQ(page->pulseCard()->waitBadge(), QStringLiteral("Longest wait 75 min"));
  // At 10:30 the 10:00 visit is 30 minutes late and counts as not arrived. The 11:00 visit is
  // still to come and the 9:00 one has arrived, which leaves 1.
  EXPECT_EQ(page->pulseCard()->figures().value(QStringLiteral("Not arrived")), 1);
  // 11:00: all started, no line.
  timers_->advance(30min);
  // 10:30 plus 30 minutes is exactly the last visit's start, and a visit counts as started at its
  // start minute. With nothing left to come, the line has no place to stand.
  EXPECT_EQ(page->timelineOrder(), QStringList({"v9", "v10", "v11"}));
  EXPECT_FALSE(page->row("v9")->data().first == page->row("v11")->data().first);
  EXPECT_TRUE(page->row("v11")->data().last);
  shootEveryLook(QStringLiteral("today_page"), QStringLiteral("timeline"), page,
                 [page](bool fa, bool dark) { applyLook(page, fa, dark); });
}

// A theme switched while the page stands: every chip of the rows reads on
// its pill, its ink against its fill over the card at 4.5:1 at least, in
// both languages.
TEST_F(TodayPageTest, TheRowsChipsStayReadableWhenTheThemeTurnsDark) {
  using namespace std::chrono_literals;
  source_.board.appointments = {todayPageVisit("s", nine, "scheduled"), todayPageVisit("c", nine.add(1h), "confirmed"),
                                todayPageVisit("a", nine.add(2h), "arrived", nine.add(2h)),
                                todayPageVisit("d", nine.add(3h), "completed"),
                                todayPageVisit("x", nine.add(4h), "cancelled")};
  timers_->setWallClock(nine.add(5h));
  // The light look is applied before the page is built, so the loop below changes the theme of a
  // standing page and does not merely build one in the dark.
  applyLook(nullptr, false, false);
  TodayPage* page = open();
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"board"; }));
  // Blends a translucent colour onto an opaque one, channel by channel. At an alpha of 0.25 the
  // result is a quarter of the top colour and three quarters of the bottom one.
  const auto over = [](const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
  };
  for (const bool fa : {false, true}) {
    applyLook(page, fa, true);
    // Lets the pending events of the theme change run before any colour is read; otherwise a chip
    // could still report its earlier colours.
    settleEvents();
    const QColor card = OrvaneThemeX::mc(page).surface;
    int chips = 0;
    for (StatusChip* chip : page->findChildren<StatusChip*>()) {
      if (!chip->isVisibleTo(page)) continue;
      ++chips;
      // The order of blending counts: first the fill over the card, then the ink over that blended
      // fill. Comparing the raw colours would ignore their alpha and give a ratio nobody sees on
      // screen.
      const QColor fill = over(chip->fillColor(), card);
      EXPECT_GE(VisitStatusVisuals::contrastRatio(over(chip->inkColor(), fill), fill), 4.5)
          << (fa ? "fa " : "en ") << chip->accessibleName().toStdString() << ": "
          << chip->inkColor().name().toStdString() << " on " << fill.name().toStdString();
    }
    // Guards the loop against passing for want of chips: if none were found or all were hidden, no
    // contrast would have been checked.
    EXPECT_GE(chips, 5) << "every row's status chip";
  }
  // The last pass leaves the page dark and in Persian; this returns it to light and English.
  applyLook(page, false, false);
}

TEST_F(TodayPageTest, AWaitOfFourteenMinutesHasNoBadgeAndFifteenHasOne) {
  using namespace std::chrono_literals;
  // The visit began at 8:30 but the patient came at 8:46, so at nine the wait is 14 minutes. A
  // wait counted from the start time would be 30 and would show a badge at once.
  source_.board.appointments = {todayPageVisit("w", nine.subtract(30min), "arrived", nine.subtract(14min))};
  TodayPage* page = open();
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"board"; }));
  EXPECT_EQ(page->pulseCard()->waitBadge(), QString());
  timers_->advance(60s);
  EXPECT_EQ(page->pulseCard()->waitBadge(), QStringLiteral("Longest wait 15 min"));
}

TEST_F(TodayPageTest, TheStatusMenuWritesOnlyWhileTheVisitIsAsShown) {
  // Only "s1" is saved in the store. "gone" exists on the board alone and stands in for a visit
  // deleted since the board was read.
  Appointment stored = visit(QStringLiteral("s1"), nine);
  save(stored);
  source_.board.appointments = {todayPageVisit("s1", nine, "scheduled"), todayPageVisit("gone", nine, "scheduled")};
  mayWrite = false;
  TodayPage* page = open();
  ASSERT_TRUE(settle([&] { return page->row("s1") != nullptr; }));
  EXPECT_EQ(page->openStatusMenu(QStringLiteral("s1")), nullptr);
  EXPECT_FALSE(page->row("s1")->statusChip()->isEnabled());

  mayWrite = true;
  // Flipping mayWrite tells the page nothing. The new read makes it redraw, and the chip is then
  // enabled by asking the callback again.
  source_.change();
  ASSERT_TRUE(settle([&] { return page->row("s1")->statusChip()->isEnabled(); }));
  QMenu* menu = page->openStatusMenu(QStringLiteral("s1"));
  ASSERT_TRUE(menu);
  QList<QString> codes;
  for (QAction* a : menu->actions()) codes.append(a->objectName());
  // Both the set of codes and their order are fixed here, so a status added to the menu or moved
  // within it has to be reflected in this list.
  EXPECT_EQ(codes, (QList<QString>{"status:scheduled", "status:confirmed", "status:arrived", "status:in_chair",
                                   "status:completed", "status:checked_out", "status:no_show", "status:cancelled"}));
  menu->findChild<QAction*>(QStringLiteral("status:arrived"))->trigger();
  // Asks the store and not the page, so it shows what was really written. An id that is not stored
  // gives an empty string.
  auto statusOf = [&](const QString& id) {
    for (const Appointment& a : runTask(repo_->getAppointmentsForDate(nine)))
      if (a.id == id) return a.visitStatus;
    return QString();
  };
  ASSERT_TRUE(settle([&] { return statusOf("s1") == u"arrived"; }));

  // The row still shows "scheduled": the stored visit moved on, nothing is written.
  runTask(page->changeStatus(page->row("s1")->data().visit, QStringLiteral("cancelled")));
  EXPECT_EQ(statusOf("s1"), QStringLiteral("arrived"));
  EXPECT_EQ(notices().value(0), QStringLiteral("This visit has changed since. Nothing was changed."));
  // A visit that is not in the store at all.
  runTask(page->changeStatus(page->row("gone")->data().visit, QStringLiteral("arrived")));
  // The notice from the refused change may still be on display. The new one then waits behind it,
  // so a queued notice is accepted as well as the expected text.
  ASSERT_TRUE(settle([&] {
    return notices().value(0) == u"This visit has been deleted. Nothing was changed." ||
           SnackBarHost::of(page->window())->queued() > 0;
  }));
}

// A change of the member's access redraws the menus, the follow-up flags and
// the alerts without reopening the watch.
TEST_F(TodayPageTest, AChangeOfAccessRedrawsWithoutReadingAgain) {
  source_.board.appointments = {todayPageVisit("s1", nine, "scheduled")};
  source_.board.waitingRequests = 2;
  // The follow-up list names "p1", the patient of the visit above, and so the row carries the
  // follow-up flag until access is taken away.
  source_.board.followUps = FollowUpFigures{1, 0, {QStringLiteral("p1")}};
  TodayPage* page = open();
  ASSERT_TRUE(settle([&] { return page->row("s1") != nullptr; }));
  EXPECT_TRUE(page->row("s1")->statusChip()->isEnabled());
  EXPECT_TRUE(page->row("s1")->data().followUp);
  ASSERT_TRUE(page->followUpStrip()->pill(TodayAlertKey::waitingRequests));
  EXPECT_TRUE(page->followUpStrip()->pill(TodayAlertKey::waitingRequests)->isVisibleTo(page));
  mayWrite = false;
  hidden = {QStringLiteral("/waitlist"), QStringLiteral("/follow-ups")};
  // The signal is raised by name, after both rights were changed, because the page reads them
  // again in answer to it. Within one thread the call is direct, so the checks below need no wait.
  QMetaObject::invokeMethod(access_.get(), "revisionChanged", Q_ARG(int, access_->revision() + 1));
  EXPECT_FALSE(page->row("s1")->statusChip()->isEnabled());
  EXPECT_FALSE(page->row("s1")->data().followUp);
  EXPECT_FALSE(page->followUpStrip()->pill(TodayAlertKey::waitingRequests)->isVisibleTo(page));
  for (const TodayAlert& a : page->alerts()) EXPECT_NE(a.route, QStringLiteral("/waitlist"));
  // Still the one watch from opening: the redraw used the board already held.
  EXPECT_EQ(source_.watches, 1);
}

TEST_F(TodayPageTest, AfterTheClinicsMidnightTheTickOrTheForegroundOpensTheNewDay) {
  using namespace std::chrono_literals;
  TodayPage* page = open();
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"board"; }));
  // Moving the wall clock fires no timer. The first advance brings it to 23:59:50, still the same
  // day, and the second to 00:00:20 on the 7th, where the tick finds that the day has changed.
  timers_->setWallClock(DateTime::local(2024, 5, 6, 23, 59, 20));
  timers_->advance(30s);
  EXPECT_EQ(source_.watches, 1) << "the wall clock moved, but no tick passed midnight yet";
  timers_->advance(30s);
  EXPECT_EQ(source_.watches, 2);
  EXPECT_EQ(page->openedOn().day(), 7);
  // Coming back to the foreground a day later ticks at once, before any timer.
  timers_->setWallClock(DateTime::local(2024, 5, 8, 8, 0));
  // Raises the application's own signal directly, as a return to the foreground would. No timer is
  // advanced here, so the new watch can only come from the page's answer to this signal.
  QMetaObject::invokeMethod(qApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
  EXPECT_EQ(source_.watches, 3);
  EXPECT_EQ(page->openedOn().day(), 8);
}

// A figure's dot stands at the start of the figure, clear of its number, in
// either direction.
TEST(TodayPulseStatTest, TheDotStandsBesideTheFigureInEitherDirection) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    // The colour is passed as a function of the widget and not as a fixed value; a constant is
    // enough here, as only positions are measured.
    TodayPulseStat stat([](const QWidget*) { return QColor(Qt::red); });
    stat.setLayoutDirection(direction);
    stat.set(7, QStringLiteral("not arrived"));
    stat.resize(120, 48);
    stat.show();
    // Lets the show and layout events run, since the labels' geometry is not settled before that.
    QCoreApplication::processEvents();
    // At a width of 120 the dot takes 1 to 9 from left to right, and 111 to 119 when the direction
    // is mirrored.
    const bool rtl = direction == Qt::RightToLeft;
    // The dot's 8 px, 1 px in from the start edge.
    const int dotFrom = rtl ? stat.width() - 9 : 1, dotTo = rtl ? stat.width() - 1 : 9;
    for (QLabel* text : stat.findChildren<QLabel*>()) {
      const QRect at = text->geometry();
      // QRect::right() is the last pixel inside the label, so the strict comparisons also fail a
      // label that merely touches the edge of the dot's span. Each label has to lie wholly on one
      // side of it.
      EXPECT_TRUE(at.right() < dotFrom || at.left() > dotTo)
          << (rtl ? "rtl " : "ltr ") << text->text().toStdString() << " at " << at.left() << ".." << at.right();
    }
  }
}

}  // namespace
}  // namespace qiv::test
