// The scanner worker's line protocol: the commands the app writes and the
// events it reads back, as tables of lines.
#include "data/capture/twain_worker_protocol.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Feeds literal lines through encodeWorkerCommand and decodeWorkerEvent and compares the results
// exactly. Two tests walk a table, one for commands written and one for lines read, and name the
// failing case in the message. The other two decode a few fuller events and ask their accessors
// for typed values. Together they fix the tolerance of the reading side: a line that is no event
// gives nothing, and a bad value inside a good event costs only that value.
struct EncodeCase {
  const char* name;
  QString cmd;
  WorkerCommandArgs args;
  QString line;
};

// Lines are compared as whole strings, so key order, spacing and number form all count: cmd, id,
// source, out, timeoutMs, showUi, xfer. showUi goes out as 1 or 0, not as true or false, and a
// false one is still written because it was set. An empty source counts as absent.
TEST(TwainWorkerProtocolTest, CommandsKeepTheProtocolsKeyOrderAndLeaveOutAbsentValues) {
  // Holds single backslashes at run time; the expected line shows them doubled because JSON
  // escapes them again.
  const QString out = QStringLiteral("C:\\Temp\\qiv_twain_ab12\\capture.png");
  const EncodeCase cases[] = {
      {"cancel without id", QStringLiteral("cancel"), {}, QStringLiteral(R"({"cmd":"cancel"})")},
      {"list", QStringLiteral("list"), {.id = 1}, QStringLiteral(R"({"cmd":"list","id":1})")},
      {"capture, every key",
       QStringLiteral("capture"),
       {.id = 7,
        .source = QStringLiteral("Sensor \"X\" 2"),
        .out = out,
        .timeoutMs = 180000,
        .showUi = true,
        .xfer = QStringLiteral("native")},
       QStringLiteral(
           R"({"cmd":"capture","id":7,"source":"Sensor \"X\" 2","out":"C:\\Temp\\qiv_twain_ab12\\capture.png",)"
           R"("timeoutMs":180000,"showUi":1,"xfer":"native"})")},
      {"empty source left out, showUi as 0",
       QStringLiteral("capture"),
       {.id = 2, .source = QString(), .out = QStringLiteral("/tmp/c.png"), .timeoutMs = 180000, .showUi = false},
       QStringLiteral(R"({"cmd":"capture","id":2,"out":"/tmp/c.png","timeoutMs":180000,"showUi":0})")},
      {"Persian source name as UTF-8",
       QStringLiteral("capture"),
       {.id = 3, .source = QStringLiteral("حسگر دندان"), .out = QStringLiteral("/tmp/c.png")},
       QStringLiteral(R"({"cmd":"capture","id":3,"source":"حسگر دندان","out":"/tmp/c.png"})")},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeWorkerCommand(c.cmd, c.args), c.line) << c.name;
}

// One input line and what decoding must give. The id is judged apart from the event, so a line can
// be a valid event and still carry no id.
struct DecodeCase {
  const char* name;
  QString line;
  std::optional<QString> event;  // none: the line is no event
  // None also covers an id that is present but unusable: "3" is text and 1e30 does not fit an int,
  // while 3.0 is read as 3.
  std::optional<int> id;
};

TEST(TwainWorkerProtocolTest, OnlyObjectsWithATextEventAreEvents) {
  const DecodeCase cases[] = {
      {"ready",
       QStringLiteral(R"({"event":"ready","protocol":1,"arch":"x86","dsm":true})"),
       QStringLiteral("ready"),
       {}},
      {"trimmed", QStringLiteral("  \t{\"event\":\"sources\",\"id\":4}\r"), QStringLiteral("sources"), 4},
      {"blank", QStringLiteral("   "), {}, {}},
      {"not beginning with {", QStringLiteral(R"(x{"event":"ready"})"), {}, {}},
      {"driver chatter", QStringLiteral("TWAIN driver 5.2 loaded"), {}, {}},
      {"invalid JSON", QStringLiteral(R"({"event":"ready",)"), {}, {}},
      {"array", QStringLiteral(R"([{"event":"ready"}])"), {}, {}},
      {"no event", QStringLiteral(R"({"id":3})"), {}, {}},
      {"empty event", QStringLiteral(R"({"event":"","id":3})"), {}, {}},
      {"event not a text", QStringLiteral(R"({"event":5,"id":3})"), {}, {}},
      {"id as text ignored", QStringLiteral(R"({"event":"captured","id":"3"})"), QStringLiteral("captured"), {}},
      {"id as a fraction", QStringLiteral(R"({"event":"captured","id":3.0})"), QStringLiteral("captured"), 3},
      {"negative id", QStringLiteral(R"({"event":"error","id":-1,"code":"crash"})"), QStringLiteral("error"), -1},
      {"id out of range", QStringLiteral(R"({"event":"error","id":1e30})"), QStringLiteral("error"), {}},
  };
  for (const auto& c : cases) {
    const auto decoded = decodeWorkerEvent(c.line);
    // An ASSERT, because the lines below dereference both optionals: once the two agree, a decoded
    // event means c.event holds a value too.
    ASSERT_EQ(decoded.has_value(), c.event.has_value()) << c.name;
    if (!decoded) continue;
    EXPECT_EQ(decoded->event, *c.event) << c.name;
    EXPECT_EQ(decoded->id, c.id) << c.name;
  }
}

