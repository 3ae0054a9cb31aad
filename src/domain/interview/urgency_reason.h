#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// How soon an interview says the patient must be seen.
enum class UrgencyTier { none, today, emergency };

template <>
struct EnumCodes<UrgencyTier> {
  using E = UrgencyTier;
  static constexpr std::string_view type = "UrgencyTier";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(none, "none"), QIV_CODE(today, "today"),
                                             QIV_CODE(emergency, "emergency")};
  static constexpr E fallback = E::none;
};

// What a patient reported about the pre-visit form itself.
enum class ProblemCategory { unclear, broken, other };

template <>
struct EnumCodes<ProblemCategory> {
  using E = ProblemCategory;
  static constexpr std::string_view type = "ProblemCategory";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(unclear, "unclear"), QIV_CODE(broken, "broken"),
                                             QIV_CODE(other, "other")};
  static constexpr E fallback = E::other;
};

// Why an interview was flagged urgent: the urgency rules its answers hit,
// whether the assistant judged it so, and the assistant's words.
struct UrgencyReason {
  UrgencyTier tier = UrgencyTier::none;
  QStringList rules;
  bool assistant = false;
  QString why;

  // The flat form an interview alert carries: "rules" (joined by ",", only
  // with rules), "assistant" (only when true) and "why" (only when not empty).
  Json scalars() const;
  // The reason back from those scalars; none without rules and without the
  // assistant. `why` counts only for the assistant's reasons.
  static std::optional<UrgencyReason> fromScalars(const Json& scalars, UrgencyTier tier);
  // An "urgency" event's payload: raised by the assistant when "by" is
  // "model" (its "why" kept), else by the rules it names. Throws
  // JsonShapeError for a tier that is not text or rules that are no list.
  static UrgencyReason fromEvent(const Json& payload);
  // The reasons of one tier merged: their rules once each, in first-seen
  // order, the assistant's mark, the first "why"; none for no tier or no reason.
  static std::optional<UrgencyReason> at(const std::vector<UrgencyReason>& reasons, UrgencyTier tier);

  friend bool operator==(const UrgencyReason&, const UrgencyReason&) = default;
};

}  // namespace qiv
