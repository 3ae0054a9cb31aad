/*
 * Stores the clinic's own visit types locally and queues each local change of them for upload.
 * Reads turn live rows into domain objects. Saves and resets check write access, derive the new
 * row and its upload from the row as stored, and write both through the sync contract; when the
 * stored row moved in between, the derivation starts again. Rows pulled from the server take a
 * separate path: the constructor registers the static applyRemote as the handler for the table.
 */
#include "data/appointments/offline_appointment_type_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/appointment_types_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {

namespace {

const QString kOfflineAppointmentTypeRepositoryTag = QStringLiteral("Appointments");
constexpr Capability kTypeWrite = Capability::clinicSettingsWrite;
// A removed type stays in the table with deleted = 1, so the list has to filter it out; name_en
// settles the order of types with an equal sort_order.
const QString kLive = QStringLiteral("WHERE deleted = 0 ORDER BY sort_order, name_en");

// A type read from a stored row has its createdAt set here, and write() relies on that: a type
// opened without one is taken as shown from the library.
AppointmentType toType(const AppointmentTypeRow& r) {
  AppointmentType t;
  t.id = r.id;
  t.code = r.code;
  t.kind = fromCode<AppointmentKind>(r.kind);
  t.nameEn = r.nameEn;
  t.nameFa = r.nameFa;
  // The column holds a 64-bit integer because an opaque colour such as 0xFF6B7280 lies above the
  // signed 32-bit range; the cast has to be to an unsigned type.
  t.color = quint32(r.color);
  t.defaultMinutes = int(r.defaultMinutes);
  t.suggestInterview = r.suggestInterview;
  t.builtIn = r.builtIn;
  t.active = r.active;
  t.sortOrder = int(r.sortOrder);
  t.createdAt = r.createdAt;
  t.updatedAt = r.updatedAt;
  return t;
}

// Gives a list because the rows are keyed by id, not by code. The fixed order by id matters:
// resetToLibrary compares two results with !=, and the same rows in another order would look like
// a change.
std::vector<AppointmentTypeRow> liveOfCode(Connection& c, const QString& code) {
  return c.selectRows<AppointmentTypesTable>(QStringLiteral("WHERE code = ? AND deleted = 0 ORDER BY id"), {code});
}

QList<AppointmentType> live(Connection& c) {
  QList<AppointmentType> out;
  for (const auto& r : c.selectRows<AppointmentTypesTable>(kLive)) out.append(toType(r));
  return out;
}

// Builds the full row under its column names. resetToLibrary calls it for the row before and after
// the removal, so a column that did not change has the same value in both payloads.
Json payloadOf(const AppointmentTypeRow& r) {
  Json p = Json::object();
  p["id"] = r.id;
  p["code"] = r.code;
  p["kind"] = r.kind;
  p["name_en"] = r.nameEn;
  p["name_fa"] = r.nameFa;
  p["color"] = r.color;
  p["default_minutes"] = r.defaultMinutes;
  p["suggest_interview"] = r.suggestInterview;
  p["built_in"] = r.builtIn;
  p["active"] = r.active;
  p["sort_order"] = r.sortOrder;
  p["created_at"] = SyncDate::toIso(r.createdAt);
  p["clinic_id"] = r.clinicId;
  p["updated_at"] = SyncDate::toIso(r.updatedAt);
  p["deleted"] = r.deleted;
  return p;
}

}  // namespace

OfflineAppointmentTypeRepository::OfflineAppointmentTypeRepository(Database& db, SyncContract& sync,
                                                                   ClinicSession& session, Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler is a static function that captures nothing, so it does not depend on how long this
  // repository lives.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineAppointmentTypeRepository::applyRemote));
}

QCoro::Task<QList<AppointmentType>> OfflineAppointmentTypeRepository::getOverrides() {
  co_return co_await db_.run([](Connection& c) { return live(c); });
}

std::unique_ptr<ValueWatch<QList<AppointmentType>>> OfflineAppointmentTypeRepository::watchOverrides() {
  return std::make_unique<WatchedQuery<QList<AppointmentType>>>(db_, QSet<QString>{kRemoteTable},
                                                                [](Connection& c) { return live(c); });
}

// Passes no opened state, so write() has no earlier form of the type to tell edited fields from
// untouched ones.
QCoro::Task<> OfflineAppointmentTypeRepository::saveType(AppointmentType type) {
  co_await write(std::move(type), std::nullopt);
}

QCoro::Task<> OfflineAppointmentTypeRepository::saveTypeEdit(AppointmentType edited, AppointmentType opened) {
  co_await write(std::move(edited), std::move(opened));
}

