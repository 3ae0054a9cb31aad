/*
 * Reads one patient's live alerts from the local table and turns each save, delete or restore into
 * a queued upload paired with a local write. Each write first looks at the stored row, so that the
 * upload can name just the columns that change. The closure handed to the sync contract then
 * repeats its checks on the database side, because a pull may change the row between the two
 * steps. Pulled rows take the opposite path, through a static handler that writes them straight to
 * the table and queues nothing.
 */
#include "data/alerts/offline_patient_alert_repository.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/patient_alerts_table.h"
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

// The pull handler, the watch and the queued uploads share this one name, so they cannot drift
// apart.
const QString kTable = QString::fromLatin1(PatientAlertRepository::kRemoteTable);
const QString kOfflinePatientAlertRepositoryTag = QStringLiteral("PatientAlerts");
constexpr Capability kWrite = Capability::patientRecordsWrite;

// Finds deleted rows too: a save over a deleted alert is then compared with that row, and its
// upload carries the return to live.
std::optional<PatientAlertRow> storedPatientAlert(Connection& c, const QString& id) {
  return c.selectOne<PatientAlertsTable>(QStringLiteral("WHERE id = ?"), {id});
}

}  // namespace

OfflinePatientAlertRepository::OfflinePatientAlertRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                             Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler is a static function and holds no pointer to this repository.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kTable, &OfflinePatientAlertRepository::applyRemote));
}

// Drops the deleted flag along with the clinic and the update time, so callers have to filter out
// deleted rows first, as liveAlerts does.
PatientAlert OfflinePatientAlertRepository::toEntity(const PatientAlertRow& row) {
  return PatientAlert{.id = row.id,
                      .patientId = row.patientId,
                      .label = row.label,
                      .severity = row.severity,
                      .createdAt = row.createdAt};
}

QList<PatientAlert> OfflinePatientAlertRepository::liveAlerts(Connection& c, const QString& patientId) {
  QList<PatientAlert> out;
  // Severity outranks age: a warning from last year (1) comes before an alert of another severity
  // made today (0). The id settles ties, so alerts made in the same second keep a steady order.
  for (const auto& row : c.selectRows<PatientAlertsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY CASE severity WHEN 'critical' THEN 2 "
                          "WHEN 'warning' THEN 1 ELSE 0 END DESC, created_at DESC, id"),
           {patientId}))
    out.append(toEntity(row));
  return out;
}

QCoro::Task<QList<PatientAlert>> OfflinePatientAlertRepository::getAlertsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return liveAlerts(c, patientId); });
}

std::unique_ptr<ValueWatch<Watched<PatientAlert>>> OfflinePatientAlertRepository::watchAlertsForPatient(
    QString patientId) {
  // A failed read becomes a value with an error and no rows, since rows are assigned only once the
  // whole read has succeeded. getAlertsForPatient instead lets the exception reach its caller.
  return std::make_unique<WatchedQuery<Watched<PatientAlert>>>(db_, QSet<QString>{kTable}, [patientId](Connection& c) {
    Watched<PatientAlert> next;
    try {
      const QList<PatientAlert> alerts = liveAlerts(c, patientId);
      next.rows.assign(alerts.begin(), alerts.end());
    } catch (const std::exception& e) {
      AppLogger::failure(kOfflinePatientAlertRepositoryTag, QStringLiteral("reading the alerts failed"), e);
      next.error = errorText(e);
    }
    return next;
  });
}

StagedUpsert OfflinePatientAlertRepository::stagedSave(const PatientAlert& alert, const QString& clinicId,
                                                       const WriteCheck& check,
                                                       const std::optional<PatientAlertRow>& stored) {
  // Fractions of a second are cut: 10:15:30.750 is kept as 10:15:30. With deleted set to false,
  // saving over a deleted alert makes it live again.
  PatientAlertRow row{.id = alert.id,
                      .patientId = alert.patientId,
                      .label = alert.label,
                      .severity = alert.severity,
                      .createdAt = alert.createdAt.truncatedToSeconds(),
                      .clinicId = clinicId,
                      .updatedAt = SyncClock::now().truncatedToSeconds(),
                      .deleted = false};
  return {{withChangedColumns(row.toWire(), stored ? std::optional(stored->toWire()) : std::nullopt), row.id, kTable},
          [check, row](Connection& c) {
            // Read inside the unit: a pull may have stored the alert meanwhile.
            const auto stored = storedPatientAlert(c, row.id);
            // The right below is checked for the new row's patient only, so without this test a
            // save could take over an alert that belongs to another patient.
            if (stored && stored->patientId != row.patientId) throw AlertMovedRefused();
            check.require(c, kWrite, row.patientId);
            c.insertOrUpdate(row);
          }};
}

