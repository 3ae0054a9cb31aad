// The stand-in's REST interface: tables (generic: any name, rows as JSON)
// with row-level scoping to the caller's clinic, and the remote procedures.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

namespace qiv::local_backend {
namespace {

const QSet<QString> kLabTables = {QStringLiteral("lab_cases"), QStringLiteral("patients"),
                                  QStringLiteral("clinic_settings")};
constexpr qint64 kFeedMarginSeconds = 300;

StandInRefusal rlsRefusal(const QString& table, bool anon) {
  return StandInRefusal{
      anon ? 401 : 403,
      restError(QStringLiteral("42501"),
                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table))};
}

QSet<QString> preferOf(const StandInRequest& request) {
  QSet<QString> set;
  for (const QByteArray& part : request.header("prefer").split(',')) set.insert(QString::fromUtf8(part.trimmed()));
  return set;
}

std::optional<qint64> secondsOf(const QString& text) {
  auto ts = postgresTimestamp(text);
  if (!ts) return std::nullopt;
  QDateTime t = QDateTime::fromString(ts->left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  t.setTimeSpec(Qt::UTC);
  return t.toSecsSinceEpoch();
}

Json project(const Json& row, const QString& select) {
  if (select.isEmpty() || select == u"*") return row;
  Json out = Json::object();
  for (QString column : select.split(u',')) {
    column = column.trimmed();
    const std::string key = column.toStdString();
    out[key] = row.contains(key) ? row.at(key) : Json();
  }
  return out;
}

// Timestamps are answered as PostgreSQL writes them ("...123456+00:00"), so
// clients meet the '+' they must encode when they send them back.
void normalizeTimestamps(Json& row) {
  if (!row.is_object()) return;
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (!QString::fromStdString(it.key()).endsWith(QLatin1String("_at")) || !it->is_string()) continue;
    if (auto ts = postgresTimestamp(QString::fromStdString(it->get<std::string>()))) *it = *ts;
  }
}

}  // namespace

QString BackendStandIn::Impl::clinicOfRow(const QString& table, const Json& row) const {
  if (table == u"clinics" || table == u"clinic_settings") return jsonText(row.value("id", Json()));
  return jsonText(row.value("clinic_id", Json()));
}

bool BackendStandIn::Impl::visible(const StandInCaller& caller, const QString& table, const Json& row) const {
  if (table == u"client_config") return true;
  if (caller.anon) return false;
  if (table == u"profiles") return jsonText(row.value("id", Json())) == caller.userId;
  if (caller.clinicId.isEmpty()) return false;
  if (clinicOfRow(table, row) != caller.clinicId) return false;
  if (!caller.lab) return true;
  if (!kLabTables.contains(table)) return false;
  if (table != u"patients") return true;
  // A lab member sees the patients of the clinic's lab cases only.
  auto cases = tables.find(QStringLiteral("lab_cases"));
  if (cases == tables.end()) return false;
  const QString id = jsonText(row.value("id", Json()));
  for (const auto& [caseId, labCase] : cases->second.rows) {
    if (jsonText(labCase.value("patient_id", Json())) == id &&
        clinicOfRow(QStringLiteral("lab_cases"), labCase) == caller.clinicId)
      return true;
  }
  return false;
}

void BackendStandIn::Impl::writeRow(const QString& table, Json row, const QString& operation, const Json& oldRow) {
  normalizeTimestamps(row);
  const QString id = jsonText(row.value("id", Json()));
  StandInTable& t = tables[table];
  t.rows[id] = row;
  t.seq[id] = ++seq;
  t.tombstones.erase(id);
  q->scheduleSave();
  announce(table, operation, row, oldRow);
}

void BackendStandIn::Impl::removeRow(const QString& table, const QString& id) {
  StandInTable& t = tables[table];
  auto it = t.rows.find(id);
  if (it == t.rows.end()) return;
  const Json old = it->second;
  t.tombstones[id] = {++seq, clinicOfRow(table, old)};
  t.rows.erase(it);
  t.seq.erase(id);
  q->scheduleSave();
  announce(table, QStringLiteral("DELETE"), Json::object(), old);
}

