// The scanner worker's client against the real worker program over its
// scripted sources (the fake worker), one scenario per case. The client's
// limits run in virtual time; the worker's lines arrive when it writes them.
#include "data/capture/twain_worker_client.h"

#include "core/utils/app_logger.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/twain_fake_worker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qiv {
namespace {

using namespace std::chrono_literals;
using test::FakeWorkerScenario;
using test::ScopedEnvironment;
using test::VirtualTimers;
using test::waitUntil;

// A task left running on its own, its result kept when it ends.
template <typename T>
struct Launched {
  // Shared with the running flow, so the flow can still store its result after this object is
  // gone, for example when a failed ASSERT ends the test early.
  std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
  bool done() const { return result->has_value(); }
  const T& value() const { return **result; }
};

template <typename T>
Launched<T> launch(QCoro::Task<T> task) {
  // The task moves into the coroutine's own parameter and so lives as long as the flow. An
  // exception in it leaves the result empty, so done() stays false and finish() runs into its
  // limit.
  Launched<T> launched;
  [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
    into->emplace(co_await std::move(running));
  }(std::move(task), launched.result);
  return launched;
}

const QString kPlainSensor = QStringLiteral(R"({"sources":[{"name":"Sensor A","window":false}]})");

class TwainWorkerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::twainFakeWorkerProgram().isEmpty()) GTEST_SKIP() << "the fake worker was not built";
    // The log belongs to the whole process; this index hides the lines of earlier tests from
    // logged().
    logFrom_ = AppLogger::recentLines().size();
  }
  // Runs after the test body's own scenario objects are destroyed, and after a skipped SetUp too,
  // where the pointer is empty and the reset does nothing.
  void TearDown() override {
    // The worker goes with its client; the test's flows end from the event loop.
    client_.reset();
  }

  // Built on first use, so a test can set up its scenario or environment first. After
  // client_.reset() the next call builds a new client whose request ids start at 1 again, while
  // sent_ and stages_ keep their old lines.
  TwainWorkerClient& client() {
    if (!client_) {
      client_ = std::make_unique<TwainWorkerClient>(timers_);
      QObject::connect(client_.get(), &TwainWorkerClient::commandSent, [this](const QString& line) { sent_ << line; });
    }
    return *client_;
  }

  template <typename T>
  T run(QCoro::Task<T> task) {
    // The limit here is a stop for a hanging test; the client's own limits move only with
    // advance().
    return test::runTask(std::move(task), test::safetyNet(20s));
  }
  template <typename T>
  bool finish(const Launched<T>& launched) {
    return waitUntil([&] { return launched.done(); }, 20s);
  }
  std::optional<WorkerCaptureResult> capture(std::optional<QString> source = QStringLiteral("Sensor A")) {
    return run(client().capture([this](const QString& stage) { stages_ << stage; }, std::move(source)));
  }
  Launched<std::optional<WorkerCaptureResult>> launchCapture(
      std::optional<QString> source = QStringLiteral("Sensor A")) {
    return launch(client().capture([this](const QString& stage) { stages_ << stage; }, std::move(source)));
  }
  void advance(std::chrono::milliseconds by) { timers_->advance(by); }

  // The log's lines of this test that hold `part`.
  QStringList logged(const QString& part) const { return AppLogger::recentLines().mid(logFrom_).filter(part); }
  QStringList sentCaptures() const { return sent_.filter(QStringLiteral(R"({"cmd":"capture")")); }
  // The "out" path of the last capture command.
  QString lastOut() const {
    // Needs at least one capture command in sent_, because last() must not be called on an empty
    // list; tests that wait for the path check sentCaptures() first.
    const auto command = tryParseJson(sentCaptures().last());
    return command ? jsonString(*command, "out") : QString();
  }

  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::utc(2026, 12, 28, 9));
  std::unique_ptr<TwainWorkerClient> client_;
  QStringList sent_;
  QStringList stages_;
  qsizetype logFrom_ = 0;
};

