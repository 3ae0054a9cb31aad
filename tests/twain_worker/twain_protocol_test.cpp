// The worker's side of the JSON lines: what a command line reads as, and each
// event byte for byte.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "protocol.h"
#include "twain_session.h"
#include "worker_seams.h"

namespace twain_worker {
namespace {

// Checks the JSON line format in both directions. Command lines go through parseCommand and are
// compared field by field with a Command built by the helpers cmd and capture, which fill in what
// a line leaves out. Events are compared with their whole text, so key order, escaping and an
// omitted id count as much as the values. The crash line is tested apart, because it is written
// into a buffer the caller supplies and reports its own length.
struct CommandCase {
  const char* line;
  Command expected;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the input line when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.line; }

class CommandLineReads : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineReads, AsTheWorkerReadsIt) {
  const Command got = parseCommand(GetParam().line);
  const Command& want = GetParam().expected;
  // Non-fatal checks, so one misread line reports all its wrong fields in a single run.
  EXPECT_EQ(got.cmd, want.cmd);
  EXPECT_EQ(got.id, want.id);
  EXPECT_EQ(got.source, want.source);
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.timeoutMs, want.timeoutMs);
  EXPECT_EQ(got.showUi, want.showUi);
  EXPECT_EQ(got.xfer, want.xfer);
}

// An id of -1 means the line carried no usable id; the event builders then leave the "id" key out.
Command cmd(std::string name, std::int64_t id = -1) {
  Command c;
  c.cmd = std::move(name);
  c.id = id;
  return c;
}

// Callers spell out what a line leaves unsaid: timeout 0, showUi true, id -1 and empty strings.
Command capture(std::int64_t id, std::string source, std::string out, std::int64_t timeout, bool showUi,
                std::string xfer = "") {
  Command c = cmd("capture", id);
  c.source = std::move(source);
  c.out = std::move(out);
  c.timeoutMs = timeout;
  c.showUi = showUi;
  c.xfer = std::move(xfer);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineReads,
    ::testing::Values(
        CommandCase{R"({"cmd":"ping"})", cmd("ping")},  // no id
        CommandCase{R"({"cmd":"ping","id":-5})", cmd("ping")}, CommandCase{R"({"cmd":"ping","id":0})", cmd("ping", 0)},
        CommandCase{R"({"cmd":"ping","id":"7"})", cmd("ping")},  // quoted: not a number
        CommandCase{R"({"cmd":"ping","id":7.5})", cmd("ping")},
        CommandCase{R"({"cmd":"ping","id":9223372036854775807})",
                    cmd("ping", std::numeric_limits<std::int64_t>::max())},
        CommandCase{R"({"cmd":"ping","id":9223372036854775808})", cmd("ping")},
        CommandCase{R"({"id":4})", cmd("", 4)},      // no "cmd": an unknown command with its id
        CommandCase{R"(not json at all)", cmd("")},  // reads as {}
        CommandCase{R"(["cmd","ping"])", cmd("")},   // not an object
        CommandCase{R"({"cmd":"PING","id":1})", cmd("PING", 1)},
        CommandCase{R"({"cmd":"capture","id":2,"source":"Sensor \"X\" \\ 2","out":"C:\\tmp\\a.png"})",
                    capture(2, "Sensor \"X\" \\ 2", "C:\\tmp\\a.png", 0, true)},
        CommandCase{
            R"({"cmd":"capture","id":3,"source":"حسگر دندان","out":"/tmp/عکس.png","timeoutMs":180000,"showUi":false,"xfer":"native"})",
            capture(3, "حسگر دندان", "/tmp/عکس.png", 180000, false, "native")},
        CommandCase{R"({"cmd":"capture","out":"a","showUi":0})", capture(-1, "", "a", 0, false)},
        CommandCase{R"({"cmd":"capture","out":"a","showUi":1})", capture(-1, "", "a", 0, true)},
        CommandCase{R"({"cmd":"capture","out":"a","showUi":true})", capture(-1, "", "a", 0, true)},
        CommandCase{R"({"cmd":"capture","out":"a","showUi":"no"})", capture(-1, "", "a", 0, true)},
        CommandCase{R"({"cmd":"capture","out":"a","timeoutMs":-1})", capture(-1, "", "a", -1, true)},
        CommandCase{R"({"cmd":"capture","out":"\u0041\u00e9"})", capture(-1, "", "A\xC3\xA9", 0, true)},
        CommandCase{R"({"cmd":"capture","out":7})", capture(-1, "", "", 0, true)}));

