/*
 * Converts the reason for an urgency between its stored scalars, event payloads and the struct,
 * and merges several reasons into one. A reason rests on rule names, on the assistant, or on both
 * once merged, and `why` is read only for the assistant's part.
 */
#include "domain/interview/urgency_reason.h"

namespace qiv {

namespace {

// The text form of a scalar: a string as it is, another value as JSON writes it.
QString scalarText(const Json& scalars, const char* key) {
  if (!scalars.is_object() || !scalars.contains(key)) return {};
  const Json& v = scalars[key];
  if (v.is_null()) return {};
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

}  // namespace

// The tier is not written, which is why fromScalars has to be given it.
Json UrgencyReason::scalars() const {
  Json out = Json::object();
  if (!rules.isEmpty()) out["rules"] = rules.join(u',').toStdString();
  if (assistant) out["assistant"] = true;
  if (!why.isEmpty()) out["why"] = why.toStdString();
  return out;
}

std::optional<UrgencyReason> UrgencyReason::fromScalars(const Json& scalars, UrgencyTier tier) {
  UrgencyReason reason;
  reason.tier = tier;
  // Blank parts are dropped: "a, ,b" gives a and b. A comma inside a rule's name would split it.
  for (const QString& part : scalarText(scalars, "rules").split(u',')) {
    const QString rule = part.trimmed();
    if (!rule.isEmpty()) reason.rules.append(rule);
  }
  reason.assistant = scalars.is_object() && scalars.contains("assistant") && scalars["assistant"].is_boolean() &&
                     scalars["assistant"].get<bool>();
  // A `why` alone does not make a reason.
  if (reason.rules.isEmpty() && !reason.assistant) return std::nullopt;
  if (reason.assistant) reason.why = scalarText(scalars, "why").trimmed();
  return reason;
}

UrgencyReason UrgencyReason::fromEvent(const Json& payload) {
  UrgencyReason reason;
  reason.assistant = jsonString(payload, "by") == u"model";
  reason.tier = fromCode<UrgencyTier>(shapeText(payload, "tier"));
  // An event by the model returns here, so any rules in its payload are ignored.
  if (reason.assistant) {
    reason.why = scalarText(payload, "why").trimmed();
    return reason;
  }
  if (const Json* rules = shapeArray(payload, "rules"))
    for (const Json& r : *rules) {
      const QString rule = (r.is_string() ? QString::fromStdString(r.get<std::string>())
                            : r.is_null() ? QStringLiteral("null")
                                          : QString::fromStdString(r.dump()))
                               .trimmed();
      if (!rule.isEmpty() && !reason.rules.contains(rule)) reason.rules.append(rule);
    }
  return reason;
}

std::optional<UrgencyReason> UrgencyReason::at(const std::vector<UrgencyReason>& reasons, UrgencyTier tier) {
  if (tier == UrgencyTier::none) return std::nullopt;
  std::optional<UrgencyReason> out;
  for (const UrgencyReason& r : reasons) {
    if (r.tier != tier) continue;
    // Created at the first match, so a tier that no reason has gives nullopt. Reasons {a, b} and
    // {b, c} merge to a, b, c, with the first `why` that is not empty.
    if (!out) out = UrgencyReason{tier, {}, false, {}};
    for (const QString& rule : r.rules)
      if (!out->rules.contains(rule)) out->rules.append(rule);
    out->assistant = out->assistant || r.assistant;
    if (out->why.isEmpty()) out->why = r.why;
  }
  return out;
}

}  // namespace qiv
