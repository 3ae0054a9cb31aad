#pragma once

#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/providers_table.h"
#include "domain/access/audit_vocabulary.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class Connection;
class Database;

// Whether a member holds a capability by the member rule of the access
// layer (role defaults, owner and provider flags, personal exceptions).
using MemberCapabilityRule = std::function<bool(const ClinicMember& member, const QString& capability)>;

// A snapshot of the clinic's members and providers: who wrote a record, which
// member a provider is, and whether that member may sign visits. Built once,
// never changed afterwards.
class MemberRoster {
 public:
  static QCoro::Task<MemberRoster> read(Database& database);
  // The same read as a step of a unit already running on the database thread.
  static MemberRoster readWith(Connection& connection);
  static MemberRoster fromRows(const std::vector<ClinicMemberRow>& members, const std::vector<ProviderRow>& providers);
  static ClinicMember clinicMemberOfRow(const ClinicMemberRow& row);

  std::optional<ClinicMember> memberForProvider(const std::optional<QString>& providerId) const;
  // The linked member holds "visitSign" by `rule`; false without a live,
  // working member.
  bool providerMaySign(const std::optional<QString>& providerId, const MemberCapabilityRule& rule) const;
  AuditActor actorOf(const std::optional<QString>& userId) const;
  std::optional<AuditActor> memberById(const QString& memberId) const;

  int size() const { return int(byMember_.size()); }

 private:
  AuditActor actorOfRow(const ClinicMemberRow& row) const;
  // By user id, in the order first met.
  QStringList userOrder_;
  QHash<QString, ClinicMemberRow> byUser_;
  QHash<QString, ClinicMemberRow> byMember_;
  QHash<QString, QString> providerNames_;
};

}  // namespace qiv
