/*
 * Keeps the record of each recurring series locally and queues its changes for upload. Both
 * writing methods read the stored row through overFreshRow, reduce the payload to the changed
 * columns, and store the row inside the enqueueUpsert callback after checking the right and that
 * the row has not moved. Deleting only marks the row, and getSeries hides marked rows. Pulled rows
 * come in through applyRemote, registered in the constructor.
 */
#include "data/appointments/offline_appointment_series_repository.h"

#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/appointment_series_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {

namespace {

const QString kOfflineAppointmentSeriesRepositoryTag = QStringLiteral("Appointments");
constexpr Capability kSeriesWrite = Capability::schedulingWrite;

// The whole row, as the backend keeps it (a delete sends it too, with "deleted" true).
Json seriesPayload(const AppointmentSeriesRow& r) {
  Json p = Json::object();
  p["id"] = r.id;
  p["patient_id"] = r.patientId;
  p["operatory_id"] = r.operatoryId;
  p["provider_id"] = jsonOpt(r.providerId);
  p["frequency"] = r.frequency;
  p["recur_interval"] = r.recurInterval;
  p["occurrence_count"] = r.occurrenceCount;
  p["start_date"] = SyncDate::toIso(r.startDate);
  p["duration_minutes"] = r.durationMinutes;
  p["notes"] = jsonOpt(r.notes);
  p["clinic_id"] = r.clinicId;
  p["created_at"] = SyncDate::toIso(r.createdAt);
  p["updated_at"] = SyncDate::toIso(r.updatedAt);
  p["deleted"] = r.deleted;
  return p;
}

// The clinic, update time and deleted flag stay behind in the row, so callers of getSeries do not
// see them. The counts are narrowed to int here.
AppointmentSeries toSeries(const AppointmentSeriesRow& r) {
  return {.id = r.id,
          .patientId = r.patientId,
          .operatoryId = r.operatoryId,
          .providerId = r.providerId,
          .frequency = r.frequency,
          .recurInterval = int(r.recurInterval),
          .occurrenceCount = int(r.occurrenceCount),
          .startDate = r.startDate,
          .durationMinutes = int(r.durationMinutes),
          .notes = r.notes,
          .createdAt = r.createdAt};
}

}  // namespace

OfflineAppointmentSeriesRepository::OfflineAppointmentSeriesRepository(Database& db, SyncContract& sync,
                                                                       ClinicSession& session, Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineAppointmentSeriesRepository::applyRemote));
}

// The entity is turned into a complete row before the fresh read, so the same values feed the
// payload and the table.
QCoro::Task<> OfflineAppointmentSeriesRepository::createSeries(AppointmentSeries s) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now();
  // Frequency is normalized and the times are cut to whole seconds before anything is compared or
  // stored, so a start at 09:00:00.400 is kept as 09:00:00 both locally and in the upload.
  AppointmentSeriesRow row{.id = s.id,
                           .patientId = s.patientId,
                           .operatoryId = s.operatoryId,
                           .providerId = s.providerId,
                           .frequency = SeriesFrequency::normalize(s.frequency),
                           .recurInterval = s.recurInterval,
                           .occurrenceCount = s.occurrenceCount,
                           .startDate = s.startDate.truncatedToSeconds(),
                           .durationMinutes = s.durationMinutes,
                           .notes = s.notes,
                           .clinicId = session_.clinicId,
                           .createdAt = s.createdAt.truncatedToSeconds(),
                           .updatedAt = now.truncatedToSeconds(),
                           .deleted = false};
  SyncContract* sync = &sync_;
  co_await overFreshRow<AppointmentSeriesTable>(
      db_, row.id, [sync, check, row](const FreshRow<AppointmentSeriesTable>& fresh) -> QCoro::Task<> {
        // Empty for a new series; withChangedColumns then gets nullopt as its base rather than an
        // empty row.
        const auto& stored = fresh.row;
        // Over a stored series only the columns this save changes go up.
        Json upload =
            withChangedColumns(seriesPayload(row), stored ? std::optional(seriesPayload(*stored)) : std::nullopt);
        co_await sync->enqueueUpsert(kRemoteTable, row.id, std::move(upload), [check, row, fresh](Connection& c) {
          check.require(c, kSeriesWrite, row.patientId);
          fresh.requireUnmoved(c);
          // Saving a series over one that belongs to another patient touches both, so the right is
          // needed for the old patient as well. Moving it from patient A to patient B checks B
          // first, then A.
          if (fresh.row && fresh.row->patientId != row.patientId) check.require(c, kSeriesWrite, fresh.row->patientId);
          // Writes every column with deleted false, so saving over a removed series with the same
          // id makes it live again.
          c.insertOrUpdate(row);
        });
      });
}

