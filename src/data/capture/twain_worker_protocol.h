#pragma once

// The line protocol between the app and the 32-bit scanner worker: one JSON
// object per line in each direction, commands on the worker's standard
// input, events on its standard output.

#include "core/utils/json.h"
#include "domain/capture/twain_source.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The values of one command; absent ones are left out of the line.
struct WorkerCommandArgs {
  std::optional<int> id;
  std::optional<QString> source;  // an empty name is left out too
  std::optional<QString> out;
  std::optional<int> timeoutMs;
  std::optional<bool> showUi;  // written as 1 or 0, which the worker reads as an integer
  std::optional<QString> xfer;
};

// The command's line without its line feed, keys in the protocol's order:
// cmd, id, source, out, timeoutMs, showUi, xfer.
QString encodeWorkerCommand(const QString& cmd, const WorkerCommandArgs& args = {});

// One event line of the worker. Its accessors never throw: a value of
// another kind than the key holds (a number in "code", a text in "width")
// reads as absent, since the line comes from another program.
struct WorkerEvent {
  QString event;
  std::optional<int> id;
  Json fields = Json::object();

  std::optional<QString> code() const { return text("code"); }
  std::optional<QString> message() const { return text("message"); }
  std::optional<QString> state() const { return text("state"); }
  std::optional<QString> detail() const { return text("detail"); }
  std::optional<QString> path() const { return text("path"); }
  std::optional<int> width() const { return number("width"); }
  std::optional<int> height() const { return number("height"); }
  std::optional<int> bitDepth() const { return number("bitDepth"); }
  // True only for the JSON literal true.
  bool ok() const { return flag("ok"); }
  bool flag(const char* key) const;
  // The text elements of "sources", in order.
  QStringList sources() const;
  // The object elements of "details", those without a name dropped.
  QList<TwainSourceDetail> sourceDetails() const;

  // "WorkerEvent(<event>, id: <id or null>, <fields>)".
  QString toString() const;

  // An event the client makes itself: {"event":"error","code":…,"message":…}, no id.
  static WorkerEvent error(const QString& code, const QString& message);

 private:
  std::optional<QString> text(const char* key) const;
  std::optional<int> number(const char* key) const;
};

// The event of one output line; nothing for a blank line, a line that does
// not begin with "{", text that is not JSON, JSON that is not an object, or
// an object without a non-empty text "event". "id" is taken only from a number.
std::optional<WorkerEvent> decodeWorkerEvent(const QString& line);

}  // namespace qiv
