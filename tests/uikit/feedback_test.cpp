/*
 * Checks how notices, errors and message failures reach the user. showAppNotice() puts a floating
 * card in a dialog and a snack bar on a page, where SnackBarHost shows one card at a time and
 * queues the others; showAppError() goes through the same host. The tests follow a card from its
 * showing through closing, when it fades, to its closed signal, and cover timers, the pointer,
 * queueing and a notice bound to an owner. The rest compares the wording for each kind of error
 * and channel.
 */
#include "core/errors/app_error_kind.h"
#include "l10n/app_localizations.h"
#include "support/sync/virtual_timers.h"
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
#include <QSignalSpy>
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
  // The override is static and would otherwise decide how long notices stay in the tests that
  // follow.
  void TearDown() override { AccessibleNavigation::overrideForTesting(std::nullopt); }
  QWidget page;
};

TEST_F(FeedbackTest, DialogGetsTheFloatingCardAndPageGetsASnackBar) {
  QDialog dialog(&page);
  dialog.resize(400, 300);
  dialog.show();
  // The notice is requested from a widget inside the dialog, yet the card's parent is the dialog
  // itself.
  auto* inside = new QWidget(&dialog);
  showAppNotice(inside, "Saved");
  ASSERT_NE(OverlayNotice::current(), nullptr);
  EXPECT_EQ(OverlayNotice::current()->parentWidget(), &dialog);
  EXPECT_EQ(OverlayNotice::current()->pos(), QPoint(16, 16));
  // A margin of 16 on both sides leaves 400 - 32 = 368.
  EXPECT_EQ(OverlayNotice::current()->width(), 400 - 32);

  showAppNotice(&page, "First");
  showAppNotice(&page, "Second");
  SnackBarHost* host = SnackBarHost::of(&page);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, "First");
  EXPECT_EQ(host->queued(), 1);
  // After close(false) the next notice is current as soon as the call returns, so no waiting is
  // needed here.
  host->current()->close(false);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, "Second");
}

TEST_F(FeedbackTest, ANewerFloatingCardSurvivesTheOlderOnesTimer) {
  QDialog dialog(&page);
  dialog.show();
  // The old card is due after 30 ms and the wait below lasts 400 ms, so its timer would have had
  // time to fire and take the new card away.
  showAppNotice(&dialog, "Old", std::nullopt, std::nullopt, 30);
  // A QPointer, because the old card may be destroyed when the new one replaces it; it then reads
  // as null instead of dangling.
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
  // Closing starts with the click, but the card stays current until it has gone, so the check that
  // follows waits for it.
  EXPECT_TRUE(card->closing());
  QTRY_COMPARE_WITH_TIMEOUT(OverlayNotice::current(), nullptr, 2000);
}

// What lies under the snack bars: a card list whose click opens an editor.
class Beneath : public QWidget {
 public:
  using QWidget::QWidget;
  // Presses and releases are counted separately, so a full click adds 2. The test needs it to stay
  // at 0.
  int clicks = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++clicks; }
  void mouseReleaseEvent(QMouseEvent*) override { ++clicks; }
};

// Moves the pointer as a hand does: the platform tells the window, and Qt
// the widgets it enters and leaves.
void pointTo(QPoint global) {
  QCursor::setPos(global);
  // The enter and leave events must be delivered before the caller looks at the card or advances
  // its time.
  QCoreApplication::processEvents();
}

