// The worker's platform on Windows: the Data Source Manager library, global
// memory, the main thread's message queue and hidden host window, the
// driver's windows, the standard handles, and GDI+ for colour bitmaps.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include "worker_seams.h"

namespace twain_worker {

// Each load returns an object that holds the module until it is destroyed.
class Win32DsmLoader final : public DsmLoader {
 public:
  std::unique_ptr<DsmLibrary> load() override;
};

class Win32GlobalMem final : public GlobalMem {
 public:
  TW_HANDLE alloc(std::size_t bytes) override;
  void* lock(TW_HANDLE handle) override;
  void unlock(TW_HANDLE handle) override;
  std::size_t size(TW_HANDLE handle) override;
  void free(TW_HANDLE handle) override;
};

// One thread creates the host window, waits, peeks and dispatches, because Windows keeps messages
// per thread. setWake is the call meant for other threads and needs createWake to have succeeded
// first.
class Win32ThreadMessages final : public ThreadMessages {
 public:
  ~Win32ThreadMessages() override;
  bool createWake() override;
  void setWake() override;
  void wait(int ms, bool withWake) override;
  bool peek(ThreadMessage& out) override;
  void dispatch(ThreadMessage& message) override;
  TW_HANDLE createHostWindow() override;
  void destroyHostWindow() override;
  TW_HANDLE hostWindow() override { return host_; }
  TW_HANDLE desktopWindow() override { return GetDesktopWindow(); }
  DWORD mainThread() const { return mainThread_; }

 private:
  HANDLE wake_ = nullptr;
  HWND host_ = nullptr;
  // Starts as the constructing thread and is replaced by the thread that calls createHostWindow.
  DWORD mainThread_ = GetCurrentThreadId();
};

// Can be used from threads other than the one that owns the windows: it enumerates by thread id
// and posts messages rather than sending them.
class Win32DriverWindows final : public DriverWindows {
 public:
  explicit Win32DriverWindows(Win32ThreadMessages& messages) : messages_(messages) {}
  TW_HANDLE findDriverWindow() override;
  void postClose(TW_HANDLE window) override;
  WindowRect bringToFront(TW_HANDLE window) override;

 private:
  // Not owned; it must outlive this object.
  Win32ThreadMessages& messages_;
};

class Win32ProcessIo final : public ProcessIo {
 public:
  void takeStdout() override;
  void writeLine(std::string_view lineWithLf) override;
  std::size_t readInput(char* buffer, std::size_t capacity) override;
  bool writeFile(const std::string& utf8Path, const std::vector<std::uint8_t>& bytes) override;
  std::uint64_t ticksMs() override { return GetTickCount64(); }
  void sleepMs(int ms) override { Sleep(static_cast<DWORD>(ms)); }
  void installCrashHook(void (*report)(unsigned long code)) override;

 private:
  // Stays invalid until takeStdout has its copy. writeLine tests this to choose between the copy
  // and the C library's stdout.
  HANDLE protocolOut_ = INVALID_HANDLE_VALUE;
};

// Returns the whole PNG, or an empty vector on any failure. header must start a BITMAPINFO that
// describes bits.
class GdiplusDibEncoder final : public DibEncoder {
 public:
  std::vector<std::uint8_t> encode(const void* header, const void* bits) override;
};

}  // namespace twain_worker

#endif
