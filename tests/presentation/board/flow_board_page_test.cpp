// The flow board driven by events on its virtual clock, over the real store
// of one device: one-tap steps with their cool-down, the question before a
// declined patient's check-in, the status sheet, an undo that outlives the
// page and one refused after the visit moved on, the read-only member, the
// three layouts by width, and midnight. The cards are painted rows of each
// chair's list: pressed where a user presses them, and read from what the
// list holds for them.

#include "presentation/features/board/flow_board_page.h"
#include "support/backend/run_task.h"
#include "support/store_work_back.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clock.h"
#include "data/appointments/appointment_store_fixture.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/board_status_sheet.h"
#include "presentation/shared/visits/day_interviews.h"
#include "presentation/shared/visits/day_wrapups.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "support/sync/virtual_timers.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The interview and wrap-up features as the board meets them: watches the
// test publishes into and modes answered at once.
class BoardInterviews : public VisitInterviews {
 public:
  std::unique_ptr<ValueWatch<QHash<QString, VisitInterview>>> watchForDayVisits(QDate day) override {
    days << day;
    auto w = std::make_unique<ValueWatch<QHash<QString, VisitInterview>>>();
    current = w.get();
    return w;
  }
  QCoro::Task<QHash<QString, NextInterviewMode>> nextModes(QList<Appointment> appointments) override {
    loads << int(appointments.size());
    co_return modes;
  }
  void open(QWidget*, const Appointment& appointment, const std::optional<VisitInterview>&,
            InterviewChipTap tap) override {
    opened << qMakePair(appointment.id, tap);
  }
  std::optional<InterviewBadge> badgeFor(const Appointment&, const std::optional<VisitInterview>& interview, bool,
                                         NextInterviewMode mode, bool) const override {
    if (interview) return InterviewBadge{QStringLiteral("Answered"), QColor(0x22, 0x66, 0xaa)};
    if (mode == NextInterviewMode::required) return InterviewBadge{QStringLiteral("Ask"), std::nullopt};
    return std::nullopt;
  }
  QList<QDate> days;
  QList<int> loads;
  QHash<QString, NextInterviewMode> modes;
  QPointer<ValueWatch<QHash<QString, VisitInterview>>> current;
  QList<QPair<QString, InterviewChipTap>> opened;
};

class BoardWrapups : public VisitWrapups {
 public:
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsForVisits(QStringList ids) override {
    watched << ids;
    auto w = std::make_unique<ValueWatch<QList<VisitRecord>>>();
    current = w.get();
    return w;
  }
  void open(QWidget*, const Appointment& appointment) override { opened << appointment.id; }
  std::optional<WrapupChipLook> chipFor(const Appointment&, const std::optional<VisitRecord>& record,
                                        bool) const override {
    if (!record) return std::nullopt;
    return WrapupChipLook{record->status == u"signed" ? QStringLiteral("Wrapped up") : QStringLiteral("Wrap-up draft"),
                          std::nullopt};
  }
  QStringList opened;
  QList<QStringList> watched;
  QPointer<ValueWatch<QList<VisitRecord>>> current;
};