TEST_F(TwainWorkerClientTest, ListsSourcesWithTheirDetailsAndKeepsANamelessOneOutOfTheDetails) {
  // The version text is built from major, minor and versionInfo: 2, 1 and b7 give 2.1 (b7). The
  // third source sets none of them and reads 1.0.
  FakeWorkerScenario worker(
      QStringLiteral(R"({"sources":[{"name":"Sensor A","manufacturer":"Acme","major":2,"minor":1,"versionInfo":"b7"},)"
                     R"({"name":"","manufacturer":"Nobody"},{"name":"حسگر ب","manufacturer":"Pars"}]})"));
  const SourceEnumeration listed = run(client().enumerateSources());
  const QStringList names{QStringLiteral("Sensor A"), QString(), QStringLiteral("حسگر ب")};
  EXPECT_EQ(listed, (SourceEnumeration{false, names, std::nullopt}));
  EXPECT_EQ(client().cachedSourceNames(), names);
  const QList<TwainSourceDetail> details{
      {QStringLiteral("Sensor A"), QStringLiteral("2.1 (b7)"), QStringLiteral("Acme")},
      {QStringLiteral("حسگر ب"), QStringLiteral("1.0"), QStringLiteral("Pars")}};
  EXPECT_EQ(client().cachedSourceDetails(), details);
  // One worker serves every request, each with the next id.
  EXPECT_EQ(run(client().enumerateSources()).sources, names);
  EXPECT_EQ(sent_,
            (QStringList{QStringLiteral(R"({"cmd":"list","id":1})"), QStringLiteral(R"({"cmd":"list","id":2})")}));
  EXPECT_EQ(client().engineDiagnostics(),
            QStringLiteral("engine: %1 (present: yes)").arg(test::twainFakeWorkerProgram()));
}

TEST_F(TwainWorkerClientTest, AWorkerThatNeverSaysReadyIsKilledAfterTenSecondsAndTheReasonShows) {
  FakeWorkerScenario worker(QStringLiteral(R"({"writeReady":false})"));
  auto listing = launch(client().enumerateSources());
  // The launched task has run up to its first wait, so the process is started and the ten second
  // limit is running before the clock moves.
  ASSERT_TRUE(client().hasWorker());
  advance(9999ms);
  // The short real wait gives the event loop a chance to end the listing; at 9,999 of 10,000 ms it
  // must still be open.
  EXPECT_FALSE(waitUntil([&] { return listing.done(); }, 50ms));
  advance(1ms);
  ASSERT_TRUE(finish(listing));
  EXPECT_EQ(listing.value(), (SourceEnumeration{true, {}, QStringLiteral("worker_unavailable")}));
  EXPECT_FALSE(client().hasWorker());
  EXPECT_TRUE(sent_.isEmpty());
  const QString problem =
      QStringLiteral("no ready handshake within 10s (antivirus scanning/blocking the exe is the common cause)");
  EXPECT_EQ(client().engineDiagnostics(),
            QStringLiteral("engine: %1 (present: yes) — %2").arg(test::twainFakeWorkerProgram(), problem));
  EXPECT_EQ(logged(QStringLiteral("list failed: worker_unavailable")).size(), 1);

  // A worker that answers clears the reason.
  worker.play(QStringLiteral(R"({"readyDelayMs":200})"));
  // The killed worker is gone, so this list starts a new process, which plays the new scenario and
  // says ready after 200 ms.
  EXPECT_FALSE(run(client().enumerateSources()).failed);
  EXPECT_EQ(client().engineDiagnostics(),
            QStringLiteral("engine: %1 (present: yes)").arg(test::twainFakeWorkerProgram()));
}

