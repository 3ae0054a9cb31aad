/*
 * Checks the empty-state panel, the scope that hides a page's own add button while a panel offers
 * the same action, and the empty day card with its booking gate. Panels are driven through setters
 * and by publishing states to the shared SyncStatusFeed, then read back through their buttons,
 * signals, child widgets and painted text. The feed and the access check of BookGate outlive a
 * single test, so the fixture puts both back. Counts kept by the scope are awaited with QTRY
 * macros because they may settle in a later turn of the event loop.
 */
#include "uikit/empty/empty_state.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/sync_status_feed.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/theme/orvane_theme_x.h"

#include "support/painted_text.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <map>

namespace qiv {
namespace {

class EmptyStateTest : public testing::Test {
 protected:
  void SetUp() override {
    page.setLocale(QLocale(QLocale::English));
    page.resize(900, 700);
    SyncStatusFeed::instance().publish({});
  }
  // Runs while the page member still exists, so panels on it receive this last state too. Without
  // the reset, a refusing access check or a syncing state would carry over into the next test.
  void TearDown() override {
    SyncStatusFeed::instance().publish({});
    BookGate::setAccessCheck({});
  }
  QWidget page;
};

TEST_F(EmptyStateTest, ActionsAreOfferedWhileTheirLabelIsSetAndUpdateInPlace) {
  auto* empty = new EmptyState("No patients yet", &page);
  page.show();
  EXPECT_EQ(empty->primaryButton(), nullptr);
  EXPECT_EQ(empty->secondaryButton(), nullptr);
  QSignalSpy added(empty, &EmptyState::actionTriggered);
  QSignalSpy imported(empty, &EmptyState::secondaryTriggered);
  empty->setActionLabel("Add patient");
  empty->setSecondaryLabel("Import");
  // The pointer is kept to prove further down that turning busy on and off acts on this same
  // button and does not build a new one.
  OrvaneButton* primary = empty->primaryButton();
  ASSERT_NE(primary, nullptr);
  ASSERT_NE(empty->secondaryButton(), nullptr);
  EXPECT_EQ(empty->secondaryButton()->variant(), OrvaneButton::Variant::text);
  QTRY_VERIFY(primary->isVisible());
  QTest::mouseClick(primary, Qt::LeftButton);
  QTest::mouseClick(empty->secondaryButton(), Qt::LeftButton);
  EXPECT_EQ(added.count(), 1);
  EXPECT_EQ(imported.count(), 1);

  // Busy: the same button, in place, taking no taps.
  empty->setActionBusy(true);
  EXPECT_EQ(empty->primaryButton(), primary);
  EXPECT_FALSE(primary->isEnabled());
  QTest::mouseClick(primary, Qt::LeftButton);
  EXPECT_EQ(added.count(), 1);
  empty->setActionBusy(false);
  EXPECT_TRUE(primary->isEnabled());
  // An empty label withdraws the action: the accessor returns null at once, and the old button is
  // no longer visible.
  empty->setActionLabel({});
  EXPECT_EQ(empty->primaryButton(), nullptr);
  EXPECT_FALSE(primary->isVisible());
}

TEST_F(EmptyStateTest, ANewSearchRetitlesThePanelWithoutRebuildingIt) {
  auto* empty = new EmptyState("No patients yet");
  // Set before it is shown (as a page builds it): the column makes room for the picture.
  empty->setIllustration(AppIllustrationKind::patients);
  (new QVBoxLayout(&page))->addWidget(empty);
  page.show();
  auto* picture = empty->panel()->findChild<AppIllustration*>();
  ASSERT_NE(picture, nullptr);
  EXPECT_GE(picture->parentWidget()->width(), picture->width());  // at once, as a screenshot sees it
  QSignalSpy titles(empty, &EmptyState::titleChanged);
  QSignalSpy messages(empty, &EmptyState::messageChanged);
  // A snapshot of the child pointers. Comparing it after the new titles shows that no widget was
  // added, removed or replaced.
  const QList<QWidget*> children = empty->panel()->findChildren<QWidget*>();
  // The centred column inside the panel's scroll area.
  QWidget* column = picture->parentWidget();
  // Height with a title and no message, used as the baseline: a message must make the column
  // taller, and clearing it must bring back exactly this height.
  const int plain = column->sizeHint().height();
  // "Sara" comes twice on purpose. The title changes for "Ali" and for the first "Sara", so
  // titleChanged fires 2 times in 3 passes; the message is the same in each pass and fires once.
  for (const QString& query : {QStringLiteral("Ali"), QStringLiteral("Sara"), QStringLiteral("Sara")}) {
    empty->setTitle(QStringLiteral("No match for \"%1\"").arg(query));
    empty->setMessage(QStringLiteral("Check the spelling or search by phone."));
  }
  EXPECT_EQ(titles.count(), 2);
  EXPECT_EQ(messages.count(), 1);
  EXPECT_EQ(empty->title(), "No match for \"Sara\"");
  EXPECT_EQ(empty->panel()->findChildren<QWidget*>(), children);  // the same children
  EXPECT_GT(column->sizeHint().height(), plain);
  empty->setMessage({});
  EXPECT_EQ(column->sizeHint().height(), plain);
  // setProperty() returns true just for a property declared on the class, so this also proves that
  // title is one; a dynamic property would return false.
  EXPECT_TRUE(empty->setProperty("title", QStringLiteral("No patients yet")));
  EXPECT_EQ(titles.count(), 3);
}

TEST_F(EmptyStateTest, PageActionHidesTheFramesButtonUntilTheLastOneLeaves) {
  auto* scope = new EmptyActionScope(nullptr, &page);
  auto* body = static_cast<QVBoxLayout*>(scope->layout());
  auto* fab = new QPushButton("Add");
  // The wrapped widget goes into the layout, while the checks below look at the button inside it.
  QWidget* wrapped = EmptyActionScope::button(fab);
  body->addWidget(wrapped);
  auto* first = new EmptyState("No patients yet", scope);
  auto* second = new EmptyState("No patients yet", scope);
  for (EmptyState* e : {first, second}) {
    e->setActionLabel("Add");
    e->setPageAction(true);
  }
  body->addWidget(first);
  body->addWidget(second);
  page.show();
  // The count runs 2, then 1 after the first panel is deleted, 2 and 1 again as the third becomes
  // a page action and stops being one, and 0 when the second is hidden. The page's button returns
  // at 0 and not before.
  QTRY_COMPARE(scope->count(), 2);
  EXPECT_FALSE(fab->isVisible());
  EXPECT_EQ(first->primaryButton()->objectName(), "empty-state-page-add");
  delete first;
  QTRY_COMPARE(scope->count(), 1);
  // Turned into a page action while on screen: it counts at once.
  auto* third = new EmptyState("No patients yet", scope);
  body->addWidget(third);
  third->setActionLabel("Add");
  QTRY_VERIFY(third->primaryButton()->isVisible());
  third->setPageAction(true);
  QTRY_COMPARE(scope->count(), 2);
  third->setPageAction(false);
  QTRY_COMPARE(scope->count(), 1);
  // The third panel is no page action any more, so deleting it leaves the count at 1 and the
  // button hidden.
  delete third;
  EXPECT_FALSE(fab->isVisible());
  // Hiding is enough to leave the count; the panel need not be destroyed.
  second->hide();
  QTRY_COMPARE(scope->count(), 0);
  EXPECT_TRUE(fab->isVisible());

  EXPECT_EQ(EmptyActionScope::button(nullptr), nullptr);
  // With no scope above it, a wrapped button has nothing to hide it and simply stays visible.
  QWidget outside;
  auto* lone = new QPushButton("Add");
  (new QVBoxLayout(&outside))->addWidget(EmptyActionScope::button(lone));
  outside.show();
  EXPECT_TRUE(lone->isVisible());
}

// However narrow the panel, a wrapped title or message keeps two words on
// its last line, in either language, and reads back as it was given.
TEST_F(EmptyStateTest, AWrappedTitleOrMessageNeverEndsWithOneWordAlone) {
  struct Case {
    QString title, message;
    Qt::LayoutDirection direction;
  };
  const Case cases[] = {
      {QStringLiteral("هنوز بیماری برچسب نخورده است"),
       QStringLiteral("روی پروندهٔ بیمار به او برچسب بزنید تا اینجا شمرده شود."), Qt::RightToLeft},
      {QStringLiteral("No tagged patients yet"),
       QStringLiteral("Tag a patient on their profile and the tag is counted here."), Qt::LeftToRight},
  };
  for (const Case& c : cases) {
    QWidget host;
    host.setLayoutDirection(c.direction);
    auto* layout = new QVBoxLayout(&host);
    auto* empty = new EmptyState(c.title);
    empty->setMessage(c.message);
    layout->addWidget(empty);
    host.show();
    EXPECT_EQ(empty->title(), c.title);
    EXPECT_EQ(empty->message(), c.message);
    for (const QString& text : {c.title, c.message}) {
      QLabel* label = nullptr;
      // The label may hold no-break spaces where the given text has plain ones, so they are turned
      // back before comparing. Matching the raw text would miss such a label.
      for (QLabel* l : empty->findChildren<QLabel*>())
        if (QString(l->text()).replace(QChar(0x00A0), u' ') == text) label = l;
      ASSERT_TRUE(label) << text.toStdString();
      // Counts the widths at which the text took more than one line. If it stayed at zero, the
      // check on the last line would have proved nothing.
      int wrapped = 0;
      // Steps of 3 from 120 to 600 give 161 widths, enough to move the line breaks through many
      // positions.
      for (int width = 120; width <= 600; width += 3) {
        host.resize(width, 700);
        test::settleEvents();
        // Runs are grouped by their rounded vertical position, since one line may be painted in
        // several pieces. The map is ordered by that position, so its last entry is the lowest
        // line.
        std::map<int, QString> lines;
        for (const test::PaintedRun& r : test::paintedRuns([&](QPainter& p) { label->render(&p); }, label->size()))
          lines[int(std::lround(r.at.y()))] += r.text + u' ';
        ASSERT_FALSE(lines.empty());
        if (lines.size() > 1) ++wrapped;
        // The no-break space is named beside \s so that two words joined by one count as two.
        // Otherwise a correctly kept pair would look like a single word.
        const QStringList last =
            lines.rbegin()->second.split(QRegularExpression(QStringLiteral("[\\s\\x{00A0}]+")), Qt::SkipEmptyParts);
        EXPECT_GE(last.size(), 2) << width << " px: the last line of \"" << text.toStdString() << "\" is "
                                  << lines.rbegin()->second.toStdString();
      }
      EXPECT_GT(wrapped, 0) << "no width wrapped \"" << text.toStdString() << "\": the case shows nothing";
    }
  }
}

TEST_F(EmptyStateTest, DownloadingStateFollowsTheFirstSync) {
  auto* empty = new EmptyState("No appointments yet", &page);
  empty->setSyncTable("appointments");
  page.show();
  EXPECT_FALSE(empty->showsDownloading());  // idle

  // The same state is changed and published step by step, so each check differs from the one
  // before by the fields set just above it.
  SyncFeedState s;
  s.phase = SyncFeedPhase::syncing;
  SyncStatusFeed::instance().publish(s);
  EXPECT_TRUE(empty->showsDownloading());
  EXPECT_TRUE(empty->downloadingSpins());
  EXPECT_EQ(empty->downloadingTitle(), "Downloading your clinic…");
  EXPECT_EQ(empty->downloadingMessage(), "Your records appear here as they arrive.");

  s.phase = SyncFeedPhase::offline;
  SyncStatusFeed::instance().publish(s);
  EXPECT_FALSE(empty->downloadingSpins());
  EXPECT_TRUE(empty->downloadingMessage().startsWith("Not downloaded yet"));

  // A sync completed in this run would normally end the downloading state, but a table listed as
  // refused still has no data of its own. Clearing the list ends it.
  s.lastSyncThisRun = DateTime::utc(2026, 1, 1);
  s.refusedTables = {"appointments"};
  SyncStatusFeed::instance().publish(s);
  EXPECT_TRUE(empty->showsDownloading());  // its pull was refused
  s.refusedTables.clear();
  SyncStatusFeed::instance().publish(s);
  EXPECT_FALSE(empty->showsDownloading());

  // A fresh state, so that savedLastSync stands alone: a sync remembered from before is enough to
  // keep the downloading text away even while syncing.
  SyncFeedState earlier;
  earlier.phase = SyncFeedPhase::syncing;
  earlier.savedLastSync = DateTime::utc(2026, 1, 1);
  SyncStatusFeed::instance().publish(earlier);
  EXPECT_FALSE(empty->showsDownloading());
}

TEST_F(EmptyStateTest, DayCardExplainsARefusalAndOpensNothing) {
  QStringList opened;
  BookGate::setAccessCheck([](const QString&) { return false; });
  auto* card = new EmptyDayCard([&](const QString& l) { opened << l; }, &page);
  page.show();
  // The button still takes the click when booking is refused, because the click is what brings up
  // the explanation.
  QTest::mouseClick(card->bookButton(), Qt::LeftButton);
  EXPECT_TRUE(opened.isEmpty());
  SnackBarHost* host = SnackBarHost::of(&page);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, "Your role can't book appointments. Ask an owner or manager.");
  EXPECT_FALSE(card->bookButton()->accessibleDescription().isEmpty());

  // The check is replaced after the card was built and still takes effect, so the gate is asked
  // again later and not just at construction. The waitlist opens too, although this check accepts
  // no surface but "schedule.new".
  BookGate::setAccessCheck([](const QString& surface) { return surface == "schedule.new"; });
  QTest::mouseClick(card->bookButton(), Qt::LeftButton);
  QTest::mouseClick(card->waitlistButton(), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList({"/schedule/new", "/waitlist"}));

  card->resize(600, 200);
  EXPECT_FALSE(card->buttonsWrapped());
  card->resize(180, 260);
  EXPECT_TRUE(card->buttonsWrapped());
}

}  // namespace
}  // namespace qiv
