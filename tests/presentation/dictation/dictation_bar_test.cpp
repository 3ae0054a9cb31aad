// The dictation bar with the assistant switched on, over the real queue and
// clip store, a scripted microphone, a scripted speech service and virtual
// time: words written at the cursor in recording order, "Say it again", the
// 5-minute stop, the clock, short recordings, no microphone, and the copy
// chip of a box that takes no text; and its look.

#include "presentation/shared/dictation/dictation_bar.h"

#include "core/utils/completer.h"
#include "data/dictation/dictation_queue.h"
#include "data/dictation/platform_recorder.h"
#include "data/dictation/speech_client.h"
#include "data/dictation/speech_clip_store.h"
#include "data/dictation/speech_recorder.h"
#include "domain/ai/ai_availability.h"
#include "support/dictation/scripted_recorder.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Answers each transcription with the words the test holds for its call, when it releases them.
class HeldSpeech : public SpeechClient {
 public:
  std::vector<Completer<SpeechReply>> replies;
  bool answerAtOnce = true;
  QString words = QStringLiteral("in the lower jaw");

  QCoro::Task<SpeechReply> transcribe(SpeechClip, bool) override {
    if (answerAtOnce) co_return SpeechWords{words};
    replies.emplace_back();
    const Completer<SpeechReply> mine = replies.back();
    co_return (co_await mine.future()).value();
  }
  QCoro::Task<> forget(QString) override { co_return; }
};

class DictationBarTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    store_ = std::make_unique<SpeechClipStore>(*db_, session_);
    queue_ = std::make_unique<DictationQueue>(speech_, session_, *store_, timers_);
    recorder_ =
        std::make_unique<PluginSpeechRecorder>(std::make_unique<ScriptedRecorder>(mic_), timers_, folder_.path());
    controller_ = std::make_unique<TextEditingController>();
  }
  void TearDown() override {
    bar_.reset();
    settle();
    queue_.reset();
    store_.reset();
    stopEngine();
    closeStore();
  }
  DictationBar& bar(bool active = true) {
    DictationBarOptions options;
    options.target = QStringLiteral("note.p1.0");
    options.purpose = SpeechPurpose::clinical;
    options.patientId = QStringLiteral("p1");
    options.active = active;
    bar_ = std::make_unique<DictationBar>(controller_.get(), DictationBarDeps{queue_.get(), recorder_.get(), timers_},
                                          options);
    notices_ = std::make_unique<QSignalSpy>(bar_.get(), &DictationBar::notice);
    settle();
    return *bar_;
  }
  void settle() { ASSERT_TRUE(waitForStoreWorkBack(*db_)); }
  void advance(Micros by) {
    timers_->advance(by, [this] { waitForStoreWorkBack(*db_); });
    settle();
  }
  void speak(Micros length) {
    runTask(bar_->record());
    ASSERT_TRUE(bar_->recording());
    advance(length);
    runTask(bar_->finish());
    settle();
  }
  QString lastNotice() const { return notices_->isEmpty() ? QString() : notices_->last()[0].toString(); }
  // The bar's controls as they stand: each render lets go of the row's old
  // buttons with deleteLater, and whether that ran by now depends on whether
  // an event loop turned since (a wait that found its condition at once
  // turns none), so they are let go of here before looking.
  QPushButton* find(const QString& name) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return bar_->findChild<QPushButton*>(name);
  }

  AiSwitchesOverride assist_{{}, true};
  QTemporaryDir folder_;
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::local(2026, 3, 1, 9, 0, 0));
  std::shared_ptr<ScriptedRecorder::Script> mic_ = std::make_shared<ScriptedRecorder::Script>();
  HeldSpeech speech_;
  std::unique_ptr<SpeechClipStore> store_;
  std::unique_ptr<DictationQueue> queue_;
  std::unique_ptr<PluginSpeechRecorder> recorder_;
  std::unique_ptr<TextEditingController> controller_;
  std::unique_ptr<DictationBar> bar_;
  std::unique_ptr<QSignalSpy> notices_;
};

