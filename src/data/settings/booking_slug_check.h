#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

// How long the booking page waits for the backend to say whether a link name is free.
inline constexpr std::chrono::milliseconds kSlugQuestionLimit{6000};

// Asks `question` (the backend's "is this link name free") with a time limit:
// true free, false taken (only a literal false answer), none for any other
// answer, a failure or no answer in time, so that the page asks again later.
QCoro::Task<std::optional<bool>> slugAvailability(std::function<QCoro::Task<Json>()> question,
                                                  std::chrono::milliseconds limit = kSlugQuestionLimit);

}  // namespace qiv
