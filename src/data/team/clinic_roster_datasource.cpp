/*
 * Asks the server for a clinic's members and providers in two overlapping reads and folds the rows
 * into lookups by user id and by provider id. The static parsers turn one JSON row into a value or
 * none, and rows that give none are left out. A failed member read fails the whole roster, while a
 * names read that fails as a team call only leaves the names empty. Without a clinic id no request
 * is made and the roster is empty.
 */
#include "data/team/clinic_roster_datasource.h"

#include "backend/backend_client.h"
#include "backend/rest_client.h"
#include "backend/rest_query.h"
#include "domain/team/member_admin_exception.h"

namespace qiv {
namespace {

// A value by its text form: a text as it is, another value as its JSON text.
std::optional<QString> textForm(const Json& row, const char* key) {
  // A row that is no object, a missing key and a JSON null all give none, so that callers can set
  // their default with `value_or`. The number 42 comes out as "42".
  if (!row.is_object() || !row.contains(key) || row.at(key).is_null()) return std::nullopt;
  const Json& v = row.at(key);
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

// Strict on type: the text "true" and the number 1 are both false, and so is a missing key, which
// reads as null.
bool isTrue(const Json& row, const char* key) { return row.is_object() && row.value(key, Json()) == Json(true); }

}  // namespace

ClinicRosterDatasource::ClinicRosterDatasource(BackendClient& backend, std::function<std::optional<QString>()> clinicId,
                                               TeamCallLimits limits)
    : backend_(backend), clinicId_(std::move(clinicId)), limits_(std::move(limits)) {}

std::optional<ClinicMember> ClinicRosterDatasource::clinicMemberFromRemote(const Json& row) {
  const QString id = textForm(row, "id").value_or(QString());
  const QString userId = textForm(row, "user_id").value_or(QString());
  // An invitation has no user yet.
  if (id.isEmpty() || userId.isEmpty() || isTrue(row, "deleted")) return std::nullopt;
  ClinicMember m;
  m.id = id;
  m.clinicId = textForm(row, "clinic_id").value_or(QString());
  m.userId = userId;
  // A missing or null role reads as receptionist, and a missing status below as invited; an empty
  // text is not missing and goes to the parser as it is.
  m.role = userRoleFromString(textForm(row, "role").value_or(QStringLiteral("receptionist")));
  m.isOwner = isTrue(row, "is_owner");
  m.isProvider = isTrue(row, "is_provider");
  m.providerId = textForm(row, "provider_id");
  m.status = memberStatusFromString(textForm(row, "status").value_or(QStringLiteral("invited")));
  m.displayName = textForm(row, "display_name");
  return m;
}

std::optional<std::pair<QString, QString>> ClinicRosterDatasource::providerName(const Json& row) {
  const QString id = textForm(row, "id").value_or(QString());
  // Trimmed before the test, so a name of blanks alone counts as none.
  const QString name = textForm(row, "name").value_or(QString()).trimmed();
  // `fetchRoster` does not ask for the `deleted` column of providers: the flag then reads as
  // false, and the query's own condition keeps deleted rows out.
  if (id.isEmpty() || name.isEmpty() || isTrue(row, "deleted")) return std::nullopt;
  // Built only for its `displayName()`, which puts title and name together, and then dropped.
  const Provider provider{id, name, textForm(row, "title").value_or(QString()).trimmed(), std::nullopt, true};
  return std::make_pair(id, provider.displayName());
}

// The texts are taken by value because callers pass temporaries, which are gone while this
// coroutine is suspended.
QCoro::Task<Json> ClinicRosterDatasource::select(QString table, QString clinicId, QString columns) {
  RestClient* rest = &backend_.rest();
  co_return co_await runTeamCall(
      [rest, table, clinicId, columns](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
        CallOptions options;
        // Hands the team call's abort signal to the request, so that giving up on the call can
        // also stop the request.
        options.abort = abort;
        co_return co_await rest->select(RestQuery(table)
                                            .select(columns)
                                            .eq(QStringLiteral("clinic_id"), clinicId)
                                            .eq(QStringLiteral("deleted"), false),
                                        options);
      },
      limits_);
}

QCoro::Task<ClinicRoster> ClinicRosterDatasource::fetchRoster() {
  ClinicRoster roster;
  const QString clinicId = clinicId_ ? clinicId_().value_or(QString()) : QString();
  if (clinicId.isEmpty()) co_return roster;
  // Both reads go out at once; the names may fail, the members may not.
  QCoro::Task<Json> members =
      select(QStringLiteral("clinic_members"), clinicId,
             QStringLiteral("id, clinic_id, user_id, role, is_owner, is_provider, provider_id, status, display_name, "
                            "deleted"));
  QCoro::Task<Json> names = select(QStringLiteral("providers"), clinicId, QStringLiteral("id, name, title"));
  Json providerRows;
  // Held back until the names have been awaited too, so that the second read is not abandoned
  // midway. A handler cannot `co_await`, hence the stored exception.
  std::exception_ptr membersFailure;
  Json memberRows;
  try {
    memberRows = co_await std::move(members);
  } catch (...) {
    membersFailure = std::current_exception();
  }
  try {
    providerRows = co_await std::move(names);
  } catch (const MemberAdminException&) {
    providerRows = Json::array();
  }
  if (membersFailure) std::rethrow_exception(membersFailure);
  // An answer that is no array counts as no rows. `insert` replaces, so if two rows carry the same
  // user id the later one stays.
  if (memberRows.is_array())
    for (const Json& row : memberRows)
      if (auto m = clinicMemberFromRemote(row)) roster.membersByUserId.insert(m->userId, *m);
  if (providerRows.is_array())
    for (const Json& row : providerRows)
      if (auto p = providerName(row)) roster.providerNames.insert(p->first, p->second);
  co_return roster;
}

}  // namespace qiv
