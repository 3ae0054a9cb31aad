// Applying pulled rows: a page in one transaction, the ids of rows that
// failed to apply kept for the next pass, and their retry.

#include "data/sync/sync_engine.h"

#include "backend/backend_client.h"
#include "core/utils/app_logger.h"
#include "data/local/database.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/sync/pull_paging.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/signing_side_rows.h"

#include <QPointer>

namespace qiv {

namespace {

// The ids a row of failed ids holds (see writeUnapplied).
QSet<QString> unappliedIds(const SyncCheckpoint& row) {
  QSet<QString> ids;
  const auto json = tryParseJson(row.feedCursor.value_or(QString()));
  if (!json || !json->is_array()) return ids;
  for (const Json& id : *json)
    if (id.is_string()) ids.insert(QString::fromStdString(id.get<std::string>()));
  return ids;
}

// The ids of a table's rows that failed to apply, as stored.
QSet<QString> readUnapplied(Connection& c, const QString& rowKey) {
  const auto row = c.selectOne<SyncCheckpointsTable>(QStringLiteral("WHERE remote_table = ?"), {rowKey});
  return row ? unappliedIds(*row) : QSet<QString>();
}

// The row that keeps the ids of a table's rows that failed to apply.
void writeUnapplied(Connection& c, const QString& rowKey, const QSet<QString>& ids) {
  if (ids.isEmpty()) {
    c.deleteWhere<SyncCheckpointsTable>(QStringLiteral("remote_table = ?"), {rowKey});
    return;
  }
  QStringList sorted(ids.begin(), ids.end());
  sorted.sort();
  Json list = Json::array();
  for (const QString& id : sorted) list.push_back(id);
  SyncCheckpointsCompanion change;
  change.remoteTable = rowKey;
  change.feedCursor = toJsonText(list);
  c.insertOrUpdate(change);
}

}  // namespace

// ---------------------------------------------------------------- applying rows

QCoro::Task<std::vector<bool>> SyncEngine::applyPage(std::shared_ptr<SyncTableHandler> handler, std::vector<Json> rows,
                                                     QString key, QString source, LocalWrite alongside) {
  QPointer<SyncEngine> self(this);
  std::vector<bool> done(rows.size(), true);
  const QString table = handler->remoteTable();

  // Rows that are not this clinic's, or carry no stamp to order them by, are
  // dropped here, whatever brought them; one line per reason and page.
  const QString clinic = clinicId();
  std::vector<size_t> kept;
  kept.reserve(rows.size());
  QMap<QString, std::pair<int, QString>> dropped;  // reason -> (count, first id)
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto reason = pulledRowRefusal(table, rows[i], clinic);
    if (!reason) {
      kept.push_back(i);
      continue;
    }
    auto& [count, first] = dropped[*reason];
    if (count++ == 0) first = wireText(rows[i], "id").value_or(QStringLiteral("null"));
  }
  for (auto it = dropped.constBegin(); it != dropped.constEnd(); ++it) {
    AppLogger::warning(kTag, QStringLiteral("dropped %1 %2 row(s) from %3: %4 (first id=%5)")
                                 .arg(it->first)
                                 .arg(table, source, it.key(), it->second));
  }
  if (kept.empty()) {
    if (alongside) co_await db_.transaction(std::move(alongside));
    co_return done;
  }

  // One transaction for the page: one question for its pending records, the
  // handler's rows at once, the ids of rows that failed (the cursor moves
  // past them; they wait for the next pass) and the caller's cursor. Its
  // commit does not wait for the disk: a page lost to a power cut takes the
  // cursor it moved with it, and is pulled again. The failed ids are changed
  // from those stored, as the pages before this one (still on their way
  // back) left them.
  struct Outcome {
    std::vector<PulledRowFailure> failures;
    QSet<QString> waiting;
  };
  // Each row's id, read once for the bookkeeping on both threads.
  std::vector<std::optional<QString>> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(wireText(row, "id"));
  const QSet<QString> before = pull_.unapplied.value(key);
  const auto outcome = co_await db_.run(
      [handler, &rows, &ids, &kept, rowKey = unappliedKey(key), alongside = std::move(alongside)](Connection& db) {
        return db.unsyncedTransaction([&](Connection& c) {
          const QSet<QString> stored = readUnapplied(c, rowKey);
          Outcome out{applyPulledRows(c, *handler, rows, ids, kept), stored};
          std::vector<bool> ok(rows.size(), true);
          for (const auto& failure : out.failures) ok[failure.index] = false;
          for (size_t i = 0; i < rows.size(); ++i) {
            if (!ids[i]) continue;
            if (ok[i]) out.waiting.remove(*ids[i]);
            else out.waiting.insert(*ids[i]);
          }
          if (out.waiting != stored) writeUnapplied(c, rowKey, out.waiting);
          if (alongside) alongside(c);
          return out;
        });
      });
  if (!self) co_return done;
  for (const auto& [i, error] : outcome.failures) {
    done[i] = false;
    const QString id = ids[i].value_or(QStringLiteral("null"));
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      AppLogger::error(kTag, QStringLiteral("applyRemote failed for %1 id=%2 (skipped)").arg(table, id), &e);
    } catch (...) {
      AppLogger::error(kTag, QStringLiteral("applyRemote failed for %1 id=%2 (skipped)").arg(table, id));
    }
  }
  // The page's change to the waiting ids, onto what other pages of the table
  // changed meanwhile; stored again only when those others raced with it.
  QSet<QString> waiting = pull_.unapplied.value(key);
  const bool raced = waiting != before;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!ids[i]) continue;
    if (done[i]) waiting.remove(*ids[i]);
    else waiting.insert(*ids[i]);
  }
  if (waiting.isEmpty()) pull_.unapplied.remove(key);
  else pull_.unapplied.insert(key, waiting);
  if (raced && waiting != outcome.waiting) co_await saveUnapplied(key);
  co_return done;
}

