// What the worker needs of its platform, each behind a small interface: the
// Win32 forms run on Windows, the POSIX forms let the program start on Linux
// (no Data Source Manager there), and the scripted fake DSM stands in for a
// driver in tests. The portable core sees only these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "twain_abi.h"

namespace twain_worker {

// One loaded Data Source Manager library; unloaded when destroyed.
class DsmLibrary {
 public:
  virtual ~DsmLibrary() = default;
  virtual TW_UINT16 entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          TW_MEMREF data) = 0;
};

class DsmLoader {
 public:
  virtual ~DsmLoader() = default;
  // The library with its DSM_Entry, or null when no library loads or it has no entry.
  virtual std::unique_ptr<DsmLibrary> load() = 0;
};

// Movable global memory blocks: the containers and bitmaps TWAIN hands over.
class GlobalMem {
 public:
  virtual ~GlobalMem() = default;
  virtual TW_HANDLE alloc(std::size_t bytes) = 0;  // zero-filled; null on failure
  virtual void* lock(TW_HANDLE handle) = 0;        // null on failure
  virtual void unlock(TW_HANDLE handle) = 0;
  virtual std::size_t size(TW_HANDLE handle) = 0;  // 0 when unknown
  virtual void free(TW_HANDLE handle) = 0;
};

// The platform's message record of one thread message (MSG on Windows).
struct ThreadMessage {
  bool quit = false;
  alignas(8) unsigned char native[64] = {};
};

// The main thread's message queue and the event that wakes the main loop.
class ThreadMessages {
 public:
  virtual ~ThreadMessages() = default;
  virtual bool createWake() = 0;
  virtual void setWake() = 0;  // any thread
  // Waits for a message of the thread, or (when withWake) the wake event, at most ms.
  virtual void wait(int ms, bool withWake) = 0;
  virtual bool peek(ThreadMessage& out) = 0;  // takes the next message, false when none waits
  virtual void dispatch(ThreadMessage& message) = 0;
  // The host window, parent of the DSM's and the driver's windows (null: the desktop).
  virtual TW_HANDLE createHostWindow() = 0;
  virtual void destroyHostWindow() = 0;
  virtual TW_HANDLE hostWindow() = 0;
  virtual TW_HANDLE desktopWindow() = 0;
};

struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The driver's top-level windows on the main thread.
class DriverWindows {
 public:
  virtual ~DriverWindows() = default;
  // The first visible top-level window of the main thread that is not the host window.
  virtual TW_HANDLE findDriverWindow() = 0;
  virtual void postClose(TW_HANDLE window) = 0;
  // Shows the window, lifts it above the others and gives it the focus; its screen rectangle.
  virtual WindowRect bringToFront(TW_HANDLE window) = 0;
};

// The process's standard streams, files, clock and fault reporting.
class ProcessIo {
 public:
  virtual ~ProcessIo() = default;
  // Keeps a private handle of the standard output for protocol lines and points
  // the process's own standard output at the null device.
  virtual void takeStdout() = 0;
  virtual void writeLine(std::string_view lineWithLf) = 0;
  // Blocking read of standard input; 0 at its end or on an error.
  virtual std::size_t readInput(char* buffer, std::size_t capacity) = 0;
  // Writes the whole file (UTF-8 path); false when it cannot be created or written whole.
  virtual bool writeFile(const std::string& utf8Path, const std::vector<std::uint8_t>& bytes) = 0;
  virtual std::uint64_t ticksMs() = 0;
  virtual void sleepMs(int ms) = 0;
  // Installs the hook that reports an unhandled fault (exception code, then the process ends).
  virtual void installCrashHook(void (*report)(unsigned long code)) = 0;
};

// Native bitmaps that are not plain grey, as PNG (GDI+ on Windows).
class DibEncoder {
 public:
  virtual ~DibEncoder() = default;
  // header: the BITMAPINFOHEADER, its masks and colour table; bits: the pixel rows.
  virtual std::vector<std::uint8_t> encode(const void* header, const void* bits) = 0;
};

}  // namespace twain_worker