TEST_F(DictationBarTest, WritesTheWordsAtTheCursorAndSayItAgainPutsTheBoxBack) {
  controller_->setValue(QStringLiteral("Pain"), 4, 4);
  bar();
  ASSERT_TRUE(find(QStringLiteral("dictation:record")));
  speak(3s);
  EXPECT_EQ(controller_->text(), QStringLiteral("Pain in the lower jaw"));
  EXPECT_EQ(controller_->selectionStart(), 21);
  EXPECT_TRUE(bar_->sayAgainOffered());
  EXPECT_TRUE(runTask(store_->pending()).isEmpty());

  runTask(bar_->sayAgain());
  EXPECT_EQ(controller_->text(), QStringLiteral("Pain"));
  EXPECT_EQ(controller_->selectionStart(), 4);
  EXPECT_EQ(controller_->selectionEnd(), 4);
  EXPECT_TRUE(bar_->recording());
  runTask(bar_->discardRecording());
  EXPECT_FALSE(bar_->recording());

  // Typing after a placement takes "Say it again" away.
  speech_.words = QStringLiteral("again");
  speak(2s);
  EXPECT_TRUE(bar_->sayAgainOffered());
  controller_->setValue(controller_->text() + QStringLiteral("!"), 0, 0);
  EXPECT_FALSE(bar_->sayAgainOffered());
}

TEST_F(DictationBarTest, WordsLandInRecordingOrder) {
  speech_.answerAtOnce = false;
  bar();
  speak(2s);
  speak(2s);
  ASSERT_EQ(speech_.replies.size(), 2u);
  speech_.replies[1].complete(SpeechWords{QStringLiteral("second")});
  settle();
  EXPECT_EQ(controller_->text(), QString());  // the first is still on its way
  speech_.replies[0].complete(SpeechWords{QStringLiteral("first")});
  settle();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return controller_->text() == QStringLiteral("first second");
  }));
}

TEST_F(DictationBarTest, StopsAtFiveMinutesAndShowsTheTimeLeft) {
  bar();
  runTask(bar_->record());
  advance(4min + 39s);
  EXPECT_EQ(bar_->clockText(), QStringLiteral("04:39"));
  advance(1s);
  EXPECT_EQ(bar_->clockText(), QStringLiteral("20 s left"));
  advance(1s);
  EXPECT_EQ(bar_->clockText(), QStringLiteral("19 s left"));
  advance(19s);
  EXPECT_FALSE(bar_->recording());
  settle();
  EXPECT_EQ(controller_->text(), QStringLiteral("in the lower jaw"));
}

TEST_F(DictationBarTest, AShortRecordingIsNotKeptAndNoMicrophoneIsSaid) {
  bar();
  speak(500ms);
  EXPECT_EQ(lastNotice(), QStringLiteral("Nothing was heard. Speak closer to the microphone and try again."));
  EXPECT_TRUE(runTask(store_->pending()).isEmpty());
  EXPECT_EQ(controller_->text(), QString());

  recorder_ = std::make_unique<PluginSpeechRecorder>(std::make_unique<NoMicrophoneRecorder>(), timers_, folder_.path());
  bar();
  runTask(bar_->record());
  EXPECT_FALSE(bar_->recording());
  EXPECT_EQ(lastNotice(), QStringLiteral("This computer has no microphone the app can use. Type the note instead."));
}

TEST_F(DictationBarTest, ClosingTheScreenDuringARecordingKeepsItQuietly) {
  speech_.answerAtOnce = false;
  bar();
  runTask(bar_->record());
  advance(3s);
  bar_.reset();
  settle();
  const QList<SpeechClip> kept = runTask(store_->pending());
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].seconds, 3.0);
  EXPECT_EQ(kept[0].patientId, QStringLiteral("p1"));
  EXPECT_EQ(kept[0].language, QStringLiteral("en"));
  EXPECT_TRUE(notices_->isEmpty());
  speech_.replies[0].complete(SpeechWords{QStringLiteral("later")});
  settle();
}

