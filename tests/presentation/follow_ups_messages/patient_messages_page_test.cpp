// The patient messages page over a settings store of the test's own: each
// change is made to the row as stored (another member's change is kept),
// shown at once, and put back with a notice when the save fails; the rows,
// the backlog choice and the pause card in both languages.

#include "presentation/features/follow_ups/messages/patient_messages_page.h"
#include "core/utils/clinic_clock.h"
#include "domain/messaging/message_channels.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_gate.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>
#include <stdexcept>

namespace qiv {
namespace {

// Opens the page on callbacks that read and write this fixture's members, then clicks its controls
// and checks both what the page shows and what reached the store. A change travels from a control
// to the patch callback, which edits stored_ and returns the new row; the page then shows that row
// and hands it to apply. Tests steer this path by setting members such as fail_, gate_ and
// answer_, even after the page is open, since the callbacks look at them when called. Saves finish
// asynchronously, so a test waits for saving() to end before it looks at the result.
class PatientMessagesPageTest : public ::testing::Test {
 protected:
  // The clinic's zone is set for the whole process, not for one page, so a day's end is worked out
  // in the same zone on any machine.
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  // Clears the zone again, or tests run later in the same process would inherit it.
  void TearDown() override { ClinicClock::setZoneProvider({}); }

  // The callbacks capture the fixture itself, so the page must be gone before the fixture is. Each
  // test keeps it in a local pointer, which sees to that.
  std::unique_ptr<PatientMessagesPage> open(QList<MessageChannel> offered = {MessageChannel::sms},
                                            bool persian = false) {
    PatientMessagesPageDeps deps;
    deps.grid = [this] { return shown_; };
    deps.pausedUntil = [this] { return shownPause_; };
    // The page passes a function and not a finished row. Running it on stored_ as it stands at
    // that moment is what lets a change made elsewhere since the page opened survive.
    deps.patch = [this](std::function<ClinicSettings(ClinicSettings)> change) -> QCoro::Task<ClinicSettings> {
      // Counted before the wait and the failure, so saves_ counts attempts, refused ones included.
      ++saves_;
      // Waits for the gate's next signal, so the gate must be opened after the save has got this
      // far; a signal sent earlier would be missed and the save would hang.
      if (gate_) co_await qCoro(gate_.get(), &test::TestGate::opened);
      // Thrown before the change is applied, so a refused save leaves stored_ as it was.
      if (fail_) throw std::runtime_error("refused");
      stored_ = change(stored_);
      co_return ClinicSettings(stored_);
    };
    // Stays empty until the page calls it, which is how a test shows that a failed save is not
    // applied.
    deps.apply = [this](const ClinicSettings& s) { applied_ = s; };
    deps.offered = [offered] { return offered; };
    deps.now = [this] { return now_; };
    deps.followUpsSent = [this] { return followUpsSent_; };
    // Keeps the range the page asked for and answers at once with the day the test chose; no day
    // stands for a dismissed picker.
    deps.pickDay = [this](QWidget*, QDate first, QDate initial, QDate last) -> QCoro::Task<std::optional<QDate>> {
      asked_ = {first, initial, last};
      co_return answer_;
    };
    auto page = std::make_unique<PatientMessagesPage>(std::move(deps));
    // The language is set after the page is built, so its texts have to follow a change of locale.
    page->setLocale(persian ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    page->resize(720, 700);
    page->show();
    return page;
  }
  static void runPause(PatientMessagesPage* page) { test::runTask(page->pickPause()); }
  // Finds a tick by its object name, such as "messages:recall:" followed by the channel's code. It
  // returns null when the page has no such tick, and several tests rely on that to show that a
  // switch is missing.
  static QCheckBox* tickOf(PatientMessagesPage* page, MessageType type, MessageChannel channel) {
    return page->findChild<QCheckBox*>(QStringLiteral("messages:") + code(type) + u':' + code(channel));
  }

  // What the page reads when it opens, kept apart from stored_ so that a test can make the two
  // differ.
  FollowUpChannels shown_;
  std::optional<DateTime> shownPause_;
  ClinicSettings stored_;
  std::optional<ClinicSettings> applied_;
  bool fail_ = false;
  int saves_ = 0;
  // Null lets saves run straight through; a gate holds them halfway, so the page can be looked at
  // while saving.
  std::unique_ptr<test::TestGate> gate_;
  DateTime now_ = ClinicClock::instant(DateTime::local(2026, 5, 10, 10, 0));
  // The first, initial and last day of the latest picker request, in that order.
  std::tuple<QDate, QDate, QDate> asked_;
  std::optional<QDate> answer_;
  bool followUpsSent_ = true;
};

TEST_F(PatientMessagesPageTest, ATickChangesTheStoredRowAndKeepsAnotherMembersChange) {
  // The page opened with every type off; another member then switched
  // "missed visit" on and set its backlog.
  auto page = open();
  // Set after the page has opened, so what the page shows is now behind the store. A page that
  // wrote back its own grid would lose this change.
  stored_.followUpChannels =
      FollowUpChannels()
          .withTicked(MessageType::missed, MessageChannel::sms, true, now_, {MessageChannel::sms})
          .withBacklog(MessageType::missed, 3);
  QCheckBox* recall = tickOf(page.get(), MessageType::recall, MessageChannel::sms);
  ASSERT_TRUE(recall);
  EXPECT_FALSE(recall->isChecked());
  QTest::mouseClick(recall, Qt::LeftButton);
  // Both conditions are needed: saving() is also false before a save has begun, so on its own it
  // could pass too early.
  ASSERT_TRUE(test::waitUntil([&] { return !page->saving() && saves_ == 1; }));
  EXPECT_TRUE(stored_.followUpChannels.isOn(MessageType::recall, MessageChannel::sms));
  // The switch-on time is kept in UTC, hence the conversion before comparing.
  EXPECT_EQ(stored_.followUpChannels.since.value(MessageType::recall), now_.toUtc());
  EXPECT_TRUE(stored_.followUpChannels.isOn(MessageType::missed, MessageChannel::sms));
  EXPECT_EQ(stored_.followUpChannels.backlogPerDay(MessageType::missed), 3);
  ASSERT_TRUE(applied_);
  EXPECT_EQ(applied_->followUpChannels, stored_.followUpChannels);
  // The page now shows what was stored, the other member's change included.
  EXPECT_TRUE(tickOf(page.get(), MessageType::missed, MessageChannel::sms)->isChecked());
  // Switching visit reminders never records a switch-on time.
  QCheckBox* reminder = tickOf(page.get(), MessageType::reminder, MessageChannel::sms);
  // With no stored choice the reminder counts as on, so it takes two clicks, off and then on, to
  // reach the switching on that would leave a time for other types.
  EXPECT_TRUE(reminder->isChecked());  // on for every channel until set
  QTest::mouseClick(reminder, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !page->saving() && saves_ == 2; }));
  QTest::mouseClick(reminder, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !page->saving() && saves_ == 3; }));
  EXPECT_TRUE(stored_.followUpChannels.isOn(MessageType::reminder, MessageChannel::sms));
  EXPECT_FALSE(stored_.followUpChannels.since.contains(MessageType::reminder));
}