// A notice with an action ("Undo", "Print receipt") stays 8 s, and never
// leaves from under the pointer, whether brought to it or resting where the
// card came up: the click meant for it would land on the card beneath. A
// pointer that reaches it while it fades brings it back.
TEST_F(FeedbackTest, ANoticeWithAnActionStaysEightSecondsAndHoldsUnderAPointer) {
  // Under accessible navigation a notice with an action persists, which would hide the 8 second
  // limit, so it is switched off whatever the machine reports.
  AccessibleNavigation::overrideForTesting(false);
  using namespace std::chrono_literals;
  enum class Pointer { away, restingBefore, broughtAt5s, reachesItFading };
  const struct {
    const char* name;
    bool action;
    Pointer pointer;
    int goneAfterMs;  // from its showing; 0: still there after a minute
  } cases[] = {
      {"with an action, pointer away", true, Pointer::away, 8000},
      {"without, pointer away", false, Pointer::away, 3000},
      {"pointer resting where it comes up", true, Pointer::restingBefore, 0},
      {"pointer brought to it", true, Pointer::broughtAt5s, 0},
      {"pointer reaching it as it fades", true, Pointer::reachesItFading, 0},
      {"without an action, pointer resting", false, Pointer::restingBefore, 0},
  };
  auto* beneath = new Beneath(&page);
  // Covers the whole page, so a click that misses the card is counted.
  beneath->setGeometry(page.rect());
  beneath->show();
  SnackBarHost* host = SnackBarHost::of(&page);
  // Where the snack bar stands: the middle of the page's foot.
  const QPoint onTheCard = page.mapToGlobal(QPoint(page.width() / 2, page.height() - 40));
  const QPoint away = page.mapToGlobal(QPoint(20, 20));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own clock, and the override lasts for one pass of the loop. A minute on
    // screen then takes no real time.
    auto timers = std::make_shared<test::VirtualTimers>(DateTime::utc(2026, 3, 2, 9, 0));
    NoticeTimersOverride virtualTime(timers);
    beneath->clicks = 0;
    // The previous case may have left the pointer on the card's place, so it is moved away first.
    // For restingBefore it must be back there before the card comes up, as no movement follows.
    pointTo(away);
    if (c.pointer == Pointer::restingBefore) pointTo(onTheCard);
    int undone = 0;
    // The call asks for 3000 ms in every case. Without an action the card goes at 3000, while an
    // action stretches the stay to 8000.
    showAppNotice(&page, "Removed from tooth 36",
                  c.action ? std::optional(NoticeAction{"Undo", [&] { ++undone; }}) : std::nullopt, std::nullopt, 3000);
    QPointer<NoticeCard> card = host->current();
    ASSERT_TRUE(card);
    QCoreApplication::processEvents();
    // Guards the test itself: if the chosen point were not over the host, the pointer cases would
    // check nothing.
    ASSERT_TRUE(host->geometry().contains(page.mapFromGlobal(onTheCard)));
    // Takes a time since the showing and advances the clock by the difference: after at(5s),
    // at(60s) adds 55 s. The times must therefore not go backwards within a case.
    const auto at = [&](std::chrono::milliseconds sinceShown, std::chrono::milliseconds& now) {
      timers->advance(sinceShown - now);
      now = sinceShown;
    };
    std::chrono::milliseconds now{0};
    if (c.pointer == Pointer::broughtAt5s) {
      at(5s, now);
      pointTo(onTheCard);
    }
    if (c.goneAfterMs) {
      // Brackets the limit: at 7900 ms the card is still open and at 8000 ms it is closing. The
      // closed signal comes once the fade is over, at most 200 ms later.
      at(std::chrono::milliseconds(c.goneAfterMs - 100), now);
      EXPECT_FALSE(card->closing()) << "gone early";
      at(std::chrono::milliseconds(c.goneAfterMs), now);
      EXPECT_TRUE(card->closing());
      QSignalSpy closed(card.data(), &NoticeCard::closed);
      at(std::chrono::milliseconds(c.goneAfterMs + 200), now);
      EXPECT_EQ(closed.count(), 1);
      continue;
    }
    if (c.pointer == Pointer::reachesItFading) {
      // At 8 s the fade has begun but the card still exists, which is the moment when the pointer
      // can bring it back.
      at(8s, now);
      ASSERT_TRUE(card->closing());
      pointTo(onTheCard);
      EXPECT_FALSE(card->closing()) << "brought back by the pointer";
    }
    at(60s, now);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->closing()) << "held while the pointer is on it";
    QSignalSpy closed(card.data(), &NoticeCard::closed);
    if (c.action) {
      // The click meant for it lands on it, through the window as a hand's does.
      QWidget* button = card->actionButton();
      const QPoint onButton = button->mapTo(&page, button->rect().center());
      pointTo(page.mapToGlobal(onButton));
      // The click is sent to the window, so Qt finds the widget under that point itself. Clicking
      // the button directly would succeed even if something else lay on top of it.
      QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {},
                        page.windowHandle()->mapFromGlobal(page.mapToGlobal(onButton)));
      EXPECT_EQ(undone, 1);
      EXPECT_EQ(beneath->clicks, 0);
      EXPECT_TRUE(card->closing());
    } else {
      // The pointer leaves, and the card goes a little later.
      pointTo(away);
      // The pointer left at 60 s. The card is still open 1 s later and closing 2 s later, so
      // leaving does not drop it at once.
      at(61s, now);
      EXPECT_FALSE(card->closing());
      at(62s, now);
      EXPECT_TRUE(card->closing());
    }
    at(now + 200ms, now);
    EXPECT_EQ(closed.count(), 1);
  }
  // The cursor is shared by the whole process, so it is not left where a later test's snack bar
  // would come up.
  pointTo(away);
}

TEST_F(FeedbackTest, AnActionPersistsOnlyUnderAccessibleNavigation) {
  // A card persists if it is asked to, or if it has an action while accessible navigation is on.
  // The last row shows the request alone is enough, and the third that navigation without an
  // action is not.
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
    // This helper takes no persist flag, so in the last row it returns false while the card itself
    // persists.
    EXPECT_EQ(snackPersists(&page, c.action), c.navigation && c.action);
  }
}