TEST_F(TwainWorkerClientTest, NoiseOnTheOutputIsIgnoredAndOnlyItsFirstFiveLinesAreLogged) {
  const QString longNoise(200, u'x');
  // The lines miss the protocol in different ways: plain text, broken JSON, JSON that is an array,
  // an object without an event. The last two bring the count to six, one above the logging limit.
  FakeWorkerScenario worker(QStringLiteral(R"({"linesBeforeReady":["%1","{broken json","[1,2]","{\"no\":\"event\"}",)"
                                           R"("noise five","noise six"]})")
                                .arg(longNoise));
  EXPECT_EQ(run(client().enumerateSources()).sources, QStringList{QStringLiteral("Fake Sensor")});
  const QStringList noise = logged(QStringLiteral("stdout noise (ignored): "));
  ASSERT_EQ(noise.size(), 5);
  EXPECT_TRUE(noise[0].endsWith(QStringLiteral("stdout noise (ignored): ") + QString(160, u'x') + QStringLiteral("…")))
      << noise[0].toStdString();
  EXPECT_TRUE(noise[1].endsWith(QStringLiteral("{broken json")));
  EXPECT_TRUE(noise[4].endsWith(QStringLiteral("noise five")));
  EXPECT_TRUE(logged(QStringLiteral("noise six")).isEmpty());
}

TEST_F(TwainWorkerClientTest, AListReplyAfterItsTimeLimitIsDroppedAndTheWorkerKept) {
  FakeWorkerScenario worker(QStringLiteral(R"({"replyDelayMs":400})"));
  auto first = launch(client().enumerateSources());
  // The clock moves only after the command is out. Before that the worker may not have said ready
  // yet, and 15 seconds would trip the ten second start limit in place of the list's own.
  ASSERT_TRUE(waitUntil([&] { return !sent_.isEmpty(); }));
  advance(15s);
  ASSERT_TRUE(finish(first));
  EXPECT_EQ(first.value(), (SourceEnumeration{true, {}, QStringLiteral("timeout")}));
  EXPECT_EQ(logged(QStringLiteral("list failed: timeout")).size(), 1);
  EXPECT_TRUE(client().hasWorker());
  EXPECT_TRUE(client().cachedSourceNames().isEmpty());
  // The next list goes to the same worker; its own reply answers it.
  const SourceEnumeration second = run(client().enumerateSources());
  // The late reply carries id 1 and this request waits for id 2, so the old one cannot answer it.
  EXPECT_EQ(second, (SourceEnumeration{false, {QStringLiteral("Fake Sensor")}, std::nullopt}));
  EXPECT_EQ(sent_.last(), QStringLiteral(R"({"cmd":"list","id":2})"));
  EXPECT_EQ(logged(QStringLiteral("worker session ended")).size(), 0);
}

struct ChooserCase {
  const char* name;
  QString scenario;
  WorkerSourceSelection selection;
};

TEST_F(TwainWorkerClientTest, TheChooserTellsWhetherItWasShownAndWhetherASourceWasPicked) {
  const ChooserCase cases[] = {
      {"picked", QStringLiteral(R"({"userSelectChooses":true})"), {true, true}},
      {"shown and left", QStringLiteral(R"({"userSelectChooses":false})"), {false, true}},
      {"no manager to show it", QStringLiteral(R"({"dsm":false})"), {false, false}},
  };
  for (const auto& c : cases) {
    FakeWorkerScenario worker(c.scenario);
    client_.reset();
    EXPECT_EQ(run(client().selectSource()), c.selection) << c.name;
    EXPECT_EQ(sent_.last(), QStringLiteral(R"({"cmd":"select","id":1})")) << c.name;
  }
}

TEST_F(TwainWorkerClientTest, WithoutAWorkerProgramNothingIsListedNothingFailsAndCaptureIsUnavailable) {
  for (const std::optional<QString>& configured : {std::optional<QString>(), std::optional<QString>(QString())}) {
    ScopedEnvironment worker("QIV_TWAIN_WORKER", configured);
    client_.reset();
    const QString expected = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qiv_twain_worker"));
    EXPECT_EQ(client().workerExePath(), expected);
    EXPECT_FALSE(client().isSupported());
    EXPECT_EQ(client().engineDiagnostics(), QStringLiteral("engine: %1 (present: NO)").arg(expected));
    EXPECT_EQ(run(client().enumerateSources()), SourceEnumeration{});
    EXPECT_EQ(run(client().selectSource()), WorkerSourceSelection{});
    EXPECT_EQ(capture(), std::nullopt);
    EXPECT_EQ(client().lastErrorCode(), QStringLiteral("worker_unavailable"));
    EXPECT_TRUE(sent_.isEmpty());
  }
}

TEST_F(TwainWorkerClientTest, AProgramThatCannotBeStartedIsUnavailableAfterOneRetryWithTheReason) {
  QTemporaryDir folder;
  const QString notAProgram = folder.filePath(QStringLiteral("qiv_twain_worker"));
  QFile file(notAProgram);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a program");
  file.close();
  ScopedEnvironment worker("QIV_TWAIN_WORKER", notAProgram);
  // Supported means that the file is there, not that it can run; the failure shows up only when
  // the client tries to start it.
  EXPECT_TRUE(client().isSupported());
  auto running = launchCapture();
  ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("retrying once")).isEmpty(); }));
  EXPECT_EQ(logged(QStringLiteral("capture failed with worker_unavailable, retrying once")).size(), 1);
  advance(3s);
  ASSERT_TRUE(finish(running));
  EXPECT_EQ(running.value(), std::nullopt);
  EXPECT_EQ(client().lastErrorCode(), QStringLiteral("worker_unavailable"));
  EXPECT_TRUE(client().engineDiagnostics().contains(QStringLiteral("(present: yes) — spawn failed: ")))
      << client().engineDiagnostics().toStdString();
  EXPECT_TRUE(sent_.isEmpty());
}