TEST_F(DictationBarTest, ABoxThatTakesNoTextOffersACopyAndTakesTheWordsOnceItDoes) {
  bar();
  speech_.answerAtOnce = false;
  speak(2s);
  bar_->setActive(false);
  speech_.replies[0].complete(SpeechWords{QStringLiteral("copied words")});
  settle();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !bar_->clips().isEmpty() && bar_->clips()[0].state == SpeechClipState::ready;
  }));
  EXPECT_EQ(controller_->text(), QString());
  EXPECT_FALSE(find(QStringLiteral("dictation:record")));
  const QString id = bar_->clips()[0].id;
  QPushButton* copy = find(QStringLiteral("dictation:copy:") + id);
  ASSERT_TRUE(copy);
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("copied words"));
  EXPECT_EQ(lastNotice(), QStringLiteral("Copied."));

  bar_->setActive(true);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return controller_->text() == QStringLiteral("copied words");
  }));
}

// With the dental assistant switched off, as the app is delivered, the bar
// offers no recording and says nothing of a microphone: it stands only for
// words already written down that its box cannot take, offered to copy.
TEST_F(DictationBarTest, WithTheAssistantSwitchedOffOnlyWordsWaitingToBePlacedAreShown) {
  bar();
  speech_.answerAtOnce = false;
  speak(2s);
  bar_->setActive(false);
  speech_.replies[0].complete(SpeechWords{QStringLiteral("kept words")});
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !bar_->clips().isEmpty() && bar_->clips()[0].state == SpeechClipState::ready;
  }));
  const QString id = bar_->clips()[0].id;

  // A box that takes no text now: the words wait, offered to copy.
  AiSwitchesOverride off({}, false);
  bar(false);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return find(QStringLiteral("dictation:copy:") + id) != nullptr;
  }));
  EXPECT_FALSE(bar_->isHidden());
  EXPECT_FALSE(find(QStringLiteral("dictation:record")));

  // Nothing waiting, the box taking text again: nothing shown, nothing recorded.
  runTask(queue_->discard(id));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return bar_->clips().isEmpty();
  }));
  bar_->setActive(true);
  EXPECT_TRUE(bar_->isHidden());
  EXPECT_FALSE(find(QStringLiteral("dictation:record")));
  EXPECT_FALSE(find(QStringLiteral("dictation:again")));
  runTask(bar_->record());
  EXPECT_FALSE(bar_->recording());
  EXPECT_TRUE(notices_->isEmpty()) << lastNotice().toStdString();
  for (QLabel* label : bar_->findChildren<QLabel*>())
    EXPECT_FALSE(label->text().contains(QStringLiteral("microphone"))) << label->text().toStdString();
}

TEST_F(DictationBarTest, LooksInEveryLanguageAndTheme) {
  QWidget page;
  page.resize(640, 160);
  auto* column = new QVBoxLayout(&page);
  AppTextFieldOptions options;
  options.label = QStringLiteral("Subjective");
  options.maxLines = 3;
  auto* field = new AppTextField(controller_.get(), options, &page);
  column->addWidget(field);
  controller_->setText(QStringLiteral("Pain in the lower jaw"));
  mic_->dbfs = {-20};
  DictationBarOptions barOptions;
  barOptions.target = QStringLiteral("note.p1.0");
  auto* shown =
      new DictationBar(controller_.get(), DictationBarDeps{queue_.get(), recorder_.get(), timers_}, barOptions, &page);
  column->addWidget(shown);
  column->addStretch(1);
  page.show();
  speech_.answerAtOnce = false;
  runTask(shown->record());
  advance(3s);
  runTask(shown->finish());
  settle();
  runTask(shown->record());
  advance(83s);
  // The second recording shows its time and its stop; the first is being written down.
  shootAndCheckEveryLook(
      QStringLiteral("dictation"), QStringLiteral("bar_recording"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("۰۱:۲۳"), QStringLiteral("پایان"), QStringLiteral("در حال نوشتن…")}
                  : QStringList{QStringLiteral("01:23"), QStringLiteral("Stop"), QStringLiteral("Writing it down…")};
      });
  runTask(shown->discardRecording());
  speech_.replies[0].complete(SpeechWords{QStringLiteral("done")});
  settle();
}

}  // namespace
}  // namespace qiv::test
