// The capture service over a scripted in-process bridge and the real worker
// client, whose worker is the fake worker program (or none).
#include "data/capture/sensor_capture_service.h"

#include "core/utils/completer.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/twain_fake_worker.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace qiv {
namespace {

using namespace std::chrono_literals;
using test::FakeWorkerScenario;
using test::ScopedEnvironment;

// The host's plug-in as a test scripts it; a capture can be held open.
class FakeTwainBridge final : public TwainBridge {
 public:
  bool available = false;
  QStringList sources;
  QList<TwainSourceDetail> details;
  bool picks = false;
  // Empty stands for a capture that ends without an image, which the service reports as the error
  // code no_image.
  std::optional<QByteArray> image;
  bool captureThrows = false;
  // Once emplaced, capture() suspends on this future until the test completes it; left empty,
  // capture() ends without suspending.
  std::optional<Completer<bool>> holdCapture;
  QStringList calls;
  std::optional<QString> capturedSource;

  QCoro::Task<bool> isAvailable() override {
    calls << QStringLiteral("isAvailable");
    co_return available;
  }
  QCoro::Task<QStringList> listSources() override {
    calls << QStringLiteral("listSources");
    co_return QStringList(sources);  // a copy: QCoro moves from an lvalue given to co_return
  }
  QCoro::Task<QList<TwainSourceDetail>> listSourceDetails() override {
    calls << QStringLiteral("listSourceDetails");
    co_return QList<TwainSourceDetail>(details);
  }
  QCoro::Task<bool> selectSource() override {
    calls << QStringLiteral("selectSource");
    co_return picks;
  }
  QCoro::Task<std::optional<QByteArray>> capture(std::optional<QString> source) override {
    // The call and its source are recorded before the wait, so a test can see a capture that has
    // begun while it is still held open.
    calls << QStringLiteral("capture");
    capturedSource = source;
    if (holdCapture) co_await holdCapture->future();
    if (captureThrows) throw std::runtime_error("plug-in failed");
    co_return std::optional<QByteArray>(image);
  }
};

class SensorCaptureServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::twainFakeWorkerProgram().isEmpty()) GTEST_SKIP() << "the fake worker was not built";
  }
  template <typename T>
  T run(QCoro::Task<T> task) {
    return test::runTask(std::move(task), test::safetyNet(20s));
  }
  // Stages are appended to the fixture's list and not cleared here, so a test that captures twice
  // clears the list itself between the two.
  std::optional<QByteArray> capture(std::optional<QString> source) {
    return run(service.captureWithProgress([this](SensorCaptureStage stage) { stages << stage; }, std::move(source)));
  }

  // Declaration order matters: worker is built from timers, and service from bridge and worker.
  // Destruction runs backwards, so the service goes before the objects it was given.
  std::shared_ptr<test::VirtualTimers> timers = std::make_shared<test::VirtualTimers>(DateTime::utc(2026, 12, 28, 9));
  FakeTwainBridge bridge;
  TwainWorkerClient worker{timers};
  SensorCaptureService service{bridge, worker};
  QList<SensorCaptureStage> stages;
};

// B stands before A here, so an expected order shows which side a list came from. With window set
// to false, a capture runs to its image without a vendorWindow stage.
const QString kWorkerBA =
    QStringLiteral(R"({"sources":[{"name":"B","manufacturer":"Worker Maker","window":false},)"
                   R"({"name":"A","manufacturer":"Worker Maker","window":false}],"defaultSource":0})");