QCoro::Task<> OfflineAppointmentTypeRepository::write(AppointmentType type, std::optional<AppointmentType> opened) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  // Taken once for the whole call: the edited row, the opened row and each renewed attempt carry
  // the same updated_at, so the time is never a difference between the first two.
  const DateTime now = SyncClock::now().truncatedToSeconds();
  // Turns both the edited and the opened type into rows by the same rules, so that they differ
  // just where the member changed something. A missing createdAt becomes now in both. deleted is
  // false in both, so saving a type whose row was removed makes it live again.
  const auto rowOf = [this, now](const AppointmentType& t) {
    return AppointmentTypeRow{.id = t.id,
                              .code = t.code,
                              .kind = qiv::code(t.kind),
                              .nameEn = t.nameEn,
                              .nameFa = t.nameFa,
                              .color = qint64(t.color),
                              .defaultMinutes = t.defaultMinutes,
                              .suggestInterview = t.suggestInterview,
                              .builtIn = t.builtIn,
                              .active = t.active,
                              .sortOrder = t.sortOrder,
                              .createdAt = t.createdAt.value_or(now).truncatedToSeconds(),
                              .clinicId = session_.clinicId,
                              .updatedAt = now,
                              .deleted = false};
  };
  const AppointmentTypeRow row = rowOf(type);
  const std::optional<AppointmentTypeRow> before = opened ? std::optional(rowOf(*opened)) : std::nullopt;
  // A library type shown as the library has it (no stored row: never
  // edited, or reset to the library) showed no row a removal could take away.
  const bool shownFromLibrary = opened && !opened->createdAt;
  SyncContract* sync = &sync_;
  co_await overFreshRow<AppointmentTypesTable>(
      db_, row.id,
      [sync, check, row, before, shownFromLibrary](const FreshRow<AppointmentTypesTable>& fresh) -> QCoro::Task<> {
        // A type the editor showed takes only what its member changed over
        // the type as stored now; another desk's change of the rest stays.
        // Over the clinic's edit of a library type reset since, the library
        // type the editor showed is the clinic's edit anew.
        const bool overReset = shownFromLibrary && fresh.row && fresh.row->deleted;
        // Say the editor opened a stored type with 30 minutes and saves 45 while another desk
        // renamed it: before is passed, and the result has 45 minutes and the new name. If a
        // library type was shown and the stored row is deleted, before is left out, since the
        // values in that removed row are not what the member saw.
        const auto written = fresh.written(row, overReset ? std::nullopt : before);
        co_await sync->enqueueUpsert(kRemoteTable, row.id, written.upload,
                                     [check, fresh, after = written.row](Connection& c) {
                                       // Both checks run in the unit that writes and ahead of the
                                       // insert, so nothing can change between them and the write,
                                       // and a failed check leaves the row untouched.
                                       check.require(c, kTypeWrite);
                                       fresh.requireUnmoved(c);
                                       c.insertOrUpdate(after);
                                     });
      });
}

// Marks the live rows of the code as deleted instead of erasing them, so that the removal itself
// can be uploaded like any other change.
QCoro::Task<> OfflineAppointmentTypeRepository::resetToLibrary(QString code) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now().truncatedToSeconds();
  Database* db = &db_;
  SyncContract* sync = &sync_;
  // The closure is passed by value and lives in the frame of whileStoredRowHolds, which keeps its
  // captures valid while the attempt is suspended and for the next attempt.
  co_await whileStoredRowHolds([db, sync, check, code, now]() -> QCoro::Task<> {
    const auto rows = co_await db->run([code](Connection& c) { return liveOfCode(c, code); });
    std::vector<QueuedUpsert> queued;
    for (const AppointmentTypeRow& held : rows) {
      AppointmentTypeRow r = held;
      r.deleted = true;
      r.updatedAt = now;
      // The removal alone: what another desk changed of the type meanwhile stays.
      queued.push_back({withChangedColumns(payloadOf(r), payloadOf(held)), r.id});
    }
    // A code without live rows already stands as the library has it, so nothing is queued or
    // written.
    if (queued.empty()) co_return;
    // The right is checked first, then the rows are read again and compared whole: a changed
    // column, a row added under the code or one removed makes the attempt start over from its
    // read.
    co_await sync->enqueueUpserts(kRemoteTable, std::move(queued), [check, rows, code, now](Connection& c) {
      check.require(c, kTypeWrite);
      // The rows queued are the rows as they stand when the unit writes, or they are read again.
      if (liveOfCode(c, code) != rows) throw StoredRowChanged();
      for (const auto& r : rows) {
        // Just the id and the two changed columns are set, which matches the narrowed upload.
        AppointmentTypesCompanion change;
        change.id = r.id;
        change.deleted = true;
        change.updatedAt = now;
        c.update(change);
      }
    });
  });
}

// Builds the complete change first and writes it in the last step, so a row given up on the way is
// not half applied.
void OfflineAppointmentTypeRepository::applyRemote(Connection& c, const Json& row) {
  const PulledRowRules rules{kOfflineAppointmentTypeRepositoryTag, QStringLiteral("visit type")};
  const auto pulled = startPulledRow<AppointmentTypesTable>(c, row, rules);
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const auto color = pulledInt(row, "color", 0xFF6B7280LL, rules, pulled->id);
  const auto minutes = pulledInt(row, "default_minutes", 30, rules, pulled->id);
  const auto sortOrder = pulledInt(row, "sort_order", 0, rules, pulled->id);
  // One number without a usable value drops the whole row rather than storing a type with a
  // made-up colour, length or position.
  if (!color || !minutes || !sortOrder) return;
  // A created_at that is missing or cannot be parsed falls back to the stored creation time, and
  // for a type not stored yet to the pulled updated_at.
  const auto created = SyncDate::parse(row.contains("created_at") ? row["created_at"] : Json());
  AppointmentTypesCompanion change = AppointmentTypesCompanion::insert(
      pulled->id, jsonString(row, "code"), created.value_or(stored ? stored->createdAt : pulled->updatedAt),
      jsonString(row, "clinic_id"), pulled->updatedAt);
  // Goes through the enum and back, so that the column gets the code of an AppointmentKind and not
  // the raw pulled text.
  change.kind = qiv::code(fromCode<AppointmentKind>(jsonString(row, "kind")));
  change.nameEn = jsonString(row, "name_en");
  change.nameFa = jsonString(row, "name_fa");
  change.color = *color;
  change.defaultMinutes = *minutes;
  change.suggestInterview = jsonFlag(row, "suggest_interview");
  change.builtIn = jsonFlag(row, "built_in");
  // Unlike the other flags, this one is given a default of true: a row that lacks it yields an
  // active type.
  change.active = jsonFlag(row, "active", true);
  change.sortOrder = *sortOrder;
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
