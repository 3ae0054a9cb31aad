#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

enum class FollowUpKind { treatment, recall, missed, postOp, manual, visitsUnclosed };

// No fallback: a code that is none of these is no follow-up kind (tryFromCode).
template <>
struct EnumCodes<FollowUpKind> {
  using E = FollowUpKind;
  static constexpr std::string_view type = "FollowUpKind";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(treatment, "treatment"), QIV_CODE(recall, "recall"), QIV_CODE(missed, "missed"),
      QIV_CODE(postOp, "post_op"),      QIV_CODE(manual, "manual"), QIV_CODE(visitsUnclosed, "visits_unclosed")};
};

// Follow-up statuses: "open", "waiting", "done", "closed", "expired".
struct FollowUpStatus {
  static QString normalize(const std::optional<QString>& status);
  // "done", "closed" and "expired" are final.
  static bool isTerminal(const std::optional<QString>& status);
};

struct FollowUpPriority {
  // 0, 1 and 2; absent or negative gives 0, above 2 gives 2.
  static int clamp(std::optional<qint64> value);
};

// The reason facts kept in `reason_json`: blank, non-JSON or non-object text
// gives the empty object.
Json decodeFollowUpReason(const QString& text);
// Compact JSON with the keys of every object sorted (lists keep their order).
QString canonicalReason(const Json& value);
bool sameReason(const Json& a, const Json& b);

}  // namespace qiv
