/*
 * Pulled device rows are checked column by column and stored or removed, and the registry is
 * offered as a watched list. Separately, a device row can be compared with the signed-in user and
 * this install's id. That id comes from an asynchronous source, so its lookup state is shared: the
 * first caller asks, callers arriving meanwhile wait for the same answer, and later ones reuse it
 * until the install's id is renewed.
 */
#include "data/team/offline_device_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/devices_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_contract.h"
#include "data/sync/sync_engine.h"
#include "data/team/device_id.h"
#include "domain/entities/entity_json.h"

#include <stdexcept>
#include <utility>

namespace qiv {
namespace {

const QString kOfflineDeviceRepositoryTag = QStringLiteral("Devices");

// A text column of a pulled row: absent or null gives none; another kind fails the row.
std::optional<QString> strictText(const Json& row, const char* key) {
  if (!row.contains(key) || row.at(key).is_null()) return std::nullopt;
  if (!row.at(key).is_string()) throw std::invalid_argument(std::string("device column is not text: ") + key);
  return QString::fromStdString(row.at(key).get<std::string>());
}

// A whole-number column: absent or null gives none; a fraction is cut to its
// whole part; anything but a number fails the row.
std::optional<qint64> strictWhole(const Json& row, const char* key) {
  if (!row.contains(key) || row.at(key).is_null()) return std::nullopt;
  const auto n = row.at(key).is_number() ? jsonNumberAsInt(row.at(key)) : std::nullopt;
  if (!n) throw std::invalid_argument(std::string("device column is not a number: ") + key);
  return n;
}

// An absent key is parsed as a JSON null, so both take the same path.
std::optional<DateTime> instant(const Json& row, const char* key) { return SyncDate::parse(row.value(key, Json())); }

// The query has no clinic condition: it lists whatever the local table holds that is not marked
// deleted.
QList<DeviceRecord> liveDevices(Connection& c) {
  QList<DeviceRecord> out;
  for (const auto& row : c.selectRows<DevicesTable>(QStringLiteral("WHERE deleted = 0")))
    out.append(OfflineDeviceRepository::toEntity(row));
  return out;
}

}  // namespace

// This install's id, asked once and shared by every caller, and asked again
// once the install took a new id (DeviceId::renew).
struct OfflineDeviceRepository::OwnId {
  // While lookup is set, a request is running and id is not yet known. failed remembers a request
  // that threw, so that it is not repeated at every call. renewals is the DeviceId counter as it
  // stood when the request began.
  std::optional<QString> id;
  bool failed = false;
  std::shared_ptr<SyncCompletion> lookup;
  int renewals = 0;
};

OfflineDeviceRepository::OfflineDeviceRepository(Database& db, ClinicSession& session, SyncContract& sync,
                                                 std::function<QCoro::Task<QString>()> deviceId)
    : db_(db), session_(session), deviceId_(std::move(deviceId)), ownId_(std::make_shared<OwnId>()) {
  sync.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineDeviceRepository::applyRemote));
}

OfflineDeviceRepository::~OfflineDeviceRepository() = default;

// The values are matched by position, so their order must follow DeviceRecord's fields. Neighbours
// such as revoked and blocked share a type, and swapping them would still compile. Region, network
// and token columns stay in the table and are not passed on.
DeviceRecord OfflineDeviceRepository::toEntity(const DeviceRow& row) {
  return DeviceRecord{row.id,       row.userId,  row.deviceId, row.platform,      row.appVersion,  row.firstSeen,
                      row.lastSeen, row.revoked, row.blocked,  row.blockedReason, row.displayName, row.approvedAt};
}

