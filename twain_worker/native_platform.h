// The platform's own pieces for the worker program: Win32 on Windows, the
// POSIX forms elsewhere.
#pragma once

#include <memory>

#include "worker_seams.h"

namespace twain_worker {

struct NativePlatform {
  std::unique_ptr<ProcessIo> io;
  std::unique_ptr<GlobalMem> memory;
  std::unique_ptr<ThreadMessages> messages;
  std::unique_ptr<DriverWindows> windows;
  std::unique_ptr<DsmLoader> dsm;
  std::unique_ptr<DibEncoder> dib;
};

NativePlatform makeNativePlatform();

// Ends the process at once: the reader thread may still be blocked on its input.
[[noreturn]] void endProcess(int status);

}  // namespace twain_worker
