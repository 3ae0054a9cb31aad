#include "data/team/offline_clinic_role_repository.h"

#include "core/utils/detached_task.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinic_roles_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace qiv {
namespace {

const QString kTag = QStringLiteral("ClinicRoles");

std::vector<ClinicRoleRow> clinicRows(Connection& c, const QString& clinicId) {
  return c.selectRows<ClinicRolesTable>(QStringLiteral("WHERE clinic_id = ? AND deleted = 0"), {clinicId});
}

}  // namespace

OfflineClinicRoleRepository::OfflineClinicRoleRepository(Database& db, ClinicSession& session, SyncContract& sync)
    : db_(db), session_(session) {
  sync.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineClinicRoleRepository::applyRemote));
}

OfflineClinicRoleRepository::~OfflineClinicRoleRepository() = default;

QString OfflineClinicRoleRepository::permissionsJson(const Json& value) {
  if (value.is_string()) {
    const QString text = QString::fromStdString(value.get<std::string>());
    return text.isEmpty() ? QStringLiteral("{}") : text;
  }
  if (value.is_object()) {
    Json kept = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (it.value().is_boolean()) kept[it.key()] = it.value();
    return toJsonText(kept);
  }
  return QStringLiteral("{}");
}

ClinicRole OfflineClinicRoleRepository::toEntity(const ClinicRoleRow& row) {
  return ClinicRole{row.id, row.role, parseCapabilities(row.permissionsJson), row.deleted};
}

void OfflineClinicRoleRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<ClinicRolesTable>(c, row, {kTag, QStringLiteral("role")});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  ClinicRolesCompanion change = ClinicRolesCompanion::insert(
      pulled->id, jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()),
      jsonString(row, "role"), pulled->updatedAt);
  change.displayName = jsonOptString(row, "display_name");
  change.isBuiltin = jsonFlag(row, "is_builtin", true);
  change.permissionsJson = permissionsJson(row.value("permissions", Json()));
  change.deleted = jsonFlag(row, "deleted");
  c.insertOrUpdate(change);
}

std::unique_ptr<ValueWatch<QList<ClinicRole>>> OfflineClinicRoleRepository::watchRoles() {
  const QString clinicId = session_.clinicId;
  return std::make_unique<WatchedQuery<QList<ClinicRole>>>(db_, QSet<QString>{kRemoteTable}, [clinicId](Connection& c) {
    QList<ClinicRole> out;
    for (const auto& row : clinicRows(c, clinicId)) out.append(toEntity(row));
    return out;
  });
}

QCoro::Task<> OfflineClinicRoleRepository::primeSession() {
  QPointer<OfflineClinicRoleRepository> self(this);
  // The clinic is fixed in the query now: a later session start primes again.
  const QString clinicId = session_.clinicId;
  rowsWatch_ = std::make_unique<WatchedQuery<std::vector<ClinicRoleRow>>>(
      db_, QSet<QString>{kRemoteTable}, [clinicId](Connection& c) { return clinicRows(c, clinicId); });
  auto* watch = rowsWatch_.get();
  connect(watch, &ValueWatchBase::updated, this, [this, watch] {
    rows_ = watch->value().value_or(std::vector<ClinicRoleRow>{});
    pushMatrix();
  });
  if (!listening_) {
    listening_ = true;
    // A change of the member's role or clinic picks another row.
    connect(&session_, &ClinicSession::revisionChanged, this, [this] { pushMatrix(); });
  }
  // A store that cannot be read leaves the matrix as the session holds it.
  if (!watch->value()) co_await qCoro(watch, &ValueWatchBase::updated, std::chrono::seconds(10));
  if (!self) co_return;
}

void OfflineClinicRoleRepository::pushMatrix() {
  const QString id = session_.clinicId + u':' + code(session_.role);
  std::optional<CapabilityMap> matrix;
  for (const ClinicRoleRow& row : rows_)
    if (row.id == id) matrix = parseCapabilities(row.permissionsJson);
  // Setting an equal matrix changes nothing, so the revision it may raise ends here.
  startDetached(session_.setRoleMatrix(matrix), kTag, QStringLiteral("role matrix"));
}

}  // namespace qiv
