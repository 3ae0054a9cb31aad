// The worker process in one test process: its standard streams are a pipe
// the test writes and a list of the lines it wrote, over the scripted DSM.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "protocol.h"
#include "worker_context.h"
#include "worker_loop.h"
#include "worker_test_rig.h"

namespace twain_worker {
namespace {

using namespace std::chrono_literals;

// Runs the complete worker loop on its own thread, with its input, output, files and crash hook
// replaced by PipeIo and its TWAIN side by the scripted rig. Tests feed command lines, wait for a
// matching reply and then finish the worker, which closes the input and joins the thread. The test
// and worker threads share the input text and the output lines, so both sides go through one mutex
// and one condition variable. Many tests wait for a known line before the next step, because
// timing alone would not tell how far the worker has come.
class PipeIo final : public ProcessIo {
 public:
  // Adds the text as given, without a newline, so a test can send blank lines, stray returns or
  // several lines at once.
  void feed(const std::string& text) {
    std::lock_guard lock(lock_);
    input_ += text;
    signal_.notify_all();
  }
  // Text fed earlier is still handed out; readInput reports the end only once that is used up.
  void closeInput() {
    std::lock_guard lock(lock_);
    closed_ = true;
    signal_.notify_all();
  }
  // Waits for a line that matches (the limit only bounds a failing test).
  std::string waitFor(const std::function<bool(const std::string&)>& match) {
    std::unique_lock lock(lock_);
    std::string found;
    // The search goes on after the last line found, and lines passed over on the way are not
    // offered again. That lets two waits for "crash" return two different reports, but it means
    // waits must follow the order of the output. On a timeout the result is the empty string.
    signal_.wait_for(lock, 20s, [&] {
      for (std::size_t i = seen_; i < lines_.size(); ++i)
        if (match(lines_[i])) {
          found = lines_[i];
          seen_ = i + 1;
          return true;
        }
      return false;
    });
    return found;
  }
  std::string waitFor(const std::string& part) {
    return waitFor([&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  // Returns a copy made under the lock, as the worker thread may still be adding lines.
  std::vector<std::string> lines() {
    std::lock_guard lock(lock_);
    return lines_;
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
  void (*crashHook)(unsigned long) = nullptr;

  void takeStdout() override {}
  void writeLine(std::string_view line) override {
    std::lock_guard lock(lock_);
    // Each write must be one whole line with its newline at the very end. Two events in one write,
    // or one event split over two, would fail here.
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per write";
    lines_.emplace_back(line.substr(0, line.size() - 1));
    signal_.notify_all();
  }
  // Blocks until there is text or the input is closed. Zero is returned only after closing with
  // nothing left, so it stands for the end of input. Text longer than the buffer stays queued for
  // the next call.
  std::size_t readInput(char* buffer, std::size_t capacity) override {
    std::unique_lock lock(lock_);
    signal_.wait(lock, [&] { return !input_.empty() || closed_; });
    const std::size_t n = std::min(capacity, input_.size());
    std::copy_n(input_.begin(), n, buffer);
    input_.erase(0, n);
    return n;
  }
  bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override {
    // Paths under this prefix always fail, which gives the tests a write error without touching a
    // disk.
    if (path.rfind("/unwritable/", 0) == 0) return false;
    std::lock_guard lock(lock_);
    files[path] = bytes;
    return true;
  }
  // A steady clock, so a change of the system time cannot move a capture's deadline.
  std::uint64_t ticksMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void installCrashHook(void (*report)(unsigned long)) override { crashHook = report; }

 private:
  std::mutex lock_;
  std::condition_variable signal_;
  std::string input_;
  bool closed_ = false;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
};

// The worker running on a thread of its own, with short waits.
struct RunningWorker {
  // The context must be complete before the loop is built from it, and the loop must exist before
  // the thread runs it. With shortWatcher false the watcher keeps its default interval, for the
  // test that measures the delay.
  explicit RunningWorker(FakeScenario scenario, bool shortWatcher = true) : fake(std::move(scenario)) {
    context.io = &io;
    context.memory = &fake.memory;
    context.messages = &fake.messages;
    context.windows = &fake.world;
    context.dsm = &fake.world;
    context.dib = &fake.encoder;
    if (shortWatcher) context.timings.watcherIntervalMs = 5;
    context.timings.closeIntervalMs = 1;
    context.timings.loopWaitMs = 50;
    context.timings.acquireWaitMs = 5;
    // How long a crash report waits for the output lock before it writes without it.
    context.timings.crashLockMs = 20;
    loop = std::make_unique<WorkerLoop>(context);
    // The status is set on the worker thread and read after join, so it needs no lock.
    runner = std::thread([this] { status = loop->run(); });
  }
  // Ends the worker even when a failed assertion leaves the test early; destroying a std::thread
  // that is still joinable would terminate the process.
  ~RunningWorker() { finish(); }
  void send(const std::string& line) { io.feed(line + "\n"); }
  // May be called more than once: after the first call the thread is no longer joinable and the
  // stored status is returned. Closing the input is what makes the loop end, so it has to come
  // before the join.
  int finish() {
    if (runner.joinable()) {
      io.closeInput();
      runner.join();
      loop.reset();
    }
    return status;
  }

  // The rig, the streams and the context come before the loop and the thread because the context
  // points into them. Members are destroyed in reverse order, so the targets outlive their users.
  test::FakeRig fake;
  PipeIo io;
  WorkerContext context;
  std::unique_ptr<WorkerLoop> loop;
  std::thread runner;
  int status = -1;
};

FakeScenario waitingSource(bool window = true) {
  FakeScenario scenario;
  scenario.sources[0].events = {};  // never ready: the capture waits for cancel, quit or its deadline
  scenario.sources[0].window = window;
  return scenario;
}

// Counts matching lines, not matches: a line that holds the text twice counts once.
std::size_t count(const std::vector<std::string>& lines, const std::string& part) {
  return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
}

// Sends valid, misspelt and broken commands in a row and compares the whole output, so a lost,
// doubled or reordered reply shows.
TEST(WorkerLoop, ReadyFirstThenOneReplyPerCommandInOrderAndByeAtTheEnd) {
  RunningWorker worker(FakeScenario{});
  worker.send(R"({"cmd":"ping","id":1})");
  worker.send(R"({"cmd":"list","id":2})");
  worker.send(R"({"cmd":"select","id":3})");
  // Command names are matched by case, so "Ping" is unknown; the error still carries its id.
  worker.send(R"({"cmd":"Ping","id":4})");
  worker.send(R"({"id":5})");
  worker.send(R"(no json)");
  worker.send(R"({"cmd":"ping","id":"6"})");
  // The quoted id of the last command reads as none, so its pong is the one without an id. Waiting
  // for it matters: closing the input earlier could drop commands still in the queue.
  ASSERT_NE(worker.io.waitFor(R"({"event":"pong","protocol")"), "");
  EXPECT_EQ(worker.finish(), 0);
  EXPECT_EQ(
      worker.io.lines(),
      (std::vector<std::string>{
          R"({"event":"ready","protocol":1,"arch":"x86","dsm":true})",
          R"({"event":"pong","id":1,"protocol":1,"arch":"x86","dsm":true})",
          R"({"event":"sources","id":2,"sources":["Fake Sensor"],"details":[{"name":"Fake Sensor","version":"1.0","manufacturer":"Fake Maker"}]})",
          R"({"event":"selected","id":3,"ok":false,"shown":true})",
          R"({"event":"error","id":4,"code":"bad_command","message":"unknown cmd: Ping"})",
          R"({"event":"error","id":5,"code":"bad_command","message":"unknown cmd: "})",
          R"({"event":"error","code":"bad_command","message":"unknown cmd: "})",
          R"({"event":"pong","protocol":1,"arch":"x86","dsm":true})", R"({"event":"bye"})"}));
  EXPECT_EQ(worker.fake.world.state(), 1);
}

TEST(WorkerLoop, CarriageReturnsAndBlankLinesAreSkipped) {
  RunningWorker worker(FakeScenario{});
  // Returns are dropped even inside a line, and lines left empty get no reply. The block holds one
  // command among several blank lines, which together with the next gives two pongs and no error.
  worker.io.feed("\r\n\n\r\r\n{\"cmd\":\"ping\",\r\"id\":1}\r\n\n");
  worker.send(R"({"cmd":"ping","id":2})");
  ASSERT_NE(worker.io.waitFor(R"("id":2)"), "");
  worker.finish();
  EXPECT_EQ(count(worker.io.lines(), "error"), 0u);
  EXPECT_EQ(count(worker.io.lines(), "pong"), 2u);
}

// Sends a line of exactly the limit, one above it and a short one, to show that the reader finds
// its place again.
TEST(WorkerLoop, AnOverlongLineIsDroppedToItsEndAndAnsweredWithoutId) {
  RunningWorker worker(FakeScenario{});
  const std::string prefix = R"({"cmd":"ping","id":1,"pad":")";
  // The 2 taken off is for the closing quote and brace, which brings the line to exactly 65536
  // bytes. The newline that send adds does not count towards the limit.
  const std::string fits = prefix + std::string(65536 - prefix.size() - 2, 'x') + "\"}";
  ASSERT_EQ(fits.size(), 65536u);
  worker.send(fits);
  worker.send(R"({"cmd":"ping","id":2,"pad":")" + std::string(70000, 'y') + "\"}");
  worker.send(R"({"cmd":"ping","id":3})");
  ASSERT_NE(worker.io.waitFor(R"("id":3)"), "");
  worker.finish();
  const auto lines = worker.io.lines();
  // Ready, the first pong, one error, the third pong and bye. If the tail of the long line were
  // read as a command there would be more.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], R"({"event":"pong","id":1,"protocol":1,"arch":"x86","dsm":true})");
  // The long line did hold an id of 2, but it is dropped unparsed, so the error cannot name it.
  EXPECT_EQ(lines[2], R"({"event":"error","code":"bad_command","message":"command line over 65536 bytes"})");
  EXPECT_EQ(lines[3], R"({"event":"pong","id":3,"protocol":1,"arch":"x86","dsm":true})");
}

TEST(WorkerLoop, CaptureReportsItsStagesAndWritesThePng) {
  RunningWorker worker(FakeScenario{});
  worker.send(
      R"({"cmd":"capture","id":7,"source":"Fake Sensor","out":"/tmp/عکس.png","timeoutMs":180000,"showUi":true})");
  // State events carry no id, so the first line with this id is the final answer to the capture.
  const std::string done = worker.io.waitFor(R"("id":7)");
  EXPECT_EQ(done, R"({"event":"captured","id":7,"path":"/tmp/عکس.png","width":8,"height":6,"bitDepth":16})");
  worker.finish();
  // The dialog line comes from the watcher, whose timing against the capture is not fixed, so it
  // is left out before the order is compared.
  std::vector<std::string> states;
  for (const auto& line : worker.io.lines())
    if (line.find(R"("event":"state")") != std::string::npos && line.find("dialog") == std::string::npos)
      states.push_back(line);
  EXPECT_EQ(
      states,
      (std::vector<std::string>{
          R"({"event":"state","state":"opening"})",
          R"({"event":"state","state":"info","detail":"negotiated: xfer=memory pixeltype=1 bitdepth=16 show_ui=1"})",
          R"({"event":"state","state":"waiting"})", R"({"event":"state","state":"transferring"})",
          R"({"event":"state","state":"info","detail":"imageinfo: w=8 h=6 bpp=16 pixel=1 planar=0 compression=0"})",
          R"({"event":"state","state":"info","detail":"setupmemxfer: min=1 max=1048576 preferred=65536 using=65536"})",
          R"({"event":"state","state":"info","detail":"memxfer: rc=6 rows=6/6"})"}));
  ASSERT_EQ(worker.io.files.count("/tmp/عکس.png"), 1u);
  // The size of a PNG with stored, uncompressed data: signature 8, header chunk 25, data chunk
  // frame 12, then 2 + 5 + 6 x (1 filter byte + 16) + 4 = 113, and the end chunk 12. Together 170
  // bytes.
  EXPECT_EQ(worker.io.files["/tmp/عکس.png"].size(), 8u + 25 + 12 + (2 + 5 + 6 * 17 + 4) + 12);
  // The std::string makes this compare the text and not two pointers.
  EXPECT_EQ(worker.context.currentPhase.load(), std::string("done"));
}

// A missing and an empty path are refused alike, before the session is touched, so no state event
// appears.
TEST(WorkerLoop, CaptureWithoutOutIsRefusedBeforeAnyStage) {
  RunningWorker worker(FakeScenario{});
  worker.send(R"({"cmd":"capture","id":1})");
  worker.send(R"({"cmd":"capture","id":2,"out":""})");
  ASSERT_NE(worker.io.waitFor(R"("id":2)"), "");
  worker.finish();
  const auto lines = worker.io.lines();
  EXPECT_EQ(lines[1], R"({"event":"error","id":1,"code":"bad_command","message":"capture requires \"out\" path"})");
  EXPECT_EQ(lines[2], R"({"event":"error","id":2,"code":"bad_command","message":"capture requires \"out\" path"})");
  EXPECT_EQ(count(lines, R"("event":"state")"), 0u);
  // Only "ready" looked for the DSM: nothing was opened.
  EXPECT_EQ(worker.fake.world.log(), (std::vector<std::string>{"load", "unload"}));
}

TEST(WorkerLoop, FailuresCarryTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(FakeScenario&)> script;
    std::string command;
    std::string reply;
  };
  // Codes from the session pass through with a fixed message, while a failed write names its path.
  // The deadline case has no driver window, so nothing but the 30 ms timeout can end it.
  const std::vector<Case> cases{
      {"no DSM", [](FakeScenario& s) { s.dsm = false; }, R"({"cmd":"capture","id":1,"out":"/tmp/a.png"})",
       R"({"event":"error","id":1,"code":"dsm_missing","message":"capture failed"})"},
      {"unknown source", nullptr, R"({"cmd":"capture","id":1,"source":"FAKE SENSOR","out":"/tmp/a.png"})",
       R"({"event":"error","id":1,"code":"source_not_found","message":"capture failed"})"},
      {"closed by the driver", [](FakeScenario& s) { s.sources[0].events = {"closedsreq"}; },
       R"({"cmd":"capture","id":1,"out":"/tmp/a.png"})",
       R"({"event":"error","id":1,"code":"no_image","message":"capture failed"})"},
      {"file not written", nullptr, R"({"cmd":"capture","id":1,"out":"/unwritable/a.png"})",
       R"({"event":"error","id":1,"code":"write_failed","message":"could not write /unwritable/a.png"})"},
      {"deadline", [](FakeScenario& s) { s.sources[0].events = {}, s.sources[0].window = false; },
       R"({"cmd":"capture","id":1,"out":"/tmp/a.png","timeoutMs":30})",
       R"({"event":"error","id":1,"code":"timeout","message":"capture failed"})"},
  };
  for (const Case& c : cases) {
    FakeScenario scenario;
    if (c.script) c.script(scenario);
    // A fresh worker for each case, so one failure cannot affect the next.
    RunningWorker worker(scenario);
    worker.send(c.command);
    EXPECT_EQ(worker.io.waitFor(R"("id":1)"), c.reply) << c.what;
    worker.finish();
    EXPECT_EQ(worker.fake.world.state(), 1) << c.what;
    EXPECT_EQ(worker.fake.world.sequenceErrors(), std::vector<std::string>{}) << c.what;
  }
}

// A cancel must reach a capture that is already running, which the loop could not do if it took
// commands strictly one after another.
TEST(WorkerLoop, CancelEndsAWaitingCaptureAndAsksTheDriversWindowToClose) {
  RunningWorker worker(waitingSource());
  worker.send(R"({"cmd":"capture","id":1,"out":"/tmp/a.png"})");
  // The driver's window is found, brought forward and reported once.
  EXPECT_EQ(worker.io.waitFor("dialog"), R"({"event":"state","state":"dialog","detail":"100,80 640x480"})");
  worker.send(R"({"cmd":"cancel"})");
  const std::string reply = worker.io.waitFor(R"("id":1)");
  // Whichever the acquisition meets first: the stop test, or the close request the window answered with.
  EXPECT_TRUE(reply == R"({"event":"error","id":1,"code":"cancelled","message":"capture failed"})" ||
              reply == R"({"event":"error","id":1,"code":"no_image","message":"capture failed"})")
      << reply;
  worker.finish();
  // The watcher looks every 5 ms here, yet the window is reported and raised a single time.
  EXPECT_EQ(count(worker.io.lines(), "dialog"), 1u);
  EXPECT_EQ(worker.fake.world.windowsRaised(), 1);
  const auto log = worker.fake.world.log();
  // The window is asked to close by message, which leaves the driver to end its own session.
  EXPECT_NE(std::find(log.begin(), log.end(), "WM_CLOSE"), log.end());
  EXPECT_EQ(worker.fake.world.state(), 1);
}

TEST(WorkerLoop, CancelWithoutAWindowEndsTheCaptureAsCancelled) {
  RunningWorker worker(waitingSource(false));
  worker.send(R"({"cmd":"capture","id":1,"out":"/tmp/a.png"})");
  // The cancel must not arrive before the capture has begun, since an earlier one is forgotten.
  ASSERT_NE(worker.io.waitFor(R"("state":"waiting")"), "");
  worker.send(R"({"cmd":"cancel"})");
  EXPECT_EQ(worker.io.waitFor(R"("id":1)"),
            R"({"event":"error","id":1,"code":"cancelled","message":"capture failed"})");
}

// The wish to stop belongs to the capture running when it arrives. It must be cleared when a
// capture starts, or a stray cancel would end the next one.
TEST(WorkerLoop, ACancelBeforeACaptureBeganIsForgottenByIt) {
  FakeScenario scenario;
  scenario.sources.resize(2);
  scenario.sources[0].name = "Waiter";
  scenario.sources[0].events = {};
  scenario.sources[0].window = false;
  scenario.sources[1].name = "Sensor";
  RunningWorker worker(scenario);
  worker.send(R"({"cmd":"cancel"})");  // while idle
  worker.send(R"({"cmd":"capture","id":1,"source":"Sensor","out":"/tmp/1.png"})");
  EXPECT_NE(worker.io.waitFor(R"({"event":"captured","id":1)"), "");
  // A cancel that comes after a capture line but while an earlier capture runs
  // ends the running one; the queued capture starts afresh.
  worker.send(R"({"cmd":"capture","id":2,"source":"Waiter","out":"/tmp/2.png"})");
  ASSERT_NE(worker.io.waitFor(R"("state":"waiting")"), "");
  // Queued while capture 2 is still waiting, so the cancel that follows comes after it in the
  // input but must not touch it.
  worker.send(R"({"cmd":"capture","id":3,"source":"Sensor","out":"/tmp/3.png"})");
  worker.send(R"({"cmd":"cancel"})");
  EXPECT_EQ(worker.io.waitFor(R"("id":2)"),
            R"({"event":"error","id":2,"code":"cancelled","message":"capture failed"})");
  EXPECT_NE(worker.io.waitFor(R"({"event":"captured","id":3)"), "");
}

// Both ways out must answer the running capture, close the source and the DSM, and end with bye
// and status 0.
TEST(WorkerLoop, QuitOrTheEndOfInputEndsTheRunningCaptureThenSaysBye) {
  for (bool quit : {true, false}) {
    RunningWorker worker(waitingSource(false));
    worker.send(R"({"cmd":"capture","id":1,"out":"/tmp/a.png"})");
    ASSERT_NE(worker.io.waitFor(R"("state":"waiting")"), "");
    worker.send(R"({"cmd":"ping","id":2})");  // queued behind the capture: dropped
    if (quit) worker.send(R"({"cmd":"quit"})");
    else worker.io.closeInput();
    EXPECT_EQ(worker.finish(), 0);
    const auto lines = worker.io.lines();
    ASSERT_GE(lines.size(), 2u);
    // The capture's own error comes directly before bye: nothing queued is answered in between.
    EXPECT_EQ(lines[lines.size() - 2], R"({"event":"error","id":1,"code":"cancelled","message":"capture failed"})");
    EXPECT_EQ(lines.back(), R"({"event":"bye"})");
    EXPECT_EQ(count(lines, "pong"), 0u);
    EXPECT_EQ(worker.fake.world.state(), 1);
  }
}

// The end of a capture must wake the watcher instead of sitting out its remaining looks.
TEST(WorkerLoop, ACaptureWithoutADriverWindowDoesNotWaitForTheWatcher) {
  FakeScenario scenario;
  scenario.sources[0].window = false;
  RunningWorker worker(scenario, /*shortWatcher=*/false);  // 50 looks 300 ms apart
  const auto start = std::chrono::steady_clock::now();
  worker.send(R"({"cmd":"capture","id":1,"out":"/tmp/a.png"})");
  EXPECT_NE(worker.io.waitFor(R"({"event":"captured","id":1)"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // the watcher alone would take 15 s
  EXPECT_EQ(count(worker.io.lines(), "dialog"), 0u);
}

TEST(WorkerLoop, ACrashIsReportedWithThePhaseEvenWhileALineIsBeingWritten) {
  RunningWorker worker(FakeScenario{});
  // The hook is installed on the worker thread, so the test waits for the first output before it
  // reads the pointer.
  ASSERT_NE(worker.io.waitFor("ready"), "");
  ASSERT_NE(worker.io.crashHook, nullptr);
  worker.io.crashHook(0xC0000005ul);
  EXPECT_EQ(worker.io.waitFor("crash"),
            R"({"event":"error","code":"crash","message":"exception 0xC0000005 during idle"})");
  // A fault while the output lock is held: the report waits a little, then writes anyway.
  worker.context.currentCommandId = 12;
  worker.context.currentPhase = "transferring";
  {
    std::lock_guard held(worker.context.outputLock);
    // The fault has to come from another thread, since this one holds the lock. Joining inside the
    // block makes the test strict: a report that waited without limit would never return, as the
    // lock is released only after the join.
    std::thread faulting([&] { worker.io.crashHook(0xC0000094ul); });
    faulting.join();
  }
  EXPECT_EQ(worker.io.waitFor("crash"),
            R"({"event":"error","id":12,"code":"crash","message":"exception 0xC0000094 during transferring"})");
  // Puts back "no command" before the worker is shut down.
  worker.context.currentCommandId = -1;
}

}  // namespace
}  // namespace twain_worker
