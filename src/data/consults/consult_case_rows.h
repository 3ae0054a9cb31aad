#pragma once

// What the two consult stores share: the reads of live cases, the watch of a
// patient's cases, the save of a new case, the edits of a live one (the soft
// deletion that takes the case's kept pictures with it, a picture's URL in
// place of its path) and the pass over pictures waiting for their upload.
// Included by the stores' sources only.

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/consults/consult_image_store.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/storage_removals.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/local_data_generation.h"
#include "data/local/watched_query.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/charting/clinical_record_repository.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <functional>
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

// Throws AccessRefused unless the member may write the patient's chart.
inline QCoro::Task<> requireChartRight(Database& db, WriteCheck check, QString patientId) {
  co_await db.run([check, patientId](Connection& c) { check.require(c, Capability::clinicalChartWrite, patientId); });
}

// Stores a new case and queues it whole, under the chart right.
template <typename Row>
QCoro::Task<> saveNewCase(SyncContract& sync, QString table, WriteCheck check, Row row, GenerationStamp job) {
  sync.assertCanWrite(table, job);
  co_await sync.enqueueUpsert(
      table, row.id, row.toWire(),
      [check, row](Connection& c) {
        check.require(c, Capability::clinicalChartWrite, row.patientId);
        c.insertOrUpdate(row);
      },
      job);
}

// Applies `edit` to the live case (none: nothing to change) and queues the
// result, stamped now, under the chart right for its patient; the unit is
// tried again when the row moved meanwhile. `alongside` writes in the same
// transaction. Answers the case as it was before the change, none when
// nothing was written.
template <typename Table>
QCoro::Task<std::optional<typename Table::Row>> editLiveCase(
    Database& db, SyncContract& sync, QString table, WriteCheck check, QString id,
    std::function<std::optional<typename Table::Row>(const typename Table::Row&)> edit,
    std::function<void(Connection&, const typename Table::Row&)> alongside = {}) {
  using Row = typename Table::Row;
  sync.assertCanWrite(table);
  Database* store = &db;
  SyncContract* queue = &sync;
  co_return co_await whileStoredRowHolds(
      [store, queue, table, check, id, edit, alongside]() -> QCoro::Task<std::optional<Row>> {
        const auto was = co_await store->run([id](Connection& c) { return stored<Table>(c, id); });
        if (!was || was->deleted) co_return std::nullopt;
        std::optional<Row> after = edit(*was);
        if (!after) co_return std::nullopt;
        after->updatedAt = SyncClock::now().truncatedToSeconds();
        co_await queue->enqueueUpsert(table, id, withChangedColumns(after->toWire(), was->toWire()),
                                      [check, was = *was, after = *after, alongside](Connection& c) {
                                        if (stored<Table>(c, was.id) != was) throw StoredRowChanged();
                                        check.require(c, Capability::clinicalChartWrite, after.patientId);
                                        c.update(after);
                                        if (alongside) alongside(c, after);
                                      });
        co_return was;
      });
}

// Marks the live case deleted (nothing else changes) and queues it, with the
// removal of its uploaded pictures from the clinic's storage in the same
// transaction; then removes the pictures it kept on this device and asks
// for the removals now (what fails stays queued for a later pass: the
// deletion stands). Nothing for a case that is missing or deleted already.
template <typename Table>
QCoro::Task<> softDelete(Database& db, SyncContract& sync, QString table, WriteCheck check, QString id, QString tag,
                         ObjectFileStore* storage) {
  using Row = typename Table::Row;
  const std::optional<Row> was = co_await editLiveCase<Table>(
      db, sync, std::move(table), check, std::move(id),
      [](const Row& row) {
        Row after = row;
        after.deleted = true;
        return std::optional<Row>(after);
      },
      [](Connection& c, const Row& deleted) {
        StorageRemovals::queue(c, ConsultImageStore::uploadedImagesOf(deleted.imagesJson));
      });
  // Only once the deletion is stored: a refused one keeps its pictures.
  if (!was) co_return;
  ConsultImageStore::removeKept(ConsultImageStore::keptImagesOf(was->imagesJson), tag);
  if (!storage || ConsultImageStore::uploadedImagesOf(was->imagesJson).isEmpty()) co_return;
  try {
    co_await StorageRemovals::removeDue(db, *storage, tag);
  } catch (const std::exception& e) {
    AppLogger::info(tag, QStringLiteral("removals from storage wait for a later pass: ") + errorText(e));
  }
}