TEST_F(TwainWorkerClientTest, ImagesComeAsTheWorkersPngAndTheCaptureFolderGoes) {
  struct DepthCase {
    int bits;
    QImage::Format format;
  };
  for (const DepthCase c : {DepthCase{8, QImage::Format_Grayscale8}, DepthCase{16, QImage::Format_Grayscale16}}) {
    FakeWorkerScenario worker(QStringLiteral(R"({"sources":[{"name":"Sensor A","window":false,)"
                                             R"("image":{"width":300,"height":200,"bitsPerPixel":%1}}]})")
                                  .arg(c.bits));
    // The reset drops the client but not what it recorded, and the exact comparisons below need
    // lists that start empty.
    client_.reset();
    stages_.clear();
    sent_.clear();
    const auto result = capture();
    ASSERT_TRUE(result) << client().lastErrorCode().value_or(QString()).toStdString();
    EXPECT_EQ(client().lastErrorCode(), std::nullopt);
    const QImage image = QImage::fromData(result->bytes, "PNG");
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(image.format(), c.format) << c.bits;
    EXPECT_EQ(stages_,
              (QStringList{QStringLiteral("opening"), QStringLiteral("waiting"), QStringLiteral("transferring")}));
    ASSERT_EQ(sentCaptures().size(), 1);
    const QString out = lastOut();
    EXPECT_EQ(sentCaptures().first(),
              QStringLiteral(R"({"cmd":"capture","id":1,"source":"Sensor A","out":"%1","timeoutMs":180000,"showUi":1})")
                  .arg(out));
    // The image file lies in a folder of its own directly under the temp path. The folder is gone
    // once the capture returns, so the result must hold the bytes and not a path.
    const QFileInfo folder(QFileInfo(out).absolutePath());
    EXPECT_TRUE(folder.fileName().startsWith(QStringLiteral("qiv_twain_"))) << out.toStdString();
    EXPECT_EQ(folder.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_FALSE(folder.exists());
    EXPECT_FALSE(client().captureRunning());
  }
}

TEST_F(TwainWorkerClientTest, TheSourcesOwnWindowIsHiddenOnlyWhenShowUiIsZeroAndAnEmptySourceNameIsLeftOut) {
  FakeWorkerScenario worker(QStringLiteral(R"({"sources":[{"name":"Sensor A","window":false}],"defaultSource":0})"));
  // The text 0 is the one value here that hides the window: 1, false and an unset variable all
  // send showUi 1.
  for (const auto& [value, showUi] : {std::pair<std::optional<QString>, int>{QStringLiteral("0"), 0},
                                      {QStringLiteral("1"), 1},
                                      {QStringLiteral("false"), 1},
                                      {std::nullopt, 1}}) {
    // The client is the same in all four passes, so the variable has to be read at each capture
    // and not once when the client is built.
    ScopedEnvironment show("QIV_TWAIN_SHOW_UI", value);
    ASSERT_TRUE(capture(QString()));
    const auto command = tryParseJson(sentCaptures().last());
    ASSERT_TRUE(command);
    // The fallback of -1 keeps a missing showUi apart from a real 0.
    EXPECT_EQ(jsonInt(*command, "showUi", -1), showUi) << value.value_or(QStringLiteral("unset")).toStdString();
    EXPECT_FALSE(command->contains("source"));
  }
}

TEST_F(TwainWorkerClientTest, ASourceWindowShowsAsTheDialogStageAndCancelEndsTheWaitingCapture) {
  // A driver window that stays open when asked to close: the cancel ends it.
  FakeWorkerScenario worker(QStringLiteral(R"({"sources":[{"name":"Sensor A","events":[],"closeOnWmClose":false}]})"));
  auto running = launchCapture();
  ASSERT_TRUE(waitUntil([&] { return stages_.contains(QStringLiteral("dialog")); }, 20s));
  // A second capture is refused at once and leaves the first alone; a list
  // answers from the last one, since the worker is busy.
  EXPECT_EQ(capture(), std::nullopt);
  // The refusal sets the last error code although the first capture is still running; that
  // capture's own end sets the code again below.
  EXPECT_EQ(client().lastErrorCode(), QStringLiteral("busy"));
  // Nothing has been listed before, so the answer from the last list is empty, and sent_ still
  // holds the single capture command.
  EXPECT_EQ(run(client().enumerateSources()), SourceEnumeration{});
  EXPECT_EQ(sent_.size(), 1);
  EXPECT_FALSE(running.done());

  client().cancelCapture();
  ASSERT_TRUE(finish(running));
  EXPECT_EQ(running.value(), std::nullopt);
  EXPECT_EQ(client().lastErrorCode(), QStringLiteral("cancelled"));
  EXPECT_EQ(sent_.last(), QStringLiteral(R"({"cmd":"cancel"})"));
  EXPECT_EQ(stages_.mid(0, 2), (QStringList{QStringLiteral("opening"), QStringLiteral("waiting")}));
  EXPECT_EQ(logged(QStringLiteral("stage: dialog")).size(), stages_.count(QStringLiteral("dialog")));
  EXPECT_FALSE(logged(QStringLiteral("info: negotiated: xfer=memory")).isEmpty());
}

struct ErrorCase {
  const char* name;
  QString scenario;
  QString source;
  QString code;
};

TEST_F(TwainWorkerClientTest, TheWorkersErrorCodesBecomeTheLastErrorCode) {
  const ErrorCase cases[] = {
      {"no manager", QStringLiteral(R"({"dsm":false})"), QStringLiteral("Sensor A"), QStringLiteral("dsm_missing")},
      {"unknown source", kPlainSensor, QStringLiteral("Sensor Z"), QStringLiteral("source_not_found")},
      {"source does not open", QStringLiteral(R"({"sources":[{"name":"Sensor A","opens":false}]})"),
       QStringLiteral("Sensor A"), QStringLiteral("open_failed")},
      {"source refuses to start", QStringLiteral(R"({"sources":[{"name":"Sensor A","enable":"failure"}]})"),
       QStringLiteral("Sensor A"), QStringLiteral("enable_failed")},
      {"source closed without an image",
       QStringLiteral(R"({"sources":[{"name":"Sensor A","window":false,"events":["closedsreq"]}]})"),
       QStringLiteral("Sensor A"), QStringLiteral("no_image")},
  };
  for (const auto& c : cases) {
    FakeWorkerScenario worker(c.scenario);
    client_.reset();
    EXPECT_EQ(capture(c.source), std::nullopt) << c.name;
    EXPECT_EQ(client().lastErrorCode(), c.code) << c.name;
    // These are ordinary failures: the worker answers and stays, and the next capture keeps the
    // normal transfer. A crash is what switches it.
    EXPECT_FALSE(client().nextCaptureNative()) << c.name;
    EXPECT_TRUE(client().hasWorker()) << c.name;
  }
}

TEST_F(TwainWorkerClientTest, AfterACrashTheNextCapturesAskForTheNativeTransferUntilOneBringsAnImage) {
  FakeWorkerScenario worker(QStringLiteral(R"({"sources":[{"name":"Sensor A","onEnable":"crash"}]})"));
  // The crash comes back as an error code and is not retried: run() does not move the virtual
  // clock, so a three second pause before a retry would not end here.
  EXPECT_EQ(capture(), std::nullopt);
  EXPECT_EQ(client().lastErrorCode(), QStringLiteral("crash"));
  ASSERT_TRUE(client().nextCaptureNative());
  EXPECT_EQ(logged(QStringLiteral("broker crashed: exception 0x")).size(), 1);
  const QString crashLine = client().engineDiagnostics();
  EXPECT_TRUE(crashLine.contains(QStringLiteral(" — last crash: exception 0x"))) << crashLine.toStdString();
  EXPECT_TRUE(crashLine.contains(QStringLiteral(" during opening")));
  EXPECT_TRUE(crashLine.endsWith(QStringLiteral(" — next capture: native transfer")));
  EXPECT_FALSE(sentCaptures().last().contains(QStringLiteral("xfer")));
  // The process may outlive its crash report for a moment. Waiting until it is gone makes the next
  // capture start a new worker, which then plays the new scenario.
  ASSERT_TRUE(waitUntil([&] { return !client().hasWorker(); }));

  // The worker starts again. A failure of another kind keeps the native
  // transfer; the first image ends it, and the crash stays in the engine line.
  worker.play(QStringLiteral(R"({"sources":[{"name":"Closed","opens":false},{"name":"Sensor A","window":false}]})"));
  EXPECT_EQ(capture(QStringLiteral("Closed")), std::nullopt);
  EXPECT_EQ(client().lastErrorCode(), QStringLiteral("open_failed"));
  EXPECT_TRUE(sentCaptures().last().endsWith(QStringLiteral(R"("showUi":1,"xfer":"native"})")));
  EXPECT_TRUE(client().nextCaptureNative());
  ASSERT_TRUE(capture());
  EXPECT_TRUE(sentCaptures().last().endsWith(QStringLiteral(R"("xfer":"native"})")));
  EXPECT_FALSE(client().nextCaptureNative());
  EXPECT_EQ(logged(QStringLiteral("capture: using native transfer (after a crash)")).size(), 2);
  ASSERT_TRUE(capture());
  EXPECT_FALSE(sentCaptures().last().contains(QStringLiteral("xfer")));
  EXPECT_TRUE(client().engineDiagnostics().contains(QStringLiteral(" — last crash: exception 0x")));
  EXPECT_FALSE(client().engineDiagnostics().contains(QStringLiteral("native transfer")));
}

struct RetryCase {
  const char* name;
  QString retryScenario;
  bool image;
  std::optional<QString> code;
};

TEST_F(TwainWorkerClientTest, AWorkerThatExitsUnderACaptureIsStartedAgainOnceThreeSecondsLater) {
  const QString exits = QStringLiteral(R"({"sources":[{"name":"Sensor A","onEnable":"exit"}]})");
  const RetryCase cases[] = {
      {"the retry brings the image", kPlainSensor, true, std::nullopt},
      {"the retry loses its worker too", exits, false, QStringLiteral("worker_gone")},
  };
  for (const auto& c : cases) {
    FakeWorkerScenario worker(exits);
    client_.reset();
    sent_.clear();
    logFrom_ = AppLogger::recentLines().size();
    auto running = launchCapture();
    ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("retrying once")).isEmpty(); })) << c.name;
    EXPECT_EQ(logged(QStringLiteral("capture failed with worker_gone, retrying once")).size(), 1) << c.name;
    EXPECT_FALSE(client().hasWorker()) << c.name;
    // The new scenario has to be in place before the clock reaches three seconds, as the restarted
    // worker plays what is set then.
    worker.play(c.retryScenario);
    // 2,999 ms leaves the retry one millisecond short, so the count is still one capture; the next
    // step completes 3,000 ms and the second goes out.
    advance(2999ms);
    EXPECT_EQ(sentCaptures().size(), 1) << c.name;
    advance(1ms);
    ASSERT_TRUE(finish(running)) << c.name;
    ASSERT_EQ(sentCaptures().size(), 2) << c.name;
    // Ids run on across a restart of the worker within one client.
    EXPECT_TRUE(sentCaptures().last().startsWith(QStringLiteral(R"({"cmd":"capture","id":2,)"))) << c.name;
    EXPECT_EQ(running.value().has_value(), c.image) << c.name;
    EXPECT_EQ(client().lastErrorCode(), c.code) << c.name;
    EXPECT_TRUE(logged(QStringLiteral("retrying once")).size() == 1) << c.name;
  }
}

