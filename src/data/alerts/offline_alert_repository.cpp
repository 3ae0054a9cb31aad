/*
 * Keeps alerts and each user's read and dismissal receipts in the local database and queues every
 * local change for sync. Reads run on the database thread: they turn stored rows into domain
 * objects, dropping alerts of unknown kind and sorting the rest. A local write first checks the
 * write right, reads the stored row, then queues the columns that differ together with a callback
 * that replaces the local row. Pulled rows take the other path: handlers registered in the
 * constructor check their clinic and store them without queueing anything. Deletion is a flag on
 * the row, so reads meant for the user filter on it, while lookups by id do not.
 */
#include "data/alerts/offline_alert_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/alert_receipts_table.h"
#include "data/local/tables/alerts_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <algorithm>

namespace qiv {
namespace {

const QString kAlerts = QString::fromLatin1(AlertRepository::kRemoteTable);
const QString kReceipts = QString::fromLatin1(AlertRepository::kReceiptsTable);
const QString kOfflineAlertRepositoryTag = QStringLiteral("Alerts");
const QString kById = QStringLiteral("WHERE id = ?");

// Write stamps come from the sync clock in whole seconds, the same precision rowOf gives raise and
// resolve times.
DateTime stamp() { return SyncClock::now().truncatedToSeconds(); }

// Every column written, the empty ones included: a row's null fields would
// otherwise keep what is stored (a resolved alert would stay resolved).
// `stored` false, for a pulled row whose start read no local row, skips the
// delete.
template <typename Table>
void replaceRow(Connection& c, const typename Table::Row& row, bool stored = true) {
  // The old row has to go before the insert, since both carry the same id.
  if (stored) c.deleteWhere<Table>(QStringLiteral("id = ?"), {row.id});
  c.insert(row);
}

// Finds deleted rows as well, so a caller that cares must look at the flag itself.
std::optional<AlertRow> storedAlert(Connection& c, const QString& id) {
  return c.selectOne<AlertRowsTable>(kById, {id});
}

std::optional<AlertReceiptRow> storedReceipt(Connection& c, const QString& id) {
  return c.selectOne<AlertReceiptsTable>(kById, {id});
}

// Whether a receipt time counts for the alert's current raising: a missing
// alert (deleted rows count as present) cannot have been raised again.
bool countsForCurrentRaising(Connection& c, const std::optional<DateTime>& time, const QString& alertId) {
  // A receipt with no time, such as one whose alert was dismissed but has no read time, counts for
  // nothing.
  if (!time) return false;
  const auto alert = storedAlert(c, alertId);
  if (!alert) return true;
  // The bound is inclusive. With an alert raised at 10:00:00 and a grace of, say, five seconds, a
  // read at 09:59:55 still counts and one at 09:59:54 belongs to an earlier raising.
  return !time->isBefore(alert->raisedAt.subtract(AlertRepository::kReceiptGrace));
}

// The receipt as stored, and whether its read time counts for the alert's raising.
struct ReceiptLook {
  std::optional<AlertReceiptRow> row;
  // True implies that row is set and holds a read time; dismiss dereferences both on the strength
  // of this.
  bool readCounts = false;
};

// A receipt's id is derived from the alert and the user, so one lookup by id finds the pair's
// receipt without a search. The row is returned even when its read time does not count, because
// callers carry over its other fields.
ReceiptLook lookUpReceipt(Connection& c, const QString& alertId, const QString& userId) {
  ReceiptLook look;
  look.row = storedReceipt(c, AlertReceipt::receiptId(alertId, userId));
  // The order of the tests matters: the row must be known to exist before its fields are read, and
  // the alert is looked up last, when a live receipt was found.
  look.readCounts = look.row && !look.row->deleted && countsForCurrentRaising(c, look.row->readAt, alertId);
  return look;
}

QList<Alert> sortedAlerts(const std::vector<AlertRow>& rows) {
  QList<Alert> out;
  out.reserve(qsizetype(rows.size()));
  // A row whose kind the catalog does not know gives no alert and is left out of the list, but
  // stays in the table.
  for (const AlertRow& row : rows)
    if (auto alert = OfflineAlertRepository::toAlert(row)) out.append(std::move(*alert));
  std::sort(out.begin(), out.end(), &Alert::lessThan);
  return out;
}

// The clinic of a pulled row: its own, else the signed-in one. None for a row
// of another clinic, which is dropped.
std::optional<QString> pulledClinic(const Json& row, const QString& signedInClinic, const QString& id) {
  // A missing and an empty clinic are treated alike. With nobody's clinic signed in, a row that
  // names its own clinic keeps it instead of being dropped.
  const auto own = jsonOptString(row, "clinic_id");
  if (!own || own->isEmpty()) return signedInClinic;
  if (!signedInClinic.isEmpty() && *own != signedInClinic) {
    AppLogger::info(kOfflineAlertRepositoryTag, QStringLiteral("pulled row %1 of another clinic dropped").arg(id));
    return std::nullopt;
  }
  return own;
}

// An absent key is handed to the parser as a JSON null, so it gives the same result as an explicit
// null.
std::optional<DateTime> pulledTimeOf(const Json& row, const char* key) {
  return SyncDate::parse(row.contains(key) ? row[key] : Json());
}

}  // namespace

Json decodeAlertArgs(const QString& text) { return jsonObjectOrEmpty(text); }

OfflineAlertRepository::OfflineAlertRepository(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session) {
  // The handlers run on the database thread; the session's clinic changes
  // only while the sync engine is stopped, so reading it there is safe.
  ClinicSession* s = &session_;
  // The handlers capture the session pointer and call static methods, so they do not depend on
  // this repository staying alive, but the session must outlive them. The clinic is read for each
  // row, not once at registration.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      kAlerts, [s](Connection& c, const Json& row) { applyRemote(c, row, s->clinicId); }));
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      kReceipts, [s](Connection& c, const Json& row) { applyRemoteReceipt(c, row, s->clinicId); }));
}

