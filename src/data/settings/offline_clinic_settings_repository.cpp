#include "data/settings/offline_clinic_settings_repository.h"
#include "data/sync/pulled_row_start.h"

#include "backend/backend_client.h"
#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "core/utils/device_timezone.h"
#include "core/utils/serial_tasks.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_config.h"
#include "data/settings/booking_slug_check.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_store.h"
#include "data/sync/rebasing_sync_handler.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/access/access_refused.h"
#include "domain/clinic_setup/clinic_settings_write.h"
#include "domain/entities/entity_json.h"

namespace qiv {

namespace {

const QString kOfflineClinicSettingsRepositoryTag = QStringLiteral("ClinicSettings");
const QString kOutboxTable = QStringLiteral("outbox_entries");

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

// The change set of a whole row: every column from the wire map, a column
// that the map lacks, or holds null where the column takes none, at its
// default; never the value stored before.
ClinicSettingsTableCompanion companionOf(const QString& id, const Json& wireMap, bool deleted, const DateTime& stamp) {
  Json wire = defaultWire();
  for (auto it = wireMap.begin(); it != wireMap.end(); ++it) {
    if (!wire.contains(it.key()) || it->is_null()) continue;
    wire[it.key()] = *it;
  }
  ClinicSettingsTableCompanion change = ClinicSettingsTableCompanion::fromWire(wire);
  change.id = id;
  change.updatedAt = stamp;
  change.deleted = deleted;
  return change;
}

ClinicSettings defaultSettings(const QString& clinicId) {
  ClinicSettings s;
  s.clinicId = clinicId;
  return s;
}

// A slug-only write asks for one link name; a later one replaces it, and a
// refused one must not stay behind to be refused again.
void dropSupersededSlugWrites(Connection& c, const QString& clinicId) {
  OutboxStore(c).dropUpserts(OfflineClinicSettingsRepository::kRemoteTable, clinicId, [](const Json& payload) {
    if (!payload.contains("public_booking_slug")) return false;
    for (auto it = payload.begin(); it != payload.end(); ++it)
      if (it.key() != "id" && it.key() != "clinic_id" && it.key() != "updated_at" && it.key() != "public_booking_slug")
        return false;
    return true;
  });
}

class SettingsSyncHandler : public RebasingSyncHandler {
 public:
  QString remoteTable() const override { return OfflineClinicSettingsRepository::kRemoteTable; }
  void applyRow(Connection& c, const Json& row) override { OfflineClinicSettingsRepository::applyRemote(c, row); }
};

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
                                                                 BackendClient& backend, Permissions* permissions,
                                                                 ClinicConfig* config)
    : db_(db),
      sync_(sync),
      backend_(backend),
      permissions_(permissions),
      config_(config ? *config : ClinicConfig::instance()),
      saves_(std::make_unique<SerialTasks>()),
      slugLimit_(kSlugQuestionLimit) {
  sync_.registerHandler(std::make_shared<SettingsSyncHandler>());
}

OfflineClinicSettingsRepository::~OfflineClinicSettingsRepository() = default;

Json OfflineClinicSettingsRepository::wireOfRow(const ClinicSettingsRow& row) {
  Json wire = row.toWire();
  for (const char* bookkeeping : {"id", "updated_at", "deleted"}) wire.erase(bookkeeping);
  return wire;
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
      db_, QSet<QString>{kRemoteTable, kOutboxTable}, [clinicId](Connection& c) { return linkSyncOf(c, clinicId); });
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

QCoro::Task<ClinicSettings> OfflineClinicSettingsRepository::baseForWrite(QString clinicId) {
  const auto live = co_await get(clinicId);
  if (live) co_return *live;
  if (config_.settingsAbsent) co_return defaultSettings(clinicId);
  throw SettingsNotReadyException();
}

QCoro::Task<ClinicSettings> OfflineClinicSettingsRepository::save(ClinicSettings next,
                                                                  std::optional<ClinicSettings> base) {
  co_return co_await saves_->run<ClinicSettings>(
      [this, next = std::move(next), base = std::move(base)]() { return saveNow(next, base); });
}

QCoro::Task<ClinicSettings> OfflineClinicSettingsRepository::saveNow(ClinicSettings next,
                                                                     std::optional<ClinicSettings> base) {
  sync_.assertCanWrite(kRemoteTable);
  // The editor does not ask; the save itself fails closed: only a member who
  // may change the clinic's settings writes them, and only for their own clinic.
  const MemberRights rights = permissions_ ? permissions_->rights() : MemberRights();
  if (!rights.can(Capability::clinicSettingsWrite, {.ignoreScope = true}) || rights.clinicId() != next.clinicId)
    throw AccessRefused(Capability::clinicSettingsWrite, AccessRefusal::notHeld);

  const QString clinicId = next.clinicId;
  const auto live = co_await db_.run([clinicId](Connection& c) { return liveRow(c, clinicId); });
  if (!live && !config_.settingsAbsent) throw SettingsNotReadyException();
  if (live && !base) throw SettingsNotReadyException();
  const ClinicSettings from = base ? *base : defaultSettings(clinicId);

  Json write = clinicSettingsWrite(from, next);
  if (write.empty()) co_return live ? toEntity(*live) : next;

  const DateTime stamp = SyncClock::now();
  const Json stampIso = SyncDate::toIso(stamp);
  const bool hasSlug = write.contains("public_booking_slug");
  const Json slug = hasSlug ? write["public_booking_slug"] : Json();
  Json rest = write;
  rest.erase("public_booking_slug");
  std::vector<QueuedUpsert> rows;
  if (!rest.empty()) {
    Json main{{"id", clinicId}, {"clinic_id", clinicId}, {"updated_at", stampIso}};
    for (auto it = rest.begin(); it != rest.end(); ++it) main[it.key()] = *it;
    // Each value typed over the one the member's desk held goes up with that
    // value as its base: another desk's change of the same setting meanwhile
    // is refused and told, never written over. Merged columns merge instead.
    if (live) {
      Json named = Json::array();
      for (auto it = rest.begin(); it != rest.end(); ++it)
        if (it.key() != "merge_patch") named.push_back(it.key());
      main["changed_columns"] = named;
      main = withBasesFrom(std::move(main), clinicSettingsWireMap(from));
      if (const auto patch = rest.find("merge_patch"); patch != rest.end() && patch->is_object())
        for (auto it = patch->begin(); it != patch->end(); ++it) main["changed_columns"].push_back(it.key());
    }
    rows.push_back({std::move(main), clinicId});
  }
  if (hasSlug) {
    rows.push_back(
        {Json{{"id", clinicId}, {"clinic_id", clinicId}, {"updated_at", stampIso}, {"public_booking_slug", slug}},
         clinicId});
  }
  // The row, its outbox rows, the dropped slug rows and the audit entries
  // commit together: a local change never stays behind unqueued. The write
  // merges over the row as it stands in this transaction, so a row pulled
  // meanwhile keeps what it brought.
  co_await sync_.enqueueUpserts(kRemoteTable, std::move(rows), [clinicId, write, stamp, hasSlug](Connection& c) {
    const auto current = liveRow(c, clinicId);
    const Json wire = current ? wireOfRow(*current) : clinicSettingsWireMap(defaultSettings(clinicId));
    c.insertOrUpdate(companionOf(clinicId, applySettingsPatch(wire, write), false, stamp));
    if (hasSlug) dropSupersededSlugWrites(c, clinicId);
  });
  const auto saved = co_await db_.run([clinicId](Connection& c) { return liveRow(c, clinicId); });
  co_return saved ? toEntity(*saved) : next;
}

void OfflineClinicSettingsRepository::applyRemote(Connection& c, const Json& row) {
  const auto id = jsonOptString(row, "id");
  if (!id || id->isEmpty()) {
    AppLogger::warning(kOfflineClinicSettingsRepositoryTag,
                       QStringLiteral("pulled settings row without an id skipped"));
    return;
  }
  const bool deletion = jsonFlag(row, "__deleted");
  const bool queued = OutboxStore(c).hasQueued(kRemoteTable, *id);
  // While an edit of this device still waits (parked ones included), a
  // deletion leaves the local row alone.
  if (deletion) {
    if (!queued) c.deleteWhere<ClinicSettingsTableTable>(QStringLiteral("id = ?"), {*id});
    return;
  }
  // A missing stamp is never filled in with this device's time: the row would outrank later edits.
  const auto updatedAt = SyncDate::parse(row.contains("updated_at") ? row["updated_at"] : Json());
  if (!updatedAt) {
    AppLogger::warning(kOfflineClinicSettingsRepositoryTag,
                       QStringLiteral("pulled settings row %1 without a readable updated_at skipped").arg(*id));
    return;
  }
  if (queued) {
    // The server's row with this device's unsent writes replayed on top, in
    // queue order: a pulled row never hides an unsent local edit. Parked
    // writes are no longer sent, so they are not replayed either.
    std::vector<Json> writes;
    for (const OutboxEntry& entry : OutboxStore(c).pendingOf(kRemoteTable, *id, QStringLiteral("upsert"))) {
      auto payload = tryParseJson(entry.payload.value_or(QString()));
      if (payload && payload->is_object()) writes.push_back(std::move(*payload));
    }
    const Json merged = applySettingsPatches(row, writes);
    c.insertOrUpdate(companionOf(*id, merged, jsonFlag(row, "deleted"), *updatedAt));
    return;
  }
  const auto stored = c.selectOne<ClinicSettingsTableTable>(QStringLiteral("WHERE id = ?"), {*id});
  if (stored && pulled_stamps::olderThanTaken(c, ClinicSettingsTableTable::info().sqlName(), *id, *updatedAt)) return;
  c.insertOrUpdate(companionOf(*id, row, jsonFlag(row, "deleted"), *updatedAt));
  pulled_stamps::noteTaken(c, ClinicSettingsTableTable::info().sqlName(), *id, *updatedAt);
}

QCoro::Task<ClinicSettings> patchClinicSettings(ClinicSettingsRepository& repository, QString clinicId,
                                                std::function<ClinicSettings(ClinicSettings)> change) {
  const ClinicSettings base = co_await repository.baseForWrite(clinicId);
  ClinicSettings next = change(base);
  co_return co_await repository.save(std::move(next), base);
}

QCoro::Task<std::optional<ClinicSettings>> fillClinicTimezone(QString clinicId, QCoro::Task<> ready,
                                                              ClinicSettingsRepository& repository,
                                                              std::function<bool()> stillAllowed,
                                                              std::function<QString()> resolveZone) {
  co_await std::move(ready);
  if (!stillAllowed()) co_return std::nullopt;
  const auto settings = co_await repository.get(clinicId);
  if (!settings) co_return std::nullopt;
  if (settings->defaultTimezone && !settings->defaultTimezone->trimmed().isEmpty()) co_return std::nullopt;
  const QString zone = resolveZone ? resolveZone() : DeviceTimezone::resolve();
  if (zone.isEmpty() || !stillAllowed()) co_return std::nullopt;
  co_return co_await patchClinicSettings(repository, clinicId, [zone](ClinicSettings base) {
    if (!base.defaultTimezone || base.defaultTimezone->trimmed().isEmpty()) base.defaultTimezone = zone;
    return base;
  });
}

}  // namespace qiv
