/*
 * Turns rows of the member and provider tables into lookups by user, member and provider, and
 * answers from them without going back to the database. Reading selects both tables in one
 * database job and hands the rows to fromRows, which fills the maps. Provider lookups go through
 * one chosen row per user, while lookups by member id also see deleted rows.
 */
#include "data/session/member_roster.h"

#include "data/local/connection.h"
#include "data/local/database.h"

namespace qiv {

QCoro::Task<MemberRoster> MemberRoster::read(Database& database) {
  co_return co_await database.run([](Connection& c) { return readWith(c); });
}

MemberRoster MemberRoster::readWith(Connection& connection) {
  return fromRows(connection.selectRows<ClinicMembersTable>(), connection.selectRows<ProvidersTable>());
}

MemberRoster MemberRoster::fromRows(const std::vector<ClinicMemberRow>& members,
                                    const std::vector<ProviderRow>& providers) {
  MemberRoster roster;
  for (const ClinicMemberRow& row : members) {
    auto held = roster.byUser_.find(row.userId);
    // Two live rows of one user with equal times keep the first; a live row from day 1 replaces a
    // deleted one from day 5. A replacement keeps the user's place in userOrder_.
    if (held == roster.byUser_.end()) {
      roster.userOrder_.append(row.userId);
      roster.byUser_.insert(row.userId, row);
    } else {
      // A live row beats a deleted one; between equals, only a strictly newer one wins.
      const bool wins = held->deleted != row.deleted ? !row.deleted : row.updatedAt.isAfter(held->updatedAt);
      if (wins) *held = row;
    }
    // Done for winners and losers alike, so a deleted or superseded membership can still be named
    // by memberById.
    roster.byMember_.insert(row.id, row);
  }
  for (const ProviderRow& p : providers) roster.providerNames_.insert(p.id, p.name.trimmed());
  return roster;
}

ClinicMember MemberRoster::clinicMemberOfRow(const ClinicMemberRow& row) {
  ClinicMember m;
  m.id = row.id;
  m.clinicId = row.clinicId;
  m.userId = row.userId;
  m.role = userRoleFromString(row.role);
  m.isOwner = row.isOwner;
  m.isProvider = row.isProvider;
  m.providerId = row.providerId;
  m.status = memberStatusFromString(row.status);
  m.displayName = row.displayName;
  m.contactPhone = row.contactPhone;
  m.grantedCapabilities = parseCapabilities(row.capabilities);
  return m;
}

std::optional<ClinicMember> MemberRoster::memberForProvider(const std::optional<QString>& providerId) const {
  if (!providerId || providerId->isEmpty()) return std::nullopt;
  for (const QString& user : userOrder_) {
    const ClinicMemberRow& row = byUser_[user];
    // The wanted id is not empty here, so a member without a provider cannot match.
    if (!row.deleted && row.providerId == providerId) return clinicMemberOfRow(row);
  }
  return std::nullopt;
}

bool MemberRoster::providerMaySign(const std::optional<QString>& providerId, const MemberCapabilityRule& rule) const {
  const auto member = memberForProvider(providerId);
  // Calling an empty std::function throws, so a missing rule counts as a refusal.
  if (!member || !rule) return false;
  if (member->status == MemberStatus::disabled || member->status == MemberStatus::paused) return false;
  return rule(*member, QStringLiteral("visitSign"));
}

AuditActor MemberRoster::actorOfRow(const ClinicMemberRow& row) const {
  AuditActor actor;
  actor.kind = AuditActorKind::member;
  QString name = row.displayName.value_or(QString()).trimmed();
  // A display name of only spaces is empty after trimming and falls back to the provider's name.
  // An unknown provider id yields an empty string, and the actor's name is then not set.
  if (name.isEmpty() && row.providerId) name = providerNames_.value(*row.providerId);
  if (!name.isEmpty()) actor.name = name;
  actor.role = row.isOwner ? UserRole::owner : userRoleFromString(row.role);
  return actor;
}

AuditActor MemberRoster::actorOf(const std::optional<QString>& userId) const {
  if (!userId || userId->isEmpty()) return AuditActor::unknown();
  // Tested before the map, so a member row with this user id would not be consulted.
  if (*userId == u"vendor") return AuditActor::support();
  const auto it = byUser_.constFind(*userId);
  if (it == byUser_.constEnd()) return AuditActor::unknown();
  return actorOfRow(*it);
}

std::optional<AuditActor> MemberRoster::memberById(const QString& memberId) const {
  const auto it = byMember_.constFind(memberId);
  if (it == byMember_.constEnd()) return std::nullopt;
  return actorOfRow(*it);
}

}  // namespace qiv
