/*
 * Pulled role rows are written to the local table, read back through watched queries, and the row
 * matching the member's current clinic and role is handed to the session as its matrix.
 * primeSession starts that flow: the watch fills rows_, and both a new read and a session revision
 * lead to pushMatrix. A permission change goes to the server first; its answer is written locally
 * against the row read before the call, and then a sync is started. Code resumed after a wait
 * checks a QPointer before it touches members, as the repository may be gone by then.
 */
#include "data/team/offline_clinic_role_repository.h"

#include "backend/backend_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinic_roles_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/team/member_admin_exception.h"

#include <QPointer>
#include <QTimer>

namespace qiv {
namespace {

const QString kOfflineClinicRoleRepositoryTag = QStringLiteral("ClinicRoles");

// Rows marked deleted are left out here, so a deleted override counts as no override both for the
// watchers and for the session's matrix.
std::vector<ClinicRoleRow> clinicRows(Connection& c, const QString& clinicId) {
  return c.selectRows<ClinicRolesTable>(QStringLiteral("WHERE clinic_id = ? AND deleted = 0"), {clinicId});
}

}  // namespace

OfflineClinicRoleRepository::OfflineClinicRoleRepository(Database& db, ClinicSession& session, SyncContract& sync,
                                                         BackendClient* backend, std::function<QCoro::Task<>()> syncNow,
                                                         TeamCallLimits limits)
    : db_(db), session_(session), backend_(backend), syncNow_(std::move(syncNow)), limits_(std::move(limits)) {
  // The handler is a static function and holds no pointer to this object, so applyRemote must keep
  // working from the connection and the row alone.
  sync.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineClinicRoleRepository::applyRemote));
}

// Defaulted here because the header only forward-declares WatchedQuery and ClinicRoleRow, and
// destroying rowsWatch_ and rows_ needs the complete types.
OfflineClinicRoleRepository::~OfflineClinicRoleRepository() = default;

// Text is passed on unparsed, with empty text turned into an empty object. From an object only the
// boolean entries are kept: {"a":true,"b":null,"c":1} becomes {"a":true}. A null, a number or an
// array gives "{}", so the column always receives some text.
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

// Among the columns, only clinic_id falls back to the stored row when the pulled one lacks it. A
// row without permissions is stored with "{}", which replaces the overrides held before instead of
// keeping them.
void OfflineClinicRoleRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<ClinicRolesTable>(c, row, {kOfflineClinicRoleRepositoryTag, QStringLiteral("role")});
  // startPulledRow decides whether the row is applied at all; without a result nothing is written.
  if (!pulled) return;
  const auto& stored = pulled->stored;
  ClinicRolesCompanion change = ClinicRolesCompanion::insert(
      pulled->id, jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()),
      jsonString(row, "role"), pulled->updatedAt);
  change.displayName = jsonOptString(row, "display_name");
  change.isBuiltin = jsonFlag(row, "is_builtin", true);
  change.permissionsJson = permissionsJson(row.value("permissions", Json()));
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

std::unique_ptr<ValueWatch<QList<ClinicRole>>> OfflineClinicRoleRepository::watchRoles() {
  // The clinic is copied when the watch is made, so the query keeps reading that clinic. After a
  // clinic change the caller needs a new watch.
  const QString clinicId = session_.clinicId;
  return std::make_unique<WatchedQuery<QList<ClinicRole>>>(db_, QSet<QString>{kRemoteTable}, [clinicId](Connection& c) {
    QList<ClinicRole> out;
    for (const auto& row : clinicRows(c, clinicId)) out.append(toEntity(row));
    return out;
  });
}

// Each call replaces the watch, and destroying the old one drops its connection as well. rows_ may
// hold the former clinic's rows until the first new read, which does no harm to the matrix because
// pushMatrix matches on an id that includes the clinic.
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
  // The session outlives a single priming, so this connection is made once per repository. Without
  // the flag every further priming would add another push for each revision.
  if (!listening_) {
    listening_ = true;
    // A change of the member's role or clinic picks another row.
    connect(&session_, &ClinicSession::revisionChanged, this, [this] { pushMatrix(); });
  }
  // A store that cannot be read leaves the matrix as the session holds it. The
  // wait ends when the watch goes too (a session replaced, the app ending), so
  // the session start waiting on it is resumed and never left behind.
  if (!watch->value())
    co_await valueOrGone(
        watch,
        [watch](QObject* receiver, std::function<void(int)> end) {
          // After ten seconds the wait ends with 0, and a read ends it with 1. The result is not
          // used: both only let the session start go on, and a later read still reaches pushMatrix
          // through the connection above.
          QTimer::singleShot(std::chrono::seconds(10), watch, [end] { end(0); });
          // Queued, so the waiting coroutine resumes from the event loop and not inside the
          // watch's signal, after the direct slot above has filled rows_ and pushed the matrix.
          return QObject::connect(
              watch, &ValueWatchBase::updated, receiver, [end] { end(1); }, Qt::QueuedConnection);
        },
        0);
  if (!self) co_return;
}

