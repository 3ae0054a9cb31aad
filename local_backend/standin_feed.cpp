// The stand-in's remote procedures: the change feed ("sync_pull"), the
// booking slug's check, and the procedures of the team, support and
// interview parts.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_rest_reach.h"

#include <QDateTime>
#include <algorithm>

namespace qiv::local_backend {
namespace {

constexpr qint64 kFeedMarginSeconds = 300;
// The tables one pull may name: the app's synced tables with room to spare.
constexpr qint64 kPullTablesMax = 256;

std::optional<qint64> secondsOf(const QString& text) {
  auto ts = postgresTimestamp(text);
  if (!ts) return std::nullopt;
  QDateTime t = QDateTime::fromString(ts->left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  t.setTimeSpec(Qt::UTC);
  return t.toSecsSinceEpoch();
}

}  // namespace

bool BackendStandIn::Impl::slugHolder(const QString& slug, const QString& exceptClinic) {
  const QString wanted = slug.trimmed().toLower();
  if (wanted.isEmpty()) return false;
  for (const QString& id : indexed(settingsBySlug, wanted)) {
    const auto row = id == exceptClinic ? std::nullopt : storedRow(QStringLiteral("clinic_settings"), id);
    if (row && row->value("deleted", Json(false)) != Json(true)) return true;
  }
  return false;
}

StandInResponse BackendStandIn::Impl::rpc(const StandInRequest& request, const QString& function) {
  const StandInCaller caller = callerOf(request);
  // A device held back learns its state from its registration and its own
  // row in the change feed, and reaches nothing else.
  if (caller.deviceHeld && function != u"register_clinic_device" && function != u"sync_pull") throw heldDeviceRefusal();
  auto params = clientJsonOf(request);
  if (!params && !request.body.trimmed().isEmpty())
    return jsonResponse(400, restError(QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json")));
  if (function == u"sync_pull" && q->feedMode_ != FeedMode::absent)
    return syncPull(caller, params.value_or(Json::object()));
  if (function == u"is_booking_slug_available") {
    if (caller.anon) throw rlsRefusal(QStringLiteral("clinic_settings"), true);
    const Json p = params.value_or(Json::object());
    const auto slug = p.is_object() ? jsonOptString(p, "p_slug") : std::nullopt;
    if (!slug) return jsonResponse(400, restError(QStringLiteral("22023"), QStringLiteral("p_slug must be a text")));
    return jsonResponse(200, Json(!slugHolder(*slug, caller.clinicId)));
  }
  if (auto answer = teamProcedure(caller, function, params.value_or(Json::object()))) return *answer;
  if (auto answer = supportProcedure(caller, function, params.value_or(Json::object()))) return *answer;
  if (auto answer = interviewProcedure(caller, function, params.value_or(Json::object()))) return *answer;
  return jsonResponse(
      404, restError(QStringLiteral("PGRST202"),
                     QStringLiteral("Could not find the function public.%1 in the schema cache").arg(function)));
}

// The change feed. A cursor is {"since": "<change sequence>"} (opaque to the
// client); a first cursor may carry "at", the client's watermark, which
// starts the table at rows changed since "at" minus a margin. Rows come in
// change-sequence order, deletions as tombstones. A table's page is one range
// scan of the store's (table, clinic, sequence) index, and the stored rows go
// into the answer as they are, without being read again.
StandInResponse BackendStandIn::Impl::syncPull(const StandInCaller& caller, const Json& params) {
  const FeedMode mode = q->feedMode_;
  if (mode == FeedMode::arrayAnswer) return jsonResponse(200, Json::array());
  if (mode == FeedMode::tablesNotObject) return jsonResponse(200, Json{{"tables", Json::array()}});
  const Json cursors = params.value("p_cursors", Json::object());
  qint64 limit = jsonInt(params, "p_limit", 500);
  if (limit <= 0) limit = 500;
  limit = std::min<qint64>(limit, q->httpLimits_.rowsPerPage);
  Json missing = Json::array();
  if (!cursors.is_object())
    return jsonResponse(400, restError(QStringLiteral("22023"), QStringLiteral("p_cursors must be an object")));
  // A pull names the tables the app syncs, a few dozen: a list of thousands
  // is no pull, and would hold every other caller while it is walked.
  if (qint64(cursors.size()) > kPullTablesMax)
    return jsonResponse(400, restError(QStringLiteral("22023"),
                                       QStringLiteral("p_cursors names at most %1 tables").arg(kPullTablesMax)));
  StatementClock clock(q->httpLimits_.statementMs);
  // The answer is written once, into one buffer: a page of rows runs to
  // hundreds of kilobytes, and every copy of it is that much memory newly
  // mapped and touched.
  QByteArray out = "{\"tables\":{";
  out.reserve(64 * 1024);
  bool firstTable = true;
  bool answered = false;  // a row is in the answer
  const qint64 pageBytes = q->httpLimits_.pageBytes;
  for (auto it = cursors.begin(); it != cursors.end(); ++it) {
    const QString table = QString::fromStdString(it.key());
    if (mode == FeedMode::allMissing || !servesTable(table)) {
      missing.push_back(table);
      continue;
    }
    if (q->feedOmits_.contains(table)) continue;
    const Json& cursor = it.value();
    const qint64 since = jsonText(cursor.value("since", Json("0"))).toLongLong();
    StandInStore::Scan scan;
    scan.table = table;
    scan.after = since;
    scan.tombstones = true;
    const Reach reach = reachOf(caller, table);
    const bool byClinic = reach == Reach::clinic;
    if (byClinic) scan.clinic = caller.clinicId;
    if (since == 0) {
      if (auto at = secondsOf(jsonText(cursor.value("at", Json()))))
        scan.updatedFromMicros = (*at - kFeedMarginSeconds) * 1000000;
    }
    // The clinic's own rows are all the caller's, unless a lab seat asks.
    const bool checkEach = !byClinic || caller.lab;
    const bool cut = cutsColumns(caller, table);
    if (!firstTable) out += ',';
    firstTable = false;
    out += QByteArray::fromStdString(Json(it.key()).dump()) + ":{\"rows\":[";
    const qsizetype rowsStart = out.size();
    qint64 count = 0;
    qint64 last = since;
    bool more = false;
    const auto visit = [&](const StoredRow& stored) {
      clock.tick();
      if (stored.tombstone()) {
        if (stored.clinic != caller.clinicId || caller.clinicId.isEmpty()) return true;
      } else if (checkEach && !visible(caller, table, parseStoredRow(stored.body))) {
        return true;
      }
      // A page of rows, and the whole answer past its bytes once it holds a row.
      if (count >= limit || (answered && out.size() >= pageBytes)) {
        more = true;
        return false;
      }
      answered = true;
      if (count++ > 0) out += ',';
      if (stored.tombstone()) out += QByteArray::fromStdString(Json{{"id", stored.id}, {"__deleted", true}}.dump());
      else if (cut) out += QByteArray::fromStdString(servedRow(caller, table, parseStoredRow(stored.body)).dump());
      else out += stored.body;
      last = stored.seq;
      return true;
    };
    // Only what the caller may see is read: its own profile by key, nothing
    // of a clinic's without a clinic.
    if (reach == Reach::ownProfile || reach == Reach::ownDevice) {
      const QString key = reach == Reach::ownProfile ? caller.userId : caller.deviceRow;
      if (auto own = store.row(table, key); own && own->seq > since) visit(*own);
    } else if (reach != Reach::none) {
      store.scan(scan, visit);
    }
    out += ']';
    Json entry = Json::object();
    if (mode == FeedMode::noProgress) {
      entry["more"] = true;
      entry["cursor"] = cursor;
      out.truncate(rowsStart);
      out += ']';
    } else {
      entry["more"] = more || mode == FeedMode::moreWithoutCursor;
      if (mode != FeedMode::moreWithoutCursor) entry["cursor"] = Json{{"since", QString::number(last)}};
    }
    // {"rows": [...], "more": ..., "cursor": ...}
    const std::string rest = entry.dump();
    out += ',';
    out.append(rest.data() + 1, qsizetype(rest.size()) - 1);
  }
  out += "},\"missing\":";
  out += QByteArray::fromStdString(missing.dump());
  out += '}';
  StandInResponse response;
  response.status = 200;
  response.body = std::move(out);
  return response;
}

}  // namespace qiv::local_backend
