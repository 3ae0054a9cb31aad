// The stand-in's REST interface: tables (generic: any name, rows as JSON)
// with row-level scoping to the caller's clinic. The remote procedures and
// the change feed are in standin_feed.cpp, the rows as stored in standin_rows.cpp.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_resent_rows.h"
#include "local_backend/standin_rest_reach.h"
#include "local_backend/standin_schema.h"
#include "local_backend/standin_shown_state.h"
#include "local_backend/standin_whole_rows.h"
#include "local_backend/standin_write_order.h"

#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <tuple>

namespace qiv::local_backend {
namespace {

QSet<QString> preferOf(const StandInRequest& request) {
  QSet<QString> set;
  for (const QByteArray& part : request.header("prefer").split(',')) set.insert(QString::fromUtf8(part.trimmed()));
  return set;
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

// The ids a filter names the rows by ("id=eq.x", "id=in.(x,y)", at the top
// level, not negated), so that the rows are looked up by key; none when the
// filters name no ids.
std::optional<QStringList> idsNamed(const std::vector<StandInCondition>& conditions) {
  for (const StandInCondition& c : conditions) {
    if (c.negate || !c.logic.isEmpty() || c.column != u"id") continue;
    if (c.op == u"eq") return QStringList{c.value};
    if (c.op == u"in") return c.values;
  }
  return std::nullopt;
}

// The least `updated_at` a row that meets the condition can have; none when
// the condition does not bound it from below.
std::optional<qint64> updatedFloor(const StandInCondition& c) {
  if (c.negate) return std::nullopt;
  if (c.logic.isEmpty()) {
    if (c.column == u"updated_at" && (c.op == u"gt" || c.op == u"gte" || c.op == u"eq")) return instantMicros(c.value);
    return std::nullopt;
  }
  std::optional<qint64> floor;
  for (const auto& child : c.children) {
    const auto f = child ? updatedFloor(*child) : std::nullopt;
    if (c.logic == u"and") {
      if (f && (!floor || *f > *floor)) floor = f;
    } else {
      if (!f) return std::nullopt;  // one branch unbounded: the "or" is too
      if (!floor || *f < *floor) floor = f;
    }
  }
  return floor;
}

// A "limit" or "offset" as the REST interface reads it: digits only.
qint64 countParameter(const StandInRequest& request, const QString& name, qint64 absent) {
  const QString text = request.queryValue(name);
  if (text.isEmpty()) return absent;
  bool ok = text.size() <= 18;
  for (const QChar c : text) ok = ok && c >= u'0' && c <= u'9';
  if (!ok)
    throw StandInRefusal{400, restError(QStringLiteral("PGRST100"),
                                        QStringLiteral("\"failed to parse %1 parameter (%2)\"").arg(name, text))};
  return text.toLongLong();
}

// The elements at the top of a JSON array text (1 for any other value),
// counted in one pass without building anything, so a write of too many
// rows is refused before its body is parsed.
qint64 topLevelItems(QByteArrayView text) {
  text = text.trimmed();
  if (text.isEmpty() || text.front() != '[') return 1;
  qint64 commas = 0;
  int depth = 0;
  bool inString = false, escaped = false, any = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') ++depth;
    else if (c == ']' || c == '}') --depth;
    else if (c == ',' && depth == 1) ++commas;
    if (depth >= 1 && c != '[' && c != ' ' && c != '\n' && c != '\r' && c != '\t' && !(depth == 1 && c == ']'))
      any = true;
  }
  return any ? commas + 1 : 0;
}

StandInRefusal tooManyRows(qint64 limit) {
  return StandInRefusal{413,
                        restError(QStringLiteral("54000"), QStringLiteral("at most %1 rows per request").arg(limit),
                                  Json{{"limit", limit}})};
}

// One row as an object, as a client asks for with ".single()".
bool wantsObject(const StandInRequest& request) {
  return request.header("accept").contains("application/vnd.pgrst.object+json");
}

StandInResponse notOneRow(qsizetype rows) {
  return jsonResponse(
      406, restError(QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                     QStringLiteral("The result contains %1 rows").arg(rows)));
}

// A filter a row's stamp alone answers, as the store keeps the stamp: a
// comparison of `updated_at` with an instant (none for any other filter).
std::optional<std::function<bool(qint64)>> stampCondition(const StandInCondition& c) {
  if (c.negate || !c.logic.isEmpty() || c.column != u"updated_at" || !c.valueInstant) return std::nullopt;
  const qint64 v = *c.valueInstant;
  if (c.op == u"gte") return [v](qint64 at) { return at >= v; };
  if (c.op == u"gt") return [v](qint64 at) { return at > v; };
  if (c.op == u"eq") return [v](qint64 at) { return at == v; };
  return std::nullopt;
}

void addContentRange(StandInResponse& response, qint64 offset, qint64 shown, qint64 total,
                     const QSet<QString>& prefer) {
  const QByteArray count = prefer.contains(QStringLiteral("count=exact")) ? QByteArray::number(total) : "*";
  response.headers.append({"Content-Range", shown == 0 ? "*/" + count
                                                       : QByteArray::number(offset) + '-' +
                                                             QByteArray::number(offset + shown - 1) + '/' + count});
}

// The rows from `offset` on, at most `limit` (-1: all) and as many as fit
// in `pageBytes` (a first row always), as one JSON array of their texts. A
// page its bytes cut short of rows that match answers 206 (Partial Content):
// fewer rows than asked for is then no end of the rows.
StandInResponse pageOfStoredRows(const std::vector<QByteArray>& rows, qint64 offset, qint64 limit,
                                 const QSet<QString>& prefer, qint64 pageBytes) {
  const qint64 total = qint64(rows.size());
  const qint64 first = std::min(offset, total);
  qint64 end = limit < 0 ? total : first + std::min(limit, total - first);
  StandInResponse response;
  response.status = 200;
  qsizetype bytes = 2;
  for (qint64 i = first; i < end; ++i) {
    if (i > first && bytes + rows[size_t(i)].size() + 1 > pageBytes) {
      end = i;
      response.status = 206;
      break;
    }
    bytes += rows[size_t(i)].size() + 1;
  }
  response.body.reserve(bytes);
  response.body += '[';
  for (qint64 i = first; i < end; ++i) {
    if (i > first) response.body += ',';
    response.body += rows[size_t(i)];
  }
  response.body += ']';
  addContentRange(response, offset, end - first, total, prefer);
  return response;
}

StandInResponse singleObject(const Json& rows) {
  if (rows.size() != 1) return notOneRow(qsizetype(rows.size()));
  StandInResponse response = jsonResponse(200, rows.at(0));
  response.headers.append(
      {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/vnd.pgrst.object+json; charset=utf-8")});
  return response;
}

// How a read's matching rows are answered: sorted by `order` (none: as
// found), the page from `offset`, each row projected on `select`.
struct RowsAnswer {
  QString order;
  qint64 offset = 0;
  qint64 limit = -1;
  QString select;
  bool object = false;
  QSet<QString> prefer;
  // The page's rows take at most this many bytes (a first row always).
  qint64 pageBytes = -1;
};

StandInResponse answerOfRows(std::vector<Json>& found, const RowsAnswer& shape) {
  if (!shape.order.isEmpty()) {
    QList<QPair<std::string, bool>> keys;
    for (const QString& part : shape.order.split(u',')) {
      const QStringList bits = part.split(u'.');
      keys.append({bits.value(0).toStdString(), bits.value(1) != u"desc"});
    }
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
      for (const auto& [key, asc] : keys) {
        const int c = compareJson(a.value(key, Json()), b.value(key, Json()));
        if (c != 0) return asc ? c < 0 : c > 0;
      }
      return false;
    });
  }
  const qint64 total = static_cast<qint64>(found.size());
  const qint64 first = std::min(shape.offset, total);
  const qint64 end = shape.limit < 0 ? total : first + std::min(shape.limit, total - first);
  if (shape.object) {
    Json out = Json::array();
    for (qint64 i = first; i < end; ++i) out.push_back(project(found[i], shape.select));
    StandInResponse response = singleObject(out);
    if (response.status != 200) return response;
    addContentRange(response, shape.offset, qint64(out.size()), total, shape.prefer);
    return response;
  }
  // Each row is written as it is projected, and the page ends where its
  // bytes would pass the bound.
  StandInResponse response;
  response.status = 200;
  response.body = "[";
  qint64 shown = 0;
  for (qint64 i = first; i < end; ++i) {
    const std::string row = project(found[i], shape.select).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (shown > 0 && shape.pageBytes >= 0 && response.body.size() + qsizetype(row.size()) + 2 > shape.pageBytes) {
      response.status = 206;
      break;
    }
    if (shown++ > 0) response.body += ',';
    response.body.append(row.data(), qsizetype(row.size()));
  }
  response.body += ']';
  addContentRange(response, shape.offset, shown, total, shape.prefer);
  return response;
}

// The rows a read without an order or an exact count needs before its scan
// may end (two past the offset tell an object asked for that more than one
// matched); -1 when every row must be read.
qint64 rowsEnough(const QString& order, const QSet<QString>& prefer, qint64 offset, qint64 limit, bool object) {
  if (!order.isEmpty() || prefer.contains(QStringLiteral("count=exact"))) return -1;
  return offset + (object ? std::min<qint64>(limit, 2) : limit);
}

}  // namespace

StandInRefusal rlsRefusal(const QString& table, bool anon) {
  return StandInRefusal{
      anon ? 401 : 403,
      restError(QStringLiteral("42501"),
                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table))};
}

