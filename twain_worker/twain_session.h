// The worker's TWAIN work: the Data Source Manager loaded, opened, used and
// unloaded again for each operation; the list of sources, the chooser, and
// one image from one source by memory transfer (8- or 16-bit grey) or by
// native transfer. Every path unwinds from where it got back to state 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "twain_abi.h"

namespace twain_worker {

class DibEncoder;
class DsmLoader;
class GlobalMem;
class ThreadMessages;

// The platform pieces the session uses.
struct SessionPlatform {
  DsmLoader* dsm = nullptr;
  GlobalMem* memory = nullptr;
  ThreadMessages* messages = nullptr;
  DibEncoder* dib = nullptr;
  int waitMs = 200;  // longest wait for the source's next message before the stop test is asked again
};

struct SourceInfo {
  std::string name;
  std::string version;
  std::string manufacturer;
  bool operator==(const SourceInfo&) const = default;
};

}  // namespace twain_worker

namespace twain_common {
enum class AcquireState { opening = 0, waiting = 1, transferring = 2 };
}

namespace twain_worker {

using twain_common::AcquireState;

struct AcquireRequest {
  std::string source;              // ProductName; empty: the DSM's default source
  bool allow_user_select = false;  // the chooser when the default source does not open
  bool show_ui = true;
  TW_HANDLE parent_window = nullptr;
  bool* quit_seen = nullptr;
  std::function<bool()> should_stop;
  std::function<void(AcquireState)> on_state;
  std::function<void(const std::string&)> on_info;
  bool force_native = false;
};

struct AcquireResult {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t bit_depth = 0;
  std::string error;  // empty on success
};

inline constexpr int kMaxSources = 64;

bool probe_dsm(const SessionPlatform& platform);
std::vector<SourceInfo> enumerate_sources(const SessionPlatform& platform);
// 0: no DSM or it does not open; 1: the chooser closed without a choice; 2: a source was chosen.
int user_select_source(const SessionPlatform& platform, TW_HANDLE parent);
AcquireResult acquire_image(const SessionPlatform& platform, const AcquireRequest& request);

// A TW_STR32 as UTF-8: taken as is when it is UTF-8, else read in the system's
// ANSI code page (Latin-1 where there is none).
std::string twain_str_to_utf8(const TW_STR32& text);
// The platform's half of it (win32_platform.cpp, posix_platform.cpp): empty when unconvertible.
std::string ansi_to_utf8(const char* text, std::size_t size);

}  // namespace twain_worker
