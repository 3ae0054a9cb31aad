#include "core/errors/app_error_kind.h"
#include "l10n/app_localizations.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/comms_text.h"
#include "uikit/feedback/error_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QTest>

namespace qiv {
namespace {

class FeedbackTest : public testing::Test {
 protected:
  void SetUp() override {
    page.setLocale(QLocale(QLocale::English));
    page.resize(800, 600);
    page.show();
  }
  void TearDown() override { AccessibleNavigation::overrideForTesting(std::nullopt); }
  QWidget page;
};

TEST_F(FeedbackTest, DialogGetsTheFloatingCardAndPageGetsASnackBar) {
  QDialog dialog(&page);
  dialog.resize(400, 300);
  dialog.show();
  auto* inside = new QWidget(&dialog);
  showAppNotice(inside, "Saved");
  ASSERT_NE(OverlayNotice::current(), nullptr);
  EXPECT_EQ(OverlayNotice::current()->parentWidget(), &dialog);
  EXPECT_EQ(OverlayNotice::current()->pos(), QPoint(16, 16));
  EXPECT_EQ(OverlayNotice::current()->width(), 400 - 32);

  showAppNotice(&page, "First");
  showAppNotice(&page, "Second");
  SnackBarHost* host = SnackBarHost::of(&page);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, "First");
  EXPECT_EQ(host->queued(), 1);
  host->current()->close(false);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, "Second");
}

TEST_F(FeedbackTest, ANewerFloatingCardSurvivesTheOlderOnesTimer) {
  QDialog dialog(&page);
  dialog.show();
  showAppNotice(&dialog, "Old", std::nullopt, std::nullopt, 30);
  QPointer<NoticeCard> old = OverlayNotice::current();
  showAppNotice(&dialog, "New", std::nullopt, std::nullopt, 5000);
  NoticeCard* fresh = OverlayNotice::current();
  EXPECT_NE(old.data(), fresh);
  EXPECT_TRUE(!old || !old->isVisible());  // removed at once, no fade
  QTest::qWait(400);
  EXPECT_EQ(OverlayNotice::current(), fresh);
  EXPECT_TRUE(fresh->isVisible());
}

TEST_F(FeedbackTest, TappingTheCardOrItsActionCloses) {
  QDialog dialog(&page);
  dialog.show();
  int undone = 0;
  showAppNotice(&dialog, "Deleted", NoticeAction{"Undo", [&] { ++undone; }});
  NoticeCard* card = OverlayNotice::current();
  ASSERT_NE(card->actionButton(), nullptr);
  QTest::mouseClick(card->actionButton(), Qt::LeftButton);
  EXPECT_EQ(undone, 1);
  EXPECT_TRUE(card->closing());
  QTRY_COMPARE_WITH_TIMEOUT(OverlayNotice::current(), nullptr, 2000);
}

// A notice with an action ("Print receipt") stays long enough to reach, and
// never leaves from under the pointer: the click meant for it would land on
// the card beneath.
TEST_F(FeedbackTest, ANoticeWithAnActionWaitsForThePointerOverIt) {
  AccessibleNavigation::overrideForTesting(false);
  const struct {
    bool action;
    int shortestMs;
  } cases[] = {{true, 8000}, {false, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action ? "with an action" : "without");
    QDialog dialog(&page);
    dialog.show();
    QCursor::setPos(dialog.mapToGlobal(QPoint(-50, -50)));
    showAppNotice(&dialog, "Payment recorded",
                  c.action ? std::optional(NoticeAction{"Print receipt", [] {}}) : std::nullopt, std::nullopt, 3000);
    NoticeCard* card = OverlayNotice::current();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->countingDown());
    EXPECT_EQ(card->countdownMs(), c.shortestMs);
    // A pointer resting where the card came up holds nothing.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(card->countingDown());
    // Brought to it, it holds the card.
    QCursor::setPos(card->mapToGlobal(QPoint(6, 6)));
    QApplication::sendEvent(card, &enter);
    EXPECT_FALSE(card->countingDown()) << "held while the pointer is over it";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_TRUE(card->countingDown());
    EXPECT_FALSE(card->closing());
    card->close(false);
  }
}

TEST_F(FeedbackTest, AnActionPersistsOnlyUnderAccessibleNavigation) {
  const struct {
    bool navigation;
    bool action;
    bool persist;
    bool expected;
  } cases[] = {
      {false, true, false, false}, {true, true, false, true}, {true, false, false, false}, {false, false, true, true}};
  for (const auto& c : cases) {
    AccessibleNavigation::overrideForTesting(c.navigation);
    NoticeRequest r{.message = "x",
                    .action = c.action ? std::optional(NoticeAction{"Undo", [] {}}) : std::nullopt,
                    .durationMs = 10,
                    .persist = c.persist};
    NoticeCard card(r, &page);
    EXPECT_EQ(card.persists(), c.expected);
    EXPECT_EQ(snackPersists(&page, c.action), c.navigation && c.action);
  }
}