TEST_F(SensorCaptureServiceTest, BothSidesSourcesAreOneListAndEachCaptureGoesToItsSide) {
  FakeWorkerScenario fake(kWorkerBA);
  bridge.sources = {QStringLiteral("A"), QStringLiteral(" ")};
  bridge.image = QByteArray("in-process png");
  // The plug-in's names come first: A is kept, the blank name is dropped, the worker's B is added
  // and its A counts as a duplicate. That gives A, B although the worker lists B, A.
  const SourceEnumeration listed = run(service.enumerateSources());
  EXPECT_EQ(listed, (SourceEnumeration{false, {QStringLiteral("A"), QStringLiteral("B")}, std::nullopt}));
  EXPECT_EQ(service.sourceRoutes().hostOf(QStringLiteral("A")), CaptureHost::inProc);
  EXPECT_EQ(service.sourceRoutes().hostOf(QStringLiteral("B")), CaptureHost::worker);

  // The worker's source, with its stages.
  const auto fromWorker = capture(QStringLiteral("B"));
  ASSERT_TRUE(fromWorker);
  // A PNG file starts with the byte 0x89 and the letters PNG. P is no hex digit, so the escape
  // ends after 89.
  EXPECT_TRUE(fromWorker->startsWith("\x89PNG"));
  EXPECT_EQ(stages, (QList<SensorCaptureStage>{SensorCaptureStage::opening, SensorCaptureStage::waiting,
                                               SensorCaptureStage::transferring}));
  EXPECT_FALSE(bridge.calls.contains(QStringLiteral("capture")));
  EXPECT_EQ(service.activeHost(), std::nullopt);

  // A source both offer is the plug-in's; it reports no stages.
  stages.clear();
  EXPECT_EQ(capture(QStringLiteral("A")), QByteArray("in-process png"));
  EXPECT_EQ(bridge.capturedSource, QStringLiteral("A"));
  EXPECT_TRUE(stages.isEmpty());
  EXPECT_EQ(service.lastErrorCode(), std::nullopt);
  // With the image taken away the route stays the same; the plug-in's empty result has to set
  // no_image where the capture before left no error code.
  bridge.image.reset();
  EXPECT_EQ(capture(QStringLiteral("A")), std::nullopt);
  EXPECT_EQ(service.lastErrorCode(), QStringLiteral("no_image"));
}