std::optional<Alert> OfflineAlertRepository::toAlert(const AlertRow& row) {
  // Every other field converts as it stands; the kind is the one that can make a stored row
  // unusable.
  const auto kind = AlertCatalog::kindOf(row.kind);
  if (!kind) return std::nullopt;
  return Alert{.id = row.id,
               .kind = *kind,
               .dedupeKey = row.dedupeKey,
               .entityId = row.entityId,
               .patientId = row.patientId,
               .label = row.label,
               .args = decodeAlertArgs(row.argsJson),
               .raisedAt = row.raisedAt,
               .resolvedAt = row.resolvedAt};
}

AlertReceipt OfflineAlertRepository::toReceipt(const AlertReceiptRow& row) {
  return AlertReceipt{
      .alertId = row.alertId, .userId = row.userId, .readAt = row.readAt, .dismissedAt = row.dismissedAt};
}

// Resolved alerts are included here, unlike in watchAlerts, which leaves them out.
QCoro::Task<QList<Alert>> OfflineAlertRepository::getAlerts() {
  co_return co_await db_.run(
      [](Connection& c) { return sortedAlerts(c.selectRows<AlertRowsTable>(QStringLiteral("WHERE deleted = 0"))); });
}

// Watches the alerts table alone: a change to a receipt does not rerun this query.
std::unique_ptr<ValueWatch<QList<Alert>>> OfflineAlertRepository::watchAlerts() {
  return std::make_unique<WatchedQuery<QList<Alert>>>(db_, QSet<QString>{kAlerts}, [](Connection& c) {
    return sortedAlerts(c.selectRows<AlertRowsTable>(QStringLiteral("WHERE deleted = 0 AND resolved_at IS NULL")));
  });
}

// Builds a live row of the signed-in clinic, so saving an alert whose id is stored as deleted
// brings it back. Arguments that are not a JSON object are stored as an empty one, which keeps the
// column readable by decodeAlertArgs.
AlertRow OfflineAlertRepository::rowOf(const Alert& alert, const DateTime& stamped) const {
  return AlertRow{.id = alert.id,
                  .kind = alert.spec().codeText(),
                  .dedupeKey = alert.dedupeKey,
                  .entityId = alert.entityId,
                  .patientId = alert.patientId,
                  .label = alert.label,
                  .argsJson = toJsonText(alert.args.is_object() ? alert.args : Json::object()),
                  .raisedAt = alert.raisedAt.truncatedToSeconds(),
                  .resolvedAt = alert.resolvedAt ? std::optional(alert.resolvedAt->truncatedToSeconds()) : std::nullopt,
                  .clinicId = session_.clinicId,
                  .updatedAt = stamped,
                  .deleted = false};
}