TEST_F(PatientMessagesPageTest, AFailedSaveShowsTheChangeThenPutsItBack) {
  auto page = open();
  gate_ = std::make_unique<test::TestGate>();
  fail_ = true;
  QCheckBox* treatment = tickOf(page.get(), MessageType::treatment, MessageChannel::sms);
  QTest::mouseClick(treatment, Qt::LeftButton);
  // Shown at once, every control off while the save runs.
  ASSERT_TRUE(test::waitUntil([&] { return page->saving(); }));
  EXPECT_TRUE(treatment->isChecked());
  EXPECT_FALSE(treatment->isEnabled());
  EXPECT_FALSE(tickOf(page.get(), MessageType::recall, MessageChannel::sms)->isEnabled());
  // A second change while saving does nothing.
  test::runTask(page->setBacklog(MessageType::treatment, 5));
  gate_->open();
  ASSERT_TRUE(test::waitUntil([&] { return !page->saving(); }));
  // Still one attempt: the backlog change made during the save never reached the store, and was
  // not queued to run after it.
  EXPECT_EQ(saves_, 1);
  // Checks the same tick object as before the save, so the page has to update its controls in
  // place and not rebuild them.
  EXPECT_FALSE(treatment->isChecked());
  EXPECT_TRUE(treatment->isEnabled());
  EXPECT_FALSE(applied_);
  EXPECT_FALSE(page->grid().isOn(MessageType::treatment, MessageChannel::sms));
}

