// How the stand-in places a write in time and judges it against what it was
// made over: the server's own stamps, the bases a change names, and rows
// removed (outright, or taken off by their `deleted` flag). What a role may write, and the rows a signature or a
// posting freezes, are the write rules' (standin_rules.cpp).

#include "local_backend/standin_write_order.h"

#include "local_backend/standin_filters.h"
#include "local_backend/standin_frozen_rows.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_row_terms.h"

#include <QDateTime>
#include <algorithm>

namespace qiv::local_backend {

std::optional<QSet<QString>> columnWiseWrite(const Json& row) {
  const Json changed = row.value("changed_columns", Json());
  if (!changed.is_array()) return std::nullopt;
  QSet<QString> only;
  for (const Json& column : changed)
    if (column.is_string()) only.insert(QString::fromStdString(column.get<std::string>()));
  only.remove(QStringLiteral("updated_at"));
  only.remove(QStringLiteral("changed_columns"));
  return only;
}

Json changedOnBothSides(const Json& stored, const Json& write, const Json& bases, const QSet<QString>& named) {
  Json theirs = Json::object();
  if (!bases.is_object()) return theirs;
  for (const QString& column : named) {
    const std::string key = column.toStdString();
    const auto sent = write.find(key);
    const auto base = bases.find(key);
    // A column the stored row has never held was changed by no one since.
    if (sent == write.end() || base == bases.end() || !stored.contains(key)) continue;
    const Json now = stored.value(key, Json());
    // One value however it is spelled: a number, an instant, or a day and
    // that day's midnight in UTC (how a device sends a day).
    const auto instantOf = [](const Json& v) -> std::optional<qint64> {
      if (!v.is_string()) return std::nullopt;
      QString text = jsonText(v);
      if (text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-') text += QStringLiteral("T00:00:00Z");
      return instantMicros(text);
    };
    // An instant is one instant at the precision both spellings keep: a
    // device that stores whole seconds sends back the microseconds the
    // server kept of its own write as their second.
    const auto precision = [](qint64 micros) -> qint64 {
      for (const qint64 unit : {qint64(1000000), qint64(1000)})
        if (micros % unit == 0) return unit;
      return 1;
    };
    const auto same = [&instantOf, &precision](const Json& a, const Json& b) {
      if (a == b) return true;
      if (a.is_null() || b.is_null()) return false;
      const auto x = instantOf(a), y = instantOf(b);
      if (x && y) {
        const qint64 unit = std::max(precision(*x), precision(*y));
        const auto floorTo = [unit](qint64 v) { return v >= 0 ? v / unit : -((-v + unit - 1) / unit); };
        return floorTo(*x) == floorTo(*y);
      }
      return compareJson(a, b) == 0;
    };
    if (!same(now, *base) && !same(now, *sent)) theirs[key] = now;
  }
  return theirs;
}

QString serverStampText(qint64 micros) {
  const qint64 seconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
  const qint64 fraction = micros - seconds * 1000000;
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         QStringLiteral(".%1+00:00").arg(fraction, 6, 10, QLatin1Char('0'));
}

qint64 BackendStandIn::Impl::nextServerStamp(const std::optional<Json>& existing) {
  qint64 stamp = std::max(nowMicros(), lastServerStamp + 1);
  // A row stamped ahead of the server's clock (a store kept from before, a
  // clock set back) still moves forward: a pull that read it reads its change.
  if (existing) {
    const Json held = existing->value("updated_at", Json());
    if (const auto at = held.is_string() ? instantMicros(jsonText(held)) : std::nullopt; at && *at >= stamp)
      stamp = *at + 1;
  }
  lastServerStamp = stamp;
  return stamp;
}

void BackendStandIn::Impl::stampWrite(const QString& table, const std::optional<Json>& existing, Json& merged) {
  if (!serverStamps(table, merged)) return;
  if (existing) {
    // Nothing the write carries changes the row: it keeps its stamp.
    bool changes = false;
    for (auto it = merged.begin(); it != merged.end() && !changes; ++it) {
      if (it.key() == "updated_at" || it.key() == "changed_columns") continue;
      changes = !sameValue(existing->value(it.key(), Json()), it.value());
    }
    for (auto it = existing->begin(); it != existing->end() && !changes; ++it)
      changes = it.key() != "updated_at" && !merged.contains(it.key()) && !it->is_null();
    const Json held = existing->value("updated_at", Json());
    if (!changes && held.is_string() && instantMicros(jsonText(held))) {
      merged["updated_at"] = held;
      return;
    }
  }
  const qint64 stamp = nextServerStamp(existing);
  merged["updated_at"] = serverStampText(stamp);
  // No row is made after the server first stores it: a desk whose clock runs
  // fast would name its own time, ahead of every other desk's rows.
  const auto created = merged.find("created_at");
  if (created != merged.end() && created->is_string())
    if (const auto at = instantMicros(jsonText(*created)); at && *at > stamp) *created = serverStampText(stamp);
}

void BackendStandIn::Impl::checkNotRemoved(const QString& table, const std::optional<Json>& existing, const Json& write,
                                           Json& merged) {
  if (!existing) {
    if (!serverStamps(table, write)) return;
    if (store.removedAt(table, jsonText(valueOf(write, "id"))))
      throw StandInRefusal{409,
                           restError(QStringLiteral("PT409"),
                                     QStringLiteral("stale_write: the row was removed; a copy never brings it back"))};
    return;
  }
  const auto takenOff = [](const Json& row) { return row.is_object() && row.value("deleted", Json()) == Json(true); };
  // Brought back by the write itself (the undo of the removal), or live: as any write.
  if (!takenOff(*existing) || !takenOff(merged)) return;
  // Removed again: it stays as its first remover left it, so that the undo
  // of that removal gives back what she removed.
  const std::optional<QSet<QString>> only = columnWiseWrite(write);
  if (takenOff(write) && (!only || only->contains(QStringLiteral("deleted")))) {
    merged = *existing;
    return;
  }
  // A change made over the row standing, by a desk that had not seen its
  // removal, never lands on it unseen: its desk takes the removed row back
  // and tells its member.
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    if (it.key() == "updated_at" || it.key() == "changed_columns") continue;
    if (sameValue(existing->value(it.key(), Json()), it.value())) continue;
    throw StandInRefusal{
        409,
        restError(QStringLiteral("PT409"),
                  QStringLiteral("stale_write: the row was removed on another device; a change never lands on it"))};
  }
}

namespace {

bool removed(const Json& row) { return row.is_object() && row.value("deleted", Json()) == Json(true); }

}  // namespace

void BackendStandIn::Impl::checkMadeOver(const QString& table, const std::optional<Json>& existing, const Json& write,
                                         const Json& merged, const Json& bases) {
  checkRemovalOverItsBase(table, existing, merged, bases);
  // A record the server never held signs over nothing of its own here, but
  // over its lines, which may be here before it (a colleague's note under
  // a draft that never reached the server).
  if (!existing) {
    if (table == u"visit_records" && isSignedRecord(merged)) checkSignedLines(std::nullopt, write, merged);
    return;
  }
  if (!signsOrCompletes(table, *existing, merged)) return;
  // A record removed on another desk is signed nowhere: its pad or sign
  // view still open there signs nothing.
  if (removed(*existing))
    throw StandInRefusal{
        409, restError(QStringLiteral("PT409"), QStringLiteral("stale_write: the row was removed on another device"))};
  checkSignedContent(table, *existing, write, merged, bases.is_object() ? bases : Json::object());
}

}  // namespace qiv::local_backend
