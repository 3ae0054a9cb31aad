// qiv_twain_worker: the worker over the platform's own TWAIN (none on POSIX).
#include "native_platform.h"
#include "worker_context.h"
#include "worker_loop.h"

namespace {

int workerMain() {
  twain_worker::NativePlatform platform = twain_worker::makeNativePlatform();
  twain_worker::WorkerContext context;
  context.io = platform.io.get();
  context.memory = platform.memory.get();
  context.messages = platform.messages.get();
  context.windows = platform.windows.get();
  context.dsm = platform.dsm.get();
  context.dib = platform.dib.get();
  twain_worker::WorkerLoop loop(context);
  twain_worker::endProcess(loop.run());
}

}  // namespace

#ifdef _WIN32
#include <windows.h>
// A GUI-subsystem program without a window; its arguments are ignored.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return workerMain(); }
#else
int main() { return workerMain(); }
#endif
