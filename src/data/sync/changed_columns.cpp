#include "data/sync/changed_columns.h"

namespace qiv {

Json withChangedColumns(Json written, const std::optional<Json>& stored) {
  if (!stored || !written.is_object()) return written;
  Json changed = Json::array();
  for (auto it = written.begin(); it != written.end(); ++it) {
    const std::string& key = it.key();
    if (key == "id" || key == "updated_at" || key == "changed_columns") continue;
    const auto before = stored->find(key);
    if (before == stored->end() || *before != it.value()) changed.push_back(key);
  }
  written["changed_columns"] = std::move(changed);
  return written;
}

Json editedOver(const Json& edited, const Json& opened, Json fresh) {
  if (!edited.is_object() || !fresh.is_object()) return fresh;
  for (auto it = edited.begin(); it != edited.end(); ++it) {
    const std::string& key = it.key();
    if (key == "id" || key == "updated_at" || key == "changed_columns") continue;
    const auto before = opened.is_object() ? opened.find(key) : opened.end();
    if (!opened.is_object() || before == opened.end() || *before != it.value()) fresh[key] = it.value();
  }
  return fresh;
}

}  // namespace qiv
