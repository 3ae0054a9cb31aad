/*
 * Keeps radiograph mounts in the local database and hands each change to the sync queue together
 * with its local write. Reads run a query on a Connection and turn rows into entities, leaving out
 * rows flagged as deleted. saveMount and saveMountEdit meet in write, which, like deleteMount,
 * works from a freshly read row and checks inside the final callback that this row has not moved
 * and that the member may change the patient's images. Rows from the server arrive through
 * applyRemote, which the constructor registers for the table. Deleting sets a flag and keeps the
 * row.
 */
#include "data/imaging/offline_radiograph_mount_repository.h"

#include "core/errors/app_exception.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/radiograph_mounts_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {
namespace {

const QString kMounts = QString::fromLatin1(RadiographMountRepository::kRemoteTable);

// Finds the row whether or not it is deleted, so a caller that wants live mounts has to look at
// the flag itself.
std::optional<RadiographMountRow> storedMount(Connection& c, const QString& id) {
  return c.selectOne<RadiographMountsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// An unknown id and a deleted mount give the same empty answer.
std::optional<RadiographMount> liveMount(Connection& c, const QString& id) {
  const auto row = storedMount(c, id);
  if (!row || row->deleted) return std::nullopt;
  return OfflineRadiographMountRepository::toEntity(*row);
}

std::vector<RadiographMount> liveMounts(Connection& c, const QString& patientId) {
  std::vector<RadiographMount> out;
  for (const auto& row : c.selectRows<RadiographMountsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {patientId}))
    out.push_back(OfflineRadiographMountRepository::toEntity(row));
  return out;
}

// Every column of the row: a mount is always written whole.
RadiographMountsCompanion wholeRow(const RadiographMountRow& r) {
  // A column left unset in a change set is not written, so the three that insert does not take are
  // set by hand. A new column of the table has to be added here too, or deleteMount would not
  // write it.
  RadiographMountsCompanion c =
      RadiographMountsCompanion::insert(r.id, r.patientId, r.templateId, r.createdAt, r.clinicId, r.updatedAt);
  c.name = r.name;
  c.slots = r.slots;
  c.deleted = r.deleted;
  return c;
}

}  // namespace

OfflineRadiographMountRepository::OfflineRadiographMountRepository(Database& db, SyncContract& sync,
                                                                   ClinicSession& session, Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // applyRemote is static, so the handler keeps no pointer to this repository.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kMounts, &OfflineRadiographMountRepository::applyRemote));
}

// The clinic and the deleted flag have no place in the entity. Callers that must hide deleted
// mounts filter them before converting.
RadiographMount OfflineRadiographMountRepository::toEntity(const RadiographMountRow& row) {
  return RadiographMount{.id = row.id,
                         .patientId = row.patientId,
                         .templateId = row.templateId,
                         .name = row.name,
                         .slotMap = RadiographMount::decodeSlots(row.slots),
                         .createdAt = row.createdAt,
                         .updatedAt = row.updatedAt};
}

Json OfflineRadiographMountRepository::payloadOf(const RadiographMountRow& row) { return row.toWire(); }

QCoro::Task<std::optional<RadiographMount>> OfflineRadiographMountRepository::getMount(QString id) {
  co_return co_await db_.run([id](Connection& c) { return liveMount(c, id); });
}

std::unique_ptr<ValueWatch<WatchedMount>> OfflineRadiographMountRepository::watchMount(QString id) {
  return std::make_unique<WatchedQuery<WatchedMount>>(db_, QSet<QString>{kMounts}, [id](Connection& c) {
    WatchedMount next;
    try {
      // A failed read becomes a value with an error text and no mount, so the watcher hears of it
      // instead of the exception leaving the query.
      next.mount = liveMount(c, id);
    } catch (const std::exception& e) {
      next.error = errorText(e);
    }
    return next;
  });
}

QCoro::Task<QList<RadiographMount>> OfflineRadiographMountRepository::getMountsForPatient(QString patientId) {
  const auto mounts = co_await db_.run([patientId](Connection& c) { return liveMounts(c, patientId); });
  co_return QList<RadiographMount>(mounts.begin(), mounts.end());
}

std::unique_ptr<ValueWatch<Watched<RadiographMount>>> OfflineRadiographMountRepository::watchMountsForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<Watched<RadiographMount>>>(db_, QSet<QString>{kMounts},
                                                                  [patientId](Connection& c) {
                                                                    Watched<RadiographMount> next;
                                                                    try {
                                                                      next.rows = liveMounts(c, patientId);
                                                                    } catch (const std::exception& e) {
                                                                      next.error = errorText(e);
                                                                    }
                                                                    return next;
                                                                  });
}

