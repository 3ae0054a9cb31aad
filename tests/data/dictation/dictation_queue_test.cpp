// The dictation queue over the real clip store, a scripted speech client
// and virtual time: the retry schedule, the codes that wait for ever or give
// up, the upload that comes back on "no_audio", two tries at once, resume,
// stop, take, retry and a discard during a try.

#include "data/dictation/dictation_queue.h"

#include "core/utils/completer.h"
#include "data/dictation/speech_client.h"
#include "data/dictation/speech_clip_store.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// One call to transcribe. The time is whole virtual seconds, rounded down from the microseconds of
// the timers' monotonic clock, which starts at 0.
struct SentTry {
  QString job;
  bool audio = false;
  qint64 atSeconds = 0;
};

// A speech client whose answers the test scripts, by the call's number.
class ScriptedSpeech : public SpeechClient {
 public:
  explicit ScriptedSpeech(VirtualTimers& timers) : timers_(timers) {}
  // The default words carry spaces on both sides to show that the queue trims them. A scripted
  // lambda that waits and uses its captures still needs the function object stored here, so do not
  // replace the answer while such a call is held.
  std::function<QCoro::Task<SpeechReply>(const SpeechClip&, bool audio, int call)> answer =
      [](const SpeechClip&, bool, int) -> QCoro::Task<SpeechReply> {
    co_return SpeechWords{QStringLiteral(" words ")};
  };
  std::vector<SentTry> tries;
  QStringList forgotten;

  // The try is recorded before the answer is awaited, so a held answer already counts. The call
  // number is the size after the push: 1 for the first, and 1 again after a test clears the list.
  QCoro::Task<SpeechReply> transcribe(SpeechClip clip, bool sendAudio) override {
    tries.push_back({clip.id, sendAudio, qint64(timers_.monotonic().count() / 1000000)});
    co_return co_await answer(clip, sendAudio, int(tries.size()));
  }
  QCoro::Task<> forget(QString job) override {
    forgotten.append(job);
    co_return;
  }

 private:
  VirtualTimers& timers_;
};

// The co_return is never reached, but it makes this a coroutine: the exception is kept in the task
// and comes out where the answer is awaited, not at the call.
QCoro::Task<SpeechReply> failWith(SpeechException e) {
  throw e;
  co_return SpeechWords{};
}

class DictationQueueTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    store_ = std::make_unique<SpeechClipStore>(*db_, session_);
    queue_ = std::make_unique<DictationQueue>(speech_, session_, *store_, timers_,
                                              [this] { return QStringLiteral("job-%1").arg(++ids_); });
  }
  // Pending store work ends first, then the queue goes before the store it was built on, and the
  // store before the database closes.
  void TearDown() override {
    settle();
    queue_.reset();
    store_.reset();
    stopEngine();
    closeStore();
  }
  void settle() { ASSERT_TRUE(waitForStoreWorkBack(*db_)); }
  // The callback lets store work finish while the clock moves, so a retry armed by one try can
  // still fall due within the same advance. That is how one advance of 600 s can run a whole chain
  // of retries.
  void advance(std::chrono::seconds by) {
    timers_->advance(std::chrono::duration_cast<Micros>(by), [this] { waitForStoreWorkBack(*db_); });
    settle();
  }
  // The settle lets the first try run as far as it can, but the returned clip is what add gave
  // before that. Read the outcome with stored().
  SpeechClip add(const char* target = "note.body") {
    RecordedClip recorded;
    recorded.bytes = QByteArray("audio bytes");
    recorded.duration = 2345ms;
    recorded.level = 0.4;
    SpeechClip clip = runTask(queue_->add(QString::fromUtf8(target), recorded, SpeechPurpose::clinical,
                                          QStringLiteral("en"), QStringLiteral("p1")));
    settle();
    return clip;
  }
  SpeechClip stored(const QString& id) {
    auto clip = runTask(store_->get(id));
    if (!clip) ADD_FAILURE() << "no clip " << id.toStdString();
    return clip.value_or(SpeechClip{});
  }
  void failEveryTry(const char* code, bool retryable) {
    speech_.answer = [code = QString::fromUtf8(code), retryable](const SpeechClip&, bool, int) {
      return failWith(SpeechException(code, {}, retryable));
    };
  }
  QList<qint64> triedAt() const {
    QList<qint64> out;
    for (const SentTry& t : speech_.tries) out.append(t.atSeconds);
    return out;
  }

  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::local(2026, 3, 1, 9, 0, 0));
  ScriptedSpeech speech_{*timers_};
  std::unique_ptr<SpeechClipStore> store_;
  std::unique_ptr<DictationQueue> queue_;
  int ids_ = 0;
};