// A removed series answers nullopt, the same as an unknown id.
QCoro::Task<std::optional<AppointmentSeries>> OfflineAppointmentSeriesRepository::getSeries(QString id) {
  co_return co_await db_.run([id](Connection& c) -> std::optional<AppointmentSeries> {
    const auto row = c.selectOne<AppointmentSeriesTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {id});
    if (!row) return std::nullopt;
    return toSeries(*row);
  });
}

QCoro::Task<> OfflineAppointmentSeriesRepository::deleteSeries(QString id) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now().truncatedToSeconds();
  SyncContract* sync = &sync_;
  co_await overFreshRow<AppointmentSeriesTable>(
      db_, id, [sync, check, now](const FreshRow<AppointmentSeriesTable>& fresh) -> QCoro::Task<> {
        // Returns before the enqueue, so an unknown id queues no upload either. A series already
        // marked deleted does have a row and goes through the write again.
        if (!fresh.row) co_return;
        // Differs from the stored row in the flag and the update time alone, which is what lets
        // the comparison below leave the other columns out.
        AppointmentSeriesRow after = *fresh.row;
        after.deleted = true;
        after.updatedAt = now;
        // The removal goes up as the one column it changes, over the row as it
        // stands when the unit writes, or it is read again.
        co_await sync->enqueueUpsert(kRemoteTable, fresh.id,
                                     withChangedColumns(seriesPayload(after), seriesPayload(*fresh.row)),
                                     [check, fresh, after](Connection& c) {
                                       check.require(c, kSeriesWrite, after.patientId);
                                       fresh.requireUnmoved(c);
                                       // A partial update by id; the remaining columns are not
                                       // named and keep their stored values.
                                       AppointmentSeriesCompanion change;
                                       change.id = after.id;
                                       change.deleted = true;
                                       change.updatedAt = after.updatedAt;
                                       c.update(change);
                                     });
      });
}

// Gives callers outside this class the same payload builder that the writes use, so the two cannot
// drift apart.
Json OfflineAppointmentSeriesRepository::wirePayload(const AppointmentSeriesRow& row) { return seriesPayload(row); }

void OfflineAppointmentSeriesRepository::applyRemote(Connection& c, const Json& row) {
  // A missing start is never filled in with this device's time either: it would move the series.
  const PulledRowRules rules{kOfflineAppointmentSeriesRepositoryTag, QStringLiteral("series"), {"start_date"}};
  // Nothing comes back when the row is not to be applied, and the stored series then stays
  // unchanged.
  const auto pulled = startPulledRow<AppointmentSeriesTable>(c, row, rules);
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // The fallbacks are an interval of 1, a count of 1 and 60 minutes.
  const auto interval = pulledInt(row, "recur_interval", 1, rules, pulled->id);
  const auto count = pulledInt(row, "occurrence_count", 1, rules, pulled->id);
  const auto minutes = pulledInt(row, "duration_minutes", 60, rules, pulled->id);
  // One number without a usable result rejects the whole row, so a series is not stored with some
  // columns new and others unknown.
  if (!interval || !count || !minutes) return;
  const auto created = SyncDate::parse(row.contains("created_at") ? row["created_at"] : Json());
  // The start time is read with the stored row at hand, and the creation time falls back to the
  // stored one, then to the pulled update time.
  AppointmentSeriesCompanion change = AppointmentSeriesCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), jsonString(row, "operatory_id"),
      pulledTime(row, "start_date", stored, &AppointmentSeriesRow::startDate), jsonString(row, "clinic_id"),
      created.value_or(stored ? stored->createdAt : pulled->updatedAt), pulled->updatedAt);
  change.providerId = jsonOptString(row, "provider_id");
  change.notes = jsonOptString(row, "notes");
  // Normalized on the way in as in createSeries, so rows from both paths hold the same set of
  // frequency values.
  change.frequency = SeriesFrequency::normalize(jsonOptString(row, "frequency"));
  change.recurInterval = *interval;
  change.occurrenceCount = *count;
  change.durationMinutes = *minutes;
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