TEST_F(TwainWorkerClientTest, ACapturedReplyWhoseFileIsMissingIsAWriteFailure) {
  // The worker holds its reply back a moment after writing the file, which
  // the test takes away meanwhile.
  FakeWorkerScenario worker(QStringLiteral(R"({"sources":[{"name":"Sensor A","window":false}],"replyDelayMs":1500})"));
  auto running = launchCapture();
  // The order of the two checks matters: lastOut() needs a capture command to read from.
  ASSERT_TRUE(waitUntil([&] { return !sentCaptures().isEmpty() && QFile::exists(lastOut()); }, 20s));
  ASSERT_TRUE(QFile::remove(lastOut()));
  ASSERT_TRUE(finish(running));
  EXPECT_EQ(running.value(), std::nullopt);
  EXPECT_EQ(client().lastErrorCode(), QStringLiteral("write_failed"));
}

TEST_F(TwainWorkerClientTest, AHungCaptureIsCancelledAt195SecondsAndItsWorkerKilledAt225) {
  FakeWorkerScenario worker(QStringLiteral(R"({"sources":[{"name":"Sensor A","onEnable":"hang"}]})"));
  auto running = launchCapture();
  ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("info: negotiated")).isEmpty(); }, 20s));
  advance(194s);
  EXPECT_FALSE(sent_.contains(QStringLiteral(R"({"cmd":"cancel"})")));
  // 194 s plus 1 s reaches the cancel at 195 s, which lies 15 s after the 180 s given to the
  // worker. The worker hangs and does not answer, so 29 s more bring the time to 224 s and the
  // last second to the kill at 225 s.
  advance(1s);
  EXPECT_EQ(sent_.last(), QStringLiteral(R"({"cmd":"cancel"})"));
  advance(29s);
  EXPECT_FALSE(running.done());
  EXPECT_TRUE(client().hasWorker());
  advance(1s);
  ASSERT_TRUE(finish(running));
  EXPECT_EQ(running.value(), std::nullopt);
  EXPECT_EQ(client().lastErrorCode(), QStringLiteral("timeout"));
  EXPECT_FALSE(client().hasWorker());
  // A timeout is not retried, unlike a worker that exits by itself: one capture command in total.
  EXPECT_EQ(sentCaptures().size(), 1);
  EXPECT_EQ(logged(QStringLiteral("worker session ended (gone)")).size(), 1);
}

