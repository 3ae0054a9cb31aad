/*
 * Runs the worker's command protocol on two lasting threads. The reader splits input into lines,
 * queues ordinary commands and acts on "cancel" and "quit" at once, since the main thread may be
 * deep inside a driver by then. The main thread pumps window messages, takes commands from the
 * queue and runs the TWAIN work, because the driver's windows belong to it. The queue is guarded
 * by its lock, the stop flags are atomic, and output lines are written under one lock. A capture
 * adds a short-lived watcher thread that looks for the driver's window.
 */
#include "worker_loop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "protocol.h"
#include "worker_context.h"
#include "worker_seams.h"

namespace twain_worker {

namespace {

// The process's one context, for the crash hook, which gets no argument.
std::atomic<WorkerContext*> crashContext{nullptr};

// Formats into a stack buffer, as the heap may be damaged after a fault. The limit of 160 in an
// array of 161 leaves room for the line feed. If the lock is not had in time, the line is written
// anyway, and only a lock that was taken is released.
void reportCrash(unsigned long code) {
  WorkerContext* context = crashContext.load();
  if (context == nullptr) return;
  char line[161];
  std::size_t n = formatCrashLine(line, 160, context->currentCommandId.load(), code, context->currentPhase.load());
  line[n++] = '\n';
  // A fault while a line is being written must not wait on it for ever.
  const bool locked = context->outputLock.try_lock_for(std::chrono::milliseconds(context->timings.crashLockMs));
  context->io->writeLine(std::string_view(line, n));
  if (locked) context->outputLock.unlock();
}

// Returns string literals, which live as long as the process. currentPhase stores the bare pointer
// and a crash report may read it at any moment.
const char* stageName(AcquireState state) {
  switch (state) {
    case AcquireState::waiting: return "waiting";
    case AcquireState::transferring: return "transferring";
    default: return "opening";
  }
}

}  // namespace

// The line and its line feed are joined before the lock is taken and handed over in one write, so
// lines from different threads cannot mix.
void WorkerContext::emitLine(std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  std::lock_guard lock(outputLock);
  io->writeLine(whole);
}

WorkerLoop::WorkerLoop(WorkerContext& context) : context_(context) {}

// The reader uses the context, so it is joined first; it ends only when the input does. The crash
// pointer is cleared only if it still names this context.
WorkerLoop::~WorkerLoop() {
  if (reader_.joinable()) reader_.join();
  WorkerContext* self = &context_;
  crashContext.compare_exchange_strong(self, nullptr);
}

// Standard output is taken over first, before probe_dsm can load code that prints. The wake event
// must exist before the reader starts, because the reader sets it. The crash hook is in place
// before the first DSM load. "ready" is written before any command is read, so it precedes every
// answer. Returns 1, with no event written, if the wake event cannot be created.
int WorkerLoop::run() {
  context_.io->takeStdout();
  if (!context_.messages->createWake()) return 1;
  context_.messages->createHostWindow();
  crashContext.store(&context_);
  context_.io->installCrashHook(&reportCrash);
  context_.emitLine(readyEvent(probe_dsm(context_.session())));
  reader_ = std::thread(&WorkerLoop::readInput, this);
  mainLoop();
  context_.emitLine(byeEvent());
  context_.messages->destroyHostWindow();
  return 0;
}

// The line is kept across reads, as a chunk may end anywhere. Carriage returns are dropped
// wherever they stand and empty lines are ignored.
void WorkerLoop::readInput() {
  std::string line;
  line.reserve(1024);
  bool overlong = false;
  char chunk[4096];
  for (;;) {
    const std::size_t n = context_.io->readInput(chunk, sizeof chunk);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (c == '\r') continue;
      if (c == '\n') {
        if (overlong) {
          {
            std::lock_guard lock(context_.queueLock);
            // Queued like a command, so that the error comes in its turn among the answers.
            context_.commandQueue.push_back(QueuedLine{{}, true});
          }
          context_.messages->setWake();
        } else if (!line.empty()) {
          takeLine(line);
        }
        line.clear();
        overlong = false;
        continue;
      }
      if (overlong) continue;
      // With the default of 65536, a line of exactly that length is accepted, and one more byte
      // makes it overlong.
      if (line.size() >= context_.timings.maxLineBytes) {
        // Dropped to its end: an unbounded line would take the process's memory.
        overlong = true;
        line.clear();
        line.shrink_to_fit();
        line.reserve(1024);
        continue;
      }
      line.push_back(c);
    }
  }
  // The end of the input counts as "quit". The flags are set before the wake, so the main thread
  // sees them when it wakes.
  context_.quitRequested = true;
  context_.cancelRequested = true;
  closeDriverWindows();
  context_.messages->setWake();
}