class FlowBoardPageTest : public AppointmentRepositoryTest {
 protected:
  void SetUp() override {
    AppointmentRepositoryTest::SetUp();
    session_.role = UserRole::owner;
    timers_ = std::make_shared<VirtualTimers>(nine.add(5min));
    // The store stamps arrivals on the app's clock: the same virtual morning.
    clock_ = std::make_unique<ClockOverride>(nine.add(5min));
  }
  void TearDown() override {
    page_.reset();
    AppointmentRepositoryTest::TearDown();
  }
  FlowBoardPage* open(int width = 1200) {
    FlowBoardDeps d;
    d.appointments = repo_.get();
    d.chairs = [this] { return chairs; };
    d.canSchedule = [this] { return mayWrite; };
    d.allowsLocation = [](const QString&) { return true; };
    d.timers = timers_;
    d.planLines = planLines;
    d.form = form;
    d.interviews = interviews;
    d.wrapups = wrapups;
    page_ = std::make_unique<FlowBoardPage>(d);
    page_->resize(width, 800);
    page_->show();
    return page_.get();
  }
  static bool settle(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(20)); }
  QString statusOf(const QString& id) {
    for (const Appointment& a : runTask(repo_->getAppointmentsForDate(nine)))
      if (a.id == id) return a.visitStatus;
    return QStringLiteral("(gone)");
  }
  Appointment addVisit(const QString& id, const QString& chair = QStringLiteral("Op 1"),
                       const QString& confirmation = QStringLiteral("unconfirmed"), std::optional<DateTime> at = {}) {
    Appointment a = visit(id, at.value_or(nine));
    a.operatoryId = chair;
    a.confirmationStatus = confirmation;
    save(a);
    return a;
  }
  std::optional<BoardCardItem> cardOnceShown(const QString& id) {
    settle([&] { return page_->cardItem(id).has_value(); });
    return page_->cardItem(id);
  }
  QString shownStatus(const QString& id) const {
    const std::optional<BoardCardItem> item = page_->cardItem(id);
    return item ? item->appointment.visitStatus : QString();
  }
  // A press on the card's body or its "more" button, as the user gives it.
  bool press(const QString& id, bool menu = false, Qt::MouseButton button = Qt::LeftButton) {
    BoardCardList* list = page_->cardList(id);
    const std::optional<QPoint> at = !list ? std::nullopt : menu ? list->menuPoint(id) : list->tapPoint(id);
    if (!at) return false;
    QTest::mouseClick(list->viewport(), button, Qt::NoModifier, *at);
    return true;
  }
  // The colour the card's stripe is painted in, as its list draws it now.
  QColor stripeOf(const QString& id) const {
    BoardCardList* list = page_->cardList(id);
    if (!list) return {};
    const QImage shot = list->viewport()->grab(list->cardRect(id)).toImage();
    return shot.pixelColor(list->layoutDirection() == Qt::RightToLeft ? shot.width() - 4 : 3, shot.height() / 2);
  }
  QString tapHintOf(const QString& id) const {
    BoardCardList* list = page_->cardList(id);
    return list ? list->cards()->indexOf(id).data(Qt::AccessibleDescriptionRole).toString() : QString();
  }
  // The step notice's Undo, as the user presses it.
  bool pressUndo(QWidget* window) {
    SnackBarHost* host = SnackBarHost::of(window);
    NoticeCard* card = host ? host->current() : nullptr;
    if (!card || !card->request().action) return false;
    card->request().action->onPressed();
    return true;
  }
  static QDialog* dialogNamed(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
    return nullptr;
  }
  static BoardStatusSheet* openSheet() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = w->findChild<BoardStatusSheet*>(); s && w->isVisible()) return s;
    return nullptr;
  }

  QStringList chairs{QStringLiteral("Op 1"), QStringLiteral("Op 2")};
  bool mayWrite = true;
  BoardPlanLines planLines;
  VisitInterviews* interviews = nullptr;
  VisitWrapups* wrapups = nullptr;
  std::function<QWidget*(AppointmentFormInputs)> form;
  std::shared_ptr<VirtualTimers> timers_;
  std::unique_ptr<ClockOverride> clock_;
  std::unique_ptr<FlowBoardPage> page_;
};

TEST_F(FlowBoardPageTest, TapsTakeOneStepEachAndAQuickSecondTapWaitsForTheCoolDown) {
  addVisit(QStringLiteral("v1"));
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown(QStringLiteral("v1")));
  EXPECT_EQ(tapHintOf("v1"), QStringLiteral("Mark as Arrived"));
  // A double click is two quick presses: one step.
  ASSERT_TRUE(press("v1"));
  BoardCardList* list = page->cardList("v1");
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, *list->tapPoint("v1"));
  ASSERT_TRUE(settle([&] { return statusOf("v1") == u"arrived"; }));
  ASSERT_TRUE(settle([&] { return shownStatus("v1") == u"arrived"; }));
  // The step is over, its cool-down started, before virtual time passes.
  ASSERT_TRUE(settle([&] { return page->lastAdvance() && page->lastAdvance()->newStatus == u"arrived"; }));
  EXPECT_TRUE(page->busy("v1"));
  EXPECT_EQ(tapHintOf("v1"), QStringLiteral("Mark as In chair"));
  // A tap during the cool-down takes nothing: once the work it could start has ended, the status stands.
  ASSERT_TRUE(press("v1"));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  EXPECT_EQ(statusOf("v1"), QStringLiteral("arrived"));
  timers_->advance(FlowBoardPage::kCoolDown);
  EXPECT_FALSE(page->busy("v1"));
  // The next step from the keyboard: the card is current, Enter takes it.
  list->setFocus();
  EXPECT_EQ(list->currentId(), QStringLiteral("v1"));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(settle([&] { return page->lastAdvance() && page->lastAdvance()->newStatus == u"in_chair"; }));
  EXPECT_EQ(statusOf("v1"), QStringLiteral("in_chair"));
  EXPECT_EQ(page->lastAdvance()->previousStatus, QStringLiteral("arrived"));
  EXPECT_EQ(page->lastAdvance()->newStatus, QStringLiteral("in_chair"));
  // The card stays current across the new lists its steps brought.
  ASSERT_TRUE(settle([&] { return shownStatus("v1") == u"in_chair"; }));
  EXPECT_EQ(page->cardList("v1")->currentId(), QStringLiteral("v1"));
}