TEST_F(DictationQueueTest, WordsMakeTheClipReadyWithoutItsAudioAndTakeRemovesIt) {
  const SpeechClip added = add();
  EXPECT_EQ(added.seconds, 2.345);
  EXPECT_EQ(added.clinicId, session_.clinicId);
  ASSERT_EQ(speech_.tries.size(), 1u);
  EXPECT_TRUE(speech_.tries[0].audio);
  const SpeechClip ready = stored(added.id);
  EXPECT_EQ(ready.state, SpeechClipState::ready);
  EXPECT_EQ(ready.words, QStringLiteral("words"));
  EXPECT_FALSE(ready.audio);
  EXPECT_EQ(ready.attempts, 1);

  const auto taken = runTask(queue_->take(added.id));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->words, QStringLiteral("words"));
  settle();
  EXPECT_EQ(speech_.forgotten, QStringList{added.id});
  EXPECT_FALSE(runTask(store_->get(added.id)));
  // Taken once: nothing more, and the server is not told again.
  EXPECT_FALSE(runTask(queue_->take(added.id)));
  settle();
  EXPECT_EQ(speech_.forgotten.size(), 1);
}

TEST_F(DictationQueueTest, ARetryableFailureIsTriedSixTimesOnTheScheduleThenFails) {
  failEveryTry("failed", true);
  const SpeechClip clip = add();
  advance(600s);
  // The waits are 5, 15, 45, 120 and 300 s, which add up to these times: 20 + 45 = 65, 185 + 300 =
  // 485. One more wait of 300 s would end at 785, beyond the 600 s advanced, so only the timer
  // checks below show that no seventh try is planned.
  EXPECT_EQ(triedAt(), (QList<qint64>{0, 5, 20, 65, 185, 485}));
  const SpeechClip failed = stored(clip.id);
  EXPECT_EQ(failed.state, SpeechClipState::failed);
  EXPECT_EQ(failed.error, QStringLiteral("failed"));
  EXPECT_EQ(failed.attempts, 6);
  EXPECT_TRUE(failed.audio);  // kept for a retry by hand
  EXPECT_FALSE(queue_->hasTimer(clip.id));
  EXPECT_EQ(timers_->activeTimers(), 0);
}

TEST_F(DictationQueueTest, OfflineAndExpiredSessionsWaitForEver) {
  for (const char* code : {"offline", "session_expired"}) {
    SCOPED_TRACE(code);
    speech_.tries.clear();
    // session_expired is marked as not retryable and must wait all the same, so the code outranks
    // the flag.
    failEveryTry(code, std::string_view(code) == "offline");
    // The clock is not reset between the two rounds: the second starts at 1100, so times are taken
    // from here.
    const qint64 from = timers_->monotonic().count() / 1000000;
    const SpeechClip clip = add();
    advance(1100s);
    QList<qint64> at;
    for (qint64 t : triedAt()) at.append(t - from);
    // After 485 the wait stays at 300 s: 785, then 1085. The next would be 1385, which leaves one
    // timer armed at 1100.
    EXPECT_EQ(at, (QList<qint64>{0, 5, 20, 65, 185, 485, 785, 1085}));
    const SpeechClip waiting = stored(clip.id);
    EXPECT_EQ(waiting.state, SpeechClipState::queued);
    EXPECT_EQ(waiting.attempts, 8);
    EXPECT_TRUE(queue_->hasTimer(clip.id));
    // Without the discard this clip's timer would keep firing in the next round and mix its tries
    // with the new clip's.
    runTask(queue_->discard(clip.id));
    settle();
    EXPECT_FALSE(queue_->hasTimer(clip.id));
  }
}