// A worker of a few shell lines for replies the real worker never sends:
// it writes the file it was asked for and answers with QIV_TEST_REPLY, its
// "ID" replaced by the request's id.
class ScriptedWorker {
 public:
  // `beforeReply`: shell lines run before each reply, with $id set.
  explicit ScriptedWorker(const QString& reply, const QByteArray& beforeReply = {})
      : program_(folder_.filePath(QStringLiteral("scripted_worker"))),
        worker_("QIV_TWAIN_WORKER", program_),
        reply_("QIV_TEST_REPLY", reply) {
    QFile file(program_);
    file.open(QIODevice::WriteOnly);
    // The script says ready first, then reads one command per line and picks id and out from it
    // with sed. A command with an out path gets a file of nine bytes there; a list has no out and
    // gets no file. The lines of beforeReply run between the file and the reply, so they can still
    // change the file. The last sed replaces the first ID in the reply, so request 3 is answered
    // with id 3.
    file.write(R"sh(#!/bin/sh
echo '{"event":"ready","protocol":1,"arch":"x86","dsm":true}'
while read -r line; do
  id=$(printf '%s' "$line" | sed -n 's/.*"id":\([0-9]*\).*/\1/p')
  out=$(printf '%s' "$line" | sed -n 's/.*"out":"\([^"]*\)".*/\1/p')
  [ -n "$out" ] && printf 'png bytes' > "$out"
)sh" + beforeReply +
               R"sh(
  printf '%s\n' "$QIV_TEST_REPLY" | sed "s/ID/$id/"
done
)sh");
    // The file must be closed before it is started, since a program still open for writing cannot
    // be executed on Linux, and it needs the owner's execute bit.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

