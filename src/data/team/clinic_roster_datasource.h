#pragma once

#include "data/team/team_call.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <functional>
#include <optional>

namespace qiv {

class BackendClient;

// The server's roster of the clinic at this moment.
struct ClinicRoster {
  QHash<QString, ClinicMember> membersByUserId;
  QHash<QString, QString> providerNames;  // provider id to display name

  friend bool operator==(const ClinicRoster&, const ClinicRoster&) = default;
};

// Reads the clinic's members and provider names straight from the server,
// for a screen that must show the server's state rather than what sync has
// brought so far. Each read is a team call (time limits, MemberAdminException).
class ClinicRosterDatasource {
 public:
  // `clinicId` gives the session's real clinic, or none.
  ClinicRosterDatasource(BackendClient& backend, std::function<std::optional<QString>()> clinicId,
                         TeamCallLimits limits = {});

  QCoro::Task<ClinicRoster> fetchRoster();

  static std::optional<ClinicMember> clinicMemberFromRemote(const Json& row);
  // (provider id, display name), or none.
  static std::optional<std::pair<QString, QString>> providerName(const Json& row);

 private:
  QCoro::Task<Json> select(QString table, QString clinicId, QString columns);

  BackendClient& backend_;
  std::function<std::optional<QString>()> clinicId_;
  TeamCallLimits limits_;
};

}  // namespace qiv
