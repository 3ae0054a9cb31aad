// The built programs driven through pipes, as the app drives them: the worker
// on Linux (no DSM) and the fake worker over a scripted source.
#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_dsm.h"

// Starts the worker programs as real child processes, writes one JSON command per line to their
// standard input and compares the lines that come back on their standard output. Child owns the
// process and the test's two pipe ends, and hands lines out in the order they were written, so a
// line that was skipped cannot be read later. The scenario for the fake worker travels as JSON in
// an environment variable. The tests that call wait first bring the process to its end, by closing
// its input, by a quit command or by a scenario that stops it, because wait has no time limit.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// One child process with its standard input and output on pipes.
class Child {
 public:
  Child(const char* program, const std::string& scenario = "") {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipes are close-on-exec and dup2 clears that flag on the copies, so the child keeps
    // them just as descriptors 0 and 1. If it also inherited the write end of its own input,
    // closeInput would not give it an end of file.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env;
    // Leaves out a scenario inherited from the test's own environment, so a child started without
    // one runs without one.
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("QIV_TWAIN_FAKE_SCENARIO=", 0) != 0) env.emplace_back(*e);
    if (!scenario.empty()) env.push_back("QIV_TWAIN_FAKE_SCENARIO=" + scenario);
    // These pointers refer to the strings inside env, so env must be complete by now: a later
    // push_back could move the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The test must give up its copies of the child's ends. While it held out[1] open, reading
    // output_ would not reach end of file after the child exits.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  // A child that wait() has not collected is killed and reaped here, so a test that stops early
  // leaves no process behind. After wait() the pid must not be signalled, since the system may
  // have reused it.
  ~Child() {
    closeInput();
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(output_);
  }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(input_, text.data(), text.size()), ssize_t(text.size()));
  }
  // Setting -1 makes a second call harmless; the destructor calls this again after a test has
  // already closed the input.
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // The next line, or "" at the end of the output or after the safety limit.
  std::string line() {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      // The buffer is searched before reading, because one read may have brought several lines;
      // what follows the newline stays for the next call.
      if (auto at = buffer_.find('\n'); at != std::string::npos) {
        std::string next = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return next;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
      if (left <= 0ms) return "";
      pollfd p{output_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the limit check above, which decides whether
      // to give up.
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(output_, chunk, sizeof chunk);
      // Text after the last newline is dropped at the end of the output. An empty line also comes
      // back as "", so callers cannot tell it from the end.
      if (n <= 0) return "";
      buffer_.append(chunk, n);
    }
  }
  // Lines before the match are discarded. The 20 second limit starts again for each line read, so
  // the whole search can take longer.
  std::string lineWith(const std::string& part) {
    for (std::string next = line(); !next.empty(); next = line())
      if (next.find(part) != std::string::npos) return next;
    return "";
  }
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor from killing or reaping a second time; a clean exit gives 0, which is
    // why "not collected yet" is -1.
    status_ = status;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  int status_ = -1;
  std::string buffer_;
};