// An id of 0 is a real id and is printed; only the -1 case drops the key.
TEST(WorkerEvents, ReadyAndPongCarryTheProtocolAndWhetherADsmLoads) {
  EXPECT_EQ(readyEvent(false), R"({"event":"ready","protocol":1,"arch":"x86","dsm":false})");
  EXPECT_EQ(pongEvent(0, true), R"({"event":"pong","id":0,"protocol":1,"arch":"x86","dsm":true})");
  EXPECT_EQ(pongEvent(-1, true), R"({"event":"pong","protocol":1,"arch":"x86","dsm":true})");
}

TEST(WorkerEvents, SourceNamesAreEscapedAndLeaveUtf8AsItIs) {
  std::vector<SourceInfo> sources{{"Sensor \"X\" \\ 2", "2.1 (build 7)", "Acme"}, {"حسگر", "1.0", ""}};
  // The middle raw string needs the delimiter j because its text holds a parenthesis followed by a
  // quote, after "build 7", which would end a plain raw string there.
  EXPECT_EQ(sourcesEvent(12, sources),
            R"({"event":"sources","id":12,"sources":["Sensor \"X\" \\ 2","حسگر"],"details":[)"
            R"j({"name":"Sensor \"X\" \\ 2","version":"2.1 (build 7)","manufacturer":"Acme"},)j"
            R"({"name":"حسگر","version":"1.0","manufacturer":""}]})");
  // With no sources both arrays are still present, so a reader need not test for missing keys.
  EXPECT_EQ(sourcesEvent(-1, {}), R"({"event":"sources","sources":[],"details":[]})");
  // What is listed comes back as the same name.
  EXPECT_EQ(parseCommand(R"({"cmd":"capture","source":"Sensor \"X\" \\ 2"})").source, sources[0].name);
}

TEST(WorkerEvents, EveryOtherEventInItsOrder) {
  EXPECT_EQ(selectedEvent(3, false, true), R"({"event":"selected","id":3,"ok":false,"shown":true})");
  EXPECT_EQ(stateEvent("waiting"), R"({"event":"state","state":"waiting"})");
  EXPECT_EQ(infoEvent("tab\there\nline\r\x01 end"),
            R"({"event":"state","state":"info","detail":"tab\there\nline\r\u0001 end"})");
  // The rectangle holds edges, the event a position and a size: 632 - (-8) = 640 wide and 560 - 80
  // = 480 high.
  EXPECT_EQ(dialogEvent(WindowRect{-8, 80, 632, 560}),
            R"({"event":"state","state":"dialog","detail":"-8,80 640x480"})");
  EXPECT_EQ(capturedEvent(9, "/tmp/عکس.png", 640, 480, 16),
            R"({"event":"captured","id":9,"path":"/tmp/عکس.png","width":640,"height":480,"bitDepth":16})");
  EXPECT_EQ(errorEvent(-1, "bad_command", "unknown cmd: "),
            R"({"event":"error","code":"bad_command","message":"unknown cmd: "})");
  EXPECT_EQ(errorEvent(4, "bad_command", "capture requires \"out\" path"),
            R"({"event":"error","id":4,"code":"bad_command","message":"capture requires \"out\" path"})");
  EXPECT_EQ(byeEvent(), R"({"event":"bye"})");
}

TEST(WorkerEvents, CrashLineNamesTheCodeThePhaseAndTheRunningCapture) {
  char line[160];
  std::size_t n = formatCrashLine(line, sizeof line, 17, 0xC0000005ul, "transferring");
  // The string is built from the returned length, so the check does not lean on a terminating
  // zero.
  EXPECT_EQ(std::string(line, n),
            R"({"event":"error","id":17,"code":"crash","message":"exception 0xC0000005 during transferring"})");
  n = formatCrashLine(line, sizeof line, -1, 0x80000003ul, "idle");
  EXPECT_EQ(std::string(line, n), R"({"event":"error","code":"crash","message":"exception 0x80000003 during idle"})");
  // Cut to the buffer, never past it.
  n = formatCrashLine(line, 20, 1, 1, "idle");
  // The result counts what was stored, one less than the capacity of 20, and not the length the
  // full text would have needed as snprintf would return.
  EXPECT_EQ(n, 19u);
}

}  // namespace
}  // namespace twain_worker
