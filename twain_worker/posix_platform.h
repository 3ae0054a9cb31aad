// The worker's platform where there is no TWAIN: no Data Source Manager (so
// "dsm" is false, lists are empty and a capture fails with dsm_missing), no
// driver windows, and no encoder for colour bitmaps; the process's streams,
// files, clock and fault signals are the POSIX ones.
#pragma once

#ifndef _WIN32

#include "portable_seams.h"

namespace twain_worker {

class NoDsmLoader final : public DsmLoader {
 public:
  std::unique_ptr<DsmLibrary> load() override { return nullptr; }
};

class NoDriverWindows final : public DriverWindows {
 public:
  TW_HANDLE findDriverWindow() override { return nullptr; }
  void postClose(TW_HANDLE) override {}
  WindowRect bringToFront(TW_HANDLE) override { return {}; }
};

class NoDibEncoder final : public DibEncoder {
 public:
  std::vector<std::uint8_t> encode(const void*, const void*) override { return {}; }
};

class PosixProcessIo final : public ProcessIo {
 public:
  void takeStdout() override;
  void writeLine(std::string_view lineWithLf) override;
  std::size_t readInput(char* buffer, std::size_t capacity) override;
  bool writeFile(const std::string& utf8Path, const std::vector<std::uint8_t>& bytes) override;
  std::uint64_t ticksMs() override;
  void sleepMs(int ms) override;
  void installCrashHook(void (*report)(unsigned long code)) override;

 private:
  int protocolOut_ = -1;
};

}  // namespace twain_worker

#endif