// Shared by save, saveAll and resolveAll, which check the write right first; this method does not.
QCoro::Task<> OfflineAlertRepository::writeAlerts(std::vector<AlertRow> rows) {
  if (rows.empty()) co_return;
  // An alert this device holds (raised again, resolved) goes naming what
  // changes of it; a new one whole.
  QStringList ids;
  for (const AlertRow& row : rows) ids.append(row.id);
  // The stored rows must be read before the callback below replaces them, or there would be
  // nothing to compare against.
  const auto stored = co_await db_.run([ids](Connection& c) {
    QHash<QString, Json> held;
    for (const QString& id : ids)
      if (const auto row = storedAlert(c, id)) held.insert(id, row->toWire());
    return held;
  });
  std::vector<QueuedUpsert> queued;
  queued.reserve(rows.size());
  for (const AlertRow& row : rows) {
    const auto was = stored.constFind(row.id);
    queued.push_back(
        {withChangedColumns(row.toWire(), was != stored.constEnd() ? std::optional(*was) : std::nullopt), row.id});
  }
  // The wire forms are complete by now, so the rows themselves can move into the callback.
  co_await sync_.enqueueUpserts(kAlerts, std::move(queued), [rows = std::move(rows)](Connection& c) {
    for (const AlertRow& row : rows) replaceRow<AlertRowsTable>(c, row);
  });
}

QCoro::Task<> OfflineAlertRepository::save(Alert alert) {
  sync_.assertCanWrite(kAlerts);
  co_await writeAlerts({rowOf(alert, stamp())});
}

QCoro::Task<> OfflineAlertRepository::saveAll(QList<Alert> alerts) {
  sync_.assertCanWrite(kAlerts);
  // One stamp for the whole batch, so its rows share the same update time.
  const DateTime now = stamp();
  std::vector<AlertRow> rows;
  rows.reserve(size_t(alerts.size()));
  for (const Alert& alert : alerts) rows.push_back(rowOf(alert, now));
  co_await writeAlerts(std::move(rows));
}

QCoro::Task<> OfflineAlertRepository::resolve(QString id, DateTime at) {
  sync_.assertCanWrite(kAlerts);
  const auto stored = co_await db_.run([id](Connection& c) { return storedAlert(c, id); });
  // An alert already resolved keeps its first resolve time, and nothing is queued for it.
  if (!stored || stored->resolvedAt) co_return;
  AlertRow resolved = *stored;
  resolved.resolvedAt = at.truncatedToSeconds();
  resolved.updatedAt = stamp();
  co_await sync_.enqueueUpsert(kAlerts, id, withChangedColumns(resolved.toWire(), stored->toWire()),
                               [resolved](Connection& c) { replaceRow<AlertRowsTable>(c, resolved); });
}

QCoro::Task<> OfflineAlertRepository::resolveAll(QStringList ids, DateTime at) {
  sync_.assertCanWrite(kAlerts);
  if (ids.isEmpty()) co_return;
  // Unknown ids and alerts already resolved drop out here. If none is left, writeAlerts returns
  // without queueing.
  auto rows = co_await db_.run([ids](Connection& c) {
    std::vector<AlertRow> open;
    for (const QString& id : ids)
      if (auto row = storedAlert(c, id); row && !row->resolvedAt) open.push_back(std::move(*row));
    return open;
  });
  const DateTime now = stamp();
  for (AlertRow& row : rows) {
    row.resolvedAt = at.truncatedToSeconds();
    row.updatedAt = now;
  }
  co_await writeAlerts(std::move(rows));
}