// The "more" button, a right click and the menu key open the status sheet on
// today's card instead of taking a step, on either reading side; a dismissed
// sheet writes nothing and a chosen answer is written.
TEST_F(FlowBoardPageTest, TheMoreButtonARightClickAndTheMenuKeyOpenTheSheetOnEitherReadingSide) {
  addVisit(QStringLiteral("v1"));
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown("v1"));
  const auto sheetShown = [] {
    BoardStatusSheet* sheet = nullptr;
    settle([&] { return (sheet = openSheet()) != nullptr; });
    return sheet;
  };
  const auto dismiss = [&](BoardStatusSheet* sheet) {
    QTest::keyClick(sheet->window(), Qt::Key_Escape);
    return settle([] { return openSheet() == nullptr; });
  };
  struct Opening {
    const char* how;
    bool fa;
  };
  for (const Opening& opening : {Opening{"more", false}, Opening{"more", true}, Opening{"right", false},
                                 Opening{"right", true}, Opening{"key", false}}) {
    SCOPED_TRACE(std::string(opening.how) + (opening.fa ? " fa" : " en"));
    applyLook(page, opening.fa, false);
    ASSERT_TRUE(settle([&] {
      return page->cardItem("v1") && page->cardItem("v1")->menuTip == (opening.fa ? u"تغییر وضعیت" : u"Change status");
    }));
    BoardCardList* list = page->cardList("v1");
    // The button sits at the card's top end corner: the right in English, the left in Persian.
    const QPoint more = *list->menuPoint("v1");
    EXPECT_EQ(more.x() > list->viewport()->width() / 2, !opening.fa);
    if (QByteArray(opening.how) == "more") {
      ASSERT_TRUE(press("v1", true));
    } else if (QByteArray(opening.how) == "right") {
      const QPoint at = *list->tapPoint("v1");
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &event);
    } else {
      list->setFocus();
      list->setCurrentId(QStringLiteral("v1"));
      QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    }
    BoardStatusSheet* sheet = sheetShown();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->visitChip(QStringLiteral("scheduled"))->isChecked());
    ASSERT_TRUE(dismiss(sheet));
    EXPECT_EQ(statusOf("v1"), QStringLiteral("scheduled"));
    EXPECT_FALSE(page->lastAdvance());
  }
  applyLook(page, false, false);
  ASSERT_TRUE(press("v1", true));
  BoardStatusSheet* sheet = sheetShown();
  ASSERT_TRUE(sheet);
  QTest::mouseClick(sheet->answerChip(QStringLiteral("confirmed")), Qt::LeftButton);
  ASSERT_TRUE(
      settle([&] { return page->cardItem("v1") && page->cardItem("v1")->answerLabel == u"Patient confirmed"; }));
  EXPECT_EQ(statusOf("v1"), QStringLiteral("scheduled"));
}

TEST_F(FlowBoardPageTest, TheUndoOutlivesTheBoardAndIsRefusedOnceTheVisitMovedOn) {
  addVisit(QStringLiteral("v1"));
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown("v1"));
  runTask(page->tap(page->cardItem("v1")->appointment));
  ASSERT_EQ(statusOf("v1"), QStringLiteral("arrived"));
  QWidget window;
  window.show();
  // The board closes; the notice's Undo still writes the earlier status.
  SnackBarHost* host = SnackBarHost::of(page->window());
  ASSERT_TRUE(host && host->current());
  const auto undo = host->current()->request().action->onPressed;
  EXPECT_EQ(host->current()->request().message,
            QStringLiteral("Marked \u2068") + page->cardItem("v1")->name + QStringLiteral("\u2069 as Arrived"));
  page_.reset();
  undo();
  ASSERT_TRUE(settle([&] { return statusOf("v1") == u"scheduled"; }));

  // A step, then another device moves the visit on: the undo writes nothing.
  page = open();
  ASSERT_TRUE(settle([&] { return shownStatus("v1") == u"scheduled"; }));
  runTask(page->tap(page->cardItem("v1")->appointment));
  ASSERT_EQ(statusOf("v1"), QStringLiteral("arrived"));
  ASSERT_TRUE(runTask(repo_->setVisitStatus(QStringLiteral("v1"), QStringLiteral("completed"))));
  SnackBarHost::of(page->window())->current()->close(false);
  ASSERT_TRUE(settle([&] { return SnackBarHost::of(page->window())->current() == nullptr; }));
  runTask(FlowBoardPage::undo(repo_.get(), {}, *page->lastAdvance(), page, &window));
  EXPECT_EQ(statusOf("v1"), QStringLiteral("completed"));
  EXPECT_EQ(SnackBarHost::of(page->window())->current()->request().message,
            QStringLiteral("Not undone: this visit is now “Completed”."));
}

