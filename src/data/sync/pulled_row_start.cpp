/*
 * Validates the fields of a pulled row before a table handler writes it, and remembers the server
 * stamps taken lately so that a late, older copy can be told apart. startPulledRow calls
 * readPulledRowHead first, then asks olderThanTaken, and an override covering the id outweighs
 * that answer. PulledUpsert::write calls noteTaken after the row is stored, which feeds the next
 * comparison. The stamps and the override chain are thread-local, so these steps must share the
 * database thread. The number readers return none to make the handler skip the row, and log why.
 */
#include "data/sync/pulled_row_start.h"

#include "core/utils/app_logger.h"
#include "core/utils/money.h"
#include "core/utils/sync_date.h"
#include "domain/entities/entity_json.h"

#include <QHash>
#include <algorithm>

namespace qiv {

namespace {
// Innermost live override of this thread. Each override points to the one it was created inside,
// so the chain needs no allocation, but overrides must end in the reverse order of their creation.
thread_local const PulledRowOverride* currentOverride = nullptr;
}  // namespace

PulledRowOverride::PulledRowOverride(QString id) : id_(std::move(id)), outer_(currentOverride) {
  currentOverride = this;
}

PulledRowOverride::~PulledRowOverride() { currentOverride = outer_; }

namespace pulled_stamps {
namespace {

// A late copy is one fetched before the change it predates: within a
// request's life, never minutes. Older stamps (a clinic's history pulled at
// sign-in) are never kept, and the kept ones are let go past that window.
constexpr qint64 kLateCopyWindowUs = 5LL * 60 * 1000 * 1000;
// Up to this many stamps no pruning happens. If a prune leaves 3000, the next one waits until more
// than 6000 are kept.
constexpr qsizetype kPruneAbove = 2048;

// The store pointer is only compared, never followed: a different connection means the stamps
// belong to another store and are dropped.
struct Taken {
  const Connection* store = nullptr;
  QHash<QString, qint64> usByRow;
  qint64 newestUs = 0;
  qsizetype pruneAbove = kPruneAbove;
};
// Each store has its own database thread.
thread_local Taken taken;

Taken& takenOf(Connection& c) {
  if (taken.store != &c) {
    taken.usByRow.clear();
    taken.newestUs = 0;
    taken.pruneAbove = kPruneAbove;
    taken.store = &c;
  }
  return taken;
}

// The separator keeps pairs distinct: without it, "ab" with "c" and "a" with "bc" would share a
// key.
QString rowKey(const QString& table, const QString& id) { return table + u'\x1f' + id; }

}  // namespace

// An equal stamp is not older, so the same copy delivered twice is applied again. A row without a
// kept stamp is never held back.
bool olderThanTaken(Connection& c, const QString& table, const QString& id, const DateTime& pulled) {
  const Taken& t = takenOf(c);
  const auto it = t.usByRow.constFind(rowKey(table, id));
  return it != t.usByRow.constEnd() && *it > pulled.microsecondsSinceEpoch();
}

void noteTaken(Connection& c, const QString& table, const QString& id, const DateTime& pulled) {
  Taken& t = takenOf(c);
  const qint64 us = pulled.microsecondsSinceEpoch();
  t.newestUs = std::max(t.newestUs, us);
  const qint64 since = t.newestUs - kLateCopyWindowUs;
  // The window is measured from the newest server stamp seen, not from this device's clock. With a
  // newest stamp of 12:10, one of 12:04 is not kept and one of 12:06 is.
  if (us < since) return;
  t.usByRow.insert(rowKey(table, id), us);
  if (t.usByRow.size() > t.pruneAbove) {
    t.usByRow.removeIf([since](const QHash<QString, qint64>::iterator& e) { return e.value() < since; });
    // Pruned again once it has doubled: a download whose rows all fall in
    // the window would otherwise pass over every kept stamp at each row.
    t.pruneAbove = std::max(kPruneAbove, 2 * t.usByRow.size());
  }
}

}  // namespace pulled_stamps

bool PulledRowOverride::covers(const QString& id) {
  for (const PulledRowOverride* o = currentOverride; o; o = o->outer_)
    if (o->id_ == id) return true;
  return false;
}

std::optional<PulledRowHead> readPulledRowHead(const Json& row, const PulledRowRules& rules) {
  auto id = jsonOptString(row, "id");
  if (!id || id->isEmpty()) {
    AppLogger::warning(rules.tag, QStringLiteral("pulled %1 without an id skipped").arg(rules.noun));
    return std::nullopt;
  }
  // Decided before the times are read, because a deletion notice need not carry them; its
  // updatedAt stays at the default and must not be used.
  if (jsonFlag(row, "__deleted")) return PulledRowHead{std::move(*id), true, {}, std::nullopt};
  const auto timeOf = [&row](const char* key) { return SyncDate::parse(row.contains(key) ? row[key] : Json()); };
  const auto updatedAt = timeOf("updated_at");
  if (!updatedAt) {
    logPulledRowWithoutTime(rules, *id, QStringLiteral("updated_at"));
    return std::nullopt;
  }
  PulledRowHead head{std::move(*id), false, *updatedAt, std::nullopt};
  for (const char* key : rules.requiredTimes) {
    if (timeOf(key)) continue;
    if (!jsonFlag(row, "deleted")) {
      logPulledRowWithoutTime(rules, head.id, QString::fromLatin1(key));
      return std::nullopt;
    }
    // The first missing time is enough: startPulledRow needs one name to demand a stored row and
    // to log.
    head.missingTime = QString::fromLatin1(key);
    break;
  }
  return head;
}

void logPulledRowWithoutTime(const PulledRowRules& rules, const QString& id, const QString& time) {
  AppLogger::warning(rules.tag, QStringLiteral("pulled %1 %2 without a readable %3 skipped").arg(rules.noun, id, time));
}

std::optional<qint64> pulledInt(const Json& row, const char* key, qint64 fallback, const PulledRowRules& rules,
                                const QString& id) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (auto n = jsonNumberAsInt(*it)) return n;
  AppLogger::warning(
      rules.tag, QStringLiteral("pulled %1 %2 with an unreadable %3 skipped").arg(rules.noun, id, QLatin1String(key)));
  return std::nullopt;
}