// Runs on the reader thread. Only "cancel" and "quit" skip the queue; other lines, unknown
// commands included, are queued as text and parsed again by dispatch.
void WorkerLoop::takeLine(std::string_view line) {
  const std::string cmd = parseCommand(line).cmd;
  if (cmd == "cancel") {
    context_.cancelRequested = true;
    closeDriverWindows();
  } else if (cmd == "quit") {
    context_.quitRequested = true;
    context_.cancelRequested = true;
    closeDriverWindows();
  } else {
    std::lock_guard lock(context_.queueLock);
    context_.commandQueue.push_back(QueuedLine{std::string(line), false});
  }
  context_.messages->setWake();
}

// Searches afresh each time, since closing one window may reveal another. With the defaults it
// gives up after 20 tries 100 ms apart, about 2 seconds, during which the reader takes no further
// input.
void WorkerLoop::closeDriverWindows() {
  for (int attempt = 0; attempt < context_.timings.closeAttempts; ++attempt) {
    TW_HANDLE window = context_.windows->findDriverWindow();
    if (window == nullptr) return;
    context_.windows->postClose(window);
    context_.io->sleepMs(context_.timings.closeIntervalMs);
  }
}

void WorkerLoop::mainLoop() {
  for (;;) {
    // The wait is skipped once quit is set, so the loop goes straight on to its end.
    if (!context_.quitRequested) context_.messages->wait(context_.timings.loopWaitMs, true);
    ThreadMessage message;
    while (context_.messages->peek(message)) {
      if (message.quit) break;
      context_.messages->dispatch(message);
    }
    for (;;) {
      QueuedLine line;
      {
        // The lock covers only the removal and not the command, so the reader can go on queueing
        // during a long capture.
        std::lock_guard lock(context_.queueLock);
        if (context_.commandQueue.empty()) break;
        line = std::move(context_.commandQueue.front());
        context_.commandQueue.pop_front();
      }
      dispatch(line);
      // Commands still in the queue are dropped on quit.
      if (context_.quitRequested) return;
    }
    if (context_.quitRequested) return;
  }
}

void WorkerLoop::dispatch(const QueuedLine& line) {
  if (line.overlong) {
    context_.emitLine(
        errorEvent(-1, "bad_command", "command line over " + std::to_string(context_.timings.maxLineBytes) + " bytes"));
    return;
  }
  const Command command = parseCommand(line.text);
  const SessionPlatform session = context_.session();
  if (command.cmd == "ping") {
    context_.emitLine(pongEvent(command.id, probe_dsm(session)));
  } else if (command.cmd == "list") {
    context_.emitLine(sourcesEvent(command.id, enumerate_sources(session)));
  } else if (command.cmd == "select") {
    const int chosen = user_select_source(session, context_.messages->hostWindow());
    // The result 0 passes false and false, 1 passes false and true, and 2 passes true and true, so
    // a chooser closed without a choice differs from a DSM that did not open.
    context_.emitLine(selectedEvent(command.id, chosen == 2, chosen >= 1));
  } else if (command.cmd == "capture") {
    capture(command);
  } else {
    context_.emitLine(errorEvent(command.id, "bad_command", "unknown cmd: " + command.cmd));
  }
}

