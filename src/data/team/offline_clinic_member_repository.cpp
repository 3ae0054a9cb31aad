/*
 * Serves the clinic's members and doctor links from the local database, and sends changes to them
 * to backend functions. Pulled rows are written by sync handlers on the database thread, which
 * leave notes in a shared, locked Touches object. A table change then starts a feed on the event
 * loop, which takes those notes and brings the session's own membership and doctor scope up to
 * date. Administrative calls go through invoke(), which can ask for a sync afterwards so that the
 * server's result comes back as pulled rows. Objects may go away during any wait, so coroutines
 * that use members after one check a QPointer first.
 */
#include "data/team/offline_clinic_member_repository.h"

#include "backend/backend_client.h"
#include "backend/functions_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/member_doctor_links_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/session/member_roster.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"
#include "domain/team/member_admin_exception.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>

namespace qiv {
namespace {

const QString kOfflineClinicMemberRepositoryTag = QStringLiteral("ClinicMembers");
const QString kMembers = ClinicMemberRepository::kRemoteTable;
const QString kLinks = ClinicMemberRepository::kLinksTable;
// Bound parameters of one statement stay below SQLite's limit.
constexpr qsizetype kIdsPerStatement = 900;

// marks(3) gives "?,?,?", one placeholder for each value that textParams binds.
QString marks(qsizetype n) {
  QStringList m;
  m.reserve(n);
  for (qsizetype i = 0; i < n; ++i) m.append(QStringLiteral("?"));
  return m.join(u',');
}

SqlParams textParams(const QStringList& values) {
  SqlParams params;
  params.reserve(size_t(values.size()));
  for (const QString& v : values) params.emplace_back(v);
  return params;
}

// The rows of `ids`, read a statement of at most 900 ids at a time.
std::vector<ClinicMemberRow> membersByIds(Connection& c, const QStringList& ids) {
  // 2000 ids are read as 900, 900 and 200. An empty list runs no statement, so "IN ()" is not
  // produced. Rows come back in the database's order, not in that of `ids`, and ids without a row
  // are simply absent.
  std::vector<ClinicMemberRow> out;
  for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
    const QStringList part = ids.mid(from, kIdsPerStatement);
    auto rows =
        c.selectRows<ClinicMembersTable>(QStringLiteral("WHERE id IN (%1)").arg(marks(part.size())), textParams(part));
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

std::vector<MemberDoctorLinkRow> liveLinks(Connection& c) {
  return c.selectRows<MemberDoctorLinksTable>(QStringLiteral("WHERE deleted = 0"));
}

// Each member of a row, with the doctors of its links in link order.
QList<ClinicMember> withLinks(const std::vector<ClinicMemberRow>& rows, const std::vector<MemberDoctorLinkRow>& links) {
  // Groups the links once, so each member costs one lookup instead of a scan of all links. A
  // member without links keeps whatever clinicMemberOfRow gave it.
  QHash<QString, QList<QString>> byMember;
  for (const auto& link : links) byMember[link.memberId].append(link.doctorMemberId);
  QList<ClinicMember> out;
  out.reserve(qsizetype(rows.size()));
  for (const auto& row : rows) {
    ClinicMember m = MemberRoster::clinicMemberOfRow(row);
    if (auto it = byMember.constFind(row.id); it != byMember.constEnd()) m.assignedDoctorMemberIds = *it;
    out.append(std::move(m));
  }
  return out;
}

QList<ClinicMember> liveMembers(Connection& c) {
  // The id breaks ties within a role, which keeps the order stable from one read to the next.
  const auto rows = c.selectRows<ClinicMembersTable>(QStringLiteral("WHERE deleted = 0 ORDER BY role, id"));
  return withLinks(rows, liveLinks(c));
}

QSet<QString> setOf(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// A missing value becomes an explicit JSON null, so its key still goes out in the request body.
Json nullable(const std::optional<QString>& value) { return value ? Json(*value) : Json(); }

}  // namespace

// What the pull wrote, handed from the database thread to the event loop.
struct OfflineClinicMemberRepository::Touches {
  // Guards the two fields below, which the database thread fills and the event loop empties. The
  // list may hold the same id several times; the feed removes duplicates.
  QMutex mutex;
  QStringList members;
  bool links = false;
  // Reads both fields without locking, so the caller must hold `mutex`.
  bool any() const { return !members.isEmpty() || links; }
};

namespace {

void applyMemberRow(Connection& c, const Json& row, const std::function<void(const QString&)>& touched) {
  const auto pulled =
      startPulledRow<ClinicMembersTable>(c, row, {kOfflineClinicMemberRepositoryTag, QStringLiteral("member")});
  // Without a started row there is nothing to write, and the session is not told of a change.
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // A row that comes without a clinic keeps the stored copy's clinic; with no stored copy either,
  // the clinic is the empty text.
  ClinicMembersCompanion change = ClinicMembersCompanion::insert(
      pulled->id, jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()),
      jsonString(row, "user_id"), pulled->updatedAt);
  // A row without a role counts as a receptionist, and one without a status, below, as merely
  // invited.
  change.role = jsonOptString(row, "role").value_or(QStringLiteral("receptionist"));
  change.isOwner = jsonFlag(row, "is_owner");
  change.isProvider = jsonFlag(row, "is_provider");
  change.providerId = jsonOptString(row, "provider_id");
  change.status = jsonOptString(row, "status").value_or(QStringLiteral("invited"));
  change.capabilities =
      OfflineClinicMemberRepository::capabilitiesJson(row.contains("capabilities") ? row.at("capabilities") : Json());
  change.displayName = jsonOptString(row, "display_name");
  change.contactPhone = jsonOptString(row, "contact_phone");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
  // Noted after the write, so a write that throws leaves no note behind.
  touched(pulled->id);
}

void applyLinkRow(Connection& c, const Json& row, const std::function<void()>& touched) {
  // Set by the callback given to startPulledRow. It lets a link's removal be noted even when no
  // row comes back to write, because losing a link changes a doctor scope just as gaining one
  // does.
  bool deleted = false;
  const auto pulled = startPulledRow<MemberDoctorLinksTable>(
      c, row, {kOfflineClinicMemberRepositoryTag, QStringLiteral("doctor link")},
      [&deleted](const QString&, const std::optional<MemberDoctorLinkRow>&) { deleted = true; });
  if (!pulled) {
    if (deleted) touched();
    return;
  }
  const auto& stored = pulled->stored;
  MemberDoctorLinksCompanion change = MemberDoctorLinksCompanion::insert(
      pulled->id, jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()),
      jsonString(row, "member_id"), jsonString(row, "doctor_member_id"), pulled->updatedAt);
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
  touched();
}

}  // namespace

OfflineClinicMemberRepository::OfflineClinicMemberRepository(Database& db, ClinicSession& session, SyncContract& sync,
                                                             BackendClient* backend,
                                                             std::function<QCoro::Task<>()> syncNow,
                                                             TeamCallLimits limits)
    : db_(db),
      session_(session),
      backend_(backend),
      syncNow_(std::move(syncNow)),
      limits_(std::move(limits)),
      touches_(std::make_shared<Touches>()) {
  // The handlers run on the database thread: they only note what they wrote.
  const std::shared_ptr<Touches> touches = touches_;
  // The handlers capture the shared Touches and not `this`, so they stay valid if the sync
  // contract still holds them after this repository is gone.
  sync.registerHandler(std::make_shared<FunctionSyncHandler>(kMembers, [touches](Connection& c, const Json& row) {
    applyMemberRow(c, row, [&touches](const QString& id) {
      QMutexLocker lock(&touches->mutex);
      touches->members.append(id);
    });
  }));
  sync.registerHandler(std::make_shared<FunctionSyncHandler>(kLinks, [touches](Connection& c, const Json& row) {
    applyLinkRow(c, row, [&touches] {
      QMutexLocker lock(&touches->mutex);
      touches->links = true;
    });
  }));
  // The notes alone wake nobody; this signal is what makes the event loop look at them.
  connect(&db_, &Database::tablesChanged, this, &OfflineClinicMemberRepository::onTablesChanged);
}

OfflineClinicMemberRepository::~OfflineClinicMemberRepository() = default;

// Null becomes "{}", a text is passed on unchanged and unparsed, and any other value is serialised
// to JSON text.
QString OfflineClinicMemberRepository::capabilitiesJson(const Json& value) {
  if (value.is_null()) return QStringLiteral("{}");
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return toJsonText(value);
}

// Looks at deletion, user and clinic, but not at the member's status: a disabled own row passes
// too, and the feed hands its status on to the session. A session without a user matches no row,
// not even one whose user id is empty.
bool OfflineClinicMemberRepository::isOwnActiveRow(bool deleted, const QString& clinicId, const QString& userId,
                                                   const ClinicSession& session) {
  if (deleted) return false;
  const QString own = session.userId.value_or(QString());
  return !own.isEmpty() && own == userId && clinicId == session.clinicId;
}

// Having links means being limited to their doctors. From {A, B} to {A} narrows, and so does {A,
// C}, since B is lost; {A, B, C} does not. A session that was not scoped is narrowed by any links,
// and a next state without links narrows nothing.
bool OfflineClinicMemberRepository::narrowsDoctorScope(const QStringList& current, bool currentScoped,
                                                       bool nextHasLinks, const QStringList& next) {
  if (!nextHasLinks) return false;
  if (!currentScoped) return true;
  return !setOf(next).contains(setOf(current));
}

// ---- the roster

std::unique_ptr<ValueWatch<QList<ClinicMember>>> OfflineClinicMemberRepository::watchMembers() {
  // An assistant's doctors come from the links, which change without their member's row.
  return std::make_unique<WatchedQuery<QList<ClinicMember>>>(db_, QSet<QString>{kMembers, kLinks}, &liveMembers);
}

QCoro::Task<QList<ClinicMember>> OfflineClinicMemberRepository::getMembers() {
  // Runs the same query as watchMembers, once, so both give the same members in the same order.
  co_return co_await db_.run(&liveMembers);
}

QCoro::Task<QList<MemberDoctorLink>> OfflineClinicMemberRepository::getLinks() {
  co_return co_await db_.run([](Connection& c) {
    QList<MemberDoctorLink> out;
    for (const auto& row : liveLinks(c)) out.append(MemberDoctorLink{row.id, row.memberId, row.doctorMemberId});
    return out;
  });
}

// ---- the session's own row and scope

void OfflineClinicMemberRepository::onTablesChanged(const QSet<QString>& tables) {
  // Other tables' changes cannot alter a membership or a link, so they start no feed.
  if (!tables.contains(kMembers) && !tables.contains(kLinks)) return;
  if (feeding_) return;  // the running feed takes what is noted on its next turn
  startDetached(feedSession(), kOfflineClinicMemberRepositoryTag, QStringLiteral("session feed"));
}

// Lets a caller wait until the session reflects what was pulled so far. Notes may exist before
// their table change has been delivered, so it starts the feed itself when none is running.
QCoro::Task<> OfflineClinicMemberRepository::sessionSettled() {
  QPointer<OfflineClinicMemberRepository> self(this);
  bool pending = false;
  {
    QMutexLocker lock(&touches_->mutex);
    pending = touches_->any();
  }
  if (!feeding_ && pending)
    startDetached(feedSession(), kOfflineClinicMemberRepositoryTag, QStringLiteral("session feed"));
  // The feed may already have ended inside startDetached, and its signal with it; waiting is right
  // only while `feeding_` is still set.
  if (self && feeding_) co_await signalOrGone(this, &OfflineClinicMemberRepository::sessionFed);
}

QCoro::Task<> OfflineClinicMemberRepository::feedSession() {
  QPointer<OfflineClinicMemberRepository> self(this);
  // Set before the first suspension, so a table change that arrives during a wait cannot start a
  // second feed beside this one.
  feeding_ = true;
  // Refreshes run strictly one after another, each with what was noted before it began.
  for (;;) {
    QStringList members;
    bool links = false;
    {
      QMutexLocker lock(&touches_->mutex);
      // Both notes are taken and cleared under one lock. Anything the database thread adds from
      // here on belongs to the next turn of the loop.
      members.swap(touches_->members);
      links = std::exchange(touches_->links, false);
    }
    // Nothing suspends between this break and clearing `feeding_`, so the event loop cannot
    // deliver a table change in between and have it turned away.
    if (members.isEmpty() && !links) break;
    try {
      bool refresh = links;
      if (!members.isEmpty()) {
        members.removeDuplicates();
        // The ids are captured by value because the lambda runs on the database thread while this
        // coroutine is suspended.
        const auto rows = co_await db_.run([members](Connection& c) { return membersByIds(c, members); });
        if (!self) co_return;
        for (const ClinicMemberRow& row : rows) {
          // Other members' rows are not adopted; they matter only for the scope, as decided after
          // this loop.
          if (!isOwnActiveRow(row.deleted, row.clinicId, row.userId, session_)) continue;
          co_await session_.adoptOwnMembership(parseCapabilities(row.capabilities), row.isOwner, row.isProvider,
                                               row.providerId, userRoleFromString(row.role), row.updatedAt,
                                               memberStatusFromString(row.status));
          if (!self) co_return;
          refresh = true;
        }
        // Another member's row may be a linked doctor whose row was missing
        // or whose provider changed.
        if (session_.isScoped() || scopeIncomplete_) refresh = true;
      }
      // `links` doubles as the force flag: when links themselves changed, finding none is real
      // news and may lift the scope.
      if (refresh) co_await readMyScope(links);
      if (!self) co_return;
    } catch (const std::exception& e) {
      if (!self) co_return;
      AppLogger::failure(kOfflineClinicMemberRepositoryTag, QStringLiteral("session feed"), e);
    }
  }
  feeding_ = false;
  // Wakes those waiting in sessionSettled(), after `feeding_` is cleared.
  Q_EMIT sessionFed();
}

// With links to D1 and D2, where D1 has provider "p1" and D2's row is not here yet, the scope is
// {"p1"}, has links and is incomplete. A doctor whose row exists but names no provider counts as
// found and adds nothing.
OfflineClinicMemberRepository::DoctorScope OfflineClinicMemberRepository::doctorScopeOf(Connection& c,
                                                                                        const QString& memberRowId) {
  DoctorScope scope;
  const auto links =
      c.selectRows<MemberDoctorLinksTable>(QStringLiteral("WHERE member_id = ? AND deleted = 0"), {memberRowId});
  if (links.empty()) return scope;
  QStringList doctors;
  for (const auto& link : links)
    if (!doctors.contains(link.doctorMemberId)) doctors.append(link.doctorMemberId);
  // A soft-deleted doctor keeps giving its provider while the link lives.
  const auto rows = membersByIds(c, doctors);
  QSet<QString> found;
  for (const auto& row : rows) {
    found.insert(row.id);
    const QString provider = row.providerId.value_or(QString()).trimmed();
    if (!provider.isEmpty() && !scope.providerIds.contains(provider)) scope.providerIds.append(provider);
  }
  scope.hasLinks = true;
  scope.complete = found.contains(setOf(doctors));
  return scope;
}

QCoro::Task<> OfflineClinicMemberRepository::readMyScope(bool force) {
  QPointer<OfflineClinicMemberRepository> self(this);
  // Copied into locals because the query below runs on the database thread and must not reach into
  // the session there.
  const QString userId = session_.userId.value_or(QString());
  const QString clinicId = session_.clinicId;
  if (userId.isEmpty() || !session_.hasRealClinic()) co_return;
  try {
    const auto scope = co_await db_.run([userId, clinicId](Connection& c) -> std::optional<DoctorScope> {
      const auto own = c.selectOne<ClinicMembersTable>(
          QStringLiteral("WHERE user_id = ? AND clinic_id = ? AND deleted = 0 LIMIT 1"), {userId, clinicId});
      // Without an own row there is no telling what the links mean, so the session's scope is left
      // as it is.
      if (!own) return std::nullopt;
      return doctorScopeOf(c, own->id);
    });
    if (!self || !scope) co_return;
    // Remembered for the feed: while a linked doctor's row is missing, any later member row
    // triggers another read. It is set before the early returns below so that they do not lose it.
    scopeIncomplete_ = !scope->complete;
    // A member row alone never widens a scope: its links may not have come yet.
    if (!scope->hasLinks && !force && session_.isScoped()) co_return;
    // Incomplete data never narrows one.
    if (!scope->complete &&
        narrowsDoctorScope(session_.assignedDoctorIds, session_.isScoped(), scope->hasLinks, scope->providerIds))
      co_return;
    // Compared as sets, so a different order of the same providers is no change. While the scope
    // is still unknown, it is adopted even if it equals the present values.
    if (session_.scopeKnown && scope->hasLinks == session_.hasDoctorLinks &&
        setOf(scope->providerIds) == setOf(session_.assignedDoctorIds))
      co_return;
    co_await session_.adoptDoctorScope(scope->hasLinks, scope->providerIds);
  } catch (const std::exception& e) {
    AppLogger::info(kOfflineClinicMemberRepositoryTag,
                    QStringLiteral("doctor scope refresh skipped: ") + errorLogText(e));
  }
}

// ---- member administration

void OfflineClinicMemberRepository::kickSync() {
  if (!syncNow_) return;
  try {
    // The lambda captures nothing and takes the task as a parameter, which moves it into the
    // coroutine's own frame. Captures would live in the lambda object, which is gone once
    // kickSync() returns.
    auto run = [](QCoro::Task<> cycle) -> QCoro::Task<> {
      try {
        co_await std::move(cycle);
      } catch (const std::exception& e) {
        AppLogger::info(kOfflineClinicMemberRepositoryTag,
                        QStringLiteral("sync after a team change deferred: ") + errorLogText(e));
      }
    };
    startDetached(run(syncNow_()), kOfflineClinicMemberRepositoryTag, QStringLiteral("sync after a team change"));
  } catch (const std::exception& e) {
    // Reached when syncNow_() throws before it returns a task; failures during the cycle are
    // caught in the lambda. Either way the team change that led here still counts as done.
    AppLogger::info(kOfflineClinicMemberRepositoryTag,
                    QStringLiteral("sync after a team change skipped: ") + errorLogText(e));
  }
}

QCoro::Task<Json> OfflineClinicMemberRepository::invoke(QString functionName, Json body, bool kick) {
  QPointer<OfflineClinicMemberRepository> self(this);
  // Taken as a local so that the lambda does not need `this`, which may be gone by the time it
  // runs.
  BackendClient* backend = backend_;
  // Each call is one step a member took: a new invitation, an ownership
  // moved, a new password. Sent again when its answer was lost, it would
  // mint a second invitation or be refused as done already.
  const QString requestId = FunctionOptions::once().requestId;
  Json answer;
  try {
    answer = co_await runTeamCall(
        [backend, functionName, body, requestId](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
          // Thrown inside the call, so a missing backend reaches the caller by the same path as
          // any other failed call.
          if (!backend) throw MemberAdminException(QStringLiteral("offline"));
          FunctionOptions options;
          options.requestId = requestId;
          options.call.abort = abort;
          const FunctionResponse response = co_await backend->functions().invoke(functionName, body, options);
          co_return response.data;
        },
        limits_);
  } catch (const MemberAdminException& e) {
    // A call that timed out may still have changed the server.
    if (self && kick && e.code() == u"timeout") kickSync();
    // The sync does not hide the timeout: the caller still learns that the outcome is unknown.
    throw;
  }
  // When the repository is gone the sync is skipped, but the answer is still returned.
  if (self && kick) kickSync();
  // Callers use value() on the result, which throws on anything but an object; an empty one gives
  // them their defaults.
  co_return answer.is_object() ? answer : Json::object();
}

QCoro::Task<QList<PendingInvitation>> OfflineClinicMemberRepository::listPendingInvitations() {
  // Listing changes nothing on the server, so no sync is asked for.
  const Json answer = co_await invoke(QStringLiteral("manage-member"), Json{{"action", "list_pending"}}, false);
  QList<PendingInvitation> out;
  const Json list = answer.value("invitations", Json());
  if (!list.is_array()) co_return out;
  for (const Json& item : list) {
    // One entry without a text id fails the whole list instead of being left out. A missing or
    // null role further down is tolerated and read as receptionist.
    if (!item.is_object() || !item.contains("id") || !item.at("id").is_string())
      throw std::invalid_argument("pending invitation without a text id");
    PendingInvitation p;
    p.id = jsonString(item, "id");
    p.role = item.contains("role") && !item.at("role").is_null() ? userRoleFromString(jsonString(item, "role"))
                                                                 : UserRole::receptionist;
    p.isProvider = jsonFlag(item, "is_provider");
    p.displayName = jsonOptString(item, "display_name");
    p.contactPhone = jsonOptString(item, "contact_phone");
    p.providerId = jsonOptString(item, "provider_id");
    p.expiresAt = SyncDate::parse(item.value("expires_at", Json()));
    out.append(std::move(p));
  }
  co_return out;
}

QCoro::Task<MintedInvitation> OfflineClinicMemberRepository::createInvitation(UserRole role, bool isProvider,
                                                                              std::optional<QString> providerId,
                                                                              std::optional<QString> doctorMemberId,
                                                                              std::optional<QString> displayName,
                                                                              std::optional<QString> contactPhone) {
  Json body = Json::object();
  body["role"] = code(role);
  body["is_provider"] = isProvider;
  body["provider_id"] = nullable(providerId);
  body["doctor_member_id"] = nullable(doctorMemberId);
  body["display_name"] = nullable(displayName);
  body["contact_phone"] = nullable(contactPhone);
  const Json answer = co_await invoke(QStringLiteral("create-invitation"), body);
  // The invitation's code is taken from this answer and is not stored locally here.
  co_return MintedInvitation{jsonString(answer, "code"), SyncDate::parse(answer.value("expires_at", Json()))};
}

QCoro::Task<> OfflineClinicMemberRepository::setCapability(QString memberId, QString capability,
                                                           std::optional<bool> value) {
  QPointer<OfflineClinicMemberRepository> self(this);
  // Read before the call so that writeCapabilities can tell whether the row changed while the call
  // was under way.
  const auto prior = co_await db_.run([memberId](Connection& c) {
    return c.selectOne<ClinicMembersTable>(QStringLiteral("WHERE id = ?"), {memberId});
  });
  if (!self) co_return;
  // No value goes out as null, which is distinct from false.
  const Json answer = co_await invoke(QStringLiteral("manage-member"), Json{{"action", "set_capability"},
                                                                            {"member_id", memberId},
                                                                            {"capability", capability},
                                                                            {"value", value ? Json(*value) : Json()}});
  if (!self) co_return;
  co_await writeCapabilities(memberId, answer.value("capabilities", Json()), prior);
}

QCoro::Task<> OfflineClinicMemberRepository::writeCapabilities(QString memberId, Json capabilities,
                                                               std::optional<ClinicMemberRow> prior) {
  // Without capabilities in the answer, or without a local row before the call, nothing is written
  // here.
  if (!(capabilities.is_object() || capabilities.is_string()) || !prior) co_return;
  // Parsing and serialising again stores the app's own form of the overrides. The full
  // qualification is needed because the class's static capabilitiesJson would otherwise hide the
  // namespace's function.
  const QString text = toJsonText(::qiv::capabilitiesJson(parseCapabilities(capabilities)));
  // Only over the copy the call started from: a newer synced copy wins.
  const int updated = co_await db_.run([memberId, text, prior](Connection& c) {
    ClinicMembersCompanion change;
    change.capabilities = text;
    // If a pull replaced the row during the call, its time or its overrides differ from `prior`,
    // no row matches and the count is 0. Only the overrides are written; the row keeps its old
    // `updated_at`.
    return c.updateWhere(change, QStringLiteral("id = ? AND updated_at = ? AND capabilities = ?"),
                         {memberId, ColumnTraits<DateTime>::toSql(prior->updatedAt), prior->capabilities});
  });
  if (updated == 0)
    AppLogger::info(kOfflineClinicMemberRepositoryTag, QStringLiteral("override answer for ") + memberId +
                                                           QStringLiteral(" skipped: a newer copy landed first"));
}

QCoro::Task<> OfflineClinicMemberRepository::disableMember(QString memberId) {
  // The local row is not touched here; it changes when a pull brings the server's copy. The same
  // holds for the other calls below.
  co_await invoke(QStringLiteral("manage-member"), Json{{"action", "disable"}, {"member_id", memberId}});
}

QCoro::Task<> OfflineClinicMemberRepository::activateMember(QString memberId) {
  co_await invoke(QStringLiteral("manage-member"), Json{{"action", "activate"}, {"member_id", memberId}});
}

QCoro::Task<> OfflineClinicMemberRepository::setRole(QString memberId, UserRole role) {
  co_await invoke(QStringLiteral("manage-member"),
                  Json{{"action", "set_role"}, {"member_id", memberId}, {"role", code(role)}});
}

QCoro::Task<> OfflineClinicMemberRepository::setProvider(QString memberId, bool isProvider) {
  co_await invoke(QStringLiteral("manage-member"),
                  Json{{"action", "set_provider"}, {"member_id", memberId}, {"is_provider", isProvider}});
}

QCoro::Task<> OfflineClinicMemberRepository::linkProvider(QString memberId, std::optional<QString> providerId) {
  // " p7 " is sent as "p7"; a blank text is sent as null, just like no provider at all.
  const QString trimmed = providerId.value_or(QString()).trimmed();
  co_await invoke(QStringLiteral("manage-member"), Json{{"action", "link_provider"},
                                                        {"member_id", memberId},
                                                        {"provider_id", trimmed.isEmpty() ? Json() : Json(trimmed)}});
}

QCoro::Task<std::optional<QString>> OfflineClinicMemberRepository::treatPatients(bool treats) {
  const Json answer =
      co_await invoke(QStringLiteral("manage-member"), Json{{"action", "treat_patients"}, {"value", treats}});
  std::optional<QString> provider = jsonOptString(answer, "provider_id");
  if (provider && provider->trimmed().isEmpty()) provider.reset();
  co_return provider;
}

QCoro::Task<> OfflineClinicMemberRepository::setAssistantLinks(QString memberId, QStringList doctorMemberIds) {
  // Starts as an array so that an empty list is sent as [] and not as null.
  Json ids = Json::array();
  for (const QString& id : doctorMemberIds) ids.push_back(id);
  co_await invoke(QStringLiteral("manage-member"),
                  Json{{"action", "set_links"}, {"member_id", memberId}, {"doctor_member_ids", ids}});
}

QCoro::Task<> OfflineClinicMemberRepository::transferOwnership(QString memberId, QString password) {
  // Refused here, before the password leaves the device, when the session lacks the right.
  if (!MemberRights::of(session_).can(Capability::transferOwnership, {.ignoreScope = true}))
    throw MemberAdminException(QStringLiteral("owner_only"));
  co_await invoke(QStringLiteral("manage-member"),
                  Json{{"action", "transfer_ownership"}, {"member_id", memberId}, {"password", password}});
}

QCoro::Task<QString> OfflineClinicMemberRepository::resetMemberPassword(QString memberId) {
  const Json answer =
      co_await invoke(QStringLiteral("admin-reset-member-password"), Json{{"member_id", memberId}}, false);
  const QString password = jsonString(answer, "temp_password").trimmed();
  // A call that succeeded without a usable password is still reported as an error, as the caller
  // would have nothing to hand to the member.
  if (password.isEmpty())
    throw MemberAdminException(QStringLiteral("error"), QStringLiteral("no temporary password in the answer"));
  co_return password;
}

QCoro::Task<> OfflineClinicMemberRepository::revokeInvitation(QString invitationId) {
  // Takes the invitation's own id, as given by listPendingInvitations, not a member's.
  co_await invoke(QStringLiteral("manage-member"),
                  Json{{"action", "revoke_invitation"}, {"invitation_id", invitationId}});
}

}  // namespace qiv
