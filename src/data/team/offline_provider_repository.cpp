/*
 * Providers are read from the local table as name-sorted lists, and user edits and pulled rows are
 * written back to it. Saving, editing and deleting build a row and pass through write, which
 * stamps it; restoring derives its row directly. All four end in writeOver, which works from a
 * freshly read row and queues the upload together with the local change. Pulled rows take a
 * separate path through applyRemote, without the user's permission check.
 */
#include "data/team/offline_provider_repository.h"

#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/providers_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <algorithm>
#include <stdexcept>

namespace qiv {
namespace {

const QString kOfflineProviderRepositoryTag = QStringLiteral("Providers");

// A stable sort keeps providers that compare equal by name in the order the query returned them.
QList<Provider> sorted(const std::vector<ProviderRow>& rows) {
  QList<Provider> out;
  out.reserve(qsizetype(rows.size()));
  for (const auto& row : rows) out.append(OfflineProviderRepository::toEntity(row));
  std::stable_sort(out.begin(), out.end(),
                   [](const Provider& a, const Provider& b) { return Provider::compareByName(a, b) < 0; });
  return out;
}

// The two conditions are joined as needed: live and active gives "WHERE deleted = 0 AND active =
// 1", active alone starts its own WHERE, and with neither the condition is empty and every row is
// read.
QList<Provider> readProviders(Connection& c, bool includeDeleted, bool activeOnly) {
  QString where = includeDeleted ? QString() : QStringLiteral("WHERE deleted = 0");
  if (activeOnly) where += where.isEmpty() ? QStringLiteral("WHERE active = 1") : QStringLiteral(" AND active = 1");
  return sorted(c.selectRows<ProvidersTable>(where));
}

}  // namespace

OfflineProviderRepository::OfflineProviderRepository(Database& db, ClinicSession& session, SyncContract& sync,
                                                     Permissions* permissions)
    : db_(db), session_(session), sync_(sync), permissions_(permissions) {
  sync.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineProviderRepository::applyRemote));
}

Provider OfflineProviderRepository::toEntity(const ProviderRow& row) {
  std::optional<quint32> color;
  // The column is a signed 64-bit number and the entity holds 32 bits, so only the low 32 are
  // kept: a stored -1 becomes 4294967295. In the other direction rowOf widens an unsigned value,
  // so 0xff0000ff is stored as 4278190335 and never as a negative number.
  if (row.colorValue) color = quint32(*row.colorValue & 0xffffffff);
  return Provider{row.id, row.name, row.title, color, row.active};
}

std::unique_ptr<ValueWatch<QList<Provider>>> OfflineProviderRepository::watchProviders(bool includeDeleted) {
  return std::make_unique<WatchedQuery<QList<Provider>>>(
      db_, QSet<QString>{kRemoteTable},
      [includeDeleted](Connection& c) { return readProviders(c, includeDeleted, false); });
}

QCoro::Task<QList<Provider>> OfflineProviderRepository::getProviders(bool activeOnly) {
  co_return co_await db_.run([activeOnly](Connection& c) { return readProviders(c, false, activeOnly); });
}

// The clinic comes from the session and the row counts as live. updatedAt is left for write to
// set, so a row from here is not ready to store by itself.
ProviderRow OfflineProviderRepository::rowOf(const Provider& provider) const {
  ProviderRow row;
  row.id = provider.id;
  row.name = provider.name;
  row.title = provider.title;
  if (provider.colorValue) row.colorValue = qint64(*provider.colorValue);
  row.active = provider.active;
  row.clinicId = session_.clinicId;
  row.deleted = false;
  return row;
}

QCoro::Task<> OfflineProviderRepository::saveProvider(Provider provider) { co_await write(rowOf(provider)); }

// Both rows come from rowOf, so they agree on clinic and deletion mark, and only the provider's
// own fields can differ between what was opened and what was edited.
QCoro::Task<> OfflineProviderRepository::saveProviderEdit(Provider edited, Provider opened) {
  co_await write(rowOf(edited), rowOf(opened));
}

