#include "data/sync/changed_columns.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/money.h"
#include "data/local/table.h"
#include "domain/entities/signed_content.h"

#include <algorithm>
#include <map>
#include <vector>

namespace qiv {

namespace {

bool bookkeeping(const std::string& key) { return key == "id" || key == "updated_at" || describesTheWrite(key); }

// The items of a list column, in order, each identity with its items: one,
// or several that nothing tells apart, which then change as one group.
struct Items {
  bool keyedObject = false;
  std::vector<std::pair<std::string, std::vector<Json>>> list;
  // What the member reads an item by: its key's value, or the object's member name.
  std::map<std::string, QString> labels;

  const std::vector<Json>* find(const std::string& id) const {
    for (const auto& [key, items] : list)
      if (key == id) return &items;
    return nullptr;
  }
  bool grouped(const std::string& id) const {
    const auto* items = find(id);
    return items && items->size() > 1;
  }
};

// An item's identity by one alternative of the column's keys ("source",
// "code+tooth"): the first field a non-empty text, the others as held; none
// when the item lacks the first.
std::optional<std::string> identityBy(const Json& item, const QString& alternative, QString& label) {
  const QStringList fields = alternative.split(u'+', Qt::SkipEmptyParts);
  if (fields.isEmpty() || !item.is_object()) return std::nullopt;
  const auto first = item.find(fields.front().toStdString());
  if (first == item.end() || !first->is_string() || first->get<std::string>().empty()) return std::nullopt;
  std::string id = alternative.toStdString() + '=' + first->get<std::string>();
  for (qsizetype i = 1; i < fields.size(); ++i) {
    const auto part = item.find(fields[i].toStdString());
    id += '\n' + (part == item.end() ? Json() : *part).dump();
  }
  // Read by its name where it has one (a drug's, not its catalog code).
  const auto name = item.find("name");
  label = name != item.end() && name->is_string() && !name->get<std::string>().empty() ? name->get<QString>()
                                                                                       : first->get<QString>();
  return id;
}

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
      out.list.push_back({it.key(), {it.value()}});
      out.labels[it.key()] = QString::fromStdString(it.key());
    }
    return out;
  }
  if (!document->is_array()) return std::nullopt;
  for (const Json& item : *document) {
    std::optional<std::string> id;
    QString label;
    for (const QString& key : keys)
      if ((id = identityBy(item, key, label))) break;
    // An item that names itself by none of its keys is known by all it holds.
    if (!id) {
      id = item.dump();
      label = QString::fromStdString(*id);
    }
    // The same identity twice is never told apart by its turn: the items
    // stay together, one group.
    if (auto* same = const_cast<std::vector<Json>*>(out.find(*id))) {
      same->push_back(item);
      continue;
    }
    out.labels[*id] = label;
    out.list.push_back({std::move(*id), {item}});
  }
  return out;
}

std::optional<std::vector<Json>> at(const Items& items, const std::string& id) {
  const std::vector<Json>* found = items.find(id);
  return found ? std::optional(*found) : std::nullopt;
}

// An item as a clash shows it: the item, the group's items, or null when gone.
Json shown(const std::optional<std::vector<Json>>& items) {
  if (!items) return Json();
  if (items->size() == 1) return items->front();
  Json group = Json::array();
  for (const Json& item : *items) group.push_back(item);
  return group;
}

