#pragma once

// What the two consult stores share: the reads of live cases, the watch of a
// patient's cases and the soft deletion that takes the case's kept pictures
// with it. Included by the stores' sources only.

#include "core/errors/app_exception.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/consults/consult_image_store.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/watched_query.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/charting/clinical_record_repository.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace qiv::consult_rows {

inline QString patientOrder() {
  return QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC, id");
}
inline QString recentOrder() { return QStringLiteral("WHERE deleted = 0 ORDER BY created_at DESC, id LIMIT 50"); }

template <typename Table>
std::optional<typename Table::Row> stored(Connection& c, const QString& id) {
  return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id});
}

template <typename Table, typename ToCase>
auto casesWhere(Connection& c, const QString& where, const SqlParams& params, ToCase toCase) {
  std::vector<decltype(toCase(std::declval<typename Table::Row>()))> out;
  for (const auto& row : c.selectRows<Table>(where, params)) out.push_back(toCase(row));
  return out;
}

template <typename Table, typename Case, typename ToCase>
QCoro::Task<std::optional<Case>> liveCase(Database& db, QString id, ToCase toCase) {
  co_return co_await db.run([id, toCase](Connection& c) -> std::optional<Case> {
    const auto row = stored<Table>(c, id);
    if (!row || row->deleted) return std::nullopt;
    return toCase(*row);
  });
}

template <typename Table, typename Case, typename ToCase>
QCoro::Task<QList<Case>> listCases(Database& db, QString where, SqlParams params, ToCase toCase) {
  const auto cases =
      co_await db.run([where, params, toCase](Connection& c) { return casesWhere<Table>(c, where, params, toCase); });
  co_return QList<Case>(cases.begin(), cases.end());
}

template <typename Table, typename Case, typename ToCase>
std::unique_ptr<ValueWatch<Watched<Case>>> watchPatient(Database& db, const QString& table, QString patientId,
                                                        ToCase toCase) {
  return std::make_unique<WatchedQuery<Watched<Case>>>(db, QSet<QString>{table}, [patientId, toCase](Connection& c) {
    Watched<Case> next;
    try {
      next.rows = casesWhere<Table>(c, patientOrder(), {patientId}, toCase);
    } catch (const std::exception& e) {
      next.error = errorText(e);
    }
    return next;
  });
}

// Marks the live case deleted (nothing else changes) and queues it; then
// removes the pictures it kept on this device. Nothing for a case that is
// missing or deleted already.
template <typename Table>
QCoro::Task<> softDelete(Database& db, SyncContract& sync, QString table, WriteCheck check, QString id, QString tag) {
  using Row = typename Table::Row;
  sync.assertCanWrite(table);
  Database* store = &db;
  SyncContract* queue = &sync;
  const std::optional<QString> images =
      co_await whileStoredRowHolds([store, queue, table, check, id]() -> QCoro::Task<std::optional<QString>> {
        const auto was = co_await store->run([id](Connection& c) { return stored<Table>(c, id); });
        if (!was || was->deleted) co_return std::nullopt;
        Row after = *was;
        after.deleted = true;
        after.updatedAt = SyncClock::now().truncatedToSeconds();
        co_await queue->enqueueUpsert(table, id, after.toWire(), [check, was = *was, after](Connection& c) {
          if (stored<Table>(c, was.id) != was) throw StoredRowChanged();
          check.require(c, Capability::clinicalChartWrite, after.patientId);
          typename Table::Companion change;
          change.id = after.id;
          change.deleted = true;
          change.updatedAt = after.updatedAt;
          c.update(change);
        });
        co_return was->imagesJson;
      });
  // Only once the deletion is stored: a refused one keeps its pictures.
  ConsultImageStore::removeKept(ConsultImageStore::keptImagesOf(images), tag);
}

}  // namespace qiv::consult_rows
