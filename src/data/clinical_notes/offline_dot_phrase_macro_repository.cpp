/*
 * Keeps tokens and their expansions in a local table: lists and watches the live ones, and saves,
 * removes and restores them through sync. save and saveEdit share write and differ in whether the
 * version the editor opened is passed along. Each write passes the sync gate and the chart right,
 * then queues an upload with a callback that changes the local row. write and restore build on a
 * fresh read and confirm in the callback that the row has not moved, while remove sets two columns
 * by id.
 */
#include "data/clinical_notes/offline_dot_phrase_macro_repository.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/dot_phrase_macros_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {
namespace {

const QString kMacrosTable = QString::fromLatin1(DotPhraseMacroRepository::kRemoteTable);
const QString kOfflineDotPhraseMacroRepositoryTag = QStringLiteral("DotPhraseMacros");

std::optional<DotPhraseMacroRow> storedMacro(Connection& c, const QString& id) {
  return c.selectOne<DotPhraseMacrosTable>(QStringLiteral("WHERE id = ?"), {id});
}

QList<DotPhraseMacro> liveMacros(Connection& c) {
  QList<DotPhraseMacro> out;
  // The id settles the order of macros with the same created_at, so the list does not shuffle
  // between reads.
  for (const auto& row :
       c.selectRows<DotPhraseMacrosTable>(QStringLiteral("WHERE deleted = 0 ORDER BY created_at DESC, id")))
    out.append(OfflineDotPhraseMacroRepository::toEntity(row));
  return out;
}

}  // namespace

OfflineDotPhraseMacroRepository::OfflineDotPhraseMacroRepository(Database& db, SyncContract& sync,
                                                                 ClinicSession& session)
    : db_(db), sync_(sync), session_(session), permissions_(std::make_unique<Permissions>(session)) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kMacrosTable, &OfflineDotPhraseMacroRepository::applyRemote));
}

// Defined here because the header only declares Permissions, and unique_ptr needs the complete
// type to destroy it.
OfflineDotPhraseMacroRepository::~OfflineDotPhraseMacroRepository() = default;

void OfflineDotPhraseMacroRepository::requireChartWrite() const {
  // No patient is named: the right held for any patient is enough; none, or
  // a member not known to be active, writes nothing.
  if (!permissions_->can(Capability::clinicalChartWrite, {.ignoreScope = true}))
    throw ChartWriteRefused(ChartWriteRefusal::noPermission);
}

DotPhraseMacro OfflineDotPhraseMacroRepository::toEntity(const DotPhraseMacroRow& row) {
  return DotPhraseMacro{.id = row.id, .token = row.token, .expansion = row.expansion, .createdAt = row.createdAt};
}

QCoro::Task<QList<DotPhraseMacro>> OfflineDotPhraseMacroRepository::getAll() {
  co_return co_await db_.run(&liveMacros);
}

std::unique_ptr<ValueWatch<QList<DotPhraseMacro>>> OfflineDotPhraseMacroRepository::watchAll() {
  return std::make_unique<WatchedQuery<QList<DotPhraseMacro>>>(db_, QSet<QString>{kMacrosTable}, &liveMacros);
}

QCoro::Task<> OfflineDotPhraseMacroRepository::save(DotPhraseMacro macro) {
  // Without an opened version, a macro missing from the store is not refused: this is also how a
  // new one is created.
  co_await write(std::move(macro), std::nullopt);
}

QCoro::Task<> OfflineDotPhraseMacroRepository::saveEdit(DotPhraseMacro edited, DotPhraseMacro opened) {
  co_await write(std::move(edited), std::move(opened));
}

