#pragma once

// One call of a server function within its bounds, as the interview's
// clients make it: at the time limit (on the caller's timers, so tests move
// through it at once) the request is aborted, so that a late answer is
// never read, and the answer is read only within its size and nesting.

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace qiv {

class FunctionsClient;
class SyncTimers;

struct FunctionCallBounds {
  std::chrono::milliseconds timeout;
  qint64 answerBudget = 0;
  size_t answerMaxDepth = 0;
  // A text answer other than the acknowledgement "OK" (prose, a blank body)
  // is unreadable, where the map would read it as an empty object.
  bool onlyOkAsText = false;
};

// The answer's body as a map (functionBodyMap), none when it is unreadable;
// fails as FunctionsClient::invoke does, a call cut at the limit as one
// that timed out.
QCoro::Task<std::optional<Json>> callFunctionWithin(FunctionsClient& functions, QString name, Json body,
                                                    SyncTimers& timers, FunctionCallBounds bounds);

}  // namespace qiv