TEST_F(PatientMessagesPageTest, BacklogChoicesAndTheStoredOddValue) {
  // Seven is not among the choices, so it shows as 0, "only new ones"; five is, and shows as
  // itself.
  EXPECT_EQ(shownBacklog(7), 0);
  EXPECT_EQ(shownBacklog(5), 5);
  shown_ = FollowUpChannels()
               .withTicked(MessageType::recall, MessageChannel::sms, true, now_, {MessageChannel::sms})
               .withBacklog(MessageType::recall, 7);
  // The odd value is both shown and stored, so the rows below depend only on how the page displays
  // it.
  stored_.followUpChannels = shown_;
  for (bool persian : {false, true}) {
    SCOPED_TRACE(persian ? "Persian" : "English");
    auto page = open({MessageChannel::sms}, persian);
    auto* backlog = page->findChild<QComboBox*>(QStringLiteral("messages:recall:backlog"));
    ASSERT_TRUE(backlog);
    EXPECT_TRUE(backlog->isVisibleTo(page.get()));
    EXPECT_EQ(backlog->currentData().toInt(), 0);
    EXPECT_EQ(backlog->itemText(0),
              persian ? QString::fromUtf16(u"فقط موارد تازه از حالا") : QStringLiteral("Only new ones from now on"));
    EXPECT_EQ(backlog->itemText(2), persian ? QString::fromUtf16(u"موارد قدیمی هم، روزی ۵ مورد")
                                            : QStringLiteral("Also older ones, 5 a day"));
    // A type that is off offers no backlog; visit reminders never do.
    EXPECT_FALSE(page->findChild<QComboBox*>(QStringLiteral("messages:missed:backlog"))->isVisibleTo(page.get()));
    EXPECT_FALSE(page->findChild<QComboBox*>(QStringLiteral("messages:reminder:backlog")));
  }
  auto page = open();
  auto* backlog = page->findChild<QComboBox*>(QStringLiteral("messages:recall:backlog"));
  backlog->setCurrentIndex(3);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself.
  Q_EMIT backlog->activated(3);
  // Exactly one save after three pages were opened on the value 7: showing it as 0 does not write
  // 0 back.
  ASSERT_TRUE(test::waitUntil([&] { return saves_ == 1 && !page->saving(); }));
  EXPECT_EQ(stored_.followUpChannels.backlogPerDay(MessageType::recall), 10);
}

TEST_F(PatientMessagesPageTest, PauseUntilTheEndOfAClinicDayAndResume) {
  auto page = open();
  auto* text = page->findChild<QLabel*>(QStringLiteral("messages:pauseText"));
  EXPECT_EQ(text->text(), u"Not paused");
  const QDate today(2026, 5, 10);
  // Dismissing the picker changes nothing.
  answer_.reset();
  runPause(page.get());
  // With no pause set, the picker offers 10 May 2026 to 10 May 2027 and starts a week ahead, on 17
  // May.
  EXPECT_EQ(asked_, std::make_tuple(today, today.addDays(7), today.addDays(365)));
  EXPECT_EQ(saves_, 0);
  answer_ = today.addDays(3);
  runPause(page.get());
  ASSERT_TRUE(test::waitUntil([&] { return saves_ == 1 && !page->saving(); }));
  // The chosen day counts in full: picking 13 May pauses until 23:59 that day by the clinic's
  // clock, not until its start.
  const DateTime end = ClinicClock::instant(DateTime::local(2026, 5, 13, 23, 59));
  EXPECT_EQ(stored_.followUpPausedUntil, end);
  EXPECT_TRUE(page->paused());
  EXPECT_TRUE(text->text().startsWith(u"Paused until "));
  // The picker then starts on the pause's own day.
  answer_.reset();
  runPause(page.get());
  EXPECT_EQ(std::get<1>(asked_), today.addDays(3));
  auto* resume = page->findChild<QWidget*>(QStringLiteral("messages:resume"));
  ASSERT_TRUE(resume->isVisibleTo(page.get()));
  test::runTask(page->resume());
  ASSERT_TRUE(test::waitUntil([&] { return saves_ == 2 && !page->saving(); }));
  // Resuming removes the stored time; it does not move it into the past.
  EXPECT_FALSE(stored_.followUpPausedUntil);
  EXPECT_EQ(text->text(), u"Not paused");
  EXPECT_FALSE(resume->isVisibleTo(page.get()));
  // A pause already over reads as none, though it is still stored.
  EXPECT_EQ(messagesPauseText(now_.subtract(std::chrono::minutes(1)), now_, false), u"Not paused");
}