QCoro::Task<> OfflinePatientAlertRepository::saveAlert(PatientAlert alert) {
  sync_.assertCanWrite(kTable);
  // This read serves only to work out the changed columns; the staged write reads the row again
  // before it decides anything.
  const auto stored = co_await db_.run([id = alert.id](Connection& c) { return storedPatientAlert(c, id); });
  StagedUpsert save = stagedSave(alert, session_.clinicId, permissions_.writeCheck(), stored);
  co_await sync_.enqueueUpsert(kTable, save.queued.rowId, std::move(save.queued.json), std::move(save.write));
}

QCoro::Task<> OfflinePatientAlertRepository::deleteAlert(QString id) {
  sync_.assertCanWrite(kTable);
  const WriteCheck check = permissions_.writeCheck();
  const auto stored = co_await db_.run([id](Connection& c) { return storedPatientAlert(c, id); });
  // An unknown id ends quietly with nothing queued. An alert already deleted goes through again
  // and gets a new update time.
  if (!stored) co_return;
  PatientAlertRow removed = *stored;
  removed.deleted = true;
  removed.updatedAt = SyncClock::now().truncatedToSeconds();
  co_await sync_.enqueueUpsert(
      kTable, id, withChangedColumns(removed.toWire(), stored->toWire()), [check, removed](Connection& c) {
        check.require(c, kWrite, removed.patientId);
        // Only these two columns are written, so a label or severity pulled since the read above
        // survives the deletion.
        PatientAlertsCompanion change;
        change.deleted = true;
        change.updatedAt = removed.updatedAt;
        // The right was checked for this patient: an alert moved by a pull meanwhile is not touched.
        if (c.updateWhere(change, QStringLiteral("id = ? AND patient_id = ?"), {removed.id, removed.patientId}) == 0)
          throw AlertMovedRefused();
      });
}

QCoro::Task<bool> OfflinePatientAlertRepository::restoreAlert(QString id) {
  sync_.assertCanWrite(kTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime at = SyncClock::now().truncatedToSeconds();
  SyncContract* sync = &sync_;
  // The edit is a coroutine lambda, which reads its captures through the closure object, so that
  // object has to live until the task ends.
  co_return co_await overFreshRow<PatientAlertsTable>(
      db_, id, [sync, check, id, at](const FreshRow<PatientAlertsTable>& fresh) -> QCoro::Task<bool> {
        const auto back = fresh.restored(at);
        // Nothing to restore: the caller gets false, and neither the queue nor the table is
        // touched.
        if (!back) co_return false;
        co_await sync->enqueueUpsert(kTable, id, back->upload, [check, fresh, after = back->row](Connection& c) {
          check.require(c, kWrite, after.patientId);
          // Has to come before the write, which puts back the whole row and not just the deleted
          // flag as deleteAlert does.
          fresh.requireUnmoved(c);
          c.insertOrUpdate(after);
        });
        co_return true;
      });
}

void OfflinePatientAlertRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<PatientAlertsTable>(c, row, {kOfflinePatientAlertRepositoryTag, QStringLiteral("alert")});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const auto createdAt = SyncDate::parse(row.contains("created_at") ? row["created_at"] : Json());
  // Gaps are filled in order: a missing creation time comes from the stored row, or from the
  // pulled update time if the alert is new here; a missing clinic comes from the stored row, or
  // else stays empty.
  PatientAlertsCompanion change = PatientAlertsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), jsonString(row, "label"),
      createdAt.value_or(stored ? stored->createdAt : pulled->updatedAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.severity = jsonOptString(row, "severity").value_or(QStringLiteral("warning"));
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