// Marks old resolved alerts and their live receipts as deleted and returns how many alerts it
// marked. Both write rights are checked up front, because each unit touches both tables.
QCoro::Task<int> OfflineAlertRepository::purgeResolvedBefore(DateTime cutoff) {
  sync_.assertCanWrite(kAlerts);
  sync_.assertCanWrite(kReceipts);
  struct Doomed {
    AlertRow alert;
    std::vector<AlertReceiptRow> receipts;
  };
  // Cut to whole seconds and compared strictly: for a cutoff of 12:00:00.7, an alert resolved at
  // 11:59:59 goes and one resolved at 12:00:00 stays.
  const DateTime before = cutoff.truncatedToSeconds();
  const auto doomed = co_await db_.run([before](Connection& c) {
    std::vector<Doomed> out;
    for (AlertRow& row : c.selectRows<AlertRowsTable>(
             QStringLiteral("WHERE deleted = 0 AND resolved_at IS NOT NULL AND resolved_at < ?"),
             {before.secondsSinceEpoch()})) {
      // The receipts are read before the row is moved on the next line, since the query needs its
      // id.
      auto receipts = c.selectRows<AlertReceiptsTable>(QStringLiteral("WHERE alert_id = ? AND deleted = 0"), {row.id});
      out.push_back({std::move(row), std::move(receipts)});
    }
    return out;
  });
  if (doomed.empty()) co_return 0;
  const DateTime now = stamp();
  // Each alert goes with its receipts in one unit: a receipt never outlives
  // its alert on the way to the backend.
  for (const Doomed& d : doomed) {
    // Changes are made on copies, so that d keeps the stored state the changed columns are worked
    // out from.
    AlertRow alert = d.alert;
    alert.updatedAt = now;
    alert.deleted = true;
    std::vector<QueuedUpsert> queued{{withChangedColumns(alert.toWire(), d.alert.toWire()), alert.id}};
    std::vector<AlertReceiptRow> receipts = d.receipts;
    for (size_t i = 0; i < receipts.size(); ++i) {
      AlertReceiptRow& r = receipts[i];
      r.updatedAt = now;
      r.deleted = true;
      // The unit is queued under the alerts table, so each receipt has to name its own.
      queued.push_back({withChangedColumns(r.toWire(), d.receipts[i].toWire()), r.id, kReceipts});
    }
    // Units are awaited one by one. If the pass stops partway, the alerts not yet reached still
    // have deleted = 0, and the next purge finds them.
    co_await sync_.enqueueUpserts(kAlerts, std::move(queued), [alert, receipts](Connection& c) {
      replaceRow<AlertRowsTable>(c, alert);
      for (const AlertReceiptRow& r : receipts) replaceRow<AlertReceiptsTable>(c, r);
    });
  }
  co_return int(doomed.size());
}

// Gives the user's live receipts as stored, including those whose read time predates the alert's
// current raising; that test is not applied here.
std::unique_ptr<ValueWatch<QList<AlertReceipt>>> OfflineAlertRepository::watchReceipts(QString userId) {
  return std::make_unique<WatchedQuery<QList<AlertReceipt>>>(db_, QSet<QString>{kReceipts}, [userId](Connection& c) {
    QList<AlertReceipt> out;
    for (const auto& row :
         c.selectRows<AlertReceiptsTable>(QStringLiteral("WHERE user_id = ? AND deleted = 0 ORDER BY id"), {userId}))
      out.append(toReceipt(row));
    return out;
  });
}

// Both times are written as given, and an empty one clears what was stored. A caller changing one
// of them must therefore pass the other along.
QCoro::Task<> OfflineAlertRepository::writeReceipt(QString alertId, QString userId, std::optional<DateTime> readAt,
                                                   std::optional<DateTime> dismissedAt) {
  sync_.assertCanWrite(kReceipts);
  const AlertReceiptRow row{.id = AlertReceipt::receiptId(alertId, userId),
                            .alertId = alertId,
                            .userId = userId,
                            .readAt = readAt,
                            .dismissedAt = dismissedAt,
                            .clinicId = session_.clinicId,
                            .updatedAt = stamp(),
                            .deleted = false};
  // A receipt this device holds goes naming what changes of it.
  const auto held = co_await db_.run([id = row.id](Connection& c) { return storedReceipt(c, id); });
  co_await sync_.enqueueUpsert(kReceipts, row.id,
                               withChangedColumns(row.toWire(), held ? std::optional(held->toWire()) : std::nullopt),
                               [row](Connection& c) { replaceRow<AlertReceiptsTable>(c, row); });
}

QCoro::Task<> OfflineAlertRepository::markRead(QStringList alertIds, QString userId) {
  if (userId.isEmpty()) co_return;
  for (const QString& alertId : alertIds) {
    const ReceiptLook look =
        co_await db_.run([alertId, userId](Connection& c) { return lookUpReceipt(c, alertId, userId); });
    // A read that already counts keeps its time and queues nothing, so marking the same alert
    // twice is harmless.
    if (look.readCounts) continue;
    // The stored dismissal time goes along unchanged.
    co_await writeReceipt(alertId, userId, stamp(), look.row ? look.row->dismissedAt : std::nullopt);
  }
}

