#include "uikit/theme/orvane_theme_x.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/empty/sync_status_feed.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qiv {
namespace {

EmptyState::Options basic() {
  EmptyState::Options o;
  o.title = "No patients yet";
  return o;
}

class EmptyStateTest : public testing::Test {
 protected:
  void SetUp() override {
    page.setLocale(QLocale(QLocale::English));
    page.resize(900, 700);
    SyncStatusFeed::instance().publish({});
  }
  void TearDown() override {
    SyncStatusFeed::instance().publish({});
    BookGate::setAccessCheck({});
  }
  QWidget page;
};

TEST_F(EmptyStateTest, ButtonsNeedLabelAndHandler) {
  auto o = basic();
  o.actionLabel = "Add patient";
  EmptyState labelOnly(o);
  EXPECT_EQ(labelOnly.primaryButton(), nullptr);
  o.actionLabel.clear();
  o.onAction = [] {};
  EmptyState handlerOnly(o);
  EXPECT_EQ(handlerOnly.primaryButton(), nullptr);
  o.actionLabel = "Add patient";
  o.secondaryLabel = "Import";
  int pressed = 0;
  o.onSecondary = [&] { ++pressed; };
  EmptyState both(o);
  ASSERT_NE(both.primaryButton(), nullptr);
  ASSERT_NE(both.secondaryButton(), nullptr);
  EXPECT_EQ(both.secondaryButton()->variant(), OrvaneButton::Variant::text);
  o.actionBusy = true;
  EmptyState busy(o);
  EXPECT_FALSE(busy.primaryButton()->isEnabled());
}

TEST_F(EmptyStateTest, PageActionHidesTheFramesButtonUntilTheLastOneLeaves) {
  auto* scope = new EmptyActionScope(nullptr, &page);
  auto* body = static_cast<QVBoxLayout*>(scope->layout());
  auto* fab = new QPushButton("Add");
  QWidget* wrapped = EmptyActionScope::button(fab);
  body->addWidget(wrapped);
  auto o = basic();
  o.actionLabel = "Add";
  o.onAction = [] {};
  o.pageAction = true;
  auto* first = new EmptyState(o, scope);
  auto* second = new EmptyState(o, scope);
  body->addWidget(first);
  body->addWidget(second);
  page.show();
  QTRY_COMPARE(scope->count(), 2);
  EXPECT_FALSE(fab->isVisible());
  EXPECT_EQ(first->primaryButton()->objectName(), "empty-state-page-add");
  delete first;
  QTRY_COMPARE(scope->count(), 1);
  EXPECT_FALSE(fab->isVisible());
  second->hide();
  QTRY_COMPARE(scope->count(), 0);
  EXPECT_TRUE(fab->isVisible());

  EXPECT_EQ(EmptyActionScope::button(nullptr), nullptr);
  QWidget outside;
  auto* lone = new QPushButton("Add");
  (new QVBoxLayout(&outside))->addWidget(EmptyActionScope::button(lone));
  outside.show();
  EXPECT_TRUE(lone->isVisible());
}

TEST_F(EmptyStateTest, DownloadingStateFollowsTheFirstSync) {
  auto o = basic();
  o.syncTable = "appointments";
  auto* empty = new EmptyState(o, &page);
  page.show();
  EXPECT_FALSE(empty->showsDownloading());  // idle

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

  s.lastSyncThisRun = DateTime::utc(2026, 1, 1);
  s.refusedTables = {"appointments"};
  SyncStatusFeed::instance().publish(s);
  EXPECT_TRUE(empty->showsDownloading());  // its pull was refused
  s.refusedTables.clear();
  SyncStatusFeed::instance().publish(s);
  EXPECT_FALSE(empty->showsDownloading());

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
  QTest::mouseClick(card->bookButton(), Qt::LeftButton);
  EXPECT_TRUE(opened.isEmpty());
  SnackBarHost* host = SnackBarHost::of(&page);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, "Your role can't book appointments. Ask an owner or manager.");
  EXPECT_FALSE(card->bookButton()->accessibleDescription().isEmpty());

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