// `fresh`'s items with each one the member added, changed or removed against
// `opened` laid over; an item both sides changed differently is a clash, and
// so is a group of items nothing tells apart that both sides changed: which
// of them each side took off or changed cannot be known.
// `opened`'s items with each of `clashed` as `fresh` holds it (none where
// `fresh` removed it), in `value`'s spelling: the list an editor's next save
// is made over once its member has seen those items.
Json seenItems(const Json& value, const Items& opened, const Items& fresh, const std::vector<std::string>& clashed) {
  const auto isClashed = [&clashed](const std::string& id) {
    return std::find(clashed.begin(), clashed.end(), id) != clashed.end();
  };
  std::vector<std::pair<std::string, std::vector<Json>>> out;
  for (const auto& [id, items] : opened.list) {
    if (!isClashed(id)) out.emplace_back(id, items);
    else if (const auto f = at(fresh, id)) out.emplace_back(id, *f);
  }
  for (const std::string& id : clashed)
    if (!opened.find(id))
      if (const auto f = at(fresh, id)) out.emplace_back(id, *f);
  Json document = opened.keyedObject ? Json::object() : Json::array();
  for (auto& [id, items] : out)
    for (Json& item : items) {
      if (opened.keyedObject) document[id] = std::move(item);
      else document.push_back(std::move(item));
    }
  return value.is_string() || value.is_null() ? Json(toJsonText(document)) : document;
}

Json mergedItems(const std::string& column, const Json& freshValue, const Items& edited, const Items& opened,
                 const Items& fresh, std::vector<ColumnClash>& clashes, std::vector<std::string>& clashed) {
  std::vector<std::pair<std::string, std::vector<Json>>> out;
  std::vector<std::string> ids;
  for (const auto& [id, items] : fresh.list) ids.push_back(id);
  for (const auto& [id, items] : edited.list)
    if (!fresh.find(id)) ids.push_back(id);
  for (const auto& [id, items] : opened.list)
    if (!fresh.find(id) && !edited.find(id)) ids.push_back(id);
  bool any = false;
  for (const std::string& id : ids) {
    const auto e = at(edited, id), o = at(opened, id), f = at(fresh, id);
    std::optional<std::vector<Json>> kept = f;
    if (e != o) {
      const bool apart = !edited.grouped(id) && !opened.grouped(id) && !fresh.grouped(id);
      if (f != o && (f != e || (!apart && e))) {
        const Items& named = e ? edited : o ? opened : fresh;
        clashes.push_back({QString::fromStdString(column), named.labels.at(id), shown(e), shown(f)});
        clashed.push_back(id);
      }
      kept = e;
      any = any || kept != f;
    }
    if (kept) out.emplace_back(id, std::move(*kept));
  }
  if (!any) return freshValue;
  Json document = fresh.keyedObject ? Json::object() : Json::array();
  for (auto& [id, items] : out)
    for (Json& item : items) {
      if (fresh.keyedObject) document[id] = std::move(item);
      else document.push_back(std::move(item));
    }
  return freshValue.is_string() || freshValue.is_null() ? Json(toJsonText(document)) : document;
}

const ColumnInfo* columnOf(const TableInfo& table, const std::string& key) {
  for (const ColumnInfo& c : table.columns())
    if (key == c.wireKey()) return &c;
  return nullptr;
}

bool isSum(const TableInfo* table, const std::string& key) {
  const ColumnInfo* column = table ? columnOf(*table, key) : nullptr;
  return column && column->options.sumList;
}

Json valueIn(const Json& row, const std::string& key) {
  const auto it = row.is_object() ? row.find(key) : row.end();
  return it == row.end() ? Json() : *it;
}

}  // namespace

void refuseAsRemovedElsewhere() {
  throw ChangedElsewhereRefused({{QStringLiteral("deleted"), QString(), Json(false), Json(true)}});
}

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
  // A base the payload names already is the earlier one, and stays.
  const auto had = payload.find(kChangedFrom);
  Json from = had != payload.end() && had->is_object() ? *had : Json::object();
  for (const Json& column : *named) {
    if (!column.is_string()) continue;
    const std::string key = column.get<std::string>();
    if (from.contains(key)) continue;
    const auto value = payload.find(key);
    const auto before = stored.find(key);
    if (value != payload.end() && before != stored.end() && *before != *value) from[key] = *before;
  }
  if (!from.empty()) payload[kChangedFrom] = std::move(from);
  return payload;
}

