#include "data/settings/offline_clinic_settings_repository.h"

#include "backend/backend_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/watched_query.h"
#include "data/settings/booking_slug_check.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {

namespace {

const QString kTag = QStringLiteral("ClinicSettings");
const QString kOutbox = QStringLiteral("outbox_entries");

std::optional<ClinicSettingsRow> liveRow(Connection& c, const QString& clinicId) {
  return c.selectOne<ClinicSettingsTableTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {clinicId});
}

// Every wire column at its declared default (nullable ones null): what a
// pulled row that lacks a column stores there, whatever was stored before.
const Json& defaultWire() {
  static const Json wire = [] {
    Json j = Json::object();
    for (const ColumnInfo& column : ClinicSettingsTableTable::info().columns()) {
      if (!column.onWire()) continue;
      const SqlDefault& d = column.options.defaultValue;
      if (d.kind == SqlDefault::integerValue)
        j[column.wireKey()] = column.kind == ColumnKind::boolean ? Json(d.integer != 0) : Json(d.integer);
      else if (d.kind == SqlDefault::textValue) j[column.wireKey()] = QString::fromUtf8(d.text);
      else if (d.kind == SqlDefault::realValue) j[column.wireKey()] = d.real;
      else if (column.nullable) j[column.wireKey()] = nullptr;
    }
    return j;
  }();
  return wire;
}

BookingLinkSync linkSyncOf(Connection& c, const QString& clinicId) {
  const auto row = liveRow(c, clinicId);
  if (!row) return {};
  std::vector<BookingLinkSync::Queued> queued;
  for (const OutboxEntry& entry : OutboxStore(c).upsertsOf(OfflineClinicSettingsRepository::kRemoteTable, clinicId)) {
    const auto payload = tryParseJson(entry.payload.value_or(QString()));
    queued.push_back({entry.attempts, payload && payload->is_object() ? *payload : Json::object()});
  }
  return BookingLinkSync::of(row->publicBookingEnabled, row->publicBookingSlug, queued);
}

}  // namespace

BookingLinkSync BookingLinkSync::of(bool enabled, const std::optional<QString>& slug,
                                    const std::vector<Queued>& queued) {
  BookingLinkSync out;
  bool pending = false;
  for (const Queued& q : queued) {
    if (!q.payload.is_object()) continue;
    if (const auto it = q.payload.find("public_booking_enabled"); it != q.payload.end()) {
      if (it->is_boolean() && it->get<bool>() == enabled) out.enabled = true;
    }
    const auto it = q.payload.find("public_booking_slug");
    if (it == q.payload.end()) continue;
    const bool same = it->is_null() ? !slug : it->is_string() && slug && it->get<QString>() == *slug;
    if (!same) continue;
    if (q.attempts < 0) out.refused = true;
    else pending = true;
  }
  out.slug = pending && !out.refused;
  return out;
}

OfflineClinicSettingsRepository::OfflineClinicSettingsRepository(Database& db, SyncContract& sync,
                                                                 BackendClient& backend)
    : db_(db), sync_(sync), backend_(backend), slugLimit_(kSlugQuestionLimit) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineClinicSettingsRepository::applyRemote));
}

ClinicSettings OfflineClinicSettingsRepository::toEntity(const ClinicSettingsRow& row) {
  // The entity reads the row by its column names.
  const Json byField = row.toJson();
  Json byColumn = Json::object();
  for (const ColumnInfo& column : ClinicSettingsTableTable::info().columns())
    byColumn[column.sqlName] = byField.value(column.jsonKey(), Json());
  return ClinicSettings::fromJson(byColumn);
}

QCoro::Task<std::optional<ClinicSettings>> OfflineClinicSettingsRepository::get(QString clinicId) {
  co_return co_await db_.run([clinicId](Connection& c) -> std::optional<ClinicSettings> {
    const auto row = liveRow(c, clinicId);
    if (!row) return std::nullopt;
    return toEntity(*row);
  });
}

std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> OfflineClinicSettingsRepository::watch(QString clinicId) {
  return std::make_unique<WatchedQuery<std::optional<ClinicSettings>>>(
      db_, QSet<QString>{kRemoteTable}, [clinicId](Connection& c) -> std::optional<ClinicSettings> {
        const auto row = liveRow(c, clinicId);
        if (!row) return std::nullopt;
        return toEntity(*row);
      });
}

std::unique_ptr<ValueWatch<BookingLinkSync>> OfflineClinicSettingsRepository::watchBookingLinkSync(QString clinicId) {
  // Every push and refusal touches the outbox; only a changed state is announced.
  auto query = std::make_unique<WatchedQuery<BookingLinkSync>>(
      db_, QSet<QString>{kRemoteTable, kOutbox}, [clinicId](Connection& c) { return linkSyncOf(c, clinicId); });
  auto distinct = std::make_unique<ValueWatch<BookingLinkSync>>();
  ValueWatch<BookingLinkSync>* from = query.release();
  from->setParent(distinct.get());
  ValueWatch<BookingLinkSync>* to = distinct.get();
  QObject::connect(from, &ValueWatchBase::updated, to, [from, to] {
    if (from->value() && to->value() != from->value()) to->publish(*from->value());
  });
  return distinct;
}

QCoro::Task<std::optional<bool>> OfflineClinicSettingsRepository::bookingSlugAvailable(QString slug) {
  BackendClient* backend = &backend_;
  co_return co_await slugAvailability(
      [backend, slug]() -> QCoro::Task<Json> {
        co_return co_await backend->rest().rpc(QStringLiteral("is_booking_slug_available"), Json{{"p_slug", slug}});
      },
      slugLimit_);
}

void OfflineClinicSettingsRepository::applyRemote(Connection& c, const Json& row) {
  const auto id = jsonOptString(row, "id");
  if (!id || id->isEmpty()) {
    AppLogger::warning(kTag, QStringLiteral("pulled settings row without an id skipped"));
    return;
  }
  // While an edit of this device still waits (parked ones included), the local
  // row stays as it is: a pulled row never hides an unsent local edit.
  if (OutboxStore(c).hasQueued(kRemoteTable, *id)) return;
  if (jsonFlag(row, "__deleted")) {
    c.deleteWhere<ClinicSettingsTableTable>(QStringLiteral("id = ?"), {*id});
    return;
  }
  // A missing stamp is never filled in with this device's time: the row would outrank later edits.
  const auto updatedAt = SyncDate::parse(row.contains("updated_at") ? row["updated_at"] : Json());
  if (!updatedAt) {
    AppLogger::warning(kTag, QStringLiteral("pulled settings row %1 without a readable updated_at skipped").arg(*id));
    return;
  }
  const auto stored = c.selectOne<ClinicSettingsTableTable>(QStringLiteral("WHERE id = ?"), {*id});
  if (stored && stored->updatedAt.isAfter(*updatedAt)) return;
  // The pulled row replaces every column; a column it lacks, or holds null
  // where the column takes none, goes back to its default.
  Json wire = defaultWire();
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (!wire.contains(it.key()) || it->is_null()) continue;
    wire[it.key()] = *it;
  }
  ClinicSettingsTableCompanion change = ClinicSettingsTableCompanion::fromWire(wire);
  change.id = *id;
  change.updatedAt = *updatedAt;
  change.deleted = jsonFlag(row, "deleted");
  c.insertOrUpdate(change);
}

}  // namespace qiv