// The process id in the name keeps test processes that run side by side apart, and removing first
// clears what an earlier run with the same id left.
std::filesystem::path freshFolder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() / ("qiv_twain_test_" + name + "_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(WorkerProgram, WithoutADsmListsNothingAndCannotCapture) {
  Child worker(QIV_TWAIN_WORKER_PROGRAM);
  EXPECT_EQ(worker.line(), R"({"event":"ready","protocol":1,"arch":"x86","dsm":false})");
  worker.send(R"({"cmd":"list","id":1})");
  EXPECT_EQ(worker.line(), R"({"event":"sources","id":1,"sources":[],"details":[]})");
  worker.send(R"({"cmd":"select","id":2})");
  EXPECT_EQ(worker.line(), R"({"event":"selected","id":2,"ok":false,"shown":false})");
  worker.send(R"({"cmd":"capture","id":3,"out":"/tmp/never.png"})");
  EXPECT_EQ(worker.line(), R"({"event":"error","id":3,"code":"dsm_missing","message":"capture failed"})");
  worker.send(R"({"cmd":"ping","id":4})");
  EXPECT_EQ(worker.line(), R"({"event":"pong","id":4,"protocol":1,"arch":"x86","dsm":false})");
  // End of input ends the worker like a quit: it says "bye", closes its output and exits with 0.
  worker.closeInput();
  EXPECT_EQ(worker.line(), R"({"event":"bye"})");
  EXPECT_EQ(worker.line(), "");
  const int status = worker.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WorkerProgram, FakeSourceIsListedAndCapturedToAPngOnDisk) {
  const auto folder = freshFolder("capture");
  const std::string out = (folder / "عکس دندان.png").string();
  // The 200 rows are not a multiple of stripRows: 28 x 7 = 196 leaves 4 rows over. The quotes in
  // the name must survive the escaping in both directions.
  Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM,
               R"({"sources":[{"name":"Sensor \"X\"","manufacturer":"Acme","major":2,"minor":1,"versionInfo":"b7",)"
               R"("image":{"width":300,"height":200,"bitsPerPixel":16,"stripRows":7}}]})");
  EXPECT_EQ(worker.line(), R"({"event":"ready","protocol":1,"arch":"x86","dsm":true})");
  worker.send(R"({"cmd":"list","id":1})");
  // The raw string needs the delimiter j because the version text contains )" after b7, which
  // would end a plain raw string there.
  EXPECT_EQ(
      worker.line(),
      R"j({"event":"sources","id":1,"sources":["Sensor \"X\""],"details":[{"name":"Sensor \"X\"","version":"2.1 (b7)","manufacturer":"Acme"}]})j");
  worker.send(R"({"cmd":"capture","id":2,"source":"Sensor \"X\"","out":")" + out +
              R"(","timeoutMs":180000,"showUi":false})");
  EXPECT_EQ(worker.lineWith(R"("id":2)"),
            R"({"event":"captured","id":2,"path":")" + out + R"(","width":300,"height":200,"bitDepth":16})");
  worker.send(R"({"cmd":"quit"})");
  EXPECT_EQ(worker.line(), R"({"event":"bye"})");
  worker.wait();

  QImage image(QString::fromStdString(out), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(300, 200));
  EXPECT_EQ(image.format(), QImage::Format_Grayscale16);
  twain_worker::FakeImage source;
  source.bitsPerPixel = 16;
  // Compares the last sample of the last row, which would be wrong if rows had been lost or
  // shifted or the bytes of a sample swapped.
  EXPECT_EQ(reinterpret_cast<const quint16*>(image.constScanLine(199))[299], source.sample(299, 199));
  std::filesystem::remove_all(folder);
}

TEST(WorkerProgram, CancelAndOutThroughThePipes) {
  Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM,
               R"({"sources":[{"name":"Waiter","events":[]},{"name":"Sensor","window":false}]})");
  EXPECT_EQ(worker.line(), R"({"event":"ready","protocol":1,"arch":"x86","dsm":true})");
  // No "out": refused before any stage.
  worker.send(R"({"cmd":"capture","id":1,"source":"Sensor"})");
  EXPECT_EQ(worker.line(),
            R"({"event":"error","id":1,"code":"bad_command","message":"capture requires \"out\" path"})");
  // A cancel while idle is forgotten by the next capture.
  worker.send(R"({"cmd":"cancel"})");
  worker.send(R"({"cmd":"capture","id":2,"source":"Sensor","out":"/tmp/qiv_twain_pipe_test.png"})");
  // This being the next line also shows that the idle cancel got no reply of its own.
  EXPECT_EQ(worker.line(), R"({"event":"state","state":"opening"})");
  EXPECT_NE(worker.lineWith(R"({"event":"captured","id":2)"), "");
  // A cancel ends a waiting capture; its driver's window was brought forward once.
  worker.send(R"({"cmd":"capture","id":3,"source":"Waiter","out":"/tmp/qiv_twain_pipe_test.png"})");
  std::vector<std::string> lines;
  for (std::string line = worker.line(); !line.empty(); line = worker.line()) {
    lines.push_back(line);
    // Cancelling after "waiting" is reported makes sure the capture is under way; sent earlier,
    // the cancel might arrive at another stage.
    if (line == R"({"event":"state","state":"waiting"})") worker.send(R"({"cmd":"cancel"})");
    if (line.find(R"("id":3)") != std::string::npos) break;
  }
  ASSERT_FALSE(lines.empty());
  // Either code is accepted as the end of the capture; both mean that no image was delivered.
  EXPECT_TRUE(lines.back() == R"({"event":"error","id":3,"code":"cancelled","message":"capture failed"})" ||
              lines.back() == R"({"event":"error","id":3,"code":"no_image","message":"capture failed"})")
      << lines.back();
  // The dialog line may be missing, but it must not be repeated.
  EXPECT_LE(std::count(lines.begin(), lines.end(), R"({"event":"state","state":"dialog","detail":"100,80 640x480"})"),
            1);
  worker.closeInput();
  EXPECT_EQ(worker.line(), R"({"event":"bye"})");
  const int status = worker.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::filesystem::remove("/tmp/qiv_twain_pipe_test.png");
}

