// The speech recorder over a scripted microphone and virtual time: its
// levels and peak, the clip it hands back with the file deleted, "busy",
// a refused start, and the Linux recorder that has no microphone.

#include "data/dictation/speech_recorder.h"

#include "data/dictation/platform_recorder.h"
#include "domain/dictation/speech_errors.h"
#include "support/backend/run_task.h"
#include "support/dictation/scripted_recorder.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// A PluginSpeechRecorder runs here over a ScriptedRecorder, with time that moves when a test calls
// advance(). The test and the scripted recorder share script_, so a change to it between two calls
// alters what the next recording gives. Files go to a folder inside a temporary directory that
// vanishes with the fixture.
class SpeechRecorderTest : public ::testing::Test {
 protected:
  SpeechRecorderTest() {
    auto platform = std::make_unique<ScriptedRecorder>(script_);
    // The raw pointer is taken before the move, because recorder_ owns the platform from then on.
    // It is valid for as long as recorder_ lives.
    platform_ = platform.get();
    recorder_ = std::make_unique<PluginSpeechRecorder>(std::move(platform), timers_, folder());
  }
  QString folder() const { return dir_.path() + QStringLiteral("/dictation"); }
  // Needs a non-null error, since rethrowing a null exception_ptr is undefined. Any other
  // exception type becomes a text that matches no code, so the comparison fails with a readable
  // value.
  QString code(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const SpeechRecorderException& e) {
      return e.code();
    } catch (...) {
    }
    return QStringLiteral("(not a recorder failure)");
  }

  QTemporaryDir dir_;
  std::shared_ptr<ScriptedRecorder::Script> script_ = std::make_shared<ScriptedRecorder::Script>();
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::now());
  ScriptedRecorder* platform_ = nullptr;
  std::unique_ptr<PluginSpeechRecorder> recorder_;
};

TEST(SpeechRecorderLevelTest, ReadsDecibelsAsLevels) {
  // The scale is linear over 60 dB: level = 1 + db / 60, so -30 gives 0.5. Values below -60 are
  // held at 0 and values above 0 at 1, while an infinite or NaN reading gives no level at all.
  const std::pair<double, std::optional<double>> cases[] = {
      {0, 1.0}, {-30, 0.5}, {-60, 0.0}, {-160, 0.0}, {6, 1.0}, {-INFINITY, std::nullopt}, {NAN, std::nullopt}};
  for (const auto& [db, level] : cases) EXPECT_EQ(PluginSpeechRecorder::levelOf(db), level) << db;
}

TEST_F(SpeechRecorderTest, HandsBackTheRecordingWithItsTimeAndPeakAndDeletesTheFile) {
  script_->dbfs = {-45, -30, -12, -40};
  QDir().mkpath(folder());
  // A file from an earlier run has to exist before start(), which is expected to clear the folder.
  QFile left(folder() + QStringLiteral("/left-by-a-crash.m4a"));
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.close();

  QSignalSpy levels(recorder_.get(), &SpeechRecorder::level);
  runTask(recorder_->start());
  EXPECT_FALSE(QFile::exists(left.fileName()));
  EXPECT_TRUE(platform_->lastPath().startsWith(folder() + u'/'));
  EXPECT_TRUE(platform_->lastPath().endsWith(QStringLiteral(".m4a")));
  EXPECT_EQ(platform_->lastFormat(), RecordingFormat{});
  EXPECT_EQ(platform_->lastFormat().bitRate, 64000);
  EXPECT_EQ(platform_->lastFormat().sampleRate, 44100);

  timers_->advance(2500ms);
  // One reading comes every 100 ms, so 2500 ms give 25.
  ASSERT_EQ(levels.size(), 25);
  EXPECT_DOUBLE_EQ(levels[0][0].toDouble(), 0.25);
  EXPECT_DOUBLE_EQ(levels[1][0].toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(levels[2][0].toDouble(), 0.8);

  const auto clip = runTask(recorder_->stop());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->bytes, script_->bytes);
  EXPECT_EQ(clip->duration, 2500ms);
  // The peak is the highest reading and not the last: -12 dB gives 1 - 12 / 60 = 0.8, and the -40
  // dB after it does not lower it.
  EXPECT_DOUBLE_EQ(clip->level.value(), 0.8);
  EXPECT_EQ(clip->format, QStringLiteral("m4a"));
  EXPECT_FALSE(QFile::exists(platform_->lastPath()));
  // A timer still running would add ten more readings in this second.
  timers_->advance(1s);
  EXPECT_EQ(levels.size(), 25);  // no readings after the stop
}

TEST_F(SpeechRecorderTest, SilenceGivesNoLevelAndAnEmptyFileNoClip) {
  script_->dbfs = {-160, -INFINITY};
  QSignalSpy levels(recorder_.get(), &SpeechRecorder::level);
  runTask(recorder_->start());
  timers_->advance(1s);
  for (const auto& l : levels) EXPECT_EQ(l[0].toDouble(), 0.0);
  const auto silent = runTask(recorder_->stop());
  ASSERT_TRUE(silent);
  // A reading of -160 dB counts as level 0.0, but that does not make a peak: the clip reports no
  // level instead of zero.
  EXPECT_FALSE(silent->level);  // no usable reading came

  // The same recorder starts again with an empty recording. stop() then returns no clip, and the
  // file must be deleted all the same.
  script_->bytes.clear();
  runTask(recorder_->start());
  EXPECT_FALSE(runTask(recorder_->stop()));
  EXPECT_FALSE(QFile::exists(platform_->lastPath()));
}

TEST_F(SpeechRecorderTest, BusyWhileRecordingAndARefusedStartIsFailed) {
  runTask(recorder_->start());
  // start() clears the folder, so a second start has to be turned away before that step, or it
  // would delete files while a recording runs. This extra file shows whether it was.
  QFile mine(folder() + QStringLiteral("/other.m4a"));
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.close();
  EXPECT_EQ(code(failureOf(recorder_->start())), QStringLiteral("busy"));
  EXPECT_TRUE(QFile::exists(mine.fileName()));  // the folder is not touched
  // Cancelling frees the recorder; otherwise the next start would fail as busy and not reach the
  // refusal of the platform.
  runTask(recorder_->cancel());
  EXPECT_FALSE(platform_->isRecording());

  script_->refuseStart = true;
  EXPECT_EQ(code(failureOf(recorder_->start())), QStringLiteral("failed"));

  script_->permission = false;
  EXPECT_FALSE(runTask(recorder_->ensurePermission()));
}

TEST(NoMicrophoneRecorderTest, SaysThereIsNoMicrophone) {
  QTemporaryDir dir;
  PluginSpeechRecorder recorder(std::make_unique<NoMicrophoneRecorder>(),
                                std::make_shared<VirtualTimers>(DateTime::now()), dir.path());
  // Permission is granted even without a microphone, so the user meets the lack of one at start()
  // under its own code and not as a denied permission.
  EXPECT_TRUE(runTask(recorder.ensurePermission()));
  const std::exception_ptr error = failureOf(recorder.start());
  try {
    std::rethrow_exception(error);
  } catch (const SpeechRecorderException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("no_microphone"));
    EXPECT_EQ(e.expectedFailure(), ExpectedFailure::refused);
  } catch (...) {
    ADD_FAILURE() << "not a recorder failure";
  }
  // Stopping after a failed start is allowed and gives no clip.
  EXPECT_FALSE(runTask(recorder.stop()));
}

}  // namespace
}  // namespace qiv::test
