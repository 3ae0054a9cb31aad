// The stand-in's rows as its store keeps them: read, written, removed, the
// indexes kept beside them, and which of them a caller may see.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QSet>
#include <algorithm>

namespace qiv::local_backend {
namespace {

// Turns rows between JSON and the store's bytes, and decides which of them a caller sees. A write
// goes through writeRow, which takes the next sequence number, has storeRow put the row and bring
// the indexes up to date, then announces it; removeRow takes the same path with a tombstone. The
// indexes live in memory beside the store, so a row changed without reindex would leave a built
// one stale. The visibility check leans on one of them for a lab seat's patients.
const QSet<QString> kLabTables = {QStringLiteral("lab_cases"), QStringLiteral("patients"),
                                  QStringLiteral("clinic_settings")};

// Timestamps are answered as PostgreSQL writes them ("...123456+00:00"), so
// clients meet the '+' they must encode when they send them back.
void normalizeTimestamps(Json& row) {
  if (!row.is_object()) return;
  for (auto it = row.begin(); it != row.end(); ++it) {
    // Chosen by the column's name alone; a text that does not read as a timestamp stays as it
    // came.
    if (!QString::fromStdString(it.key()).endsWith(QLatin1String("_at")) || !it->is_string()) continue;
    if (auto ts = postgresTimestamp(QString::fromStdString(it->get<std::string>()))) *it = *ts;
  }
}

std::optional<qint64> instantOfJson(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return instantMicros(QString::fromStdString(value.get<std::string>()));
}

}  // namespace

Json parseStoredRow(const QByteArray& body) {
  Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  // A body that does not parse reads as an empty object, so callers can look up columns without a
  // check.
  return json.is_discarded() ? Json::object() : json;
}

std::optional<Json> BackendStandIn::Impl::storedRow(const QString& table, const QString& id) {
  auto stored = store.row(table, id);
  if (!stored) return std::nullopt;
  return parseStoredRow(stored->body);
}

void BackendStandIn::Impl::eachRow(const QString& table, const std::optional<QString>& clinic,
                                   const std::function<bool(const QString& id, const Json& row)>& visit) {
  StandInStore::Scan scan;
  scan.table = table;
  scan.clinic = clinic;
  store.scan(scan, [&visit](const StoredRow& stored) { return visit(stored.id, parseStoredRow(stored.body)); });
}

void BackendStandIn::Impl::storeRow(const QString& table, Json& row, qint64 sequence) {
  // Comes first, so that the stored body, the instant beside it and the caller's own row all carry
  // the same text.
  normalizeTimestamps(row);
  const QString id = jsonText(row.value("id", Json()));
  store.put(table, id, sequence, clinicOfRow(table, row), instantOfJson(row.value("updated_at", Json())),
            QByteArray::fromStdString(row.dump()));
  reindex(table, id, &row);
  forgetCallerRows(table);
}

QSet<QString> BackendStandIn::Impl::indexed(RowIndex& index, const QString& key) {
  if (!index.built) {
    // Filled at the first lookup from the rows of every clinic; until then reindex skips it, as
    // this scan will read what was stored meanwhile.
    index.built = true;
    eachRow(index.table, std::nullopt, [&index](const QString& id, const Json& row) {
      const QString k = index.keyOf(row);
      if (!k.isEmpty()) {
        index.keyOfRow.insert(id, k);
        index.rowsOfKey[k].insert(id);
      }
      return true;
    });
  }
  return index.rowsOfKey.value(key);
}

void BackendStandIn::Impl::reindex(const QString& table, const QString& id, const Json* row) {
  reindexObjectNamer(table, id, row);
  for (RowIndex* index : {&labCasesByPatient, &membersByUser, &settingsBySlug}) {
    if (index->table != table || !index->built) continue;
    // The row's former key is found by its id. A lab case moved from patient p1 to p2 leaves the
    // set under "c1|p1" here and joins "c1|p2" below.
    if (const auto before = index->keyOfRow.find(id); before != index->keyOfRow.end()) {
      auto rows = index->rowsOfKey.find(before.value());
      if (rows != index->rowsOfKey.end() && (rows->remove(id), rows->isEmpty())) index->rowsOfKey.erase(rows);
      index->keyOfRow.erase(before);
    }
    // A removed row comes as null and gets an empty key, so it is only taken out.
    const QString key = row ? index->keyOf(*row) : QString();
    if (key.isEmpty()) continue;
    index->keyOfRow.insert(id, key);
    index->rowsOfKey[key].insert(id);
  }
}

QString BackendStandIn::Impl::clinicOfRow(const QString& table, const Json& row) const {
  if (table == u"clinics" || table == u"clinic_settings") return jsonText(row.value("id", Json()));
  return jsonText(row.value("clinic_id", Json()));
}

bool BackendStandIn::Impl::visible(const StandInCaller& caller, const QString& table, const Json& row) {
  if (table == u"client_config") return true;
  if (caller.anon) return false;
  if (table == u"profiles") return jsonText(row.value("id", Json())) == caller.userId;
  // Must precede the comparison below: an empty clinic would equal that of a row without one.
  if (caller.clinicId.isEmpty()) return false;
  if (clinicOfRow(table, row) != caller.clinicId) return false;
  if (!caller.lab) return true;
  // A lab seat reads its own membership (its role and status) like every member.
  if (table == u"clinic_members") return jsonText(row.value("user_id", Json())) == caller.userId;
  // And the trail of its own moves, which it appends.
  if (table == u"audit_log") return jsonText(row.value("user_id", Json())) == caller.userId;
  if (!kLabTables.contains(table)) return false;
  if (table != u"patients") return true;
  // A lab member sees the patients of the clinic's lab cases only.
  return !indexed(labCasesByPatient, caller.clinicId + u'|' + jsonText(row.value("id", Json()))).isEmpty();
}

Json BackendStandIn::Impl::writeRow(const QString& table, Json row, const QString& operation, const Json& oldRow) {
  storeRow(table, row, ++seq);
  // Remembers a claim past its draft, which a later reopening would otherwise hide.
  if (table == u"insurance_claims") noteClaimStatus(row);
  announce(table, operation, row, oldRow);
  return row;
}

void BackendStandIn::Impl::removeRow(const QString& table, const QString& id) {
  const auto old = storedRow(table, id);
  // Nothing stored under the id: no sequence number is used and nothing is announced.
  if (!old) return;
  // Removed now, and never before the removed row's own stamp.
  const qint64 now = nowMicros();
  const auto stamp = instantOfJson(old->value("updated_at", Json()));
  // With now at 12:00:00 and a row stamped 12:00:05, the tombstone gets 12:00:05; a row without a
  // readable stamp gets now.
  store.putTombstone(table, id, ++seq, clinicOfRow(table, *old), std::max(now, stamp.value_or(now)));
  reindex(table, id, nullptr);
  forgetCallerRows(table);
  announce(table, QStringLiteral("DELETE"), Json::object(), *old);
}

}  // namespace qiv::local_backend
