#include "data/sync/both_changed.h"

#include "core/errors/app_error_kind.h"
#include "core/errors/backend_errors.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_clock.h"

#include <algorithm>

namespace qiv::both_changed {
namespace {

QString bothChangedId(const QString& table, const QString& rowId, const QString& column) {
  return table + u'\n' + rowId + u'\n' + column;
}

// The local row's `updated_at` as stored, as text; none without one.
std::optional<QString> localRowStamp(Connection& c, const QString& table, const QString& rowId) {
  if (!c.holdsTable(table)) return std::nullopt;
  // Only a synced table's name reaches here (the outbox's own), quoted whole.
  const SqlValue stamp = c.scalar(
      QStringLiteral("SELECT updated_at FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE id = ?"), {rowId});
  if (stamp.isNull()) return std::nullopt;
  return stamp.toText();
}

bool isItemList(const TableInfo& table, const std::string& key) {
  for (const ColumnInfo& column : table.columns())
    if (column.options.itemKeys && key == column.wireKey()) return true;
  return false;
}

Json jsonOfText(const QString& text) { return tryParseJson(text).value_or(Json()); }

// `change`, which names the list column `list`, with each sum of that list
// set from the items it carries, named too, over `serverRow`'s sum as its base.
void withSumsOf(Json& change, const std::string& list, const TableInfo& info, const Json& serverRow) {
  for (const std::string& sum : setSumsOf(change, list, info)) {
    Json& named = change["changed_columns"];
    if (std::find(named.begin(), named.end(), Json(sum)) == named.end()) named.push_back(sum);
    change[kChangedFrom][sum] = serverRow.value(sum, Json());
  }
}

// The member's queued changes of the list `key` laid over the server's
// value (`theirs`) one after another, each item by item over the base it was
// made from, as each would have merged sent alone: an item taken off and put
// back, or changed and changed back, is still the member's change of it,
// though their net is none. A change without a base of its own was made over
// the one before it. None where an item clashes (both changed it, one took
// it off): the member chooses.
std::optional<Json> mergedOneByOne(const std::string& key,
                                   const std::vector<OutboxStore::TakenColumns::Change>& changes, const Json& theirs,
                                   const TableInfo& info) {
  Json merged = theirs;
  const Json* before = nullptr;
  for (const OutboxStore::TakenColumns::Change& change : changes) {
    const Json* base = change.base ? &*change.base : before;
    if (!base) return std::nullopt;
    try {
      merged = editedOver(Json{{key, change.value}}, Json{{key, *base}}, Json{{key, merged}}, &info).value(key, Json());
    } catch (const ChangedElsewhereRefused&) {
      return std::nullopt;
    }
    before = &change.value;
  }
  return merged;
}

}  // namespace

std::optional<QStringList> refusedColumns(const std::exception& error) {
  const auto* rest = dynamic_cast<const RestApiException*>(&error);
  if (!rest || rest->code() != u"QV409") return std::nullopt;
  QStringList columns;
  const std::optional<Json> details = tryParseJson(rest->details());
  if (details && details->is_object())
    if (const auto named = details->find("columns"); named != details->end() && named->is_object())
      for (auto it = named->begin(); it != named->end(); ++it) columns.append(QString::fromStdString(it.key()));
  return columns;
}

QStringList withSiblings(const QStringList& refused, const Json& payload) {
  QStringList out = refused;
  if (!payload.is_object()) return out;
  const auto named = payload.find("changed_columns");
  if (named == payload.end() || !named->is_array()) return out;
  for (const Json& column : *named) {
    if (!column.is_string()) continue;
    const std::string key = column.get<std::string>();
    if (key == "id" || key == "updated_at" || describesTheWrite(key) || !payload.contains(key)) continue;
    if (!out.contains(QString::fromStdString(key))) out.append(QString::fromStdString(key));
  }
  return out;
}

int keep(Connection& c, const QString& table, const QString& rowId, qint64 fromId, const Json& serverRow,
         const QStringList& refused, const QStringList& columns, const DateTime& changedAt) {
  OutboxStore outbox(c);
  const OutboxStore::TakenColumns taken = outbox.takeColumnsOut(table, rowId, fromId, columns);
  const Json& mine = taken.last;
  const TableInfo* info = AppDatabase::appSchema().table(table);
  for (const QString& column : columns) {
    const std::string key = column.toStdString();
    // A sum refused with its list follows the list: it is the sum of the
    // items kept, never a value of its own to choose.
    if (const char* list = info ? sumListOf(*info, key) : nullptr;
        list && columns.contains(QString::fromLatin1(list))) {
      c.deleteWhere<BothChangedValuesTable>(QStringLiteral("id = ?"), {bothChangedId(table, rowId, column)});
      continue;
    }
    const auto value = mine.find(key);
    if (value == mine.end()) continue;
    const Json theirs = serverRow.value(key, Json());
    const QString id = bothChangedId(table, rowId, column);
    // A sum follows its list: set from the items of whichever list is kept.
    const char* summed = info ? sumListOf(*info, key) : nullptr;
    if (theirs == *value || (summed && columns.contains(QString::fromLatin1(summed)))) {
      c.deleteWhere<BothChangedValuesTable>(QStringLiteral("id = ?"), {id});
      continue;
    }
    // A list of items both devices changed merges where they changed
    // different items: the merged list goes over the server's, named alone.
    // A column that only came with a refused one never lands by itself.
    if (const auto changes = taken.changes.find(key);
        changes != taken.changes.end() && info && refused.contains(column) && isItemList(*info, key)) {
      if (const std::optional<Json> merged = mergedOneByOne(key, changes->second, theirs, *info)) {
        Json change = serverRow;
        change[key] = *merged;
        change["updated_at"] = SyncDate::toIso(SyncClock::now());
        change["changed_columns"] = Json::array({key});
        change[kChangedFrom] = Json{{key, theirs}};
        withSumsOf(change, key, *info, serverRow);
        outbox.append(table, rowId, QStringLiteral("upsert"), toJsonText(change), changedAt.truncatedToSeconds());
        c.deleteWhere<BothChangedValuesTable>(QStringLiteral("id = ?"), {id});
        continue;
      }
    }
    BothChangedValuesCompanion row;
    row.id = id;
    row.remoteTable = table;
    row.rowId = rowId;
    row.columnName = column;
    row.mine = toJsonText(*value);
    row.theirs = toJsonText(theirs);
    row.serverRow = toJsonText(serverRow);
    row.localStamp = std::nullopt;
    row.notedAt = changedAt;
    c.insertOrUpdate(row);
  }
  return count(c);
}

void noteLocalStamp(Connection& c, const QString& table, const QString& rowId) {
  c.execute(QStringLiteral("UPDATE both_changed_values SET local_stamp = ? WHERE remote_table = ? AND row_id = ?"),
            {localRowStamp(c, table, rowId).value_or(QString()), table, rowId});
}

std::vector<WaitingValue> waiting(Connection& c) {
  std::vector<WaitingValue> out;
  if (!c.holdsTable(QStringLiteral("both_changed_values"))) return out;
  const bool patients = c.holdsTable(QStringLiteral("patients"));
  for (const BothChangedValueRow& row : c.selectRows<BothChangedValuesTable>(QStringLiteral("ORDER BY noted_at, id"))) {
    WaitingValue value;
    value.id = row.id;
    value.table = row.remoteTable;
    value.rowId = row.rowId;
    value.column = row.columnName;
    value.mine = jsonOfText(row.mine);
    value.theirs = jsonOfText(row.theirs);
    value.notedAt = row.notedAt;
    const Json server = jsonOfText(row.serverRow);
    if (server.is_object()) value.theirsAt = SyncDate::parse(server.value("updated_at", Json()));
    if (server.is_object() && row.remoteTable == u"treatment_plan_items") {
      value.procedureCode = jsonString(server, "procedure_code");
      value.procedureDescription = jsonString(server, "description");
      if (const Json tooth = server.value("tooth_number", Json()); tooth.is_number_integer())
        value.tooth = tooth.get<qint64>();
    }
    const QString patientId = row.remoteTable == u"patients" ? row.rowId
                              : server.is_object() && server.value("patient_id", Json()).is_string()
                                  ? server.value("patient_id", Json()).get<QString>()
                                  : QString();
    if (patients && !patientId.isEmpty())
      c.query(QStringLiteral("SELECT first_name, last_name FROM patients WHERE id = ?"), {patientId},
              [&value](const ResultRow& r) { value.patient = (r.text(0) + u' ' + r.text(1)).trimmed(); });
    out.push_back(std::move(value));
  }
  return out;
}

int count(Connection& c) {
  // A store made for a single feature holds no such values.
  if (!c.holdsTable(QStringLiteral("both_changed_values"))) return 0;
  return int(c.scalar(QStringLiteral("SELECT count(*) FROM both_changed_values")).toInteger());
}

std::optional<BothChangedValueRow> find(Connection& c, const QString& id) {
  return c.selectOne<BothChangedValuesTable>(QStringLiteral("WHERE id = ?"), {id});
}

std::vector<BothChangedValueRow> together(Connection& c, const BothChangedValueRow& value) {
  std::vector<BothChangedValueRow> out{value};
  for (BothChangedValueRow& row : c.selectRows<BothChangedValuesTable>(
           QStringLiteral("WHERE remote_table = ? AND row_id = ? AND id <> ? ORDER BY id"),
           {value.remoteTable, value.rowId, value.id}))
    if (row.notedAt == value.notedAt) out.push_back(std::move(row));
  return out;
}

void forget(Connection& c, const QString& id) { c.deleteWhere<BothChangedValuesTable>(QStringLiteral("id = ?"), {id}); }

namespace {

// A stock count kept over another desk's count of the same stock (one row,
// the two counts made over the same stock) records its own change: the other
// count's change, moved by what this one counted over it. Kept with the
// count alone, the row would state this desk's count with the other's change.
void withCountsOwnChange(Json& payload, const BothChangedValueRow& value) {
  if (value.remoteTable != u"inventory_transactions" || value.columnName != u"resulting_qty") return;
  const Json server = jsonOfText(value.serverRow);
  const Json mine = jsonOfText(value.mine), theirs = jsonOfText(value.theirs);
  const Json delta = server.is_object() ? server.value("delta", Json()) : Json();
  if (!mine.is_number_integer() || !theirs.is_number_integer() || !delta.is_number_integer()) return;
  payload["delta"] = delta.get<qint64>() + mine.get<qint64>() - theirs.get<qint64>();
  payload["changed_columns"].push_back("delta");
  payload[kChangedFrom]["delta"] = delta;
}

}  // namespace

Json keepMinePayload(const std::vector<BothChangedValueRow>& values, const DateTime& now) {
  if (values.empty()) return Json::object();
  Json payload = jsonOfText(values.front().serverRow);
  if (!payload.is_object()) payload = Json{{"id", values.front().rowId}};
  Json named = Json::array();
  Json from = Json::object();
  for (const BothChangedValueRow& value : values) {
    const std::string key = value.columnName.toStdString();
    payload[key] = jsonOfText(value.mine);
    named.push_back(key);
    from[key] = jsonOfText(value.theirs);
  }
  payload["updated_at"] = SyncDate::toIso(now);
  payload["changed_columns"] = std::move(named);
  payload[kChangedFrom] = std::move(from);
  for (const BothChangedValueRow& value : values) withCountsOwnChange(payload, value);
  // Keeping a list keeps the sum of its items with it.
  if (const TableInfo* info = AppDatabase::appSchema().table(values.front().remoteTable))
    for (const BothChangedValueRow& value : values)
      withSumsOf(payload, value.columnName.toStdString(), *info, jsonOfText(value.serverRow));
  return payload;
}

std::optional<Json> keepMineLocally(Connection& c, const BothChangedValueRow& value, const Json& payload) {
  if (!value.localStamp || value.localStamp->isEmpty()) return std::nullopt;
  if (localRowStamp(c, value.remoteTable, value.rowId) != value.localStamp) return std::nullopt;
  Json row = payload;
  row.erase("changed_columns");
  row.erase(kChangedFrom);
  // The member's other changes of the row still queued keep their values here.
  for (const OutboxEntry& queued : OutboxStore(c).upsertsOf(value.remoteTable, value.rowId)) {
    const std::optional<Json> change = decodePayloadObject(queued.payload);
    if (!change) continue;
    for (const Json& column : change->value("changed_columns", Json::array()))
      if (column.is_string())
        if (const auto it = change->find(column.get<std::string>()); it != change->end())
          row[column.get<std::string>()] = *it;
  }
  return row;
}

}  // namespace qiv::both_changed
