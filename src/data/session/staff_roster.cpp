/*
 * Reads the member and provider tables with SQL, indexes the rows for lookups by user, member and
 * provider, and keeps the latest result current while the tables change. A table change reaches
 * requestRead, which starts readLoop or, while one is running, flags another pass. The loop awaits
 * the rows, replaces the held roster and emits rosterChanged. Nothing is read by the reader until
 * start is called.
 */
#include "data/session/staff_roster.h"

#include "data/local/connection.h"
#include "data/local/database.h"

namespace qiv {

namespace {

// Keeps NULL apart from empty text: NULL becomes none, while an empty string stays a present,
// empty value.
std::optional<QString> optionalText(const ResultRow& r, QStringView column) {
  const SqlValue v = r.value(column);
  if (v.isNull()) return std::nullopt;
  return v.toText();
}

}  // namespace

QCoro::Task<StaffRoster> StaffRoster::read(Database& database) {
  auto rows = co_await database.run([](Connection& c) {
    std::pair<std::vector<RosterMemberRow>, std::vector<RosterProviderRow>> out;
    c.query(QStringLiteral("SELECT * FROM clinic_members"), {}, [&](const ResultRow& r) {
      RosterMemberRow m;
      m.id = r.value(u"id").toText();
      m.clinicId = r.value(u"clinic_id").toText();
      m.userId = r.value(u"user_id").toText();
      m.role = r.value(u"role").toText();
      m.isOwner = r.value(u"is_owner").toInteger() != 0;
      m.isProvider = r.value(u"is_provider").toInteger() != 0;
      m.providerId = optionalText(r, u"provider_id");
      m.status = r.value(u"status").toText();
      m.capabilities = r.value(u"capabilities").toText();
      m.displayName = optionalText(r, u"display_name");
      m.contactPhone = optionalText(r, u"contact_phone");
      // The column is taken as whole seconds and scaled to microseconds: 1700000000 becomes
      // 1700000000000000. fromRows compares these times to choose between rows of one user.
      m.updatedAt = DateTime::fromMicrosecondsSinceEpoch(r.value(u"updated_at").toInteger() * 1000000, false);
      m.deleted = r.value(u"deleted").toInteger() != 0;
      out.first.push_back(std::move(m));
    });
    c.query(QStringLiteral("SELECT * FROM providers"), {}, [&](const ResultRow& r) {
      out.second.push_back({r.value(u"id").toText(), r.value(u"name").toText()});
    });
    return out;
  });
  co_return fromRows(rows.first, rows.second);
}

StaffRoster StaffRoster::fromRows(const std::vector<RosterMemberRow>& members,
                                    const std::vector<RosterProviderRow>& providers) {
  StaffRoster roster;
  for (const RosterMemberRow& row : members) {
    // One row per user is kept here. With live rows timed 10 and 20 the second wins in either
    // order, and a deleted row timed 30 does not displace it.
    auto held = roster.byUser_.find(row.userId);
    if (held == roster.byUser_.end()) {
      roster.userOrder_.append(row.userId);
      roster.byUser_.insert(row.userId, row);
    } else {
      // A live row beats a deleted one; between equals, only a strictly newer one wins.
      const bool wins = held->deleted != row.deleted ? !row.deleted : row.updatedAt.isAfter(held->updatedAt);
      if (wins) *held = row;
    }
    // Indexes the losing rows too, so memberById can name the holder of a replaced or deleted
    // membership.
    roster.byMember_.insert(row.id, row);
  }
  for (const RosterProviderRow& p : providers) roster.providerNames_.insert(p.id, p.name.trimmed());
  return roster;
}

ClinicMember StaffRoster::clinicMemberOfRow(const RosterMemberRow& row) {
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

std::optional<ClinicMember> StaffRoster::memberForProvider(const std::optional<QString>& providerId) const {
  if (!providerId || providerId->isEmpty()) return std::nullopt;
  // Walks userOrder_ because a QHash iterates in no fixed order: if two live members link to one
  // provider, the user met first is returned.
  for (const QString& user : userOrder_) {
    const RosterMemberRow& row = byUser_[user];
    if (!row.deleted && row.providerId == providerId) return clinicMemberOfRow(row);
  }
  return std::nullopt;
}

bool StaffRoster::providerMaySign(const std::optional<QString>& providerId, const MemberCapabilityRule& rule) const {
  const auto member = memberForProvider(providerId);
  if (!member || !rule) return false;
  if (member->status == MemberStatus::disabled || member->status == MemberStatus::paused) return false;
  return rule(*member, QStringLiteral("visitSign"));
}

AuditActor StaffRoster::actorOfRow(const RosterMemberRow& row) const {
  AuditActor actor;
  actor.kind = AuditActorKind::member;
  QString name = row.displayName.value_or(QString()).trimmed();
  if (name.isEmpty() && row.providerId) name = providerNames_.value(*row.providerId);
  if (!name.isEmpty()) actor.name = name;
  // The owner flag outranks the role text, so an owner row stored with another role still reports
  // owner.
  actor.role = row.isOwner ? UserRole::owner : userRoleFromString(row.role);
  return actor;
}

AuditActor StaffRoster::actorOf(const std::optional<QString>& userId) const {
  if (!userId || userId->isEmpty()) return AuditActor::unknown();
  if (*userId == u"vendor") return AuditActor::support();
  const auto it = byUser_.constFind(*userId);
  if (it == byUser_.constEnd()) return AuditActor::unknown();
  return actorOfRow(*it);
}

std::optional<AuditActor> StaffRoster::memberById(const QString& memberId) const {
  const auto it = byMember_.constFind(memberId);
  if (it == byMember_.constEnd()) return std::nullopt;
  return actorOfRow(*it);
}

StaffRosterReader::StaffRosterReader(Database& database, QObject* parent) : QObject(parent), database_(database) {}

StaffRosterReader::~StaffRosterReader() = default;

void StaffRosterReader::start() {
  if (watch_) return;
  watch_ = new TableWatch(database_, {QStringLiteral("clinic_members"), QStringLiteral("providers")}, this);
  // Connected before the first read, so a change signalled during that read asks for another pass.
  connect(watch_, &TableWatch::changed, this, &StaffRosterReader::requestRead);
  requestRead();
}

void StaffRosterReader::dispose() {
  if (watch_) {
    watch_->deleteLater();
    watch_ = nullptr;
  }
  // Drops a pass still waiting. If start is called again while a read is running, requestRead sets
  // the flag anew and the running loop serves it.
  again_ = false;
}

void StaffRosterReader::requestRead() {
  if (reading_) {
    again_ = true;
    return;
  }
  // The task is not kept: a QCoro task starts at once and runs on after its handle is destroyed.
  readLoop();
}

QCoro::Task<> StaffRosterReader::readLoop() {
  QPointer<StaffRosterReader> self(this);
  reading_ = true;
  do {
    // Cleared before the read, so a change arriving during the await sets it again; three such
    // changes still cost only one more pass.
    again_ = false;
    try {
      StaffRoster roster = co_await StaffRoster::read(database_);
      // The reader may have been destroyed during the await, so no member may be touched before
      // this check.
      if (!self) co_return;
      roster_ = std::move(roster);
      Q_EMIT rosterChanged();
    } catch (...) {
      // The last roster stays.
      if (!self) co_return;
    }
  } while (again_ && watch_);
  reading_ = false;
}

}  // namespace qiv
