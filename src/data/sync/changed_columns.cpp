#include "data/sync/changed_columns.h"

#include "core/errors/app_error_kind.h"
#include "data/local/table.h"

#include <map>
#include <vector>

namespace qiv {

namespace {

bool bookkeeping(const std::string& key) { return key == "id" || key == "updated_at" || describesTheWrite(key); }

// The items of a list column, in order, each under its identity.
struct Items {
  bool keyedObject = false;
  std::vector<std::pair<std::string, Json>> list;
  // What the member reads an item by: its key's value, or the object's member name.
  std::map<std::string, QString> labels;

  const Json* find(const std::string& id) const {
    for (const auto& [key, item] : list)
      if (key == id) return &item;
    return nullptr;
  }
};

// Reads a list column's value (JSON text, or the document itself); none when
// it holds something else, which then merges as one value.
std::optional<Items> itemsOf(const Json& value, const QStringList& keys) {
  std::optional<Json> document;
  if (value.is_string()) document = tryParseJson(value.get<QString>());
  else if (value.is_null()) document = keys.isEmpty() ? Json::object() : Json::array();
  else document = value;
  if (!document) return std::nullopt;
  Items out;
  if (keys.isEmpty()) {
    if (!document->is_object()) return std::nullopt;
    out.keyedObject = true;
    for (auto it = document->begin(); it != document->end(); ++it) {
      out.list.emplace_back(it.key(), it.value());
      out.labels[it.key()] = QString::fromStdString(it.key());
    }
    return out;
  }
  if (!document->is_array()) return std::nullopt;
  std::map<std::string, int> seen;
  for (const Json& item : *document) {
    std::string id;
    QString label;
    for (const QString& key : keys) {
      if (!item.is_object()) break;
      const auto it = item.find(key.toStdString());
      if (it != item.end() && it->is_string() && !it->get<std::string>().empty()) {
        id = key.toStdString() + '=' + it->get<std::string>();
        // Read by its name where it has one (a drug's, not its catalog code).
        const auto name = item.find("name");
        label = name != item.end() && name->is_string() && !name->get<std::string>().empty() ? name->get<QString>()
                                                                                             : it->get<QString>();
        break;
      }
    }
    // An item that names itself by none of its keys is known by all it holds.
    if (id.empty()) {
      id = item.dump();
      label = QString::fromStdString(id);
    }
    // The same identity twice stays two items, told apart by their turn.
    if (const int n = seen[id]++; n > 0) id += '#' + std::to_string(n);
    out.labels[id] = label;
    out.list.emplace_back(std::move(id), item);
  }
  return out;
}

std::optional<Json> at(const Items& items, const std::string& id) {
  const Json* item = items.find(id);
  return item ? std::optional(*item) : std::nullopt;
}

Json itemOrNull(const std::optional<Json>& item) { return item ? *item : Json(); }

// `fresh`'s items with each one the member added, changed or removed against
// `opened` laid over; an item both sides changed differently is a clash.
Json mergedItems(const std::string& column, const Json& freshValue, const Items& edited, const Items& opened,
                 const Items& fresh, std::vector<ColumnClash>& clashes) {
  std::vector<std::pair<std::string, Json>> out;
  std::vector<std::string> ids;
  for (const auto& [id, item] : fresh.list) ids.push_back(id);
  for (const auto& [id, item] : edited.list)
    if (!fresh.find(id)) ids.push_back(id);
  bool any = false;
  for (const std::string& id : ids) {
    const auto e = at(edited, id), o = at(opened, id), f = at(fresh, id);
    std::optional<Json> kept = f;
    if (e != o) {
      if (f != o && f != e)
        clashes.push_back(
            {QString::fromStdString(column), (e ? edited : fresh).labels.at(id), itemOrNull(e), itemOrNull(f)});
      kept = e;
      any = any || kept != f;
    }
    if (kept) out.emplace_back(id, *kept);
  }
  if (!any) return freshValue;
  Json document = fresh.keyedObject ? Json::object() : Json::array();
  for (auto& [id, item] : out) {
    if (fresh.keyedObject) document[id] = std::move(item);
    else document.push_back(std::move(item));
  }
  return freshValue.is_string() || freshValue.is_null() ? Json(toJsonText(document)) : document;
}

}  // namespace

bool describesTheWrite(std::string_view key) { return key == "changed_columns" || key == kChangedFrom; }

Json withChangedColumns(Json written, const std::optional<Json>& stored) {
  if (!stored || !written.is_object()) return written;
  Json changed = Json::array();
  Json from = Json::object();
  for (auto it = written.begin(); it != written.end(); ++it) {
    const std::string& key = it.key();
    if (bookkeeping(key)) continue;
    const auto before = stored->find(key);
    if (before != stored->end() && *before == it.value()) continue;
    changed.push_back(key);
    if (before != stored->end()) from[key] = *before;
  }
  written["changed_columns"] = std::move(changed);
  if (from.empty()) written.erase(kChangedFrom);
  else written[kChangedFrom] = std::move(from);
  return written;
}

Json withBasesFrom(Json payload, const Json& stored) {
  if (!payload.is_object() || !stored.is_object()) return payload;
  const auto named = payload.find("changed_columns");
  if (named == payload.end() || !named->is_array()) return payload;
  Json from = Json::object();
  for (const Json& column : *named) {
    if (!column.is_string()) continue;
    const std::string key = column.get<std::string>();
    const auto value = payload.find(key);
    const auto before = stored.find(key);
    if (value != payload.end() && before != stored.end() && *before != *value) from[key] = *before;
  }
  if (!from.empty()) payload[kChangedFrom] = std::move(from);
  return payload;
}

Json editedOver(const Json& edited, const Json& opened, Json fresh, const TableInfo* table) {
  if (!edited.is_object() || !fresh.is_object()) return fresh;
  std::vector<ColumnClash> clashes;
  for (auto it = edited.begin(); it != edited.end(); ++it) {
    const std::string& key = it.key();
    if (bookkeeping(key)) continue;
    const auto before = opened.is_object() ? opened.find(key) : opened.end();
    if (!opened.is_object() || before == opened.end()) {
      fresh[key] = it.value();
      continue;
    }
    if (*before == it.value()) continue;
    const auto now = fresh.find(key);
    const Json theirs = now == fresh.end() ? Json() : *now;
    if (theirs == *before || theirs == it.value()) {
      fresh[key] = it.value();
      continue;
    }
    // Both sides changed the column since the editor opened: a list of items
    // still merges where they changed different items.
    const ColumnInfo* column = nullptr;
    if (table)
      for (const ColumnInfo& c : table->columns())
        if (c.options.itemKeys && key == c.wireKey()) column = &c;
    if (column) {
      const QStringList keys = QString::fromLatin1(column->options.itemKeys).split(u'|', Qt::SkipEmptyParts);
      const auto e = itemsOf(it.value(), keys), o = itemsOf(*before, keys), f = itemsOf(theirs, keys);
      if (e && o && f && e->keyedObject == f->keyedObject && o->keyedObject == f->keyedObject) {
        fresh[key] = mergedItems(key, theirs, *e, *o, *f, clashes);
        continue;
      }
    }
    clashes.push_back({QString::fromStdString(key), QString(), it.value(), theirs});
  }
  if (!clashes.empty()) throw ChangedElsewhereRefused(std::move(clashes));
  return fresh;
}

}  // namespace qiv