TEST_F(DictationQueueTest, ARefusalFailsAtOnceAndBlankWordsFailAsNoSpeechUntilRetriedAsANewJob) {
  failEveryTry("not_allowed", false);
  const SpeechClip refused = add();
  EXPECT_EQ(stored(refused.id).state, SpeechClipState::failed);
  EXPECT_EQ(stored(refused.id).error, QStringLiteral("not_allowed"));
  EXPECT_EQ(timers_->activeTimers(), 0);

  speech_.answer = [](const SpeechClip&, bool, int) -> QCoro::Task<SpeechReply> {
    co_return SpeechWords{QStringLiteral("   ")};
  };
  const SpeechClip blank = add();
  EXPECT_EQ(stored(blank.id).state, SpeechClipState::failed);
  EXPECT_EQ(stored(blank.id).error, QStringLiteral("no_speech"));

  speech_.answer = [](const SpeechClip&, bool, int) -> QCoro::Task<SpeechReply> {
    co_return SpeechWords{QStringLiteral("now heard")};
  };
  speech_.tries.clear();
  // Retry puts a new clip in place of the old one: new id, attempts counted from 1, but the
  // creation time is carried over.
  runTask(queue_->retry(blank.id));
  settle();
  EXPECT_FALSE(runTask(store_->get(blank.id)));
  ASSERT_EQ(speech_.tries.size(), 1u);
  EXPECT_NE(speech_.tries[0].job, blank.id);
  EXPECT_TRUE(speech_.tries[0].audio);
  const SpeechClip renewed = stored(speech_.tries[0].job);
  EXPECT_EQ(renewed.state, SpeechClipState::ready);
  EXPECT_EQ(renewed.attempts, 1);
  EXPECT_EQ(renewed.createdAt, blank.createdAt);

  // A ready clip, or one without audio, is not retried.
  speech_.tries.clear();
  runTask(queue_->retry(renewed.id));
  settle();
  EXPECT_TRUE(speech_.tries.empty());
}

TEST_F(DictationQueueTest, NoAudioBringsTheUploadBackInTheSameRun) {
  // The first try's failure says the server stored the audio.
  speech_.answer = [](const SpeechClip&, bool, int call) -> QCoro::Task<SpeechReply> {
    // The arguments are code, reason, retryable and stored. The last one makes the second try, at
    // 5 s, leave the audio out.
    if (call == 1) throw SpeechException(QStringLiteral("failed"), {}, true, true);
    if (call == 2) throw SpeechException(QStringLiteral("no_audio"), {}, true);
    co_return SpeechWords{QStringLiteral("after the upload")};
  };
  const SpeechClip clip = add();
  EXPECT_TRUE(stored(clip.id).serverHasAudio);
  advance(5s);
  ASSERT_EQ(speech_.tries.size(), 3u);
  EXPECT_EQ(speech_.tries[1].audio, false);
  EXPECT_EQ(speech_.tries[2].audio, true);
  EXPECT_EQ(speech_.tries[2].atSeconds, 5);
  EXPECT_EQ(stored(clip.id).words, QStringLiteral("after the upload"));

  // "no_audio" on the forced try is a failure like any other.
  failEveryTry("no_audio", true);
  speech_.tries.clear();
  const SpeechClip second = add();
  // Both tries fall within add: the first, then the forced upload. Each counts as an attempt, and
  // only after the second does the clip wait for a timer.
  ASSERT_EQ(speech_.tries.size(), 2u);
  EXPECT_EQ(stored(second.id).error, QStringLiteral("no_audio"));
  EXPECT_EQ(stored(second.id).state, SpeechClipState::queued);
  EXPECT_EQ(stored(second.id).attempts, 2);
  EXPECT_TRUE(queue_->hasTimer(second.id));
}

