// The follow-up cadence: the loader over files a test writes, and the
// cadence the app ships, held to its invariants.

#include "data/follow_ups/follow_up_cadence_loader.h"

#include "core/utils/detached_task.h"
#include "core/utils/end_left_flows.h"
#include "core/utils/json.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

namespace qiv::test {
namespace {

QString cadenceFile(QTemporaryDir& dir, const char* text) {
  const QString path = dir.filePath(QStringLiteral("rules.json"));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  return path;
}

TEST(FollowUpCadenceLoaderTest, TheShippedCadenceHoldsItsInvariants) {
  FollowUpCadenceLoader loader;
  const FollowUpCadence cadence = runTask(loader.ensureLoaded());
  ASSERT_TRUE(loader.current());
  EXPECT_EQ(*loader.current(), cadence);
  EXPECT_GT(cadence.lateDays, 0);

  QFile f(QString::fromLatin1(FollowUpCadenceLoader::kResource));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const Json raw = Json::parse(f.readAll().toStdString());
  // Every kind the engine raises with a patient to contact has a cadence.
  for (const char* kind : {"treatment", "recall", "missed", "post_op"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(cadence.kinds.contains(QString::fromLatin1(kind)));
    const CadenceKind& k = cadence.kinds[QString::fromLatin1(kind)];
    EXPECT_FALSE(k.steps.isEmpty());
    // No step was dropped for a missing field, steps count from 1 and fall
    // on days that never go back.
    EXPECT_EQ(qsizetype(raw["kinds"][kind]["steps"].size()), k.steps.size());
    EXPECT_EQ(qsizetype(raw["kinds"][kind].value("missed_steps", Json::array()).size()), k.missedSteps.size());
    EXPECT_TRUE(raw["kinds"][kind]["category"].is_string());
    for (const QList<CadenceStep>* steps : {&k.steps, &k.missedSteps}) {
      for (qsizetype i = 0; i < steps->size(); ++i) {
        EXPECT_EQ((*steps)[i].n, i + 1);
        EXPECT_GE((*steps)[i].day, 0);
        if (i > 0) EXPECT_GE((*steps)[i].day, (*steps)[i - 1].day);
      }
    }
    for (const Json& step : raw["kinds"][kind]["steps"]) EXPECT_FALSE(step["message"].get<std::string>().empty());
  }
  // A missed follow-up follows its own steps, never a missed series.
  EXPECT_TRUE(cadence.kinds["missed"].missedSteps.isEmpty());
}

TEST(FollowUpCadenceLoaderTest, OneReadServesEveryCallerAndItsOutcomeStays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    FollowUpCadenceLoader loader(cadenceFile(dir, R"({"late_days": 7, "kinds": {"recall": {"steps": [
        {"n": 1, "day": 0, "message": "m"}, {"n": 2, "day": 3}]}}})"));
    auto first = loader.ensureLoaded();
    auto second = loader.ensureLoaded();
    EXPECT_EQ(loader.readsStarted(), 1);
    const FollowUpCadence a = runTask(std::move(first));
    EXPECT_EQ(runTask(std::move(second)), a);
    EXPECT_EQ(a.lateDays, 7);
    EXPECT_EQ(a.kinds["recall"].steps, QList<CadenceStep>({{1, 0}}));  // a step without its message does not count
    EXPECT_EQ(loader.readsStarted(), 1);
  }
  {
    // A type error fails the read, and every later call, without reading again.
    FollowUpCadenceLoader loader(cadenceFile(dir, R"({"version": "one", "kinds": {}})"));
    EXPECT_THROW(runTask(loader.ensureLoaded()), FollowUpCadenceError);
    EXPECT_THROW(runTask(loader.ensureLoaded()), FollowUpCadenceError);
    EXPECT_EQ(loader.readsStarted(), 1);
    EXPECT_EQ(loader.current(), std::nullopt);
  }
  {
    // Text that is no JSON is a cadence without kinds: nobody gets steps.
    FollowUpCadenceLoader loader(cadenceFile(dir, "not json"));
    const FollowUpCadence empty = runTask(loader.ensureLoaded());
    EXPECT_TRUE(empty.kinds.isEmpty());
    EXPECT_EQ(empty.seriesOf(DateTime::local(2025, 1, 1), QStringLiteral("recall"), Json::object()), std::nullopt);
  }
  FollowUpCadenceLoader missing(dir.filePath(QStringLiteral("none.json")));
  EXPECT_THROW(runTask(missing.ensureLoaded()), FollowUpCadenceError);
}

// A local of each frame: its destructor runs when the frame is freed.
struct FrameLocal {
  int* freed;
  ~FrameLocal() { ++*freed; }
};

QCoro::Task<> waitForTheCadence(FollowUpCadenceLoader* loader, int* framesFreed, bool* resumed) {
  FrameLocal local{framesFreed};
  try {
    co_await loader->ensureLoaded();
  } catch (const FollowUpCadenceError&) {
  }
  *resumed = true;
}

// A session's start still waiting for the cadence when the app ends (the
// loader goes with the registry) must neither stay for ever nor go on into
// the loader and the services gone with it: its frames are freed, whether the
// read is still running or ends later. The read is held by a pipe that has
// no writer until the test gives it one.
TEST(FollowUpCadenceLoaderTest, AWaiterLeftWhenTheLoaderGoesIsFreedNotResumed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pipe = dir.filePath(QStringLiteral("rules.json"));
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  int framesFreed = 0;
  bool resumed = false;
  auto loader = std::make_unique<FollowUpCadenceLoader>(pipe);
  startDetached(waitForTheCadence(loader.get(), &framesFreed, &resumed), QStringLiteral("test"),
                QStringLiteral("cadence"));
  settleEvents();
  EXPECT_EQ(framesFreed, 0);
  EXPECT_EQ(loader->current(), std::nullopt);  // nothing until the read ends
  loader.reset();
  endLeftFlows();
  EXPECT_FALSE(resumed);
  EXPECT_EQ(framesFreed, 1);

  // The read ends now, and nobody hears of it.
  const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "{}", 2), 2);
  ::close(writer);
  QThreadPool::globalInstance()->waitForDone();
  endLeftFlows();
  EXPECT_FALSE(resumed);
  EXPECT_EQ(framesFreed, 1);
}

}  // namespace
}  // namespace qiv::test