Json withSignedContent(Json payload, std::initializer_list<const char*> content) {
  // A new row goes whole: it is all it signs.
  if (!payload.is_object() || !payload.contains("changed_columns") || !payload["changed_columns"].is_array())
    return payload;
  Json& named = payload["changed_columns"];
  for (const char* column : content) {
    const auto value = payload.find(column);
    if (value == payload.end() || std::find(named.begin(), named.end(), Json(column)) != named.end()) continue;
    named.push_back(column);
    Json& from = payload[kChangedFrom];
    if (!from.is_object()) from = Json::object();
    from[column] = *value;
  }
  return payload;
}

Json withSignedContent(Json payload, const SignedTable& table) {
  if (!payload.is_object() || !payload.contains("changed_columns") || !payload["changed_columns"].is_array())
    return payload;
  Json& named = payload["changed_columns"];
  Json from = payload.value(kChangedFrom, Json::object());
  if (!from.is_object()) from = Json::object();
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    if (!table.covers(it.key()) || std::find(named.begin(), named.end(), Json(it.key())) != named.end()) continue;
    named.push_back(it.key());
    from[it.key()] = it.value();
  }
  if (!from.empty()) payload[kChangedFrom] = std::move(from);
  return payload;
}

bool signsOverContent(const Json& payload) {
  if (!payload.is_object()) return false;
  const auto named = payload.find("changed_columns");
  const auto from = payload.find(kChangedFrom);
  if (named == payload.end() || !named->is_array() || from == payload.end() || !from->is_object()) return false;
  // A removal signs nothing: what it names as it stands (the Undo of an
  // addition, made over what the addition wrote) only keeps it from taking
  // away another step, and its refusal is the member's to see and decide.
  if (payload.value("deleted", Json()) == Json(true) &&
      std::find(named->begin(), named->end(), Json("deleted")) != named->end())
    return false;
  return std::any_of(named->begin(), named->end(), [&](const Json& column) {
    // A change made over the row as standing (its removal named as it is)
    // signs no content: refused, the row was taken off elsewhere.
    if (!column.is_string() || column == "deleted") return false;
    const auto value = payload.find(column.get<std::string>());
    const auto base = from->find(column.get<std::string>());
    // An empty column named empty (a status mark's cleared arrival) is what
    // the change writes, not what it signs: its refusal is asked about.
    return value != payload.end() && base != from->end() && *base == *value && !value->is_null();
  });
}

Json editedOver(const Json& edited, const Json& opened, Json fresh, const TableInfo* table) {
  if (!edited.is_object() || !fresh.is_object()) return fresh;
  std::vector<ColumnClash> clashes;
  Json seen = Json::object();
  // A row removed elsewhere since the editor opened it live stays removed:
  // its member is told, and nothing of the save is written.
  const auto removed = [](const Json& row) { return row.is_object() && row.value("deleted", Json()) == Json(true); };
  if (opened.is_object() && opened.contains("deleted") && !removed(opened) && removed(fresh) && !removed(edited))
    refuseAsRemovedElsewhere();
  for (auto it = edited.begin(); it != edited.end(); ++it) {
    const std::string& key = it.key();
    // A sum follows its list, merged or not: set below.
    if (bookkeeping(key) || isSum(table, key)) continue;
    const auto before = opened.is_object() ? opened.find(key) : opened.end();
    if (!opened.is_object() || before == opened.end()) {
      fresh[key] = it.value();
      continue;
    }
    if (*before == it.value()) continue;
    const auto now = fresh.find(key);
    const Json theirs = now == fresh.end() ? Json() : *now;
    const ColumnInfo* column = table ? columnOf(*table, key) : nullptr;
    const bool list = column && column->options.itemKeys;
    // The same list on both sides may still be two changes of items nothing
    // tells apart: it is merged item by item.
    if (theirs == *before || (theirs == it.value() && !list)) {
      fresh[key] = it.value();
      continue;
    }
    // Both sides changed the column since the editor opened: a list of items
    // still merges where they changed different items.
    if (list) {
      const QStringList keys = QString::fromLatin1(column->options.itemKeys).split(u'|', Qt::SkipEmptyParts);
      const auto e = itemsOf(it.value(), keys), o = itemsOf(*before, keys), f = itemsOf(theirs, keys);
      if (e && o && f && e->keyedObject == f->keyedObject && o->keyedObject == f->keyedObject) {
        std::vector<std::string> clashed;
        fresh[key] = mergedItems(key, theirs, *e, *o, *f, clashes, clashed);
        if (!clashed.empty()) seen[key] = seenItems(*before, *o, *f, clashed);
        continue;
      }
      if (theirs == it.value()) continue;
    }
    clashes.push_back({QString::fromStdString(key), QString(), it.value(), theirs});
  }
  if (!clashes.empty()) throw ChangedElsewhereRefused(std::move(clashes), std::move(seen));
  // A sum the member's change moved is the sum of the list as merged.
  if (table)
    for (const ColumnInfo& c : table->columns()) {
      if (!c.options.sumList || !edited.contains(c.wireKey())) continue;
      const std::string list = c.options.sumList;
      if (valueIn(edited, list) != valueIn(opened, list) ||
          valueIn(edited, c.wireKey()) != valueIn(opened, c.wireKey()))
        setSumsOf(fresh, list, *table);
    }
  return fresh;
}

