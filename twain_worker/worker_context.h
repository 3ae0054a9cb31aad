// Everything the worker process shares between its threads, in one value:
// the platform's pieces, the waits (the field's defaults; only tests shorten
// them), the protocol output, the command queue and the flags that "cancel"
// and "quit" set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "twain_session.h"

namespace twain_worker {

class DriverWindows;
class ProcessIo;

struct WorkerTimings {
  int watcherAttempts = 50;  // looks for the driver's window
  int watcherIntervalMs = 300;
  int closeAttempts = 20;  // WM_CLOSE to the driver's windows on cancel
  int closeIntervalMs = 100;
  int loopWaitMs = 500;     // the main loop's longest wait
  int acquireWaitMs = 200;  // the acquisition's longest wait between stop tests
  int crashLockMs = 500;    // how long a crash report waits for a line being written
  std::size_t maxLineBytes = 64 * 1024;
};

// A queued command line; an overlong line is dropped and leaves only its mark.
struct QueuedLine {
  std::string text;
  bool overlong = false;
};

class WorkerContext {
 public:
  DsmLoader* dsm = nullptr;
  GlobalMem* memory = nullptr;
  ThreadMessages* messages = nullptr;
  DriverWindows* windows = nullptr;
  ProcessIo* io = nullptr;
  DibEncoder* dib = nullptr;
  WorkerTimings timings;

  SessionPlatform session() const { return SessionPlatform{dsm, memory, messages, dib, timings.acquireWaitMs}; }

  // One whole line, under the output lock, whichever thread writes it.
  void emitLine(std::string_view line);

  std::timed_mutex outputLock;
  std::mutex queueLock;
  std::deque<QueuedLine> commandQueue;
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> quitRequested{false};
  std::atomic<std::int64_t> currentCommandId{-1};
  std::atomic<const char*> currentPhase{"idle"};
};

}  // namespace twain_worker