// A missing id skips the row, while an id that is not text throws. All columns are read before the
// single write at the end, so a column of the wrong kind leaves the stored row as it was.
void OfflineDeviceRepository::applyRemote(Connection& c, const Json& row) {
  const auto id = strictText(row, "id");
  if (!id || id->isEmpty()) return;
  // Either mark removes the row. This comes before the time stamp is read, so a removal needs
  // nothing but its id.
  if (jsonFlag(row, "__deleted") || jsonFlag(row, "deleted")) {
    c.deleteWhere<DevicesTable>(QStringLiteral("id = ?"), {*id});
    return;
  }
  // Only the server writes these rows: no newer-copy check. A row without a
  // readable stamp never gets here (the engine drops it).
  const auto updatedAt = instant(row, "updated_at");
  if (!updatedAt) {
    logPulledRowWithoutTime({kOfflineDeviceRepositoryTag, QStringLiteral("device")}, *id, QStringLiteral("updated_at"));
    return;
  }
  const auto stored = c.selectOne<DevicesTable>(QStringLiteral("WHERE id = ?"), {*id});
  // Only clinic_id falls back to the stored row. Other columns missing from the pulled row
  // overwrite the stored value with none, empty text or zero.
  DevicesCompanion change = DevicesCompanion::insert(
      *id, strictText(row, "clinic_id").value_or(stored ? stored->clinicId : QString()),
      strictText(row, "user_id").value_or(QString()), strictText(row, "device_id").value_or(QString()), *updatedAt);
  change.platform = strictText(row, "platform").value_or(QString());
  change.appVersion = strictText(row, "app_version");
  change.region = strictText(row, "region");
  change.firstSeen = instant(row, "first_seen");
  change.lastSeen = instant(row, "last_seen");
  change.lastIpHash = strictText(row, "last_ip_hash");
  change.lastAsn = strictWhole(row, "last_asn");
  change.refreshTokenFamilies = strictWhole(row, "refresh_token_families").value_or(0);
  change.revoked = jsonFlag(row, "revoked");
  change.blocked = jsonFlag(row, "blocked");
  change.blockedReason = strictText(row, "blocked_reason");
  change.displayName = strictText(row, "display_name");
  change.approvedAt = instant(row, "approved_at");
  c.insertOrUpdate(change);
}

std::unique_ptr<ValueWatch<QList<DeviceRecord>>> OfflineDeviceRepository::watchClinicDevices() {
  return std::make_unique<WatchedQuery<QList<DeviceRecord>>>(db_, QSet<QString>{kRemoteTable}, &liveDevices);
}

// Answers true only if the row belongs to the signed-in user and carries this install's id. The
// user is compared first, so another member's row never starts an id lookup. An id that could not
// be obtained gives false.
QCoro::Task<bool> OfflineDeviceRepository::isOwnDeviceRow(QString deviceId, QString userId) {
  const QString own = session_.userId.value_or(QString());
  if (own.isEmpty() || own != userId || deviceId.isEmpty()) co_return false;
  // The copy keeps the state alive across the waits, and the code that runs after them uses this
  // copy, not the member.
  const std::shared_ptr<OwnId> state = ownId_;
  // A known id is dropped once the renewal counter has moved on since its lookup began, which
  // makes the next step ask again.
  if (state->id && state->renewals != DeviceId::renewals() && !state->lookup) {
    state->id.reset();
    state->failed = false;
  }
  if (!state->id && !state->failed) {
    if (state->lookup) {
      // Another caller is asking already: its answer serves this one too.
      co_await SyncCompletion::wait(state->lookup);
    } else {
      state->lookup = std::make_shared<SyncCompletion>();
      // Noted before the wait: if the counter goes from 3 to 4 during the lookup, the next call
      // finds 3 against 4 and asks again, where noting it afterwards would hide the renewal.
      state->renewals = DeviceId::renewals();
      try {
        if (!deviceId_) throw std::runtime_error("no device id source");
        state->id = co_await deviceId_();
      } catch (const std::exception& e) {
        state->failed = true;
        AppLogger::info(kOfflineDeviceRepositoryTag, QStringLiteral("device id unavailable: ") + errorLogText(e));
      }
      // The lookup is cleared before the waiters are woken, so they find a finished state and a
      // new caller does not wait on a completed request. The local pointer keeps the completion
      // alive until it has been signalled.
      const std::shared_ptr<SyncCompletion> done = std::exchange(state->lookup, nullptr);
      done->complete();
    }
  }
  co_return state->id&& * state->id == deviceId;
}

}  // namespace qiv