// Runs on the main thread and returns when the acquisition is over. Once the output path is
// accepted, it ends in exactly one "captured" or error event, after any state, info and dialog
// events.
void WorkerLoop::capture(const Command& command) {
  if (command.out.empty()) {
    context_.emitLine(errorEvent(command.id, "bad_command", "capture requires \"out\" path"));
    return;
  }
  // A "cancel" that came before this capture began is forgotten.
  context_.cancelRequested = false;
  // 0 means no limit. With ticks at 1000000 and a timeout of 30000 the deadline is 1030000, and
  // the first tick that stops the capture is 1030001.
  const std::uint64_t deadline =
      command.timeoutMs > 0 ? context_.io->ticksMs() + static_cast<std::uint64_t>(command.timeoutMs) : 0;
  bool deadlinePassed = false;

  AcquireRequest request;
  request.source = command.source;
  request.allow_user_select = false;
  request.show_ui = command.showUi;
  request.parent_window = context_.messages->hostWindow();
  request.force_native = command.xfer == "native";
  // Asked repeatedly during the acquisition. Cancel is tested before the deadline, so a capture
  // cancelled in time is not reported as a timeout.
  request.should_stop = [&] {
    if (context_.cancelRequested) return true;
    if (deadline == 0) return false;
    if (context_.io->ticksMs() > deadline) {
      deadlinePassed = true;
      return true;
    }
    return false;
  };
  request.on_state = [this](AcquireState state) {
    const char* name = stageName(state);
    context_.currentPhase = name;
    context_.emitLine(stateEvent(name));
  };
  request.on_info = [this](const std::string& detail) { context_.emitLine(infoEvent(detail)); };

  context_.currentPhase = "opening";
  context_.currentCommandId = command.id;

  // The watcher brings the driver's window forward once it shows; the end of
  // the acquisition ends it, so a driver without a window costs no wait.
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
  // With the defaults it looks up to 50 times, 300 ms apart, so for about 15 seconds. It stops at
  // the first window found, so one capture gives at most one dialog event.
  std::thread watcher([&] {
    for (int attempt = 0; attempt < context_.timings.watcherAttempts; ++attempt) {
      if (TW_HANDLE window = context_.windows->findDriverWindow()) {
        context_.emitLine(dialogEvent(context_.windows->bringToFront(window)));
        return;
      }
      std::unique_lock lock(doneLock);
      if (doneSignal.wait_for(lock, std::chrono::milliseconds(context_.timings.watcherIntervalMs),
                              [&] { return done; }))
        return;
    }
  });
  AcquireResult result = acquire_image(context_.session(), request);
  {
    // Set under the lock the watcher tests it with; otherwise the signal could fall between its
    // test and its wait and be missed.
    std::lock_guard lock(doneLock);
    done = true;
  }
  doneSignal.notify_all();
  // The watcher holds references to this function's locals, so it must end before they do. It also
  // keeps a dialog event from following the final one.
  watcher.join();

  context_.currentPhase = "done";
  context_.currentCommandId = -1;

  if (!result.error.empty() || result.png.empty()) {
    // A passed deadline takes precedence over the session's own error text. If a complete image
    // arrived all the same, this branch is not entered and the capture succeeds.
    const std::string code = deadlinePassed ? "timeout" : !result.error.empty() ? result.error : "no_image";
    context_.emitLine(errorEvent(command.id, code, "capture failed"));
    return;
  }
  if (!context_.io->writeFile(command.out, result.png)) {
    context_.emitLine(errorEvent(command.id, "write_failed", "could not write " + command.out));
    return;
  }
  context_.emitLine(capturedEvent(command.id, command.out, result.width, result.height, result.bit_depth));
}

}  // namespace twain_worker