TEST_F(FlowBoardPageTest, ACompletingStepNotesThePlannedLinesOfItsVisitAndTheUndoPutsBackThoseStillInProgress) {
  QHash<QString, BoardPlanLine> lines{
      {"a", {"a", 2, "Planned"}}, {"b", {"b", 2, "Planned"}}, {"c", {"c", 3, "Planned"}}};
  planLines.itemsForPlan = [&lines](QString) -> QCoro::Task<QList<BoardPlanLine>> {
    QList<BoardPlanLine> out = lines.values();
    co_return out;
  };
  planLines.updateItemStatus = [&lines](QString id, QString status) -> QCoro::Task<> {
    lines[id].status = status;
    co_return;
  };
  Appointment a = visit(QStringLiteral("v1"), nine);
  a.operatoryId = QStringLiteral("Op 1");
  a.visitStatus = QStringLiteral("in_chair");
  a.planId = QStringLiteral("plan");
  a.visitNumber = 2;
  save(a);
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown("v1"));
  runTask(page->tap(page->cardItem("v1")->appointment));
  ASSERT_EQ(statusOf("v1"), QStringLiteral("completed"));
  EXPECT_EQ(page->lastAdvance()->plannedItemIds, (QSet<QString>{"a", "b"}));
  EXPECT_EQ(page->lastAdvance()->planId, QStringLiteral("plan"));
  // The plan store moved both lines on; someone completed one since.
  lines["a"].status = QStringLiteral("In-Progress");
  lines["b"].status = QStringLiteral("Completed");
  runTask(FlowBoardPage::undo(repo_.get(), planLines, *page->lastAdvance(), page, nullptr));
  EXPECT_EQ(statusOf("v1"), QStringLiteral("in_chair"));
  EXPECT_EQ(lines["a"].status, QStringLiteral("Planned"));
  EXPECT_EQ(lines["b"].status, QStringLiteral("Completed"));
  EXPECT_EQ(lines["c"].status, QStringLiteral("Planned"));
}

TEST_F(FlowBoardPageTest, ADeclinedPatientIsCheckedInOnlyAfterTheQuestion) {
  addVisit(QStringLiteral("v1"), QStringLiteral("Op 1"), QStringLiteral("declined"));
  FlowBoardPage* page = open();
  const std::optional<BoardCardItem> card = cardOnceShown("v1");
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->answerIsChip());
  EXPECT_EQ(card->answerLabel, QStringLiteral("Can't come"));
  EXPECT_EQ(stripeOf("v1"), VisitStatusVisuals::color(page, QStringLiteral("scheduled")));
  for (const char* answer : {"cancel", "confirm"}) {
    ASSERT_TRUE(press("v1"));
    QDialog* question = nullptr;
    ASSERT_TRUE(settle([&] { return (question = dialogNamed(QStringLiteral("board-declined"))) != nullptr; }));
    QTest::mouseClick(question->findChild<QAbstractButton*>(QString::fromLatin1(answer)), Qt::LeftButton);
    if (QByteArray(answer) == "cancel") {
      ASSERT_TRUE(settle([&] { return dialogNamed(QStringLiteral("board-declined")) == nullptr; }));
      ASSERT_TRUE(waitForStoreWorkBack(*db_));
      EXPECT_EQ(statusOf("v1"), QStringLiteral("scheduled"));
      timers_->advance(FlowBoardPage::kCoolDown);
    }
  }
  ASSERT_TRUE(settle([&] { return statusOf("v1") == u"arrived"; }));
  // Once arrived, the answer leaves the card and the wait shows.
  ASSERT_TRUE(settle([&] { return page->cardItem("v1") && !page->cardItem("v1")->answer; }));
  EXPECT_EQ(page->cardItem("v1")->answerLabel, QString());
  EXPECT_EQ(page->cardItem("v1")->wait, QStringLiteral("0 min"));
  // The card painted before is painted again in the new status's colour.
  EXPECT_EQ(stripeOf("v1"), VisitStatusVisuals::color(page, QStringLiteral("arrived")));
  EXPECT_NE(VisitStatusVisuals::color(page, QStringLiteral("arrived")),
            VisitStatusVisuals::color(page, QStringLiteral("scheduled")));
  timers_->advance(FlowBoardPage::kTick * 3);
  EXPECT_EQ(page->cardItem("v1")->wait, QStringLiteral("3 min"));
}

