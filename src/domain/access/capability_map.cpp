/*
 * Converts capability maps from and to JSON; both parsers end in `fromObject`, so text that cannot
 * be parsed and values that are not objects give an empty map.
 */
#include "domain/access/capability_map.h"

namespace qiv {

namespace {
CapabilityMap fromObject(const Json& object) {
  CapabilityMap map;
  if (!object.is_object()) return map;
  // A value that is not a boolean, such as 1 or "true", is skipped, leaving its key absent instead
  // of false.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (it->is_boolean()) map.insert(QString::fromStdString(it.key()), it->get<bool>());
  return map;
}
}  // namespace

CapabilityMap parseCapabilities(const Json& value) {
  return value.is_string() ? parseCapabilities(value.get<QString>()) : fromObject(value);
}

CapabilityMap parseCapabilities(const QString& text) {
  if (text.isEmpty()) return {};
  // The null value used when parsing fails is not an object, so the result is empty.
  return fromObject(tryParseJson(text).value_or(Json()));
}

Json capabilitiesJson(const CapabilityMap& map) {
  Json j = Json::object();
  for (auto it = map.begin(); it != map.end(); ++it) j[it.key().toStdString()] = it.value();
  return j;
}

}  // namespace qiv