// The case's images_json with the picture at `path` holding `url` instead;
// none when no picture had that path.
using ImagePathSwap = std::function<std::optional<QString>(const std::optional<QString>& imagesJson,
                                                           const QString& path, const QString& url)>;

// Records the URL of an uploaded picture in place of its local path.
template <typename Table>
QCoro::Task<bool> saveImageUrl(Database& db, SyncContract& sync, QString table, WriteCheck check, QString id,
                               QString path, QString url, ImagePathSwap swap) {
  using Row = typename Table::Row;
  const auto was = co_await editLiveCase<Table>(db, sync, std::move(table), check, std::move(id),
                                                [path, url, swap](const Row& row) -> std::optional<Row> {
                                                  auto images = swap(row.imagesJson, path, url);
                                                  if (!images) return std::nullopt;
                                                  Row after = row;
                                                  after.imagesJson = std::move(images);
                                                  return after;
                                                });
  co_return was.has_value();
}

// One pass over the live cases of the clinic whose pictures wait on this
// device (only the consult image store's own files; any other path is
// logged and left alone): each is uploaded and its URL recorded, then the
// file goes. Cases whose patient the member may not chart are passed over;
// a picture whose file is gone stays waiting; the first failed read or
// upload ends the pass. Answers how many pictures now hold their URL; 0 at
// once while another pass holds `running`.
template <typename Table>
QCoro::Task<int> uploadWaitingImages(Database& db, ObjectFileStore& storage, QString clinicId, WriteCheck check,
                                     QString tag, std::shared_ptr<bool> running,
                                     std::function<QCoro::Task<bool>(QString, QString, QString)> saveUrl) {
  struct Waiting {
    QString id;
    QStringList paths;
  };
  if (*running) co_return 0;
  *running = true;
  const std::shared_ptr<void> done(nullptr, [running](void*) { *running = false; });
  int moved = 0;
  try {
    const std::vector<Waiting> waiting = co_await db.run([clinicId, check, tag](Connection& c) {
      std::vector<Waiting> out;
      for (const auto& row : c.selectRows<Table>(
               QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND images_json IS NOT NULL ORDER BY created_at"),
               {clinicId})) {
        const QStringList paths = ConsultImageStore::waitingImagesOf(row.imagesJson, tag);
        if (paths.isEmpty()) continue;
        try {
          check.require(c, Capability::clinicalChartWrite, row.patientId);
        } catch (const AppException&) {
          continue;
        }
        out.push_back({row.id, paths});
      }
      return out;
    });
    for (const Waiting& row : waiting)
      for (const QString& path : row.paths) {
        if (!QFile::exists(path)) continue;
        std::optional<QString> url;
        try {
          QFile file(path);
          if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("the kept picture cannot be read"));
          url = co_await storage.uploadBytes(file.readAll(), QStringLiteral(".") + QFileInfo(path).suffix());
        } catch (const std::exception& e) {
          AppLogger::info(tag, QStringLiteral("pending image still waiting: ") + errorText(e));
        }
        if (!url) co_return moved;
        if (co_await saveUrl(row.id, path, *url)) {
          ++moved;
          ConsultImageStore::removeKept({path}, tag);
        }
      }
  } catch (const std::exception& e) {
    AppLogger::info(tag, QStringLiteral("pending image pass ended early: ") + errorText(e));
  }
  co_return moved;
}

}  // namespace qiv::consult_rows