TEST_F(FlowBoardPageTest, AnotherDaysVisitOpensTheSheetWhoseChoiceIsWritten) {
  addVisit(QStringLiteral("past"), QStringLiteral("Op 2"), QStringLiteral("sent"), nine.subtract(24h));
  FlowBoardPage* page = open();
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"empty"; }));
  page->shiftDay(-1);
  const std::optional<BoardCardItem> card = cardOnceShown("past");
  ASSERT_TRUE(card);
  EXPECT_EQ(tapHintOf("past"), QStringLiteral("Change status"));
  EXPECT_EQ(card->wait, QString());
  EXPECT_TRUE(page->dayBar()->todayButton()->isVisible());
  ASSERT_TRUE(press("past"));
  BoardStatusSheet* sheet = nullptr;
  ASSERT_TRUE(settle([&] { return (sheet = openSheet()) != nullptr; }));
  EXPECT_TRUE(sheet->visitChip(QStringLiteral("scheduled"))->isChecked());
  EXPECT_TRUE(sheet->answerChip(QStringLiteral("sent"))->isChecked());
  EXPECT_TRUE(sheet->byLine().isEmpty());
  shootEveryLook(QStringLiteral("flow_board"), QStringLiteral("status_sheet"), sheet->window(),
                 [&](bool fa, bool dark) { applyLook(sheet->window(), fa, dark); });
  QTest::mouseClick(sheet->visitChip(QStringLiteral("no_show")), Qt::LeftButton);
  auto statusYesterday = [&] {
    for (const Appointment& a : runTask(repo_->getAppointmentsForDate(nine.subtract(24h))))
      if (a.id == u"past") return a.visitStatus;
    return QString();
  };
  ASSERT_TRUE(settle([&] { return statusYesterday() == u"no_show"; }));
  page->backToToday();
  EXPECT_EQ(page->day(), page->today());
}

TEST_F(FlowBoardPageTest, AMemberWhoMayNotChangeTheScheduleSeesTheNoticeAndCardsWithoutActions) {
  addVisit(QStringLiteral("v1"));
  mayWrite = false;
  FlowBoardPage* page = open();
  const std::optional<BoardCardItem> card = cardOnceShown("v1");
  ASSERT_TRUE(card);
  EXPECT_TRUE(page->readOnlyNotice()->isVisible());
  EXPECT_FALSE(card->hasMenu);
  EXPECT_FALSE(card->tappable);
  EXPECT_EQ(tapHintOf("v1"), QString());
  // No "more" button to press; a press, a right click or Enter on the card does nothing.
  BoardCardList* list = page->cardList("v1");
  EXPECT_FALSE(list->menuPoint("v1"));
  ASSERT_TRUE(press("v1"));
  const QPoint at = *list->tapPoint("v1");
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &event);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  EXPECT_FALSE(openSheet());
  EXPECT_FALSE(page->busy("v1"));
  runTask(page->tap(card->appointment));
  EXPECT_EQ(statusOf("v1"), QStringLiteral("scheduled"));
}