QCoro::Task<> OfflineProviderRepository::deleteProvider(QString id) {
  // Checked before the read as well as in writeOver, so a refused write fails even for an id that
  // is not stored.
  sync_.assertCanWrite(kRemoteTable);
  const auto stored = co_await db_.run(
      [id](Connection& c) { return c.selectOne<ProvidersTable>(QStringLiteral("WHERE id = ?"), {id}); });
  if (!stored) co_return;
  ProviderRow row = *stored;
  row.deleted = true;
  // The removal alone goes over the provider as stored when it is written.
  co_await write(std::move(row), *stored);
}

// Gives false when the fresh row offers nothing to restore; in that case nothing is queued or
// written.
QCoro::Task<bool> OfflineProviderRepository::restoreProvider(QString id) {
  const DateTime at = SyncClock::now().truncatedToSeconds();
  co_return co_await writeOver(std::move(id),
                               [at](const FreshRow<ProvidersTable>& fresh) { return fresh.restored(at); });
}

QCoro::Task<> OfflineProviderRepository::write(ProviderRow row, std::optional<ProviderRow> opened) {
  // Stamps are cut to whole seconds, so 10:15:42.750 is stored as 10:15:42.
  row.updatedAt = SyncClock::now().truncatedToSeconds();
  const QString id = row.id;
  co_await writeOver(
      id, [row, opened](const FreshRow<ProvidersTable>& fresh) { return std::optional(fresh.written(row, opened)); });
}

// derive turns the freshly read row into the row to store and its upload, or into nothing to stop
// the write. The lambdas take copies and the sync pointer, not this object, so the permission
// check is the one obtained when the call began.
QCoro::Task<bool> OfflineProviderRepository::writeOver(QString id, Derive derive) {
  sync_.assertCanWrite(kRemoteTable);
  // No rights to read: the check refuses, as the write must never pass unchecked.
  const WriteCheck check = permissions_ ? permissions_->writeCheck() : WriteCheck();
  SyncContract* sync = &sync_;
  co_return co_await overFreshRow<ProvidersTable>(
      db_, id, [sync, check, id, derive](const FreshRow<ProvidersTable>& fresh) -> QCoro::Task<bool> {
        const auto written = derive(fresh);
        if (!written) co_return false;
        co_await sync->enqueueUpsert(kRemoteTable, id, written->upload,
                                     [check, fresh, after = written->row](Connection& c) {
                                       // The order matters: the permission and then the unchanged
                                       // state of the row are checked on the connection that
                                       // writes. A refusal by either throws before the insert, so
                                       // the local row is not touched.
                                       check.require(c, Capability::userManagement);
                                       fresh.requireUnmoved(c);
                                       c.insertOrUpdate(after);
                                     });
        co_return true;
      });
}

void OfflineProviderRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<ProvidersTable>(c, row, {kOfflineProviderRepositoryTag, QStringLiteral("provider")});
  if (!pulled) return;
  std::optional<qint64> color;
  // Absent or null means no colour and clears a stored one. A value such as 3.5 or a text throws,
  // as does a whole number that does not fit; this happens before the write, so the stored
  // provider stays as it was.
  if (row.contains("color_value") && !row.at("color_value").is_null()) {
    const Json& v = row.at("color_value");
    if (!v.is_number_integer() && !v.is_number_unsigned())
      throw std::invalid_argument("provider color_value is not a whole number");
    color = jsonNumberAsInt(v);
    if (!color) throw std::invalid_argument("provider color_value out of range");
  }
  const auto& stored = pulled->stored;
  ProvidersCompanion change = ProvidersCompanion::insert(
      pulled->id, jsonString(row, "name"),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.title = jsonString(row, "title");
  change.colorValue = color;
  // A row that does not say whether the provider is active counts as active.
  change.active = jsonFlag(row, "active", true);
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