TEST_F(SensorCaptureServiceTest, ANameWithoutARouteRefreshesTheListFirst) {
  FakeWorkerScenario fake(kWorkerBA);
  ASSERT_TRUE(service.sourceRoutes().isEmpty());
  // No list has been asked for, so the capture itself fills the routes, finds B on the worker's
  // side and leaves the plug-in with a single listSources call and no capture.
  ASSERT_TRUE(capture(QStringLiteral("B")));
  EXPECT_EQ(bridge.calls, (QStringList{QStringLiteral("listSources")}));
  EXPECT_EQ(service.sourceRoutes().names(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
  // A name that no side lists goes to the plug-in, which has no image for it.
  bridge.calls.clear();
  // The routes are filled by now but lack Z, so the list is refreshed once more before the
  // fallback.
  EXPECT_EQ(capture(QStringLiteral("Z")), std::nullopt);
  EXPECT_EQ(bridge.calls, (QStringList{QStringLiteral("listSources"), QStringLiteral("capture")}));
  EXPECT_EQ(service.lastErrorCode(), QStringLiteral("no_image"));
}

struct UnnamedCase {
  const char* name;
  bool bridgeAvailable;
  bool toBridge;
};

TEST_F(SensorCaptureServiceTest, AnUnnamedCaptureGoesToAnAvailablePlugInElseToTheWorkersDefaultSource) {
  FakeWorkerScenario fake(kWorkerBA);
  for (const UnnamedCase c : {UnnamedCase{"plug-in available", true, true}, UnnamedCase{"no plug-in", false, false}}) {
    bridge.available = c.bridgeAvailable;
    bridge.calls.clear();
    // The plug-in could deliver an image in both cases, so in the second one the worker's image
    // proves that availability decides, not whether the plug-in would succeed.
    bridge.image = QByteArray("in-process png");
    ASSERT_TRUE(run(service.enumerateSources()).sources.contains(QStringLiteral("B")));
    const auto image = capture(std::nullopt);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(bridge.calls.contains(QStringLiteral("capture")), c.toBridge) << c.name;
    EXPECT_EQ(*image == QByteArray("in-process png"), c.toBridge) << c.name;
  }
  EXPECT_FALSE(worker.captureRunning());
}

TEST_F(SensorCaptureServiceTest, AFailedWorkerListKeepsThePlugInsNamesAndSaysWhy) {
  FakeWorkerScenario fake(QStringLiteral(R"({"writeReady":false})"));
  bridge.sources = {QStringLiteral("A")};
  std::optional<SourceEnumeration> listed;
  // The task starts at once and runs until its first wait. Its references go in as parameters,
  // which the coroutine frame keeps; captures would live in the lambda object, which is gone at
  // the end of this statement.
  [](SensorCaptureService& s, std::optional<SourceEnumeration>& into) -> QCoro::Task<> {
    into = co_await s.enumerateSources();
  }(service, listed);
  // The clock may move only once the worker process is there and its ready limit is running; moved
  // earlier, the ten seconds would pass before anything waits on them.
  ASSERT_TRUE(test::waitUntil([&] { return worker.hasWorker(); }));
  timers->advance(10s);
  ASSERT_TRUE(test::waitUntil([&] { return listed.has_value(); }));
  EXPECT_EQ(*listed, (SourceEnumeration{true, {QStringLiteral("A")}, QStringLiteral("worker_unavailable")}));
}

TEST_F(SensorCaptureServiceTest, DetailsAreTheWorkersLastListThenThePlugInsOnePerName) {
  FakeWorkerScenario fake(kWorkerBA);
  bridge.details = {{QStringLiteral("A"), QStringLiteral("9.9"), QStringLiteral("Plug-in Maker")},
                    {QStringLiteral("C"), QString(), QStringLiteral("Plug-in Maker")}};
  // Nothing listed yet: nothing is asked of the worker.
  EXPECT_EQ(run(service.listSourceDetails()), bridge.details);
  EXPECT_FALSE(worker.hasWorker());
  run(service.enumerateSources());
  const QList<TwainSourceDetail> expected{{QStringLiteral("B"), QStringLiteral("1.0"), QStringLiteral("Worker Maker")},
                                          {QStringLiteral("A"), QStringLiteral("1.0"), QStringLiteral("Worker Maker")},
                                          {QStringLiteral("C"), QString(), QStringLiteral("Plug-in Maker")}};
  // A is offered by both sides and appears once, with the worker's version 1.0 and not the
  // plug-in's 9.9.
  EXPECT_EQ(run(service.listSourceDetails()), expected);
}

struct ChoiceCase {
  const char* name;
  std::optional<QString> scenario;  // none: no worker program
  // Set against the expected result in the first two cases, so that a plug-in asked by mistake
  // would change the outcome.
  bool bridgePicks;
  bool picked;
  bool bridgeAsked;
};

TEST_F(SensorCaptureServiceTest, TheWorkersChooserComesFirstAndThePlugInsOnlyWhenItCouldNotShow) {
  const ChoiceCase cases[] = {
      {"picked in the worker's chooser", QStringLiteral(R"({"userSelectChooses":true})"), false, true, false},
      {"worker's chooser left without a pick", QStringLiteral(R"({"userSelectChooses":false})"), true, false, false},
      {"worker has no manager to show", QStringLiteral(R"({"dsm":false})"), true, true, true},
      {"no worker program", std::nullopt, true, true, true},
  };
  for (const auto& c : cases) {
    // One of the two is filled per case, before the client is built. Being declared first, they
    // are destroyed after the client and the service of the same pass.
    std::optional<FakeWorkerScenario> fake;
    std::optional<ScopedEnvironment> missing;
    if (c.scenario) fake.emplace(*c.scenario);
    else missing.emplace("QIV_TWAIN_WORKER", QStringLiteral("/nonexistent/qiv_twain_worker"));
    TwainWorkerClient client(timers);
    SensorCaptureService chooser(bridge, client);
    bridge.picks = c.bridgePicks;
    bridge.calls.clear();
    EXPECT_EQ(run(chooser.selectSource()), c.picked) << c.name;
    EXPECT_EQ(bridge.calls.contains(QStringLiteral("selectSource")), c.bridgeAsked) << c.name;
  }
}

TEST_F(SensorCaptureServiceTest, CancelReachesAWorkerCaptureAndNeverAnInProcessOne) {
  FakeWorkerScenario fake(QStringLiteral(R"({"sources":[{"name":"B","events":[],"closeOnWmClose":false}]})"));
  QStringList sent;
  QObject::connect(&worker, &TwainWorkerClient::commandSent, [&](const QString& line) { sent << line; });
  bridge.sources = {QStringLiteral("A")};
  bridge.holdCapture.emplace();
  // Fills the routes for A and B, so the captures below go straight to their side. Without it the
  // first one would have to refresh the list, and the check of activeHost right after the launch
  // would come too early.
  run(service.enumerateSources());

  // The outer optional tells that the flow has ended, the inner one whether it brought an image.
  std::optional<std::optional<QByteArray>> inProc;
  [](SensorCaptureService& s, std::optional<std::optional<QByteArray>>& into) -> QCoro::Task<> {
    into = co_await s.captureWithProgress({}, QStringLiteral("A"));
  }(service, inProc);
  EXPECT_EQ(service.activeHost(), CaptureHost::inProc);
  service.cancelCapture();
  EXPECT_FALSE(sent.contains(QStringLiteral(R"({"cmd":"cancel"})")));
  bridge.holdCapture->complete(true);
  ASSERT_TRUE(test::waitUntil([&] { return inProc.has_value(); }));
  EXPECT_EQ(service.activeHost(), std::nullopt);

  std::optional<std::optional<QByteArray>> fromWorker;
  [](SensorCaptureService& s, std::optional<std::optional<QByteArray>>& into,
     QList<SensorCaptureStage>& seen) -> QCoro::Task<> {
    into = co_await s.captureWithProgress([&seen](SensorCaptureStage stage) { seen << stage; }, QStringLiteral("B"));
  }(service, fromWorker, stages);
  // The scripted source sends no events and its window ignores a close request, so the capture
  // stays open here until the cancel.
  ASSERT_TRUE(test::waitUntil([&] { return stages.contains(SensorCaptureStage::vendorWindow); }));
  EXPECT_EQ(service.activeHost(), CaptureHost::worker);
  service.cancelCapture();
  ASSERT_TRUE(test::waitUntil([&] { return fromWorker.has_value(); }));
  EXPECT_EQ(*fromWorker, std::nullopt);
  EXPECT_EQ(service.lastErrorCode(), QStringLiteral("cancelled"));
  EXPECT_EQ(service.activeHost(), std::nullopt);
}

TEST_F(SensorCaptureServiceTest, AvailabilityAndAThrownPlugInErrorPassThrough) {
  FakeWorkerScenario fake(QStringLiteral(R"({"sources":[]})"));
  EXPECT_FALSE(run(service.isAvailable()));
  bridge.sources = {QStringLiteral("A")};
  // The bridge still answers false to isAvailable here: one listed plug-in source is enough to
  // make the service available.
  EXPECT_TRUE(run(service.isAvailable()));
  bridge.sources.clear();
  bridge.available = true;
  bridge.calls.clear();
  EXPECT_TRUE(run(service.isAvailable()));
  // An available plug-in settles the answer on its own, so its sources are not listed.
  EXPECT_EQ(bridge.calls, QStringList{QStringLiteral("isAvailable")});

  bridge.captureThrows = true;
  // The plug-in is available, so the unnamed capture goes to it. Its exception reaches the caller,
  // and activeHost must be cleared on that path too, or it would name a host with no capture
  // running.
  EXPECT_THROW(capture(std::nullopt), std::runtime_error);
  EXPECT_EQ(service.activeHost(), std::nullopt);
  EXPECT_EQ(service.engineDiagnostics(), worker.engineDiagnostics());
}

}  // namespace
}  // namespace qiv