TEST_F(FlowBoardPageTest, TheLayoutFollowsTheWidthAndTheChairs) {
  chairs = {QStringLiteral("Op 1"), QStringLiteral("Op 2"), QStringLiteral("Op 3")};
  addVisit(QStringLiteral("v1"), QStringLiteral("Op 2"));
  addVisit(QStringLiteral("v2"), QStringLiteral("Lab"));
  FlowBoardPage* page = open(599);
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"board"; }));
  EXPECT_EQ(page->layoutMode(), BoardLayout::list);
  EXPECT_EQ(page->chairs(), QStringList({"Op 1", "Op 2", "Op 3", "Lab"}));
  EXPECT_EQ(page->header(QStringLiteral("Op 1"))->countText(), QStringLiteral("0"));
  EXPECT_EQ(page->cardsOf(QStringLiteral("Op 2")), QStringList({"v1"}));
  // Four chairs need 4 × 240 + 3 × 12 + 32 = 1028 pixels to sit side by side.
  for (const auto& [width, mode] : {std::pair{600, BoardLayout::scroll}, std::pair{1027, BoardLayout::scroll},
                                    std::pair{1028, BoardLayout::fill}, std::pair{599, BoardLayout::list}}) {
    page->resize(width, 800);
    ASSERT_TRUE(settle([&, mode = mode] { return page->layoutMode() == mode; })) << width;
  }
  page->resize(1100, 700);
  ASSERT_TRUE(settle([&] { return page->layoutMode() == BoardLayout::fill; }));
  // A new list of the day keeps each card and each column's scroll position.
  for (int i = 0; i < 12; ++i)
    addVisit(QStringLiteral("op2-%1").arg(i), QStringLiteral("Op 2"), "unconfirmed",
             nine.add(std::chrono::minutes(10 * (i + 1))));
  ASSERT_TRUE(settle([&] { return page->cardsOf(QStringLiteral("Op 2")).size() == 13; }));
  // A new list of the day keeps the chair's scroll position and its selected card.
  BoardCardList* column = page->columnList(QStringLiteral("Op 2"));
  ASSERT_TRUE(column);
  ASSERT_TRUE(settle([&] { return column->verticalScrollBar()->maximum() > 40; }));
  column->setCurrentId(QStringLiteral("op2-1"));
  column->verticalScrollBar()->setValue(40);
  ASSERT_TRUE(runTask(repo_->setConfirmationStatus(QStringLiteral("op2-3"), QStringLiteral("confirmed"))));
  ASSERT_TRUE(settle([&] { return page->cardItem("op2-3")->answerLabel == u"Patient confirmed"; }));
  EXPECT_EQ(column->verticalScrollBar()->value(), 40);
  EXPECT_EQ(column->currentId(), QStringLiteral("op2-1"));
  EXPECT_TRUE(column->selectionModel()->isSelected(column->cards()->indexOf(QStringLiteral("op2-1"))));
  // A visit moved to another chair leaves this column for that one.
  Appointment moved = runTask(repo_->getAppointmentsForDate(nine)).value(0);
  for (const Appointment& a : runTask(repo_->getAppointmentsForDate(nine)))
    if (a.id == u"op2-5") moved = a;
  moved.operatoryId = QStringLiteral("Op 3");
  save(moved);
  ASSERT_TRUE(settle([&] { return page->cardsOf(QStringLiteral("Op 3")) == QStringList{"op2-5"}; }));
  EXPECT_FALSE(page->cardsOf(QStringLiteral("Op 2")).contains(QStringLiteral("op2-5")));
  EXPECT_EQ(page->header(QStringLiteral("Op 3"))->countText(), QStringLiteral("1"));
  EXPECT_EQ(column->currentId(), QStringLiteral("op2-1"));
  // A card takes the height of what it shows now: in a narrow column the
  // status and the answer take two lines, the status and the wait one.
  const int scheduledHeight = column->cardRect(QStringLiteral("op2-0")).height();
  ASSERT_TRUE(runTask(repo_->setVisitStatus(QStringLiteral("op2-0"), QStringLiteral("arrived"))));
  ASSERT_TRUE(settle([&] { return page->cardItem("op2-0") && page->cardItem("op2-0")->wait == u"0 min"; }));
  EXPECT_LT(column->cardRect(QStringLiteral("op2-0")).height(), scheduledHeight);
  shootEveryLook(QStringLiteral("flow_board"), QStringLiteral("fill"), page,
                 [page](bool fa, bool dark) { applyLook(page, fa, dark); });
  page->resize(560, 700);
  ASSERT_TRUE(settle([&] { return page->layoutMode() == BoardLayout::list; }));
  // The single list shows every card of a chair at its full height, and the
  // board scrolls to the one pressed.
  ASSERT_TRUE(settle([&] {
    return column->fitsContents() && column->height() >= column->cards()->rowCount() * 60 &&
           column->verticalScrollBar()->maximum() == 0;
  }));
  ASSERT_TRUE(press(QStringLiteral("op2-11")));
  ASSERT_TRUE(settle([&] { return statusOf("op2-11") == u"arrived"; }));
  shootEveryLook(QStringLiteral("flow_board"), QStringLiteral("list"), page,
                 [page](bool fa, bool dark) { applyLook(page, fa, dark); });
}

TEST_F(FlowBoardPageTest, TheBoardShowingTodayFollowsMidnightAndAnotherDayStays) {
  timers_->setWallClock(DateTime::local(2024, 5, 6, 23, 59, 30));
  FlowBoardPage* page = open();
  ASSERT_EQ(page->day(), DateTime::local(2024, 5, 6));
  timers_->advance(FlowBoardPage::kTick);
  EXPECT_EQ(page->day(), DateTime::local(2024, 5, 7));
  EXPECT_TRUE(page->isToday());
  EXPECT_FALSE(page->dayBar()->todayButton()->isVisible());
  page->shiftDay(1);
  timers_->setWallClock(DateTime::local(2024, 5, 7, 23, 59, 30));
  timers_->advance(FlowBoardPage::kTick);
  EXPECT_EQ(page->day(), DateTime::local(2024, 5, 8));
  EXPECT_TRUE(page->isToday());
  EXPECT_EQ(page->today(), DateTime::local(2024, 5, 8));
  page->shiftDay(3);
  timers_->setWallClock(DateTime::local(2024, 5, 8, 23, 59, 30));
  timers_->advance(FlowBoardPage::kTick);
  EXPECT_EQ(page->day(), DateTime::local(2024, 5, 11));
}