// The row is read before the server is asked, so that writeReturnedMatrix can tell whether a pull
// changed it during the call. If the call throws, neither the local write nor the sync happens.
QCoro::Task<> OfflineClinicRoleRepository::setRolePermission(QString role, QString capability,
                                                             std::optional<bool> value) {
  QPointer<OfflineClinicRoleRepository> self(this);
  const QString id = session_.clinicId + u':' + role;
  const auto before = co_await db_.run(
      [id](Connection& c) { return c.selectOne<ClinicRolesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  if (!self) co_return;
  BackendClient* backend = backend_;
  // An unset value travels as JSON null, which keeps it distinct from an explicit false.
  const Json body{{"action", "set_role_permission"},
                  {"role", role},
                  {"permission", capability},
                  {"value", value ? Json(*value) : Json()}};
  const Json answer = co_await runTeamCall(
      [backend, body](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
        // Thrown inside the call and not before it, so a missing backend fails through runTeamCall
        // like any other failure.
        if (!backend) throw MemberAdminException(QStringLiteral("offline"));
        FunctionOptions options;
        options.call.abort = abort;
        const FunctionResponse response =
            co_await backend->functions().invoke(QStringLiteral("manage-member"), body, options);
        co_return response.data;
      },
      limits_);
  if (!self) co_return;
  const Json permissions = answer.is_object() ? answer.value("permissions", Json()) : Json();
  // An answer without a usable map leaves the local row alone; the sync below is started all the
  // same.
  if (permissions.is_object() || permissions.is_string()) co_await writeReturnedMatrix(role, permissions, before);
  if (!self) co_return;
  if (syncNow_) startDetached(syncNow_(), kOfflineClinicRoleRepositoryTag, QStringLiteral("sync after a role change"));
}

QCoro::Task<> OfflineClinicRoleRepository::writeReturnedMatrix(QString role, Json permissions,
                                                               std::optional<ClinicRoleRow> before) {
  const QString text = permissionsJson(permissions);
  const QString clinicId = session_.clinicId;
  const QString id = clinicId + u':' + role;
  const bool written = co_await db_.run([id, clinicId, role, text, before](Connection& c) {
    if (!before) {
      // With no row read before, the epoch stamp makes this copy older than any real server stamp.
      // orIgnore leaves a row that arrived during the call as it is.
      ClinicRolesCompanion change =
          ClinicRolesCompanion::insert(id, clinicId, role, DateTime::fromMillisecondsSinceEpoch(0, true));
      change.permissionsJson = text;
      c.insert(change, InsertMode::orIgnore);
      return true;
    }
    // The companion sets no updated_at, so the old stamp stays. If the row was read at stamp T and
    // a pull has since written T+5, the condition matches no row, the count is 0 and the answer is
    // dropped. Comparing the text and the deleted flag too catches a change that kept the stamp.
    ClinicRolesCompanion change;
    change.permissionsJson = text;
    change.deleted = false;
    return c.updateWhere(change, QStringLiteral("id = ? AND updated_at = ? AND permissions_json = ? AND deleted = ?"),
                         {id, ColumnTraits<DateTime>::toSql(before->updatedAt), before->permissionsJson,
                          before->deleted ? 1 : 0}) > 0;
  });
  if (!written)
    AppLogger::info(kOfflineClinicRoleRepositoryTag, QStringLiteral("matrix answer for ") + role +
                                                         QStringLiteral(" skipped: a newer copy landed first"));
}

// For clinic "c1" and a role whose code is "r", the id looked up is "c1:r". When no row matches,
// the session is given an empty optional, which differs from a matrix without entries.
void OfflineClinicRoleRepository::pushMatrix() {
  const QString id = session_.clinicId + u':' + code(session_.role);
  std::optional<CapabilityMap> matrix;
  for (const ClinicRoleRow& row : rows_)
    if (row.id == id) matrix = parseCapabilities(row.permissionsJson);
  // Setting an equal matrix changes nothing, so the revision it may raise ends here.
  startDetached(session_.setRoleMatrix(matrix), kOfflineClinicRoleRepositoryTag, QStringLiteral("role matrix"));
}

}  // namespace qiv