 private:
  // The members are built in this order: program_ needs the folder's path and worker_ needs
  // program_. They are destroyed in reverse, so the folder goes last.
  QTemporaryDir folder_;
  QString program_;
  ScopedEnvironment worker_;
  ScopedEnvironment reply_;
};

struct ReplyCase {
  const char* name;
  QString reply;
  std::optional<QByteArray> bytes;
  std::optional<QString> code;
};

TEST_F(TwainWorkerClientTest, OnlyTheCapturesOwnFileIsTakenAndValuesOfTheWrongKindReadAsAbsent) {
  if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty()) GTEST_SKIP() << "no shell to script a worker";
  const QString outside = QDir(QDir::tempPath()).filePath(QStringLiteral("qiv_not_a_film.png"));
  {
    QFile other(outside);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's file");
  }
  // A field of the wrong kind counts as missing: a width given as text does not spoil the capture,
  // and an error whose code is the number 7 ends like one without a code, as no_image.
  const ReplyCase cases[] = {
      {"a reply naming another file",
       QStringLiteral(R"({"event":"captured","id":ID,"path":"%1","width":64})").arg(outside), QByteArray("png bytes"),
       std::nullopt},
      {"a reply without a path", QStringLiteral(R"({"event":"captured","id":ID})"), QByteArray("png bytes"),
       std::nullopt},
      {"a width as text", QStringLiteral(R"({"event":"captured","id":ID,"width":"wide","bitDepth":[16]})"),
       QByteArray("png bytes"), std::nullopt},
      {"an error code as a number", QStringLiteral(R"({"event":"error","id":ID,"code":7,"message":"x"})"), std::nullopt,
       QStringLiteral("no_image")},
      {"an error without a code", QStringLiteral(R"({"event":"error","id":ID})"), std::nullopt,
       QStringLiteral("no_image")},
  };
  for (const auto& c : cases) {
    ScriptedWorker worker(c.reply);
    client_.reset();
    logFrom_ = AppLogger::recentLines().size();
    const auto result = capture();
    EXPECT_EQ(result ? std::optional<QByteArray>(result->bytes) : std::nullopt, c.bytes) << c.name;
    EXPECT_EQ(client().lastErrorCode(), c.code) << c.name;
    // One notice is expected when the reply names the outside file and none in the other cases;
    // the capture succeeds in spite of it.
    EXPECT_EQ(logged(QStringLiteral("names another file (ignored)")).size(), c.reply.contains(outside) ? 1 : 0)
        << c.name;
  }
  QFile::remove(outside);
}