// An "Undo" bound to the page that offered it: it goes when the page goes or
// is hidden, from the screen or from the queue, and never takes a later
// notice of another screen with it.
TEST_F(FeedbackTest, ABoundNoticeGoesWithItsOwnerAndOnlyItself) {
  SnackBarHost* host = SnackBarHost::of(&page);
  // Empty text stands for no notice on screen, so a case can expect that as a plain string.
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
    // A notice from the previous case may still be showing, and a new one would queue behind it
    // and spoil the counts.
    host->clear();
    ASSERT_EQ(host->current(), nullptr);
    auto owner = std::make_unique<QWidget>(&page);
    owner->show();
    if (c.queuedBehindAnother) showAppNotice(&page, "Saved elsewhere");
    QPointer<BoundNotice> bound = BoundNotice::show(owner.get(), undo, {owner.get()});
    ASSERT_TRUE(bound);
    // The bound notice is closed first and another takes its place, so the owner's end now has
    // nothing of its own to remove.
    if (c.laterNoticeOnScreen) {
      host->current()->close(false);
      showAppNotice(&page, "Another screen's notice");
    }
    // In the queued case one notice shows and the bound one waits, which makes 2. In the others
    // one notice shows and none waits.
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
  // Clearing must leave the host usable: a notice asked for afterwards shows at once instead of
  // waiting behind the three that are gone.
  showAppNotice(&page, "Four");
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().message, u"Four");
  host->clear();
}

TEST_F(FeedbackTest, ErrorTextsByKindAndOnlyQueuedChangesPromiseARetry) {
  const auto& en = lookupAppLocalizations(QLocale(QLocale::English));
  // This exception is built from text alone, and that text is enough for it to be worded as a lost
  // connection. The promise of a retry also needs queuedForRetry.
  const AppException timeout("TimeoutException after 0:00:10");
  EXPECT_EQ(appErrorMessage(en, &timeout, FailedChange::queuedForRetry),
            "No connection — that change could not be sent. It will be saved and retried.");
  EXPECT_FALSE(appErrorMessage(en, &timeout).contains("retried"));
  const SettingsNotReadyException notReady;
  EXPECT_EQ(appErrorMessage(en, &notReady), "Settings are still loading — try again in a moment.");
  // queuedForRetry does not promise a retry by itself: a disk error gets the plain text about a
  // change that was not saved.
  const AppException disk("disk I/O error");
  EXPECT_EQ(appErrorMessage(en, &disk, FailedChange::queuedForRetry),
            "Something went wrong and the change was not saved. Please try again.");
  // The cast picks the pointer overload, since a bare nullptr would also convert to
  // std::exception_ptr. A null error gets the generic text.
  EXPECT_EQ(appErrorMessage(en, static_cast<const std::exception*>(nullptr)), en.errorGeneric());
  // Refused over a record another device removed: saving again brings nothing back, and the words say so.
  const ChangedElsewhereRefused removed({{QStringLiteral("deleted"), QString(), Json(false), Json(true)}});
  // Same exception type, but a title that differs is no removal, so it gets the general text about
  // a change made elsewhere.
  const ChangedElsewhereRefused changed({{QStringLiteral("title"), QString(), Json("DDS"), Json("MSc")}});
  const QString removedText = QStringLiteral(
      "This was removed on another device while you were editing it: your change was not saved, and it stays removed.");
  EXPECT_EQ(appErrorMessage(en, &removed), removedText);
  EXPECT_EQ(appErrorMessage(en, std::make_exception_ptr(removed)), removedText);
  EXPECT_EQ(appErrorMessage(en, &changed), en.errorChangedElsewhere());
  EXPECT_EQ(appErrorMessage(lookupAppLocalizations(QLocale(QLocale::Persian)), &removed),
            QString::fromUtf16(u"این مورد هنگام ویرایش شما روی دستگاه دیگری حذف شد؛ تغییر شما ذخیره نشد و "
                               u"حذف‌شده می‌ماند."));

  // An error travels as an ordinary snack bar, told apart by its danger background. It stays 4000
  // ms and offers no action, even for a change queued for retry.
  showAppError(&page, &timeout, FailedChange::queuedForRetry);
  SnackBarHost* host = SnackBarHost::of(&page);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->request().background, OrvaneThemeX::mc(&page).danger);
  EXPECT_EQ(host->current()->request().durationMs, 4000);
  EXPECT_FALSE(host->current()->request().action);
}

TEST_F(FeedbackTest, ErrorViewRetryButton) {
  // A label without a handler gives no button, since there would be nothing to run.
  ErrorView noHandler("Failed", {}, "Try");
  EXPECT_EQ(noHandler.retryButton(), nullptr);
  int retried = 0;
  QWidget fa;
  fa.setLocale(QLocale(QLocale::Persian));
  // The empty label is replaced by the localized one, taken from the Persian locale of the parent.
  // A label that is given, as in the last view, is used as it is.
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
  // The daily cap reads the same for SMS and email, while the two failures above name the channel
  // they came from.
  EXPECT_EQ(commsFailureText(en, CommsFailure::dailyCap, PatientChannel::sms),
            commsFailureText(en, CommsFailure::dailyCap, PatientChannel::email));
  EXPECT_EQ(commsFailureText(fa, CommsFailure::other, PatientChannel::email), QStringLiteral("ارسال ایمیل ممکن نشد."));
  EXPECT_EQ(CommsChannelText::sendNow(en, PatientChannel::telegram), "Send Telegram now");
  EXPECT_EQ(CommsChannelText::noAddress(fa, PatientChannel::sms),
            QStringLiteral("شمارهٔ موبایلی برای این بیمار ثبت نشده است."));
}

}  // namespace
}  // namespace qiv