// The clinic comes from the session and the stamp from the clock; the mount's own updatedAt is
// ignored. Because deleted is false, a plain save over a deleted row makes the mount live again.
RadiographMountRow OfflineRadiographMountRepository::rowOf(const RadiographMount& mount) const {
  return RadiographMountRow{.id = mount.id,
                            .patientId = mount.patientId,
                            .templateId = mount.templateId,
                            .name = mount.name,
                            .slots = RadiographMount::encodeSlots(mount.slotMap),
                            .createdAt = mount.createdAt,
                            .clinicId = session_.clinicId,
                            .updatedAt = SyncClock::now().truncatedToSeconds(),
                            .deleted = false};
}

// With no opened copy there is nothing to merge against, so the mount's values replace the stored
// ones, even those changed since the caller read them.
QCoro::Task<> OfflineRadiographMountRepository::saveMount(RadiographMount mount) {
  co_await write(rowOf(mount), std::nullopt);
}

// Both copies pass through rowOf and so get the same clinic and deleted flag, which therefore
// cannot look like something the editor changed.
QCoro::Task<> OfflineRadiographMountRepository::saveMountEdit(RadiographMount edited, RadiographMount opened) {
  co_await write(rowOf(edited), rowOf(opened));
}

QCoro::Task<> OfflineRadiographMountRepository::write(RadiographMountRow edited,
                                                      std::optional<RadiographMountRow> opened) {
  // Stands ahead of the first read, so a refused save ends before any work is done or queued.
  sync_.assertCanWrite(kMounts);
  const WriteCheck check = permissions_.writeCheck();
  // The callbacks copy this pointer instead of capturing the repository; the SyncContract has to
  // outlive the write.
  SyncContract* sync = &sync_;
  co_await overFreshRow<RadiographMountsTable>(
      db_, edited.id, [sync, check, edited, opened](const FreshRow<RadiographMountsTable>& fresh) -> QCoro::Task<> {
        const std::optional<Json> was = fresh.row ? std::optional(payloadOf(*fresh.row)) : std::nullopt;
        // An editor's save keeps what another device changed of the mount since
        // the editor read it, slot by slot; every save names the columns it changes.
        Json wire = payloadOf(edited);
        // Needs both the editor's starting copy and a stored row. A first save, or an edit of a
        // mount that is no longer stored, goes out as given.
        if (opened && was) wire = fresh.edit(wire, payloadOf(*opened), *was);
        // The local change and the patient id are both taken from wire, after the merge. Building
        // them from edited would let the table and the queued payload disagree.
        co_await sync->enqueueUpsert(kMounts, edited.id, withChangedColumns(wire, was),
                                     [check, fresh, change = RadiographMountsCompanion::fromWire(wire),
                                      patientId = jsonString(wire, "patient_id")](Connection& c) {
                                       // The payload was worked out from fresh, so it holds only
                                       // while the stored row is still that one. This comes before
                                       // anything is written.
                                       fresh.requireUnmoved(c);
                                       check.require(c, Capability::imagingWrite, patientId);
                                       // Moving a mount needs the right on both patients: with P1
                                       // stored and P2 in the payload, P2 is checked first and
                                       // then P1.
                                       if (fresh.row && fresh.row->patientId != patientId)
                                         check.require(c, Capability::imagingWrite, fresh.row->patientId);
                                       c.insertOrUpdate(change, fresh.row.has_value());
                                     });
      });
}

QCoro::Task<> OfflineRadiographMountRepository::deleteMount(QString id) {
  sync_.assertCanWrite(kMounts);
  const WriteCheck check = permissions_.writeCheck();
  SyncContract* sync = &sync_;
  co_await overFreshRow<RadiographMountsTable>(
      db_, id, [sync, check](const FreshRow<RadiographMountsTable>& fresh) -> QCoro::Task<> {
        // An unknown id ends quietly with nothing queued. A mount that is already deleted goes on
        // and gets a new stamp.
        if (!fresh.row) co_return;
        // Starting from the stored row means that just the flag and the stamp differ between the
        // two payloads compared below.
        RadiographMountRow after = *fresh.row;
        after.deleted = true;
        after.updatedAt = SyncClock::now().truncatedToSeconds();
        co_await sync->enqueueUpsert(kMounts, fresh.id, withChangedColumns(payloadOf(after), payloadOf(*fresh.row)),
                                     [check, fresh, after](Connection& c) {
                                       fresh.requireUnmoved(c);
                                       check.require(c, Capability::imagingWrite, after.patientId);
                                       c.update(wholeRow(after));
                                     });
      });
}

void OfflineRadiographMountRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<RadiographMountsTable>(c, row, {kTag, QStringLiteral("mount"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // A missing template falls back to free4. A missing clinic falls back to the stored row's, and
  // to an empty text when the mount is new here.
  RadiographMountsCompanion change = RadiographMountsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), jsonString(row, "template_id", QStringLiteral("free4")),
      pulledTime(row, "created_at", stored, &RadiographMountRow::createdAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  // A pulled row without a name clears the local one, since an empty optional is written as null.
  change.name = jsonOptString(row, "name");
  // Slots that do not read are stored as they came: the mount then reads without slots.
  change.slots = jsonString(row, "slots", QStringLiteral("{}"));
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