// An "Undo" bound to the page that offered it: it goes when the page goes or
// is hidden, from the screen or from the queue, and never takes a later
// notice of another screen with it.
TEST_F(FeedbackTest, ABoundNoticeGoesWithItsOwnerAndOnlyItself) {
  SnackBarHost* host = SnackBarHost::of(&page);
  const auto shown = [&] { return host->current() ? host->current()->request().message : QString(); };
  NoticeRequest undo{.message = "Procedure completed", .action = NoticeAction{"Undo", [] {}}, .durationMs = 8000};
  struct Case {
    const char* name;
    bool queuedBehindAnother;
    bool laterNoticeOnScreen;  // the bound one closed already; another screen's notice shows
    bool hideInsteadOfDestroy;
  } cases[] = {{"showing", false, false, false},
               {"queued", true, false, false},
               {"gone already", false, true, false},
               {"owner hidden", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host->clear();
    ASSERT_EQ(host->current(), nullptr);
    auto owner = std::make_unique<QWidget>(&page);
    owner->show();
    if (c.queuedBehindAnother) showAppNotice(&page, "Saved elsewhere");
    QPointer<BoundNotice> bound = BoundNotice::show(owner.get(), undo, {owner.get()});
    ASSERT_TRUE(bound);
    if (c.laterNoticeOnScreen) {
      host->current()->close(false);
      showAppNotice(&page, "Another screen's notice");
    }
    EXPECT_EQ(host->queued() + (host->current() ? 1 : 0), c.queuedBehindAnother ? 2 : 1);
    if (c.hideInsteadOfDestroy) owner->hide();
    else owner.reset();
    EXPECT_EQ(host->queued(), 0);
    EXPECT_EQ(shown(), c.queuedBehindAnother   ? u"Saved elsewhere"
                       : c.laterNoticeOnScreen ? u"Another screen's notice"
                                               : u"");
    QTRY_VERIFY_WITH_TIMEOUT(!bound, 2000);  // the handle does not outlive its notice
  }
}

TEST_F(FeedbackTest, ClearingAWindowsNoticesEmptiesItsQueue) {
  SnackBarHost* host = SnackBarHost::of(&page);
  showAppNotice(&page, "One");
  showAppNotice(&page, "Two");
  showAppNotice(&page, "Three");
  clearAppNotices(&page);
  EXPECT_EQ(host->current(), nullptr);
  EXPECT_EQ(host->queued(), 0);
  showAppNotice(&page, "Four");
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, u"Four");
  host->clear();
}

TEST_F(FeedbackTest, ErrorTextsByKindAndOnlyQueuedChangesPromiseARetry) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const AppException timeout("TimeoutException after 0:00:10");
  EXPECT_EQ(appErrorMessage(en, &timeout, FailedChange::queuedForRetry),
            "No connection — that change could not be sent. It will be saved and retried.");
  EXPECT_FALSE(appErrorMessage(en, &timeout).contains("retried"));
  const SettingsNotReadyException notReady;
  EXPECT_EQ(appErrorMessage(en, &notReady), "Settings are still loading — try again in a moment.");
  const AppException disk("disk I/O error");
  EXPECT_EQ(appErrorMessage(en, &disk, FailedChange::queuedForRetry),
            "Something went wrong and the change was not saved. Please try again.");
  EXPECT_EQ(appErrorMessage(en, static_cast<const std::exception*>(nullptr)), en.errorGeneric());

  showAppError(&page, &timeout, FailedChange::queuedForRetry);
  SnackBarHost* host = SnackBarHost::of(&page);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().background, OrvaneThemeX::mc(&page).danger);
  EXPECT_EQ(host->current()->request().durationMs, 4000);
  EXPECT_FALSE(host->current()->request().action);
}

TEST_F(FeedbackTest, ErrorViewRetryButton) {
  ErrorView noHandler("Failed", {}, "Try");
  EXPECT_EQ(noHandler.retryButton(), nullptr);
  int retried = 0;
  QWidget fa;
  fa.setLocale(QLocale(QLocale::Persian));
  auto* view = new ErrorView(
      "Failed", [&] { ++retried; }, {}, &fa);
  ASSERT_NE(view->retryButton(), nullptr);
  EXPECT_EQ(view->retryButton()->text(), QStringLiteral("تلاش دوباره"));
  fa.show();
  QTest::mouseClick(view->retryButton(), Qt::LeftButton);
  EXPECT_EQ(retried, 1);
  ErrorView labelled(
      "Failed", [] {}, "Reload");
  EXPECT_EQ(labelled.retryButton()->text(), "Reload");
}

TEST(CommsTextTest, ChannelMattersOnlyForBadAddressAndOther) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  const auto& fa = lookupAppLocalizations(QLocale(QLocale::Persian));
  EXPECT_EQ(commsFailureText(en, CommsFailure::badAddress, PatientChannel::telegram),
            "This Telegram ID can't be used. Check it on the patient's record.");
  EXPECT_EQ(commsFailureText(en, CommsFailure::other, PatientChannel::sms), "Couldn't send the SMS.");
  EXPECT_EQ(commsFailureText(en, CommsFailure::dailyCap, PatientChannel::sms),
            commsFailureText(en, CommsFailure::dailyCap, PatientChannel::email));
  EXPECT_EQ(commsFailureText(fa, CommsFailure::other, PatientChannel::email), QStringLiteral("ارسال ایمیل ممکن نشد."));
  EXPECT_EQ(CommsChannelText::sendNow(en, PatientChannel::telegram), "Send Telegram now");
  EXPECT_EQ(CommsChannelText::noAddress(fa, PatientChannel::sms),
            QStringLiteral("شمارهٔ موبایلی برای این بیمار ثبت نشده است."));
}

}  // namespace
}  // namespace qiv
