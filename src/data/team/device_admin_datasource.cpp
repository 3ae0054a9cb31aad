/*
 * Reads the clinic's device rows from the server and sends the owner's decisions on them as server
 * procedures. Reads and decisions alike run as team calls under the same limits. The four
 * decisions share one path, which asks for a sync after the server has answered; a failed call
 * throws past that step, so no sync is asked for. Reading the list asks for none.
 */
#include "data/team/device_admin_datasource.h"

#include "backend/backend_client.h"
#include "backend/rest_client.h"
#include "backend/rest_query.h"
#include "core/utils/sync_date.h"

namespace qiv {
namespace {

// None stands for a missing key, a JSON null or a row that is no object; a present but empty text
// stays an empty text. Values of other types come back as their JSON text.
std::optional<QString> textOf(const Json& row, const char* key) {
  if (!row.is_object() || !row.contains(key) || row.at(key).is_null()) return std::nullopt;
  const Json& v = row.at(key);
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

// Only the bool true counts: a text "true" does not.
bool flagSet(const Json& row, const char* key) { return row.is_object() && row.value(key, Json()) == Json(true); }

}  // namespace

DeviceAdminDatasource::DeviceAdminDatasource(BackendClient& backend, std::function<std::optional<QString>()> clinicId,
                                             std::function<void()> syncAfterWrite, TeamCallLimits limits)
    : backend_(backend),
      clinicId_(std::move(clinicId)),
      syncAfterWrite_(std::move(syncAfterWrite)),
      limits_(std::move(limits)) {}

std::optional<DeviceRecord> DeviceAdminDatasource::deviceRecordFromRemote(const Json& row) {
  const QString id = textOf(row, "id").value_or(QString());
  // Only the id is required. Revoked and blocked devices are kept, with their flags, so that a
  // caller can show them. This test also proves that `row` is an object, which the `row.value`
  // calls below need: on another type they throw.
  if (id.isEmpty() || flagSet(row, "deleted")) return std::nullopt;
  DeviceRecord d;
  d.id = id;
  // Missing texts become empty here, whereas the version, the blocked reason and the display name
  // stay none, so absence can still be told apart.
  d.userId = textOf(row, "user_id").value_or(QString());
  d.deviceId = textOf(row, "device_id").value_or(QString());
  d.platform = textOf(row, "platform").value_or(QString());
  d.appVersion = textOf(row, "app_version");
  // The null default makes a missing moment and a null one reach the parser alike.
  d.firstSeen = SyncDate::parse(row.value("first_seen", Json()));
  d.lastSeen = SyncDate::parse(row.value("last_seen", Json()));
  d.approvedAt = SyncDate::parse(row.value("approved_at", Json()));
  d.revoked = flagSet(row, "revoked");
  d.blocked = flagSet(row, "blocked");
  d.blockedReason = textOf(row, "blocked_reason");
  d.displayName = textOf(row, "display_name");
  return d;
}

QCoro::Task<QList<DeviceRecord>> DeviceAdminDatasource::fetchClinicDevices() {
  const QString clinicId = clinicId_ ? clinicId_().value_or(QString()) : QString();
  RestClient* rest = &backend_.rest();
  const Json rows = co_await runTeamCall(
      [rest, clinicId](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
        CallOptions options;
        options.abort = abort;
        RestQuery query(QStringLiteral("devices"));
        query.select().eq(QStringLiteral("deleted"), false);
        // The clinic condition is added only when there is a clinic id; without one the read still
        // goes out, with `deleted` as its sole condition.
        if (!clinicId.isEmpty()) query.eq(QStringLiteral("clinic_id"), clinicId);
        co_return co_await rest->select(query, options);
      },
      limits_);
  QList<DeviceRecord> out;
  // An answer that is no array gives an empty list, not an error.
  if (rows.is_array())
    for (const Json& row : rows)
      if (auto d = deviceRecordFromRemote(row)) out.append(*d);
  co_return out;
}

QCoro::Task<Json> DeviceAdminDatasource::procedure(QString name, Json params) {
  RestClient* rest = &backend_.rest();
  const Json answer = co_await runTeamCall(
      [rest, name, params](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
        CallOptions options;
        options.abort = abort;
        co_return co_await rest->rpc(name, params, options);
      },
      limits_);
  // Reached only when the call did not throw. The sync is asked for before the caller resumes and
  // is not awaited, so the local device rows may still be the old ones when the answer arrives.
  if (syncAfterWrite_) syncAfterWrite_();
  co_return answer;
}

// Takes the id of the registry row (`DeviceRecord::id`), not the device's own `deviceId`; the
// other decisions do the same.
QCoro::Task<QString> DeviceAdminDatasource::approveDevice(QString deviceRowId) {
  const Json answer = co_await procedure(QStringLiteral("approve_clinic_device"), Json{{"p_device_row", deviceRowId}});
  co_return jsonString(answer, "status");
}

QCoro::Task<QString> DeviceAdminDatasource::allowDevice(QString deviceRowId) {
  const Json answer = co_await procedure(QStringLiteral("allow_clinic_device"), Json{{"p_device_row", deviceRowId}});
  co_return jsonString(answer, "status");
}

// The server's answer is dropped here and in `revokeDevice`, so a caller learns of a failure only
// by the exception.
QCoro::Task<> DeviceAdminDatasource::renameDevice(QString deviceRowId, QString name) {
  co_await procedure(QStringLiteral("rename_clinic_device"), Json{{"p_device_row", deviceRowId}, {"p_name", name}});
}

QCoro::Task<> DeviceAdminDatasource::revokeDevice(QString deviceRowId) {
  co_await procedure(QStringLiteral("revoke_clinic_device"), Json{{"p_device_row", deviceRowId}});
}

}  // namespace qiv