StandInResponse BackendStandIn::Impl::rest(const StandInRequest& request) {
  const StandInCaller caller = callerOf(request);
  QString rest = request.path.mid(8);  // after "/rest/v1"
  if (rest.isEmpty() || rest == u"/") return jsonResponse(200, Json{{"swagger", "2.0"}});
  rest = rest.mid(1);
  if (rest.startsWith(QLatin1String("rpc/"))) {
    if (request.method != "POST" && request.method != "GET")
      return jsonResponse(
          405, restError(QStringLiteral("PGRST101"), QStringLiteral("Only GET and POST verbs are allowed for RPC")));
    return rpc(request, rest.mid(4));
  }
  const QString table = rest;
  if (missingTables.contains(table))
    return jsonResponse(
        404, restError(QStringLiteral("PGRST205"),
                       QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table)));

  std::vector<StandInCondition> conditions;
  try {
    for (const auto& [key, value] : request.query) {
      if (auto c = parseFilter(key, value)) conditions.push_back(*c);
    }
  } catch (const StandInFilterError& e) {
    return jsonResponse(
        400, restError(QStringLiteral("PGRST100"), QStringLiteral("failed to parse filter (%1)").arg(e.message)));
  }
  const auto matches = [&](const Json& row) {
    for (const auto& c : conditions) {
      if (!c.matches(row)) return false;
    }
    return true;
  };
  StandInTable& t = tables[table];
  const QSet<QString> prefer = preferOf(request);

  if (request.method == "GET" || request.method == "HEAD") {
    std::vector<std::pair<qint64, Json>> found;
    for (const auto& [id, row] : t.rows) {
      if (visible(caller, table, row) && matches(row)) found.push_back({t.seq[id], row});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const QString order = request.queryValue(QStringLiteral("order"));
    if (!order.isEmpty()) {
      QList<QPair<std::string, bool>> keys;
      for (const QString& part : order.split(u',')) {
        const QStringList bits = part.split(u'.');
        keys.append({bits.value(0).toStdString(), bits.value(1) != u"desc"});
      }
      std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        for (const auto& [key, asc] : keys) {
          const int c = compareJson(a.second.value(key, Json()), b.second.value(key, Json()));
          if (c != 0) return asc ? c < 0 : c > 0;
        }
        return false;
      });
    }
    const qint64 total = static_cast<qint64>(found.size());
    qint64 offset = request.queryValue(QStringLiteral("offset")).toLongLong();
    qint64 limit = -1;
    if (!request.queryValue(QStringLiteral("limit")).isEmpty() && !q->ignoreLimit_)
      limit = request.queryValue(QStringLiteral("limit")).toLongLong();
    Json out = Json::array();
    const QString select = request.queryValue(QStringLiteral("select"));
    for (qint64 i = offset; i < total && (limit < 0 || i < offset + limit); ++i)
      out.push_back(project(found[i].second, select));
    StandInResponse response = jsonResponse(200, out);
    const qint64 shown = static_cast<qint64>(out.size());
    const QByteArray count = prefer.contains(QStringLiteral("count=exact")) ? QByteArray::number(total) : "*";
    response.headers.append({"Content-Range", shown == 0 ? "*/" + count
                                                         : QByteArray::number(offset) + '-' +
                                                               QByteArray::number(offset + shown - 1) + '/' + count});
    return response;
  }

  if (request.method == "POST") {
    auto body = tryParseJson(QString::fromUtf8(request.body));
    if (!body || !(body->is_object() || body->is_array()))
      return jsonResponse(400, restError(QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
    Json rows = body->is_array() ? *body : Json::array({*body});
    QStringList columns;
    const QString columnsParam = request.queryValue(QStringLiteral("columns"));
    if (!columnsParam.isEmpty()) {
      for (QString c : columnsParam.split(u',')) {
        c = c.trimmed();
        if (c.startsWith(u'"') && c.endsWith(u'"')) c = c.mid(1, c.size() - 2);
        columns.append(c);
      }
    }
    const bool merge = prefer.contains(QStringLiteral("resolution=merge-duplicates"));
    const bool ignore = prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
    // Checked as one statement: any bad row refuses the whole request.
    std::vector<std::tuple<Json, QString, Json>> writes;  // row, operation, old row
    QSet<QString> seen;
    for (Json row : rows) {
      if (!row.is_object())
        return jsonResponse(400, restError(QStringLiteral("PGRST102"), QStringLiteral("All object keys must match")));
      if (!columns.isEmpty()) {
        Json kept = Json::object();
        for (const QString& c : columns) {
          const std::string key = c.toStdString();
          if (row.contains(key)) kept[key] = row[key];
        }
        row = kept;
      }
      QStringList required = requiredColumns.value(table);
      required.prepend(QStringLiteral("id"));
      for (const QString& column : required) {
        const std::string key = column.toStdString();
        if (!row.contains(key) || row[key].is_null())
          return jsonResponse(
              400,
              restError(QStringLiteral("23502"),
                        QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                            .arg(column, table)));
      }
      const QString id = jsonText(row["id"]);
      if (seen.contains(id))
        return jsonResponse(500,
                            restError(QStringLiteral("21000"),
                                      QStringLiteral("ON CONFLICT DO UPDATE command cannot affect row a second time")));
      seen.insert(id);
      auto existing = t.rows.find(id);
      Json merged = row;
      if (existing != t.rows.end()) {
        if (!merge && !ignore)
          return jsonResponse(
              409, restError(QStringLiteral("23505"),
                             QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(table),
                             QStringLiteral("Key (id)=(%1) already exists.").arg(id)));
        if (!visible(caller, table, existing->second)) throw rlsRefusal(table, caller.anon);
        if (ignore) continue;
        merged = existing->second;
        for (auto it = row.begin(); it != row.end(); ++it) merged[it.key()] = it.value();
      }
      if (!visible(caller, table, merged)) throw rlsRefusal(table, caller.anon);
      if (table == u"audit_log" && jsonText(merged.value("user_id", Json())) != caller.userId)
        throw rlsRefusal(table, caller.anon);
      writes.emplace_back(merged, existing == t.rows.end() ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"),
                          existing == t.rows.end() ? Json() : existing->second);
    }
    Json written = Json::array();
    for (auto& [row, op, old] : writes) {
      writeRow(table, row, op, old);
      written.push_back(tables[table].rows[jsonText(row["id"])]);
    }
    if (prefer.contains(QStringLiteral("return=representation"))) return jsonResponse(201, written);
    return jsonResponse(201, Json());
  }

  if (request.method == "PATCH") {
    auto values = tryParseJson(QString::fromUtf8(request.body));
    if (!values || !values->is_object())
      return jsonResponse(400, restError(QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
    std::vector<std::pair<Json, Json>> writes;
    for (const auto& [id, row] : t.rows) {
      if (!visible(caller, table, row) || !matches(row)) continue;
      Json merged = row;
      for (auto it = values->begin(); it != values->end(); ++it) merged[it.key()] = it.value();
      if (!visible(caller, table, merged)) throw rlsRefusal(table, caller.anon);
      writes.push_back({merged, row});
    }
    for (auto& [row, old] : writes) writeRow(table, row, QStringLiteral("UPDATE"), old);
    return jsonResponse(204, Json());
  }

  if (request.method == "DELETE") {
    if (conditions.empty())
      return jsonResponse(400, restError(QStringLiteral("21000"), QStringLiteral("DELETE requires a WHERE clause")));
    QStringList ids;
    for (const auto& [id, row] : t.rows) {
      if (visible(caller, table, row) && matches(row)) ids.append(id);
    }
    for (const QString& id : ids) removeRow(table, id);
    return jsonResponse(204, Json());
  }
  return jsonResponse(405, restError(QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method")));
}

StandInResponse BackendStandIn::Impl::rpc(const StandInRequest& request, const QString& function) {
  const StandInCaller caller = callerOf(request);
  auto params = tryParseJson(QString::fromUtf8(request.body));
  if (function == u"sync_pull" && q->feedMode_ != FeedMode::absent)
    return syncPull(caller, params.value_or(Json::object()));
  return jsonResponse(
      404, restError(QStringLiteral("PGRST202"),
                     QStringLiteral("Could not find the function public.%1 in the schema cache").arg(function)));
}

// The change feed. A cursor is {"since": "<change sequence>"} (opaque to the
// client); a first cursor may carry "at", the client's watermark, which
// starts the table at rows changed since "at" minus a margin. Rows come in
// change-sequence order, deletions as tombstones.
StandInResponse BackendStandIn::Impl::syncPull(const StandInCaller& caller, const Json& params) {
  const FeedMode mode = q->feedMode_;
  if (mode == FeedMode::arrayAnswer) return jsonResponse(200, Json::array());
  if (mode == FeedMode::tablesNotObject) return jsonResponse(200, Json{{"tables", Json::array()}});
  const Json cursors = params.value("p_cursors", Json::object());
  qint64 limit = jsonInt(params, "p_limit", 500);
  if (limit <= 0) limit = 500;
  Json tablesOut = Json::object();
  Json missing = Json::array();
  if (!cursors.is_object())
    return jsonResponse(400, restError(QStringLiteral("22023"), QStringLiteral("p_cursors must be an object")));
  for (auto it = cursors.begin(); it != cursors.end(); ++it) {
    const QString table = QString::fromStdString(it.key());
    if (mode == FeedMode::allMissing || missingTables.contains(table)) {
      missing.push_back(table);
      continue;
    }
    if (q->feedOmits_.contains(table)) continue;
    const Json& cursor = it.value();
    const qint64 since = jsonText(cursor.value("since", Json("0"))).toLongLong();
    std::optional<qint64> atFloor;
    if (since == 0) {
      if (auto at = secondsOf(jsonText(cursor.value("at", Json())))) atFloor = *at - kFeedMarginSeconds;
    }
    const StandInTable& t = tables[table];
    std::vector<std::pair<qint64, Json>> changes;
    for (const auto& [id, row] : t.rows) {
      const qint64 s = t.seq.at(id);
      if (s <= since || !visible(caller, table, row)) continue;
      if (atFloor) {
        auto u = secondsOf(jsonText(row.value("updated_at", Json())));
        if (u && *u < *atFloor) continue;
      }
      changes.push_back({s, row});
    }
    for (const auto& [id, tomb] : t.tombstones) {
      if (tomb.first <= since || tomb.second != caller.clinicId || caller.clinicId.isEmpty()) continue;
      changes.push_back({tomb.first, Json{{"id", id}, {"__deleted", true}}});
    }
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json rows = Json::array();
    qint64 last = since;
    const bool noProgress = mode == FeedMode::noProgress;
    for (const auto& [s, row] : changes) {
      if (static_cast<qint64>(rows.size()) >= limit) break;
      rows.push_back(row);
      last = s;
    }
    const bool more = static_cast<qint64>(changes.size()) > static_cast<qint64>(rows.size());
    Json entry = Json{{"rows", noProgress ? Json::array() : rows}, {"more", noProgress ? true : more}};
    if (noProgress) entry["cursor"] = cursor;
    else if (mode != FeedMode::moreWithoutCursor) entry["cursor"] = Json{{"since", QString::number(last)}};
    if (mode == FeedMode::moreWithoutCursor) entry["more"] = true;
    tablesOut[table.toStdString()] = entry;
  }
  return jsonResponse(200, Json{{"tables", tablesOut}, {"missing", missing}});
}

}  // namespace qiv::local_backend
