// qiv_twain_worker_fake: the worker's own main over the scripted DSM, for the
// tests of the worker and of its client. QIV_TWAIN_FAKE_SCENARIO holds the
// scenario's JSON, or names a file that does; the scenario may also delay or
// leave out "ready", print noise before it and hold back replies.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "fake_dsm.h"
#include "native_platform.h"
#include "worker_context.h"
#include "worker_loop.h"

namespace {

using namespace twain_worker;

// The platform's streams, with the scenario's misbehaviour around the lines.
class ScriptedIo final : public ProcessIo {
 public:
  ScriptedIo(ProcessIo& io, const FakeScenario& scenario) : io_(io), scenario_(scenario) {}
  void takeStdout() override { io_.takeStdout(); }
  void writeLine(std::string_view line) override {
    if (line.rfind("{\"event\":\"ready\"", 0) == 0) {
      for (const auto& noise : scenario_.linesBeforeReady) io_.writeLine(noise + "\n");
      if (scenario_.readyDelayMs > 0) sleepMs(scenario_.readyDelayMs);
      if (!scenario_.writeReady) return;
    } else if (scenario_.replyDelayMs > 0 && line.find("\"id\":") != std::string_view::npos) {
      sleepMs(scenario_.replyDelayMs);
    }
    io_.writeLine(line);
  }
  std::size_t readInput(char* buffer, std::size_t capacity) override { return io_.readInput(buffer, capacity); }
  bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) override {
    return io_.writeFile(path, bytes);
  }
  std::uint64_t ticksMs() override { return io_.ticksMs(); }
  void sleepMs(int ms) override { io_.sleepMs(ms); }
  void installCrashHook(void (*report)(unsigned long)) override { io_.installCrashHook(report); }

 private:
  ProcessIo& io_;
  const FakeScenario& scenario_;
};

}  // namespace

int main() {
  FakeScenario scenario;
  try {
    scenario = FakeScenario::fromEnvironment();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qiv_twain_worker_fake: unreadable scenario: %s\n", error.what());
    return 2;
  }
  NativePlatform platform = makeNativePlatform();
  HeapGlobalMem memory;
  CondvarMessages messages;
  FakeDsmWorld world(scenario, memory, messages);
  ScriptedIo io(*platform.io, scenario);
  WorkerContext context;
  context.io = &io;
  context.memory = &memory;
  context.messages = &messages;
  context.windows = &world;
  context.dsm = &world;
  context.dib = platform.dib.get();
  WorkerLoop loop(context);
  endProcess(loop.run());
}