QCoro::Task<> OfflineAlertRepository::dismiss(QString alertId, QString userId) {
  if (userId.isEmpty()) co_return;
  const ReceiptLook look =
      co_await db_.run([alertId, userId](Connection& c) { return lookUpReceipt(c, alertId, userId); });
  const DateTime now = stamp();
  // Dismissing also marks as read. With an alert raised again at 10:00 and a grace well under an
  // hour, a read at 09:00 is replaced by the dismissal time, while a read at 10:10 is kept.
  co_await writeReceipt(alertId, userId, look.readCounts ? look.row->readAt : std::optional(now), now);
}

QCoro::Task<> OfflineAlertRepository::undismiss(QString alertId, QString userId) {
  if (userId.isEmpty()) co_return;
  const auto stored =
      co_await db_.run([id = AlertReceipt::receiptId(alertId, userId)](Connection& c) { return storedReceipt(c, id); });
  // Without a receipt there is no dismissal to take back, so none is created.
  if (!stored) co_return;
  co_await writeReceipt(alertId, userId, stored->readAt, std::nullopt);
}

// Stores one pulled alert. A row that startPulledRow turns down, or one of another clinic, leaves
// the table untouched.
void OfflineAlertRepository::applyRemote(Connection& c, const Json& row, const QString& signedInClinic) {
  const auto pulled = startPulledRow<AlertRowsTable>(c, row, {kOfflineAlertRepositoryTag, QStringLiteral("alert")});
  if (!pulled) return;
  const auto clinic = pulledClinic(row, signedInClinic, pulled->id);
  if (!clinic) return;
  const auto& stored = pulled->stored;
  // An unreadable raise time keeps the stored one: a fresh one would
  // announce the alert again.
  DateTime raisedAt = Clock::now().truncatedToSeconds();
  // The row's own time wins, then the stored one; the present time is left for a row that has
  // neither.
  if (auto own = pulledTimeOf(row, "raised_at")) raisedAt = *own;
  else if (stored) raisedAt = stored->raisedAt;
  // Falling back to the row's id keeps two alerts without a key from sharing one.
  const QString dedupeKey = jsonOptString(row, "dedupe_key").value_or(pulled->id);
  // The kind is stored as received, even when unknown; toAlert filters it at reading time.
  const AlertRow next{.id = pulled->id,
                      .kind = jsonString(row, "kind"),
                      .dedupeKey = dedupeKey,
                      .entityId = jsonOptString(row, "entity_id"),
                      .patientId = jsonOptString(row, "patient_id"),
                      .label = jsonString(row, "label"),
                      .argsJson = jsonOptString(row, "args_json").value_or(QStringLiteral("{}")),
                      .raisedAt = raisedAt,
                      .resolvedAt = pulledTimeOf(row, "resolved_at"),
                      .clinicId = *clinic,
                      .updatedAt = pulled->updatedAt,
                      .deleted = jsonFlag(row, "deleted")};
  replaceRow<AlertRowsTable>(c, next, pulled->stored.has_value());
  // Reached only once the row has been stored, so a dropped row is not noted as taken.
  pulled_stamps::noteTaken(c, AlertRowsTable::info().sqlName(), pulled->id, pulled->updatedAt);
}

// Follows the same steps as applyRemote. The alert itself is not looked up, so a receipt can be
// stored before its alert arrives; countsForCurrentRaising accepts its time until then.
void OfflineAlertRepository::applyRemoteReceipt(Connection& c, const Json& row, const QString& signedInClinic) {
  const auto pulled =
      startPulledRow<AlertReceiptsTable>(c, row, {kOfflineAlertRepositoryTag, QStringLiteral("alert receipt")});
  if (!pulled) return;
  const auto clinic = pulledClinic(row, signedInClinic, pulled->id);
  if (!clinic) return;
  const AlertReceiptRow next{.id = pulled->id,
                             .alertId = jsonString(row, "alert_id"),
                             .userId = jsonString(row, "user_id"),
                             .readAt = pulledTimeOf(row, "read_at"),
                             .dismissedAt = pulledTimeOf(row, "dismissed_at"),
                             .clinicId = *clinic,
                             .updatedAt = pulled->updatedAt,
                             .deleted = jsonFlag(row, "deleted")};
  // The whole row is replaced, so a pulled receipt without a dismissal time clears the one stored
  // here, which is how an undismiss on another device arrives.
  replaceRow<AlertReceiptsTable>(c, next, pulled->stored.has_value());
  pulled_stamps::noteTaken(c, AlertReceiptsTable::info().sqlName(), pulled->id, pulled->updatedAt);
}

}  // namespace qiv