QCoro::Task<> OfflineDotPhraseMacroRepository::write(DotPhraseMacro macro, std::optional<DotPhraseMacro> opened) {
  sync_.assertCanWrite(kMacrosTable);
  requireChartWrite();
  const DateTime now = SyncClock::now().truncatedToSeconds();
  const QString clinicId = session_.clinicId;
  // Both versions get the same id, clinic, update time and deleted flag, so row and before can
  // differ only in token, expansion and created time. Created times are cut to seconds on both
  // sides: 10:15:30.7 and 10:15:30 count as equal and are not taken for an edit.
  const auto rowOf = [&](const DotPhraseMacro& m) {
    return DotPhraseMacroRow{.id = macro.id,
                             .token = m.token,
                             .expansion = m.expansion,
                             .createdAt = m.createdAt.truncatedToSeconds(),
                             .clinicId = clinicId,
                             .updatedAt = now,
                             .deleted = false};
  };
  const DotPhraseMacroRow row = rowOf(macro);
  const std::optional<DotPhraseMacroRow> before = opened ? std::optional(rowOf(*opened)) : std::nullopt;
  SyncContract* sync = &sync_;
  co_await overFreshRow<DotPhraseMacrosTable>(
      db_, row.id, [sync, row, before](const FreshRow<DotPhraseMacrosTable>& fresh) -> QCoro::Task<> {
        // A macro the editor opened that this desk no longer holds was removed elsewhere.
        if (before && !fresh.row) refuseAsRemovedElsewhere();
        // The result holds a matching pair, the upload and the row to store. The callback must
        // write written.row, not the row built above, or the store and the upload could disagree.
        const auto written = fresh.written(row, before);
        co_await sync->enqueueUpsert(kMacrosTable, row.id, written.upload, [fresh, after = written.row](Connection& c) {
          // Has to run before the write: the row was worked out from the fresh read and would undo
          // a change stored since then.
          fresh.requireUnmoved(c);
          c.insertOrUpdate(after);
        });
      });
}

QCoro::Task<> OfflineDotPhraseMacroRepository::remove(QString id) {
  sync_.assertCanWrite(kMacrosTable);
  requireChartWrite();
  const auto stored = co_await db_.run([id](Connection& c) { return storedMacro(c, id); });
  // An unknown id is not an error; nothing is queued.
  if (!stored) co_return;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  // A delete travels as the flag alone: the macro's text stays as the server has it.
  Json payload = Json::object();
  payload["id"] = id;
  payload["clinic_id"] = stored->clinicId;
  payload["updated_at"] = SyncDate::toIso(now);
  payload["deleted"] = stored->deleted;
  // The copy is taken before the flag is set, so it stands for the state that was read. For a live
  // macro it says deleted false against true in the payload, while id, clinic_id and updated_at
  // are equal in both.
  const Json read = payload;
  payload["deleted"] = true;
  co_await sync_.enqueueUpsert(kMacrosTable, id, withChangedColumns(std::move(payload), read),
                               [id, now](Connection& c) {
                                 // Token and expansion are left alone, so the removed row still
                                 // holds the text that restore brings back.
                                 DotPhraseMacrosCompanion change;
                                 change.deleted = true;
                                 change.updatedAt = now;
                                 c.updateWhere(change, QStringLiteral("id = ?"), {id});
                               });
}

QCoro::Task<bool> OfflineDotPhraseMacroRepository::restore(QString id) {
  sync_.assertCanWrite(kMacrosTable);
  requireChartWrite();
  const DateTime at = SyncClock::now().truncatedToSeconds();
  // The lambda captures this pointer and the values it needs, not the repository itself.
  SyncContract* sync = &sync_;
  co_return co_await overFreshRow<DotPhraseMacrosTable>(
      db_, id, [sync, id, at](const FreshRow<DotPhraseMacrosTable>& fresh) -> QCoro::Task<bool> {
        const auto back = fresh.restored(at);
        // Nothing to restore means no upload, and false for the caller.
        if (!back) co_return false;
        co_await sync->enqueueUpsert(kMacrosTable, id, back->upload, [fresh, after = back->row](Connection& c) {
          fresh.requireUnmoved(c);
          c.insertOrUpdate(after);
        });
        co_return true;
      });
}

void OfflineDotPhraseMacroRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<DotPhraseMacrosTable>(
      c, row, {kOfflineDotPhraseMacroRepositoryTag, QStringLiteral("macro"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // A row that names no clinic keeps the stored clinic, or gets an empty string when the macro is
  // new here.
  DotPhraseMacrosCompanion change = DotPhraseMacrosCompanion::insert(
      pulled->id, jsonString(row, "token"), pulledTime(row, "created_at", stored, &DotPhraseMacroRow::createdAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.expansion = jsonString(row, "expansion");
  // A pulled delete only sets the flag; the row stays, and liveMacros no longer lists it.
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