TEST_F(PatientMessagesPageTest, WithoutAnOfferedChannelTheTypesGiveWayToASentence) {
  EXPECT_TRUE(offeredMessageChannels(PatientChannel::telegram).isEmpty());
  EXPECT_EQ(offeredMessageChannels(PatientChannel::sms), QList<MessageChannel>{MessageChannel::sms});
  EXPECT_EQ(offeredMessageChannels(PatientChannel::email), QList<MessageChannel>{MessageChannel::email});
  // No tick has been stored, so the reminder is on by default and only the offered channels
  // decide: none means nothing is queued.
  EXPECT_FALSE(visitReminderQueued(FollowUpChannels(), {}));
  EXPECT_TRUE(visitReminderQueued(FollowUpChannels(), {MessageChannel::sms}));
  auto page = open({});
  EXPECT_FALSE(tickOf(page.get(), MessageType::reminder, MessageChannel::sms));
  auto* sentence = page->findChild<QLabel*>(QStringLiteral("messages:noChannels"));
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->text(), u"This version can't send patient messages automatically.");
  // The pause card stays even when there are no types to switch.
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("messages:pause"))->isVisibleTo(page.get()));
  for (MessageType t :
       {MessageType::postOp, MessageType::labReady, MessageType::balance, MessageType::forms, MessageType::marketing})
    EXPECT_TRUE(messageTypeHelp(t, false).isEmpty());
}

// Without the follow-up feature only the visit reminder offers its switch:
// recalls, unbooked treatment and missed visits say what they wait for.
TEST_F(PatientMessagesPageTest, WithoutTheFollowUpFeatureItsMessagesSayTheyWaitInsteadOfOfferingSwitches) {
  // Set before the pages open, so they are built without the follow-up feature.
  followUpsSent_ = false;
  for (bool persian : {false, true}) {
    auto page = open({MessageChannel::sms}, persian);
    EXPECT_TRUE(tickOf(page.get(), MessageType::reminder, MessageChannel::sms));
    EXPECT_FALSE(page->waitingNote(MessageType::reminder));
    for (MessageType t : {MessageType::recall, MessageType::treatment, MessageType::missed}) {
      EXPECT_FALSE(tickOf(page.get(), t, MessageChannel::sms)) << code(t).toStdString();
      EXPECT_FALSE(page->findChild<QComboBox*>(QStringLiteral("messages:") + code(t) + QStringLiteral(":backlog")));
      QLabel* note = page->waitingNote(t);
      ASSERT_TRUE(note) << code(t).toStdString();
      EXPECT_TRUE(note->isVisibleTo(page.get()));
      EXPECT_EQ(
          note->text(),
          persian
              ? u"با پیام‌های پیگیری می‌آید که این نسخه هنوز نمی‌فرستد."
              : u"Comes with follow-up messages, which this version does not send yet.");
    }
  }
  // With the feature back, the switch returns and the note is gone: a type shows one or the other,
  // not both.
  followUpsSent_ = true;
  auto page = open();
  EXPECT_TRUE(tickOf(page.get(), MessageType::recall, MessageChannel::sms));
  EXPECT_FALSE(page->waitingNote(MessageType::recall));
}

}  // namespace
}  // namespace qiv
