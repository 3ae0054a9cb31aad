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
  for (const QString& part : scalarText(scalars, "rules").split(u',')) {
    const QString rule = part.trimmed();
    if (!rule.isEmpty()) reason.rules.append(rule);
  }
  reason.assistant = scalars.is_object() && scalars.contains("assistant") && scalars["assistant"].is_boolean() &&
                     scalars["assistant"].get<bool>();
  if (reason.rules.isEmpty() && !reason.assistant) return std::nullopt;
  if (reason.assistant) reason.why = scalarText(scalars, "why").trimmed();
  return reason;
}

}  // namespace qiv