Json typedOver(const Json& refused, Json stands, std::initializer_list<const char*> columns, const TableInfo* table) {
  const Json named = refused.value("changed_columns", Json::array());
  const Json from = refused.value(kChangedFrom, Json::object());
  if (!named.is_array() || !from.is_object() || !stands.is_object()) return stands;
  for (const char* column : columns) {
    const std::string key = column;
    const auto typed = refused.find(key);
    const auto base = from.find(key);
    if (typed == refused.end() || base == from.end() || *typed == *base ||
        std::find(named.begin(), named.end(), Json(key)) == named.end())
      continue;
    try {
      stands[key] = editedOver(Json{{key, *typed}}, Json{{key, *base}}, Json{{key, stands.value(key, Json())}}, table)
                        .value(key, Json());
    } catch (const ChangedElsewhereRefused&) {
      // Changed there too: the other writer's value stands.
    }
  }
  return stands;
}

const char* sumListOf(const TableInfo& table, const std::string& column) {
  const ColumnInfo* c = columnOf(table, column);
  return c ? c->options.sumList : nullptr;
}

std::vector<std::string> setSumsOf(Json& row, const std::string& list, const TableInfo& table) {
  std::vector<std::string> set;
  if (!row.is_object()) return set;
  for (const ColumnInfo& c : table.columns()) {
    if (!c.options.sumList || list != c.options.sumList) continue;
    Json value = valueIn(row, list);
    if (value.is_string()) value = tryParseJson(value.get<QString>()).value_or(Json());
    Money sum;
    // A sum that may be empty (a claim's split) is told only where every
    // item carries its part: an item without one leaves it unknown, never a
    // sum of the others.
    bool whole = true;
    int summed = 0;
    const auto add = [&sum, &whole, &summed, field = std::string(c.options.sumField)](const Json& item) {
      const auto amount = item.is_object() ? item.find(field) : item.end();
      const auto money = item.is_object() && amount != item.end() && amount->is_number()
                             ? Money::tryFromReal(amount->get<double>())
                             : std::nullopt;
      if (!money) {
        whole = false;
        return;
      }
      sum += *money;
      ++summed;
    };
    if (value.is_array() || value.is_object())
      for (const Json& item : value) add(item);
    row[c.wireKey()] = c.nullable && (!whole || summed == 0) ? Json() : Json(sum.toReal());
    set.emplace_back(c.wireKey());
  }
  return set;
}

}  // namespace qiv
