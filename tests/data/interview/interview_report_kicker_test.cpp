// The report kicker on virtual time: a pass at start and every two minutes,
// each owed report asked for once its rows are on the server and again no
// sooner than 15 minutes later, nothing older than a week, a kick during a
// pass folded into exactly one more, and nothing after a stop.

#include "data/interview/interview_report_kicker.h"
#include "data/interview/interview_engine.h"
#include "data/interview/offline_interview_repository.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>

namespace qiv::test {
namespace {

// The real store, with the push to the server answered by the test.
class ScriptedUploadStore : public OfflineInterviewRepository {
 public:
  using OfflineInterviewRepository::OfflineInterviewRepository;
  QCoro::Task<bool> flush(QString) override { co_return uploaded; }
  QCoro::Task<std::vector<Interview>> getEndedWithoutReport(DateTime since) override {
    ++passes;
    co_return co_await OfflineInterviewRepository::getEndedWithoutReport(since);
  }
  bool uploaded = true;
  int passes = 0;
};

class CountingEngine : public InterviewEngine {
 public:
  QCoro::Task<EngineReply> start(QString) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> current(QString) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> answers(QString, qint64, std::vector<InterviewAnswer>) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<EngineReply> correct(QString, InterviewAnswer) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<EngineReply> finishReadback(QString, QString, QString, std::vector<ReadbackLineResult>) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<EngineReply> staff(QString, bool) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> stop(QString) override { throw EngineException(QStringLiteral("failed")); }
  QCoro::Task<EngineReply> finish(QString, std::vector<InterviewAnswer>, qint64) override {
    throw EngineException(QStringLiteral("failed"));
  }
  QCoro::Task<Json> rate(QString, qint64) override { co_return Json::object(); }
  QCoro::Task<QString> structure(QString interviewId, bool force) override {
    asked.push_back(interviewId);
    EXPECT_FALSE(force) << "the kicker never forces a build";
    if (hold) co_await qCoro(&gate, &TestGate::opened);
    if (refuse) throw EngineException(QStringLiteral("rate_limited"));
    co_return QStringLiteral("started");
  }
  std::vector<QString> asked;
  bool hold = false;
  bool refuse = false;
  TestGate gate;
};

class InterviewReportKickerTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    store_ = std::make_unique<ScriptedUploadStore>(*db_, *engine_, session_);
    kicker_ = std::make_unique<InterviewReportKicker>(*store_, engine, timers_);
  }
  void TearDown() override {
    kicker_->stop();
    settle();
    kicker_.reset();
    stopEngine();
    store_.reset();
    closeStore();
  }
  // An interview that ended `ago` before now, owing its report once the
  // assistant has shown a page of its own.
  void endedOwing(const char* id, Micros ago, bool assistantRan = true) {
    Interview i;
    i.id = QString::fromLatin1(id);
    i.patientId = QStringLiteral("p1");
    i.startedAt = i.createdAt = i.updatedAt = timers_.now().subtract(ago + Micros(std::chrono::minutes(30)));
    i.endedAt = timers_.now().subtract(ago);
    i.endReason = InterviewEndReason::staff;
    i.flags = {QStringLiteral("ask_report"), QStringLiteral("went_to_chair")};
    runTask(store_->saveInterview(i));
    if (!assistantRan) return;
    runTask(store_->appendTurn(i.id, TurnKind::event, i.patientId, Json{{"event", "ai_start"}}, TurnRole::system));
    runTask(store_->appendTurn(i.id, TurnKind::page, i.patientId,
                               Json{{"id", "p1"}, {"title", "Pain"}, {"round", 1}, {"questions", Json::array()}},
                               TurnRole::assistant));
  }
  // Lets every started pass run to its end (the store works on its own thread).
  void settle() {
    waitUntil([&] { return !kicker_->isRunning(); });
    QCoreApplication::processEvents();
  }
  void advance(std::chrono::milliseconds by) {
    timers_.advance(std::chrono::duration_cast<Micros>(by), [&] { settle(); });
    settle();
  }

  VirtualTimers timers_{DateTime::local(2025, 4, 10, 12, 0, 0)};
  CountingEngine engine;
  std::unique_ptr<ScriptedUploadStore> store_;
  std::unique_ptr<InterviewReportKicker> kicker_;
};

TEST_F(InterviewReportKickerTest, AsksOncePerSpacingOnlyForWhatIsOwedUploadedAndRecent) {
  endedOwing("owed", std::chrono::minutes(5));
  endedOwing("base-only", std::chrono::minutes(5), false);
  endedOwing("too-old", std::chrono::hours(8 * 24));
  store_->uploaded = false;
  kicker_->start();
  EXPECT_TRUE(kicker_->isStarted());
  settle();
  EXPECT_EQ(store_->passes, 1) << "a pass at once";
  EXPECT_TRUE(engine.asked.empty()) << "not asked before its rows are on the server";

  store_->uploaded = true;
  advance(InterviewReportKicker::kInterval);
  EXPECT_EQ(store_->passes, 2) << "a pass every two minutes";
  EXPECT_EQ(engine.asked, std::vector<QString>{"owed"}) << "only the recent interview whose assistant ran";

  // Still owed (no report came back), but asked within the last 15 minutes.
  advance(std::chrono::minutes(12));
  EXPECT_EQ(store_->passes, 8);
  EXPECT_EQ(engine.asked.size(), 1u);
  advance(std::chrono::minutes(4));
  EXPECT_EQ(engine.asked, (std::vector<QString>{"owed", "owed"})) << "asked again once 15 minutes passed";

  // A refusal of the engine is heard and the kicker goes on.
  engine.refuse = true;
  advance(std::chrono::minutes(16));
  EXPECT_EQ(engine.asked.size(), 3u);
  EXPECT_TRUE(kicker_->isStarted());
}

TEST_F(InterviewReportKickerTest, AKickDuringAPassMakesExactlyOneMoreAndAStopDisarms) {
  endedOwing("owed", std::chrono::minutes(5));
  engine.hold = true;
  kicker_->start();
  ASSERT_TRUE(waitUntil([&] { return engine.asked.size() == 1; }));
  EXPECT_TRUE(kicker_->isRunning());
  bool firstDone = false;
  bool secondDone = false;
  auto kick = [](InterviewReportKicker* k, bool* done) -> QCoro::Task<> {
    co_await k->kick();
    *done = true;
  };
  QCoro::Task<> first = kick(kicker_.get(), &firstDone);
  QCoro::Task<> second = kick(kicker_.get(), &secondDone);
  engine.hold = false;
  engine.gate.open();
  settle();
  ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
  EXPECT_EQ(store_->passes, 2) << "two kicks during a pass: one more pass";
  EXPECT_EQ(engine.asked.size(), 1u) << "the second pass keeps the spacing";

  kicker_->stop();
  EXPECT_FALSE(kicker_->isStarted());
  EXPECT_EQ(timers_.activeTimers(), 0);
  advance(std::chrono::minutes(30));
  EXPECT_EQ(store_->passes, 2) << "nothing after a stop";
}

}  // namespace
}  // namespace qiv::test
