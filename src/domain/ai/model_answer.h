#pragma once

#include "core/utils/json.h"
#include "domain/ai/ai_consult.h"

#include <QString>
#include <optional>

namespace qiv {

// The JSON object a model's answer holds: a fenced block, else the first
// balanced object, closed up when the answer was cut off (then
// `closedInText` is false); none past the size cap, for prose, an array, or
// JSON nesting deeper than `maxDepth`.
struct ModelAnswerObject {
  Json object;
  bool closedInText = false;
};
std::optional<ModelAnswerObject> modelAnswerObject(const QString& answer, size_t maxDepth = kAiAnswerMaxDepth);

}  // namespace qiv
