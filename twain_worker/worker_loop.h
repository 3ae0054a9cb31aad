// The worker process: start-up, the reader thread that takes "cancel" and
// "quit" at once, the main loop that runs every other command in order on
// the main thread (which owns the driver's windows), the capture with its
// deadline and its driver-window watcher, the crash report and the end.
#pragma once

#include <string_view>
#include <thread>

namespace twain_worker {

class WorkerContext;
struct Command;
struct QueuedLine;

class WorkerLoop {
 public:
  explicit WorkerLoop(WorkerContext& context);
  // Waits for the reader thread: its input must have ended (the program itself
  // ends the process after run() instead).
  ~WorkerLoop();
  WorkerLoop(const WorkerLoop&) = delete;
  WorkerLoop& operator=(const WorkerLoop&) = delete;

  // From start-up to "bye"; the exit status (1 when the wake event cannot be made).
  int run();

 private:
  void readInput();
  void takeLine(std::string_view line);
  void closeDriverWindows();
  void mainLoop();
  void dispatch(const QueuedLine& line);
  void capture(const Command& command);

  WorkerContext& context_;
  std::thread reader_;
};

}  // namespace twain_worker