Reach reachOf(const StandInCaller& caller, const QString& table) {
  if (table == u"client_config") return Reach::everyone;
  if (caller.anon) return Reach::none;
  // A session on a device held back or removed reads that device's row only,
  // so that it learns it was approved, or removed.
  if (caller.deviceHeld) return table == u"devices" ? Reach::ownDevice : Reach::none;
  if (table == u"profiles") return Reach::ownProfile;
  return caller.clinicId.isEmpty() ? Reach::none : Reach::clinic;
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
  // The client settings are read with the project's key alone, and a held
  // device reads its own row; it reaches nothing else.
  if (caller.deviceHeld && table != u"client_config" &&
      !(table == u"devices" && (request.method == "GET" || request.method == "HEAD")))
    throw heldDeviceRefusal();
  // A table the service has not (one the app keeps on each device alone, a
  // name nobody uses) is answered as PostgREST answers it, before any filter.
  if (!servesTable(table))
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
  const QSet<QString> prefer = preferOf(request);
  const Reach reach = reachOf(caller, table);
  const std::optional<QStringList> ids = idsNamed(conditions);
  StatementClock clock(q->httpLimits_.statementMs);
  // The rows the caller may see that the filters match, in change order:
  // as stored (to write them), or as served (to answer them). Filters always
  // read the served row, so no answer tells what the caller may not read.
  // Rows named by id, and the caller's own profile, are looked up by key; the
  // others are read off the clinic's index.
  // `enough`: the scan ends once that many rows matched (-1: every row).
  const auto matching = [&](bool served, qint64 enough = -1) {
    std::vector<Json> found;
    const auto consider = [&](const Json& stored) {
      clock.tick();
      if (!visible(caller, table, stored)) return;
      Json row = servedRow(caller, table, stored);
      if (matches(row)) found.push_back(served ? std::move(row) : stored);
    };
    const auto more = [&] { return enough < 0 || qint64(found.size()) < enough; };
    if (reach == Reach::none) return found;
    if (reach == Reach::ownProfile || reach == Reach::ownDevice || ids) {
      std::vector<std::pair<qint64, Json>> named;
      QSet<QString> seen;
      const QStringList own = reach == Reach::ownProfile  ? QStringList{caller.userId}
                              : reach == Reach::ownDevice ? QStringList{caller.deviceRow}
                                                          : QStringList();
      for (const QString& id : own.isEmpty() ? *ids : own) {
        if (!own.isEmpty() && ids && !ids->contains(id)) continue;
        if (seen.contains(id)) continue;
        seen.insert(id);
        if (auto stored = store.row(table, id)) named.emplace_back(stored->seq, parseStoredRow(stored->body));
      }
      std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [seq, stored] : named) consider(stored);
      return found;
    }
    eachRow(table, reach == Reach::clinic ? std::optional(caller.clinicId) : std::nullopt,
            [&](const QString&, const Json& stored) {
              consider(stored);
              return more();
            });
    return found;
  };
  // A statement over many rows changes them in the order of their ids.
  const auto byId = [](std::vector<Json> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
      return jsonText(a.value("id", Json())) < jsonText(b.value("id", Json()));
    });
    return rows;
  };

  if (request.method == "GET" || request.method == "HEAD") {
    const QString order = request.queryValue(QStringLiteral("order"));
    const qint64 offset = countParameter(request, QStringLiteral("offset"), 0);
    qint64 limit = countParameter(request, QStringLiteral("limit"), -1);
    if (q->ignoreLimit_) limit = -1;
    // A page holds the row cap at most, asked for or not.
    const qint64 pageCap = q->httpLimits_.rowsPerPage;
    if (limit < 0 || limit > pageCap) limit = pageCap;
    std::vector<Json> found;
    // A clinic's table read in (updated_at, id) order, as a pull pages it:
    // one range scan of the index from the least instant the filters allow,
    // ended once the page is full.
    const bool keyset = (order == u"updated_at.asc,id.asc" || order == u"updated_at,id") && reach == Reach::clinic &&
                        !ids && !prefer.contains(QStringLiteral("count=exact"));
    const QString select = request.queryValue(QStringLiteral("select"));
    if (keyset) {
      std::optional<qint64> floor;
      for (const auto& c : conditions) {
        const auto f = updatedFloor(c);
        if (f && (!floor || *f > *floor)) floor = f;
      }
      // A page of whole rows asked for by their stamps alone (a pull's page)
      // is answered as the rows are stored: a row whose stamp the store
      // keeps is matched by that stamp, never parsed.
      std::vector<std::function<bool(qint64)>> stampTests;
      for (const auto& c : conditions)
        if (auto test = stampCondition(c)) stampTests.push_back(std::move(*test));
      const bool asStored = !caller.lab && !cutsColumns(caller, table) && (select.isEmpty() || select == u"*") &&
                            !wantsObject(request) && stampTests.size() == conditions.size();
      std::vector<QByteArray> storedRows;
      store.scanByUpdated(table, caller.clinicId, floor, [&](const StoredRow& stored) {
        clock.tick();
        if (asStored && stored.updatedMicros) {
          if (std::all_of(stampTests.begin(), stampTests.end(),
                          [&](const auto& test) { return test(*stored.updatedMicros); }))
            storedRows.push_back(stored.body);
        } else {
          Json row = parseStoredRow(stored.body);
          if (!visible(caller, table, row)) return true;
          row = servedRow(caller, table, std::move(row));
          if (matches(row)) {
            if (asStored) storedRows.push_back(QByteArray::fromStdString(row.dump()));
            else found.push_back(std::move(row));
          }
        }
        return limit < 0 || qint64(asStored ? storedRows.size() : found.size()) - offset < limit;
      });
      if (asStored) return pageOfStoredRows(storedRows, offset, limit, prefer, q->httpLimits_.pageBytes);
    } else {
      // Without an order any rows answer, and without an exact count the
      // total is not told: the scan ends with the page.
      found = matching(true, rowsEnough(order, prefer, offset, limit, wantsObject(request)));
    }
    return answerOfRows(found, RowsAnswer{keyset ? QString() : order, offset, limit, select, wantsObject(request),
                                          prefer, q->httpLimits_.pageBytes});
  }

  const int rowCap = q->httpLimits_.rowsPerRequest;
  if (request.method == "POST") {
    // Counted before it is parsed, unless a worker parsed it already.
    if (!parsedBodies.contains(request.body.constData()) && topLevelItems(request.body) > rowCap)
      throw tooManyRows(rowCap);
    auto body = clientJsonOf(request);
    if (body && body->is_array() && qint64(body->size()) > rowCap) throw tooManyRows(rowCap);
    if (!body || !(body->is_object() || body->is_array()))
      return jsonResponse(400, restError(QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
    Json rows = body->is_array() ? std::move(*body) : Json::array({std::move(*body)});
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
    for (Json& row : rows) {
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
      if (!caller.anon && mayWriteSomeRowOf(caller, table)) checkWrittenKinds(table, row);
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
      // What the writer's row held in the columns it names, before its
      // change: how the write lands, never part of the record.
      const Json bases = row.value("changed_from", Json());
      row.erase("changed_from");
      if (seen.contains(id))
        return jsonResponse(500,
                            restError(QStringLiteral("21000"),
                                      QStringLiteral("ON CONFLICT DO UPDATE command cannot affect row a second time")));
      seen.insert(id);
      auto existing = storedRow(table, id);
      // Over a stored row the write lands on a copy of it, else it is the row.
      Json merged = existing ? *existing : row;
      const std::optional<QSet<QString>> only = existing ? columnWiseWrite(row) : std::nullopt;
      if (existing) {
        // A row the caller may not see answers as any row it may not write:
        // nothing tells that the id is taken elsewhere.
        if (!visible(caller, table, *existing)) throw rlsRefusal(table, caller.anon);
        if (!merge && !ignore)
          return jsonResponse(
              409, restError(QStringLiteral("23505"),
                             QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(table),
                             QStringLiteral("Key (id)=(%1) already exists.").arg(id)));
        if (ignore) continue;
        for (auto it = row.begin(); it != row.end(); ++it)
          if (!only || only->contains(QString::fromStdString(it.key()))) merged[it.key()] = it.value();
      }
      if (!visible(caller, table, merged)) throw rlsRefusal(table, caller.anon);
      // A named column another writer changed since this writer's row held
      // its value, to a third value, is never written over unseen: the
      // write is refused whole, naming each such column with the value
      // stored now, and the writer decides.
      if (existing && only)
        if (const Json theirs = changedOnBothSides(*existing, row, bases, *only); !theirs.empty())
          return jsonResponse(
              409, restError(QStringLiteral("QV409"), QStringLiteral("changed_on_both_sides: %1 %2").arg(table, id),
                             Json(toJsonText(Json{{"id", id.toStdString()}, {"columns", theirs}}))));
      if (table == u"clinic_settings") merged = mergeSettingsWrite(caller, existing, row);
      ownServerColumns(caller, table, existing, merged);
      takeResendAsStored(existing, row, merged);
      checkShownStateFirst(*this, caller, table, existing, merged, bases);
      checkWrite(caller, table, existing ? WriteKind::update : WriteKind::insert, existing, merged);
      checkNotRemoved(table, existing, row, merged);
      checkWholeRow(request, table, existing, row, merged, nowMicros());
      checkMadeOver(table, existing, row, merged, bases);
      stampWrite(table, existing, merged);
      const QString op = existing ? QStringLiteral("UPDATE") : QStringLiteral("INSERT");
      writes.emplace_back(std::move(merged), op, existing ? std::move(*existing) : Json());
    }
    const bool represent = prefer.contains(QStringLiteral("return=representation"));
    // An object asked for and not one row: nothing is written.
    if (represent && wantsObject(request) && writes.size() != 1) return notOneRow(qsizetype(writes.size()));
    Json written = Json::array();
    StandInStore::Transaction transaction(store);
    for (auto& [row, op, old] : writes) {
      // Which columns an edit named is the write's, not the record's: kept,
      // it would be pulled by every device as part of the row.
      row.erase("changed_columns");
      written.push_back(writeRow(table, row, op, old));
    }
    transaction.commit();
    // A large body's values, and the rows they were laid over, are let go of
    // off the loop: freeing a row of a hundred thousand values costs the
    // loop as much as reading it, at every turn of a caller that resends it.
    if (request.body.size() >= kParsedOffLoopBytes) {
      auto held = std::make_shared<std::pair<Json, std::vector<std::tuple<Json, QString, Json>>>>(std::move(rows),
                                                                                                  std::move(writes));
      QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
    }
    if (represent && wantsObject(request)) {
      StandInResponse response = singleObject(written);
      response.status = 201;
      return response;
    }
    if (represent) return jsonResponse(201, written);
    return jsonResponse(201, Json());
  }

  if (request.method == "PATCH") {
    auto values = clientJsonOf(request);
    if (!values || !values->is_object())
      return jsonResponse(400, restError(QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
    // How a write lands is never a column of the rows it lands on; its
    // bases still judge a signing it makes.
    const Json patchBases = values->value("changed_from", Json());
    values->erase("changed_columns");
    values->erase("changed_from");
    if (!caller.anon && mayWriteSomeRowOf(caller, table)) checkWrittenKinds(table, *values);
    std::vector<std::pair<Json, Json>> writes;  // row, old row
    const std::vector<Json> rows = matching(false);
    if (qint64(rows.size()) > rowCap) throw tooManyRows(rowCap);
    for (const Json& row : byId(rows)) {
      // A row keeps its id: the stored row of another id (of any clinic) is never replaced.
      if (values->contains("id") && jsonText(values->at("id")) != jsonText(row.value("id", Json())))
        return jsonResponse(400,
                            restError(QStringLiteral("23514"),
                                      QStringLiteral("column \"id\" of relation \"%1\" cannot be changed").arg(table)));
      Json merged = row;
      for (auto it = values->begin(); it != values->end(); ++it) merged[it.key()] = it.value();
      if (!visible(caller, table, merged)) throw rlsRefusal(table, caller.anon);
      // The settings row changes only through the one merge and its checks.
      if (table == u"clinic_settings") {
        Json write = *values;
        write["id"] = row.value("id", Json());
        if (!write.contains("clinic_id")) write["clinic_id"] = row.value("clinic_id", write["id"]);
        merged = mergeSettingsWrite(caller, row, write);
      }
      ownServerColumns(caller, table, row, merged);
      checkShownStateFirst(*this, caller, table, row, merged, patchBases);
      checkWrite(caller, table, WriteKind::update, row, merged);
      checkNotRemoved(table, row, *values, merged);
      checkMadeOver(table, row, *values, merged, patchBases);
      stampWrite(table, row, merged);
      writes.emplace_back(merged, row);
    }
    StandInStore::Transaction transaction(store);
    for (auto& [row, old] : writes) writeRow(table, row, QStringLiteral("UPDATE"), old);
    transaction.commit();
    return jsonResponse(204, Json());
  }

  if (request.method == "DELETE") {
    if (conditions.empty())
      return jsonResponse(400, restError(QStringLiteral("21000"), QStringLiteral("DELETE requires a WHERE clause")));
    // Rows go one by one, named by their ids: no filter sweeps a table.
    if (!ids || conditions.size() != 1)
      return jsonResponse(400,
                          restError(QStringLiteral("21000"), QStringLiteral("DELETE removes rows by their id only")));
    if (ids->size() > rowCap) throw tooManyRows(rowCap);
    QStringList ids;
    for (const Json& row : byId(matching(false))) {
      checkWrite(caller, table, WriteKind::remove, row, Json());
      ids.append(jsonText(row.value("id", Json())));
    }
    StandInStore::Transaction transaction(store);
    for (const QString& id : ids) removeRow(table, id);
    transaction.commit();
    return jsonResponse(204, Json());
  }
  return jsonResponse(405, restError(QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method")));
}

std::optional<std::function<StandInResponse()>> BackendStandIn::Impl::readAway(const StandInRequest& request) {
  if ((request.method != "GET" && request.method != "HEAD") || !request.path.startsWith(QLatin1String("/rest/v1/")) ||
      store.path().isEmpty())
    return std::nullopt;
  const QString table = request.path.mid(9);
  if (table.isEmpty() || table.contains(u'/')) return std::nullopt;
  try {
    const StandInCaller caller = callerOf(request);
    // What is not a plain scan of the clinic's rows stays here: a refusal,
    // a lab seat's cut rows, rows named by key, a page read by its stamps.
    if (caller.deviceHeld || caller.lab || !servesTable(table) || reachOf(caller, table) != Reach::clinic)
      return std::nullopt;
    std::vector<StandInCondition> conditions;
    for (const auto& [key, value] : request.query)
      if (auto c = parseFilter(key, value)) conditions.push_back(*c);
    if (idsNamed(conditions)) return std::nullopt;
    const QSet<QString> prefer = preferOf(request);
    const QString order = request.queryValue(QStringLiteral("order"));
    if ((order == u"updated_at.asc,id.asc" || order == u"updated_at,id") &&
        !prefer.contains(QStringLiteral("count=exact")))
      return std::nullopt;
    const qint64 offset = countParameter(request, QStringLiteral("offset"), 0);
    qint64 limit = countParameter(request, QStringLiteral("limit"), -1);
    const qint64 pageCap = q->httpLimits_.rowsPerPage;
    if (q->ignoreLimit_ || limit < 0 || limit > pageCap) limit = pageCap;
    const RowsAnswer shape{order,
                           offset,
                           limit,
                           request.queryValue(QStringLiteral("select")),
                           wantsObject(request),
                           prefer,
                           q->httpLimits_.pageBytes};
    const qint64 enough = rowsEnough(order, prefer, offset, limit, shape.object);
    StandInStore::Scan scan;
    scan.table = table;
    scan.clinic = caller.clinicId;
    // Whole rows without a filter, an order or a count are answered as they
    // are stored, never parsed and written again.
    const bool asStored = conditions.empty() && enough >= 0 && !shape.object && !cutsColumns(caller, table) &&
                          (shape.select.isEmpty() || shape.select == u"*");
    return [path = store.path(), scan, conditions, shape, enough, asStored, budget = q->httpLimits_.statementMs,
            gate = readGate] {
      gate->pass();
      try {
        StatementClock clock(budget);
        if (asStored) {
          std::vector<QByteArray> rows;
          qint64 bytes = 0;
          const bool read = StandInStore::scanFile(path, scan, [&](const StoredRow& stored) {
            clock.tick();
            rows.push_back(stored.body);
            if (qint64(rows.size()) > shape.offset) bytes += stored.body.size();
            return qint64(rows.size()) < enough && bytes < shape.pageBytes;
          });
          if (!read) return jsonResponse(500, restError(QStringLiteral("XX000"), QStringLiteral("the store is busy")));
          return pageOfStoredRows(rows, shape.offset, shape.limit, shape.prefer, shape.pageBytes);
        }
        std::vector<Json> found;
        // A page ends at its bytes too: the scan need not hold more rows.
        qint64 bytes = 0;
        const bool read = StandInStore::scanFile(path, scan, [&](const StoredRow& stored) {
          clock.tick();
          Json row = parseStoredRow(stored.body);
          if (std::all_of(conditions.begin(), conditions.end(), [&](const auto& c) { return c.matches(row); })) {
            found.push_back(std::move(row));
            if (qint64(found.size()) > shape.offset) bytes += stored.body.size();
          }
          return enough < 0 || (qint64(found.size()) < enough && bytes < shape.pageBytes);
        });
        if (!read) return jsonResponse(500, restError(QStringLiteral("XX000"), QStringLiteral("the store is busy")));
        std::vector<Json> rows = std::move(found);
        return answerOfRows(rows, shape);
      } catch (const StandInRefusal& refusal) {
        return jsonResponse(refusal.status, refusal.body);
      } catch (const std::exception& e) {
        return jsonResponse(500, restError(QStringLiteral("XX000"), QString::fromUtf8(e.what())));
      }
    };
  } catch (...) {
    return std::nullopt;  // answered here, as it stands
  }
}

}  // namespace qiv::local_backend