namespace {

void logUnreadable(const PulledRowRules& rules, const QString& id, const char* key) {
  AppLogger::warning(
      rules.tag, QStringLiteral("pulled %1 %2 with an unreadable %3 skipped").arg(rules.noun, id, QLatin1String(key)));
}

// A present, non-null value as money's number; none when it is no number money holds.
std::optional<double> amountOf(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double amount = value.get<double>();
  // Money serves only as a range test here; the caller gets the double as it was received.
  if (!Money::tryFromReal(amount)) return std::nullopt;
  return amount;
}

}  // namespace

std::optional<double> pulledAmount(const Json& row, const char* key, std::optional<double> whenAbsent,
                                   const PulledRowRules& rules, const QString& id) {
  const auto it = row.find(key);
  // Only an absent key falls back. An explicit null goes to amountOf, which refuses it even when a
  // stored amount exists.
  const std::optional<double> amount = it == row.end() ? whenAbsent : amountOf(*it);
  if (!amount) logUnreadable(rules, id, key);
  return amount;
}

std::optional<std::optional<double>> pulledOptionalAmount(const Json& row, const char* key,
                                                          const std::optional<double>& whenAbsent,
                                                          const PulledRowRules& rules, const QString& id) {
  const auto it = row.find(key);
  if (it == row.end()) return std::optional<std::optional<double>>(std::in_place, whenAbsent);
  // Built in place because a bare nullopt would make the outer none, and the row would be skipped
  // instead of its amount cleared.
  if (it->is_null()) return std::optional<std::optional<double>>(std::in_place, std::nullopt);
  const std::optional<double> amount = amountOf(*it);
  if (!amount) {
    logUnreadable(rules, id, key);
    return std::nullopt;
  }
  return std::optional<std::optional<double>>(std::in_place, amount);
}

}  // namespace qiv