TEST(WorkerProgram, WhatADriverPrintsNeverReachesTheProtocol) {
  Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM, R"({"sources":[{"printOnEnable":"driver says hello\n"}]})");
  EXPECT_NE(worker.line(), "");
  worker.send(R"({"cmd":"capture","id":1,"out":"/tmp/qiv_twain_print_test.png"})");
  for (std::string line = worker.line(); !line.empty(); line = worker.line()) {
    // rfind with position 0 matches at the start of the line alone, so driver text in front of an
    // event would fail here too.
    EXPECT_EQ(line.rfind("{\"event\":", 0), 0u) << line;
    if (line.find(R"("id":1)") != std::string::npos) break;
  }
  std::filesystem::remove("/tmp/qiv_twain_print_test.png");
}

TEST(WorkerProgram, UnwritablePathIsReported) {
  // An empty object is still a scenario, so the variable is set and the fake runs on its defaults.
  Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM, "{}");
  EXPECT_NE(worker.line(), "");
  worker.send(R"({"cmd":"capture","id":1,"out":"/nonexistent-folder/x.png"})");
  EXPECT_EQ(worker.lineWith(R"("id":1)"),
            R"({"event":"error","id":1,"code":"write_failed","message":"could not write /nonexistent-folder/x.png"})");
}

TEST(WorkerProgram, ACrashDuringTheTransferIsReportedWithTheCaptureAndEndsTheProcess) {
  // No driver window: its watcher could report it while the crash line is written.
  Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM, R"({"sources":[{"onTransfer":"crash","window":false}]})");
  EXPECT_NE(worker.line(), "");
  worker.send(R"({"cmd":"capture","id":5,"out":"/tmp/never.png"})");
  EXPECT_EQ(worker.lineWith("crash"),
            R"({"event":"error","id":5,"code":"crash","message":"exception 0xC0000005 during transferring"})");
  // The empty line here means the output has ended, so the wait below does not hang on a living
  // process.
  EXPECT_EQ(worker.line(), "");
  const int status = worker.wait();
  // The process must die by the signal itself, not turn the crash into an ordinary exit code.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
}

TEST(WorkerProgram, ScriptsWhatTheClientMustSurvive) {
  // Noise before a late "ready".
  {
    Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM,
                 R"({"linesBeforeReady":["loading driver...","{\"event\":"],"readyDelayMs":50})");
    EXPECT_EQ(worker.line(), "loading driver...");
    EXPECT_EQ(worker.line(), R"({"event":)");
    EXPECT_EQ(worker.line(), R"({"event":"ready","protocol":1,"arch":"x86","dsm":true})");
  }
  // No "ready" at all, but it answers.
  {
    Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM, R"({"writeReady":false})");
    worker.send(R"({"cmd":"ping","id":1})");
    EXPECT_EQ(worker.line(), R"({"event":"pong","id":1,"protocol":1,"arch":"x86","dsm":true})");
  }
  // Replies late (events without an id come at once).
  {
    Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM, R"({"replyDelayMs":300})");
    EXPECT_EQ(worker.line(), R"({"event":"ready","protocol":1,"arch":"x86","dsm":true})");
    const auto sent = std::chrono::steady_clock::now();
    worker.send(R"({"cmd":"ping","id":1})");
    EXPECT_EQ(worker.line(), R"({"event":"pong","id":1,"protocol":1,"arch":"x86","dsm":true})");
    // The clock starts before the command is sent, so the measured time includes the whole delay.
    // There is no upper bound, which lets a slow machine pass.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
  }
  // Exits in the middle of a capture.
  {
    Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM, R"({"sources":[{"onEnable":"exit"}]})");
    EXPECT_NE(worker.line(), "");
    worker.send(R"({"cmd":"capture","id":1,"out":"/tmp/never.png"})");
    // The output ends without a result for this id, so a client has to notice the end of the
    // stream itself.
    EXPECT_EQ(worker.lineWith(R"("id":1)"), "");
    const int status = worker.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  }
}

TEST(WorkerProgram, AnUnreadableScenarioStopsTheFakeBeforeReady) {
  Child worker(QIV_TWAIN_WORKER_FAKE_PROGRAM, "{not json");
  EXPECT_EQ(worker.line(), "");
  const int status = worker.wait();
  // Status 2 sets this apart from the scripted exit during a capture, which gives 3.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