TEST_F(DictationQueueTest, AtMostTwoTriesAtOnceTheThirdWaitsTwoSeconds) {
  std::vector<std::unique_ptr<Completer<SpeechReply>>> held;
  speech_.answer = [&held](const SpeechClip&, bool, int) -> QCoro::Task<SpeechReply> {
    held.push_back(std::make_unique<Completer<SpeechReply>>());
    // The copy shares its state with the one in held, so completing that one wakes this call;
    // being a local, it lives as long as the coroutine waits.
    const Completer<SpeechReply> mine = *held.back();
    co_return (co_await mine.future()).value();
  };
  RecordedClip recorded;
  recorded.bytes = QByteArray("a");
  recorded.duration = 1s;
  for (int i = 0; i < 3; ++i) runTask(queue_->add(QStringLiteral("t"), recorded));
  settle();
  EXPECT_EQ(speech_.tries.size(), 2u);
  EXPECT_EQ(queue_->triesUnderWay(), 2);
  EXPECT_TRUE(queue_->hasTimer(QStringLiteral("job-3")));
  advance(2s);  // both still busy: it waits again
  EXPECT_EQ(speech_.tries.size(), 2u);
  // The freed slot does not wake job-3 early. It looked at 2 s, found both busy and looks again at
  // 4 s.
  held[0]->complete(SpeechWords{QStringLiteral("one")});
  settle();
  advance(2s);
  ASSERT_EQ(speech_.tries.size(), 3u);
  EXPECT_EQ(speech_.tries[2].job, QStringLiteral("job-3"));
  EXPECT_EQ(speech_.tries[2].atSeconds, 4);
  held[1]->complete(SpeechWords{QStringLiteral("two")});
  held[2]->complete(SpeechWords{QStringLiteral("three")});
  settle();
  EXPECT_EQ(queue_->triesUnderWay(), 0);
}

TEST_F(DictationQueueTest, ADiscardDuringATryIsNotUndoneByItsOutcome) {
  auto reply = std::make_unique<Completer<SpeechReply>>();
  speech_.answer = [&reply](const SpeechClip&, bool, int) -> QCoro::Task<SpeechReply> {
    const Completer<SpeechReply> mine = *reply;
    co_return (co_await mine.future()).value();
  };
  const SpeechClip clip = add();
  // The try is suspended on the reply here, so the discard below meets a clip that is under way.
  ASSERT_EQ(stored(clip.id).state, SpeechClipState::sending);
  runTask(queue_->discard(clip.id));
  reply->complete(SpeechWords{QStringLiteral("late words")});
  settle();
  EXPECT_FALSE(runTask(store_->get(clip.id)));
  // Counting the whole table also catches late words saved under another id.
  EXPECT_EQ(
      run([](Connection& c) { return c.scalar(QStringLiteral("SELECT count(*) FROM speech_clips")).toInteger(); }), 0);
  EXPECT_EQ(speech_.forgotten, QStringList{clip.id});
}

TEST_F(DictationQueueTest, StopLetsATryEndWithoutARetryAndStartResumesWhatWaits) {
  auto answered = std::make_unique<Completer<bool>>();
  speech_.answer = [&answered](const SpeechClip&, bool, int call) -> QCoro::Task<SpeechReply> {
    if (call == 1) {
      const Completer<bool> mine = *answered;
      co_await mine.future();
      throw SpeechException(QStringLiteral("timeout"), {}, true);
    }
    co_return SpeechWords{QStringLiteral("resumed")};
  };
  const SpeechClip clip = add();
  // stop returns while the first try is still held, so it does not wait for it.
  runTask(queue_->stop());
  answered->complete(true);
  settle();
  // A retryable timeout is still written to the clip, but a stopped queue arms no timer for it.
  EXPECT_EQ(stored(clip.id).state, SpeechClipState::queued);
  EXPECT_EQ(stored(clip.id).error, QStringLiteral("timeout"));
  EXPECT_FALSE(queue_->hasTimer(clip.id));
  advance(60s);
  EXPECT_EQ(speech_.tries.size(), 1u);

  // A clip left sending by an app that stopped is sent again at the next start.
  SpeechClip left = stored(clip.id);
  left.state = SpeechClipState::sending;
  runTask(store_->save(left));
  // No id maker is passed, since no clip is added from here on. start finds the saved clip and
  // sends it; this is call 2, so the script answers with words.
  queue_ = std::make_unique<DictationQueue>(speech_, session_, *store_, timers_);
  runTask(queue_->start());
  settle();
  ASSERT_EQ(speech_.tries.size(), 2u);
  EXPECT_EQ(stored(clip.id).words, QStringLiteral("resumed"));
}

}  // namespace
}  // namespace qiv::test
