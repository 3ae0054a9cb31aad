/*
 * Carries a contract's per-procedure rules between their stored JSON text and memory. Reading one
 * rule is strict and throws on a wrong type, while reading a list catches that and gives an empty
 * list.
 */
#include "domain/insurance/coverage_rule.h"

namespace qiv {
namespace {

std::optional<double> optionalNumber(const Json& value, const char* key) {
  const auto it = value.find(key);
  // An absent key and null both mean unset, which differs from 0: a percent of 0 makes the insurer
  // pay nothing, an unset one falls back on the contract's split.
  if (it == value.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw JsonShapeError();
  return it->get<double>();
}

}  // namespace

CoverageRule CoverageRule::fromJson(const Json& value) {
  if (!value.is_object()) throw JsonShapeError();
  CoverageRule rule;
  if (const auto it = value.find("code"); it != value.end() && !it->is_null()) {
    if (!it->is_string()) throw JsonShapeError();
    rule.code = it->get<QString>();
  }
  if (const auto it = value.find("covered"); it != value.end() && !it->is_null()) {
    if (!it->is_boolean()) throw JsonShapeError();
    rule.covered = it->get<bool>();
  }
  rule.percent = optionalNumber(value, "percent");
  rule.cap = optionalNumber(value, "cap");
  return rule;
}

Json CoverageRule::toJson() const {
  Json j = Json::object();
  j["code"] = code;
  // Leaving out true loses nothing, since a rule read without the key starts as covered.
  if (!covered) j["covered"] = false;
  // Reals, so a whole percent keeps its point (70.0): other devices read the text as written.
  if (percent) j["percent"] = Json(double(*percent));
  if (cap) j["cap"] = Json(double(*cap));
  return j;
}

QList<CoverageRule> CoverageRule::decode(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  const auto parsed = tryParseJson(text);
  if (!parsed || !parsed->is_array()) return {};
  QList<CoverageRule> rules;
  try {
    for (const Json& element : *parsed) {
      // An element that is not an object is passed over, but an object with a wrongly typed key
      // makes fromJson throw and empties the whole list, rules already read included.
      if (!element.is_object()) continue;
      CoverageRule rule = fromJson(element);
      if (!rule.code.isEmpty()) rules.append(std::move(rule));
    }
  } catch (const std::exception&) {
    return {};
  }
  return rules;
}

QString CoverageRule::encode(const QList<CoverageRule>& rules) {
  Json array = Json::array();
  for (const CoverageRule& r : rules) array.push_back(r.toJson());
  return toJsonText(array);
}

}  // namespace qiv