// Each accessor checks the JSON kind before it reads. Numbers, texts and flags are not converted
// into one another, so a worker that sends an odd value cannot break the app.
TEST(TwainWorkerProtocolTest, AccessorsReadTheirKindAndGiveAbsentForAnyOther) {
  const auto captured = decodeWorkerEvent(
      QStringLiteral(R"({"event":"captured","id":2,"path":"/tmp/a.png","width":3000,"height":2000.9,"bitDepth":16})"));
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->path(), QStringLiteral("/tmp/a.png"));
  EXPECT_EQ(captured->width(), 3000);
  // The fraction is cut off, not rounded: 2000.9 gives 2000, where rounding would give 2001.
  EXPECT_EQ(captured->height(), 2000);
  EXPECT_EQ(captured->bitDepth(), 16);
  EXPECT_EQ(captured->code(), std::nullopt);
  // The printed form carries the event's object with 2000.9 still in it, so reading height() does
  // not change what is held.
  EXPECT_EQ(captured->toString(),
            QStringLiteral(R"(WorkerEvent(captured, id: 2, {"event":"captured","id":2,)"
                           R"("path":"/tmp/a.png","width":3000,"height":2000.9,"bitDepth":16}))"));

  // Another program's values of the wrong kind are absent, never a failure.
  const auto wrong = decodeWorkerEvent(QStringLiteral(
      R"({"event":"error","code":5,"message":null,"width":"3000","ok":1,"shown":"true","sources":"A"})"));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->code(), std::nullopt);
  EXPECT_EQ(wrong->message(), std::nullopt);
  EXPECT_EQ(wrong->width(), std::nullopt);
  // A flag needs a real JSON boolean: neither the number 1 nor the text "true" counts as set.
  EXPECT_FALSE(wrong->ok());
  EXPECT_FALSE(wrong->flag("shown"));
  // The text "A" is not wrapped into a list of one; anything but an array gives an empty list.
  EXPECT_TRUE(wrong->sources().isEmpty());
  EXPECT_TRUE(wrong->sourceDetails().isEmpty());
  // The first 28 characters end just after "null,", which is how a missing id is printed.
  EXPECT_EQ(wrong->toString().left(28), QStringLiteral("WorkerEvent(error, id: null,"));

  const auto state =
      decodeWorkerEvent(QStringLiteral(R"({"event":"state","state":"dialog","detail":"100,80 640x480"})"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->state(), QStringLiteral("dialog"));
  EXPECT_EQ(state->detail(), QStringLiteral("100,80 640x480"));
  EXPECT_EQ(state->id, std::nullopt);
}

// The two lists are filtered by different rules. Names lose only entries that are not text, so 7
// goes and "" stays. Details must be objects with a name that is not empty, so three of the five
// go, the bare text "Scanner B" among them.
TEST(TwainWorkerProtocolTest, SourcesKeepTheirTextNamesAndDetailsWithoutANameAreDropped) {
  const auto listed = decodeWorkerEvent(
      QStringLiteral(R"j({"event":"sources","id":1,"sources":["Sensor A",7,"","Scanner B"],)j"
                     R"j("details":[{"name":"Sensor A","version":"2.1 (b7)","manufacturer":"Acme"},{"version":"1.0"},)j"
                     R"j({"name":"","manufacturer":"Nobody"},"Scanner B",{"name":"Scanner B","version":null}]})j"));
  ASSERT_TRUE(listed);
  // QString() matches the empty name because Qt compares a null and an empty string as equal.
  EXPECT_EQ(listed->sources(), (QStringList{QStringLiteral("Sensor A"), QString(), QStringLiteral("Scanner B")}));
  const QList<TwainSourceDetail> details{
      {QStringLiteral("Sensor A"), QStringLiteral("2.1 (b7)"), QStringLiteral("Acme")},
      {QStringLiteral("Scanner B"), QString(), QString()}};
  EXPECT_EQ(listed->sourceDetails(), details);
  // The label joins manufacturer, name and version with a "v" in front of the version; parts that
  // are empty leave no stray space or "v", as the next label shows.
  EXPECT_EQ(details[0].label(), QStringLiteral("Acme Sensor A v2.1 (b7)"));
  EXPECT_EQ(details[1].label(), QStringLiteral("Scanner B"));
}

}  // namespace
}  // namespace qiv