TEST_F(FlowBoardPageTest, ComingBackToTheForegroundTicksAtOnce) {
  timers_->setWallClock(DateTime::local(2024, 5, 6, 23, 59, 30));
  FlowBoardPage* page = open();
  timers_->setWallClock(DateTime::local(2024, 5, 7, 0, 1));
  EXPECT_EQ(page->day(), DateTime::local(2024, 5, 6));
  QMetaObject::invokeMethod(qApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
  EXPECT_EQ(page->day(), DateTime::local(2024, 5, 7));
}

TEST_F(FlowBoardPageTest, AnEmptyDayOffersBookingOnlyToMembersAllowedToBook) {
  form = [](AppointmentFormInputs) { return new QWidget; };
  const auto putBack = qScopeGuard([] { BookGate::setAccessCheck({}); });
  for (const bool allowed : {true, false}) {
    BookGate::setAccessCheck([allowed](const QString&) { return allowed; });
    FlowBoardPage* page = open();
    ASSERT_TRUE(settle([&] { return page->bodyState() == u"empty"; }));
    EXPECT_EQ(page->emptyState()->title(), QStringLiteral("No appointments for this day."));
    EXPECT_EQ(page->emptyState()->actionLabel(), allowed ? QStringLiteral("Book Appointment") : QString()) << allowed;
  }
  BoardChairHeader header;
  header.set(QStringLiteral("Op 2"), 1);
  EXPECT_EQ(header.countText(), QStringLiteral("1"));
}

QStringList chipLabels(const std::optional<BoardCardItem>& item) {
  QStringList out;
  if (item)
    for (const FrontDeskChip& c : item->chips) out << c.label;
  return out;
}

// The board drives the day's interview, mode and wrap-up watchers as the
// calendar does: the shown day's interviews, each received list's modes and
// wrap-ups, and a redraw of the cards whenever one of them changes.
TEST_F(FlowBoardPageTest, TheDaysInterviewsModesAndWrapupsPutTheirChipsOnTheCards) {
  BoardInterviews fakeInterviews;
  BoardWrapups fakeWrapups;
  interviews = &fakeInterviews;
  wrapups = &fakeWrapups;
  fakeInterviews.modes = {{QStringLiteral("b"), NextInterviewMode::required}};
  addVisit(QStringLiteral("a"));
  addVisit(QStringLiteral("b"), QStringLiteral("Op 2"));
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown(QStringLiteral("a")));
  EXPECT_EQ(fakeInterviews.days, QList<QDate>{calendarDate(nine)});
  ASSERT_TRUE(settle([&] { return chipLabels(page->cardItem(QStringLiteral("b"))) == QStringList{"Ask"}; }))
      << chipLabels(page->cardItem(QStringLiteral("b"))).join(u',').toStdString();
  ASSERT_FALSE(fakeWrapups.watched.isEmpty());
  EXPECT_EQ(fakeWrapups.watched.last(), (QStringList{"a", "b"}));
  EXPECT_TRUE(chipLabels(page->cardItem(QStringLiteral("a"))).isEmpty());

  // An interview answered and a wrap-up signed arrive: the card redraws.
  fakeInterviews.current->publish(
      {{QStringLiteral("a"), VisitInterview{QStringLiteral("i1"), QStringLiteral("a"), {}, {}, {}, true}}});
  VisitRecord signedRecord;
  signedRecord.id = QStringLiteral("w1");
  signedRecord.appointmentId = QStringLiteral("a");
  signedRecord.status = QStringLiteral("signed");
  VisitRecord deleted = signedRecord;
  deleted.id = QStringLiteral("w2");
  deleted.appointmentId = QStringLiteral("b");
  deleted.deleted = true;
  VisitRecord elsewhere = signedRecord;
  elsewhere.id = QStringLiteral("w3");
  elsewhere.appointmentId = QStringLiteral("other");
  fakeWrapups.current->publish({signedRecord, deleted, elsewhere});
  ASSERT_TRUE(settle([&] {
    return chipLabels(page->cardItem(QStringLiteral("a"))) == (QStringList{"Answered", "Wrapped up"});
  })) << chipLabels(page->cardItem(QStringLiteral("a"))).join(u',').toStdString();
  EXPECT_EQ(page->dayWrapups()->value().keys(), QList<QString>{"a"}) << "deleted and unwatched records are left out";

  // The same visits again keep the watch; another day watches anew and empties.
  const int watches = int(fakeWrapups.watched.size());
  page->refresh();
  ASSERT_TRUE(settle([&] { return fakeInterviews.loads.size() >= 2; }));
  EXPECT_EQ(fakeWrapups.watched.size(), watches);
  page->shiftDay(1);
  ASSERT_TRUE(settle([&] { return page->bodyState() == u"empty"; }));
  EXPECT_EQ(fakeInterviews.days.size(), 2);
  EXPECT_TRUE(page->dayWrapups()->value().isEmpty());
  EXPECT_FALSE(page->dayWrapups()->watching()) << "no visits: nothing to watch";
}

