#include "data/sync/pulled_rows.h"

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pull_paging.h"
#include "data/sync/rebasing_sync_handler.h"
#include "data/sync/sync_contract.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace qiv {

namespace {
bool rebases(const SyncTableHandler& handler) { return dynamic_cast<const RebasingSyncHandler*>(&handler) != nullptr; }
}  // namespace

const char* clinicKeyOf(const QString& table) {
  return table == u"clinic_settings" || table == u"clinics" ? "id" : "clinic_id";
}

std::optional<QString> pulledRowRefusal(const QString& table, const Json& row, const QString& clinicId) {
  const auto owner = wireText(row, clinicKeyOf(table));
  const auto flag = row.is_object() ? row.find("__deleted") : row.end();
  const bool deletion = flag != row.end() && *flag == Json(true);
  if (deletion) {
    if (owner && *owner != clinicId) return QStringLiteral("another clinic");
    return std::nullopt;
  }
  if (!owner) return QStringLiteral("no clinic");
  if (*owner != clinicId) return QStringLiteral("another clinic");
  const auto stamp = row.is_object() ? row.find("updated_at") : row.end();
  if (stamp == row.end() || !SyncDate::parse(*stamp)) return QStringLiteral("no readable updated_at");
  return std::nullopt;
}

std::vector<PulledRowFailure> applyPulledRows(Connection& c, SyncTableHandler& handler, const std::vector<Json>& rows,
                                              const std::vector<std::optional<QString>>& ids,
                                              const std::vector<size_t>& indices) {
  QSet<QString> pending;
  if (!rebases(handler)) {
    QStringList named;
    named.reserve(qsizetype(indices.size()));
    for (size_t i : indices)
      if (ids[i]) named.append(*ids[i]);
    pending = OutboxStore(c).pendingAmong(handler.remoteTable(), named);
  }
  std::vector<size_t> applied;
  applied.reserve(indices.size());
  for (size_t i : indices)
    if (!ids[i] || !pending.contains(*ids[i])) applied.push_back(i);
  std::vector<PulledRowFailure> failed;
  if (applied.empty()) return failed;
  std::vector<const Json*> page;
  page.reserve(applied.size());
  for (size_t i : applied) page.push_back(&rows[i]);
  // One row (a realtime notice, a short page) takes the one-row path.
  if (page.size() > 1) {
    try {
      if (c.transaction([&](Connection& inner) { return handler.applyRows(inner, page); })) return failed;
    } catch (...) {
      // The page form failed: row by row below, where each failure is rolled back alone.
    }
  }
  // Row by row, the rows from `from` on in one savepoint (one per row would
  // cost more than the rows). When a row throws, that savepoint is rolled
  // back, the rows before it are applied again, each in a savepoint of its
  // own, the failed row is not tried again, and the rest go on as before.
  size_t from = 0;
  while (from < applied.size()) {
    std::optional<size_t> failedAt;
    std::exception_ptr error;
    try {
      c.transaction([&](Connection& inner) {
        for (size_t k = from; k < applied.size(); ++k) {
          try {
            handler.applyRow(inner, rows[applied[k]]);
          } catch (...) {
            failedAt = k;
            error = std::current_exception();
            throw;
          }
        }
      });
      break;
    } catch (...) {
    }
    // The rows before the one that threw (all of them when the savepoint
    // itself failed), each in a savepoint of its own.
    const size_t upTo = failedAt.value_or(applied.size());
    for (size_t k = from; k < upTo; ++k) {
      try {
        c.transaction([&](Connection& inner) { handler.applyRow(inner, rows[applied[k]]); });
      } catch (...) {
        failed.push_back({applied[k], std::current_exception()});
      }
    }
    if (!failedAt) break;
    failed.push_back({applied[*failedAt], error});
    from = *failedAt + 1;
  }
  std::sort(failed.begin(), failed.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  return failed;
}

bool applyUnlessPending(Connection& c, SyncTableHandler& handler, const Json& row) {
  if (const auto id = wireText(row, "id");
      id && !rebases(handler) && OutboxStore(c).hasPending(handler.remoteTable(), *id))
    return false;
  handler.applyRow(c, row);
  return true;
}

}  // namespace qiv
