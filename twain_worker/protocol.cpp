/*
 * Turns one line of JSON into a Command and builds the answer lines as JSON text. Reading is
 * lenient: a missing field or one of the wrong type leaves the default in Command, and nothing is
 * thrown for bad text. Except for the crash line, events start in eventOf(), gain their fields in
 * output order and become text in line(); formatCrashLine() works with snprintf alone.
 */
#include "protocol.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "twain_session.h"
#include "worker_seams.h"

namespace twain_worker {

namespace {

using Json = nlohmann::ordered_json;

std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers only: a number in quotes, a fraction or a value past the signed
// 64-bit range does not count.
bool integerOf(const Json& object, const char* key, std::int64_t& out) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  // The library answers is_number_integer() for unsigned values too, and its parser stores
  // non-negative numbers as unsigned; those take the range check below, where 9223372036854775808
  // is refused.
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    out = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(value);
    return true;
  }
  return false;
}

Json eventOf(const char* name, std::int64_t id = -1) {
  Json event = Json::object();
  event["event"] = name;
  // A negative id means the event answers no numbered command, and the field is left out.
  if (id >= 0) event["id"] = id;
  return event;
}

// Bytes that are not valid UTF-8 come out as the replacement character instead of throwing, and
// line breaks inside strings are escaped, so the result stays one line.
std::string line(const Json& event) { return event.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Command parseCommand(std::string_view text) {
  Command command;
  // With exceptions off, bad text gives a discarded value, which is not an object and ends in the
  // empty command.
  Json object = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return command;
  command.cmd = textOf(object, "cmd");
  std::int64_t id = -1;
  if (integerOf(object, "id", id) && id >= 0) command.id = id;
  command.source = textOf(object, "source");
  command.out = textOf(object, "out");
  command.xfer = textOf(object, "xfer");
  std::int64_t timeout = 0;
  if (integerOf(object, "timeoutMs", timeout)) command.timeoutMs = timeout;
  // Booleans and integers are accepted: "showUi":0 hides the interface, while "showUi":"0" is a
  // string and leaves the default of true.
  if (auto it = object.find("showUi"); it != object.end()) {
    std::int64_t number = 0;
    if (it->is_boolean()) command.showUi = it->get<bool>();
    else if (integerOf(object, "showUi", number)) command.showUi = number != 0;
  }
  return command;
}

std::string readyEvent(bool dsm) {
  Json event = eventOf("ready");
  event["protocol"] = kProtocolVersion;
  event["arch"] = "x86";
  event["dsm"] = dsm;
  return line(event);
}

std::string pongEvent(std::int64_t id, bool dsm) {
  Json event = eventOf("pong", id);
  event["protocol"] = kProtocolVersion;
  event["arch"] = "x86";
  event["dsm"] = dsm;
  return line(event);
}

std::string sourcesEvent(std::int64_t id, const std::vector<SourceInfo>& sources) {
  Json event = eventOf("sources", id);
  // Made as arrays from the start, so that an empty list is written as [] and not as null.
  Json names = Json::array();
  Json details = Json::array();
  for (const auto& source : sources) {
    names.push_back(source.name);
    Json detail = Json::object();
    detail["name"] = source.name;
    detail["version"] = source.version;
    detail["manufacturer"] = source.manufacturer;
    details.push_back(std::move(detail));
  }
  event["sources"] = std::move(names);
  event["details"] = std::move(details);
  return line(event);
}

std::string selectedEvent(std::int64_t id, bool ok, bool shown) {
  Json event = eventOf("selected", id);
  event["ok"] = ok;
  event["shown"] = shown;
  return line(event);
}

std::string stateEvent(const char* state) {
  Json event = eventOf("state");
  event["state"] = state;
  return line(event);
}

std::string infoEvent(const std::string& detail) {
  Json event = eventOf("state");
  event["state"] = "info";
  event["detail"] = detail;
  return line(event);
}

std::string dialogEvent(const WindowRect& rect) {
  Json event = eventOf("state");
  event["state"] = "dialog";
  // Left and top, then width and height: a rect with left 10, top 20, right 410 and bottom 320
  // reads "10,20 400x300".
  event["detail"] = std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
                    std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
  return line(event);
}

std::string capturedEvent(std::int64_t id, const std::string& path, std::uint32_t width, std::uint32_t height,
                          std::int32_t bitDepth) {
  Json event = eventOf("captured", id);
  event["path"] = path;
  event["width"] = width;
  event["height"] = height;
  event["bitDepth"] = bitDepth;
  return line(event);
}

std::string errorEvent(std::int64_t id, const std::string& code, const std::string& message) {
  Json event = eventOf("error", id);
  event["code"] = code;
  event["message"] = message;
  return line(event);
}

std::string byeEvent() { return line(eventOf("bye")); }

// phase is inserted unescaped, so it must hold no quote or backslash, and size must be at least 1.
std::size_t formatCrashLine(char* buffer, std::size_t size, std::int64_t id, unsigned long code, const char* phase) {
  char idField[32] = "";
  if (id >= 0) std::snprintf(idField, sizeof idField, ",\"id\":%" PRId64, id);
  int n = std::snprintf(buffer, size,
                        "{\"event\":\"error\"%s,\"code\":\"crash\",\"message\":\"exception 0x%08lX during %s\"}",
                        idField, code, phase);
  if (n < 0) return 0;
  // snprintf returns the length the full text would need: 80 characters for a buffer of 64 are
  // reported as the 63 that were kept.
  return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

}  // namespace twain_worker