// A screen reader meets each painted card as an item of its chair's list,
// named by its visit and described by what a press does, and the card's
// "more" button and the chips that open something as buttons with a press
// action; a chip that opens nothing is read with the card, and is no button.
TEST_F(FlowBoardPageTest, AScreenReaderPressesTheCardItsMoreButtonAndTheChipsThatOpenSomething) {
  BoardInterviews fakeInterviews;
  BoardWrapups fakeWrapups;
  interviews = &fakeInterviews;
  wrapups = &fakeWrapups;
  // "Ask" opens nothing (the test's interviews give no tap).
  fakeInterviews.modes = {{QStringLiteral("a"), NextInterviewMode::required}};
  addVisit(QStringLiteral("a"));
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown(QStringLiteral("a")));
  VisitRecord signedRecord;
  signedRecord.id = QStringLiteral("w1");
  signedRecord.appointmentId = QStringLiteral("a");
  signedRecord.status = QStringLiteral("signed");
  ASSERT_TRUE(settle([&] { return fakeWrapups.current != nullptr; }));
  fakeWrapups.current->publish({signedRecord});
  ASSERT_TRUE(settle([&] {
    return chipLabels(page->cardItem(QStringLiteral("a"))) == (QStringList{"Ask", "Wrapped up"});
  })) << chipLabels(page->cardItem(QStringLiteral("a"))).join(u',').toStdString();

  BoardCardList* list = page->cardList(QStringLiteral("a"));
  ASSERT_TRUE(list);
  QAccessibleInterface* listed = QAccessible::queryAccessibleInterface(list);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->role(), QAccessible::List);
  ASSERT_EQ(listed->childCount(), 1);
  QAccessibleInterface* card = listed->child(0);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->role(), QAccessible::ListItem);
  EXPECT_EQ(card->parent(), listed);
  EXPECT_TRUE(card->text(QAccessible::Name).contains(page->cardItem(QStringLiteral("a"))->name));
  EXPECT_TRUE(card->text(QAccessible::Name).contains(u"Ask")) << "a chip that opens nothing is read with the card";
  EXPECT_EQ(card->text(QAccessible::Description), QStringLiteral("Mark as Arrived"));
  ASSERT_EQ(card->childCount(), 2);
  QAccessibleInterface* more = card->child(0);
  QAccessibleInterface* chip = card->child(1);
  ASSERT_TRUE(more && chip);
  for (QAccessibleInterface* button : {more, chip}) {
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->parent(), card);
    EXPECT_TRUE(card->rect().contains(button->rect()));
    ASSERT_TRUE(button->actionInterface());
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  }
  EXPECT_EQ(more->text(QAccessible::Name), QStringLiteral("Change status"));
  EXPECT_EQ(chip->text(QAccessible::Name), QStringLiteral("Wrapped up"));
  EXPECT_EQ(card->indexOfChild(chip), 1);
  const QRect chipOnScreen = chip->rect();
  EXPECT_EQ(card->childAt(chipOnScreen.center().x(), chipOnScreen.center().y()), chip);

  // The chip's press opens the wrap-up, as a tap on it does.
  chip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(settle([&] { return fakeWrapups.opened == QStringList{"a"}; }));
  // The "more" button's opens the status sheet.
  more->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  BoardStatusSheet* sheet = nullptr;
  ASSERT_TRUE(settle([&] { return (sheet = openSheet()) != nullptr; }));
  QTest::keyClick(sheet->window(), Qt::Key_Escape);
  ASSERT_TRUE(settle([] { return openSheet() == nullptr; }));
  EXPECT_EQ(statusOf("a"), QStringLiteral("scheduled"));
  // The card's own press takes its step.
  card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(settle([&] { return statusOf("a") == u"arrived"; }));
}

// Without the interview and wrap-up features the watchers keep their empty
// values and the cards show no badge.
TEST_F(FlowBoardPageTest, WithoutTheInterviewAndWrapupFeaturesTheCardsShowNoBadge) {
  addVisit(QStringLiteral("a"));
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown(QStringLiteral("a")));
  EXPECT_FALSE(page->dayInterviews()->available());
  EXPECT_FALSE(page->interviewModes()->available());
  EXPECT_FALSE(page->dayWrapups()->available());
  EXPECT_TRUE(page->dayWrapups()->value().isEmpty());
  EXPECT_TRUE(chipLabels(page->cardItem(QStringLiteral("a"))).isEmpty());
}

// A refresh of the day shown keeps its cards on the board until the new list
// is in, and makes them once, from that list: making them again from the list
// already shown cost a new list of 150 visits a whole pass over the cards.
TEST_F(FlowBoardPageTest, ARefreshMakesTheCardsOnceFromTheNewList) {
  addVisit(QStringLiteral("a"));
  FlowBoardPage* page = open();
  ASSERT_TRUE(cardOnceShown(QStringLiteral("a")));
  const int shown = page->listsShown();
  int before = 0, after = 0;
  QObject::connect(page, &FlowBoardPage::drawn, page, [&] { ++(page->listsShown() == shown ? before : after); });
  page->refresh();
  EXPECT_EQ(page->bodyState(), u"board");
  EXPECT_TRUE(page->cardItem(QStringLiteral("a")).has_value());
  ASSERT_TRUE(settle([&] { return page->listsShown() > shown; }));
  EXPECT_EQ(before, 0) << "the cards of the list already shown were made again";
  EXPECT_GE(after, 1);
  EXPECT_TRUE(page->cardItem(QStringLiteral("a")).has_value());
}

}  // namespace
}  // namespace qiv::test