QCoro::Task<> SyncEngine::applyPulledPage(QString remoteTable, std::vector<Json> rows) {
  auto handler = handlers_.value(remoteTable);
  if (!handler) co_return;
  co_await applyPage(handler, std::move(rows), pullCheckpointKey(remoteTable, false), QStringLiteral("a page"));
}

QCoro::Task<> SyncEngine::saveUnapplied(QString key) {
  co_await db_.run([rowKey = unappliedKey(key), ids = pull_.unapplied.value(key)](Connection& c) {
    writeUnapplied(c, rowKey, ids);
  });
}

QCoro::Task<> SyncEngine::loadUnapplied() {
  QPointer<SyncEngine> self(this);
  const auto rows = co_await db_.run([](Connection& c) {
    return c.selectRows<SyncCheckpointsTable>(QStringLiteral("WHERE remote_table LIKE 'unapplied:%'"));
  });
  if (!self) co_return;
  pull_.unapplied.clear();
  for (const auto& row : rows) {
    const QString key = row.remoteTable.mid(QStringLiteral("unapplied:").size());
    QSet<QString> ids = unappliedIds(row);
    if (!ids.isEmpty()) pull_.unapplied.insert(key, std::move(ids));
  }
  pull_.unappliedLoaded = true;
}

QCoro::Task<> SyncEngine::retryUnapplied(std::vector<std::shared_ptr<SyncTableHandler>> handlers, int epoch, bool lab) {
  QPointer<SyncEngine> self(this);
  // A refused signing's writes taken back wait there too, added in the store.
  if (const int taken = signing_side_rows::takeBacks(); taken != pull_.takeBacksRead) {
    pull_.takeBacksRead = taken;
    pull_.unappliedLoaded = false;
  }
  if (!pull_.unappliedLoaded) co_await loadUnapplied();
  if (stale(self, epoch)) co_return;
  for (const auto& handler : handlers) {
    const QString table = handler->remoteTable();
    const QString key = pullCheckpointKey(table, lab);
    const QSet<QString> waiting = pull_.unapplied.value(key);
    QStringList ids(waiting.begin(), waiting.end());
    if (ids.isEmpty()) continue;
    ids.sort();
    try {
      QSet<QString> returned;
      RowsById reader(table, ids);
      while (std::optional<Json> rows = co_await reader.next(backend_.rest(), bounded(true))) {
        if (stale(self, epoch)) co_return;
        std::vector<Json> page;
        for (Json& row : *rows) {
          if (auto id = wireText(row, "id")) returned.insert(*id);
          page.push_back(std::move(row));
        }
        co_await applyPage(handler, std::move(page), key, QStringLiteral("a retry"));
        if (stale(self, epoch)) co_return;
      }
      // A row the server no longer has has nothing left to apply.
      auto it = pull_.unapplied.find(key);
      if (it != pull_.unapplied.end()) {
        bool changed = false;
        for (const QString& id : ids)
          if (!returned.contains(id)) changed = it->remove(id) || changed;
        if (changed) co_await saveUnapplied(key);
        if (stale(self, epoch)) co_return;
      }
    } catch (...) {
      const auto error = std::current_exception();
      if (classifySyncError(error) != SyncErrorKind::unknown) throw;
      AppLogger::info(kTag, QStringLiteral("rows of %1 not fetched again: %2").arg(table, describeSyncError(error)));
    }
  }
  co_await publishUnapplied();
}

void addUnapplied(Connection& c, const QString& checkpointKey, const QSet<QString>& ids) {
  const QString rowKey = unappliedKey(checkpointKey);
  QSet<QString> waiting = readUnapplied(c, rowKey);
  const qsizetype before = waiting.size();
  waiting.unite(ids);
  if (waiting.size() != before) writeUnapplied(c, rowKey, waiting);
}

QCoro::Task<> SyncEngine::publishUnapplied() {
  int count = 0;
  for (const auto& ids : std::as_const(pull_.unapplied)) count += int(ids.size());
  if (snapshot().unapplied == count) co_return;
  SyncSnapshot s = snapshot();
  s.unapplied = count;
  publish(std::move(s));
}

}  // namespace qiv