// The worker's capture file, up to hundreds of megabytes, is read on a worker
// thread. Here it is a pipe that gives its 16 MiB only once the event loop
// has turned while the client waits on it: read on the event loop, the loop
// would stand still until the pipe gave in, and the capture would come
// without the loop having turned.
TEST_F(TwainWorkerClientTest, ALargeCaptureFileIsReadOffTheEventLoop) {
  if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("mkfifo")).isEmpty())
    GTEST_SKIP() << "no shell to script a worker";
  // The extra shell line swaps the plain file for a named pipe at the same path before the reply
  // goes out, so the client opens the pipe when it reads the capture.
  ScriptedWorker worker(QStringLiteral(R"({"event":"captured","id":ID})"),
                        R"sh(  [ -n "$out" ] && rm -f "$out" && mkfifo "$out")sh");
  auto running = launchCapture();
  // A plain file stands at this path first, so its mere existence would not do; the test waits for
  // the pipe itself.
  const auto isPipe = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
  };
  ASSERT_TRUE(waitUntil([&] { return !sentCaptures().isEmpty() && isPipe(lastOut()); }, 20s));
  const QByteArray pipe = QFile::encodeName(lastOut());
  QByteArray image(16 << 20, '\0');
  // Each 4,096-byte block starts with its number: offset 8,192 gets 2. The numbers wrap after 256
  // blocks, but neighbouring blocks differ, so a lost or swapped one shows in the comparison at
  // the end.
  for (qsizetype i = 0; i < image.size(); i += 4096) image[i] = char(i >> 12);

  std::mutex mutex;
  std::condition_variable turned;
  bool readerWaits = false, loopTurned = false, turnedBeforeBytes = false, abandoned = false;
  // Opening a pipe for writing blocks until a reader opens it, so this runs on a thread of its own
  // and leaves the event loop free to turn.
  std::thread writer([&] {
    const int fd = ::open(pipe.constData(), O_WRONLY);  // until the client opens it to read
    if (fd < 0) return;
    {
      std::unique_lock lock(mutex);
      if (abandoned) return (void)::close(fd);
      readerWaits = true;
      // The wait gives the lock back, so the test's thread can set loopTurned. It is limited: a
      // client that reads on the event loop stops the loop, and after the limit it gets its bytes
      // and the test fails by the flag, not by a deadlock.
      turned.wait_for(lock, test::safetyNet(5s), [&] { return loopTurned; });
      turnedBeforeBytes = loopTurned;
    }
    // One write() may take a part of what it is given, so the loop goes on from the bytes already
    // taken.
    for (qsizetype at = 0; at < image.size();) {
      const ssize_t n = ::write(fd, image.constData() + at, size_t(image.size() - at));
      if (n <= 0) break;
      at += n;
    }
    ::close(fd);
  });
  // The condition runs on the test's thread as the event loop turns. A turn counts only once
  // readerWaits is set; turns before the client opened the pipe prove nothing.
  const bool ended = waitUntil(
      [&] {
        {
          std::lock_guard lock(mutex);
          if (readerWaits) loopTurned = true;
        }
        turned.notify_all();
        return running.done();
      },
      20s);
  {
    // A client that never opened the pipe: the writer is let go unwritten.
    std::lock_guard lock(mutex);
    abandoned = !readerWaits;
  }
  // A non-blocking open for reading succeeds without a writer and so releases the thread from its
  // blocked open. It stays open until the join, so that the writer does not miss it.
  const int release = abandoned ? ::open(pipe.constData(), O_RDONLY | O_NONBLOCK) : -1;
  writer.join();
  if (release >= 0) ::close(release);
  // The check comes after the join, because a failed ASSERT returns from the test, and destroying
  // a thread that was not joined ends the process.
  ASSERT_TRUE(ended);
  EXPECT_TRUE(turnedBeforeBytes) << "the capture file was read on the event loop";
  ASSERT_TRUE(running.value());
  EXPECT_EQ(running.value()->bytes.size(), image.size());
  // Compared as a bool, so that a failure does not print both 16 MiB arrays.
  EXPECT_TRUE(running.value()->bytes == image);
}

TEST_F(TwainWorkerClientTest, ALineOverAMebibyteIsDroppedAsNoiseAndTheLinesAfterItStillCount) {
  if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty()) GTEST_SKIP() << "no shell to script a worker";
  // Before the reply, a reply of three MiB: not taken, however well formed.
  ScriptedWorker worker(QStringLiteral(R"({"event":"sources","id":ID,"sources":["Sensor A"]})"),
                        R"sh(printf '{"event":"sources","id":%s,"sources":["Huge"],"pad":"' "$id"
  head -c 3145728 /dev/zero | tr '\0' x
  echo '"}')sh");
  // The padding is 3,145,728 bytes, three times 1,048,576, on one line with the right id and
  // event, so its length is the reason to drop it. Huge in the result would mean it was taken.
  EXPECT_EQ(run(client().enumerateSources()).sources, QStringList{QStringLiteral("Sensor A")});
  const QStringList noise = logged(QStringLiteral("stdout noise (ignored): "));
  // The long line counts as one piece of noise, however many reads it arrives in, and the log
  // keeps its beginning.
  ASSERT_EQ(noise.size(), 1);
  EXPECT_TRUE(noise[0].contains(QStringLiteral(R"({"event":"sources")")));
  EXPECT_TRUE(noise[0].endsWith(QStringLiteral("xxxx…")));
}

}  // namespace
}  // namespace qiv
