// The worker's JSON lines: what it reads of a command line and the events it
// writes, each a single line without its LF, fields in their fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twain_worker {

struct SourceInfo;
struct WindowRect;

// One command line as the worker reads it. A line that is not a JSON object
// reads as {}: no "cmd", so it is an unknown command. "id" counts only when
// it is an integer of 0 or more; -1 stands for none.
struct Command {
  std::string cmd;
  std::int64_t id = -1;
  std::string source;
  std::string out;
  std::int64_t timeoutMs = 0;  // 0 or less: no deadline
  bool showUi = true;          // false or 0 hides the driver's interface
  std::string xfer;            // "native" forces a native transfer
};

Command parseCommand(std::string_view line);

inline constexpr int kProtocolVersion = 1;

std::string readyEvent(bool dsm);
std::string pongEvent(std::int64_t id, bool dsm);
std::string sourcesEvent(std::int64_t id, const std::vector<SourceInfo>& sources);
std::string selectedEvent(std::int64_t id, bool ok, bool shown);
std::string stateEvent(const char* state);
std::string infoEvent(const std::string& detail);
std::string dialogEvent(const WindowRect& rect);
std::string capturedEvent(std::int64_t id, const std::string& path, std::uint32_t width, std::uint32_t height,
                          std::int32_t bitDepth);
std::string errorEvent(std::int64_t id, const std::string& code, const std::string& message);
std::string byeEvent();

// The crash report, formatted without allocating into the caller's buffer
// (the fault may have hit the allocator); cut to its size. Returns its length.
std::size_t formatCrashLine(char* buffer, std::size_t size, std::int64_t id, unsigned long code, const char* phase);

}  // namespace twain_worker
