#pragma once

#include "core/utils/date_time.h"
#include "domain/access/audit_vocabulary.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class Database;
class TableWatch;

// One row of the local `clinic_members` table as the roster reads it.
struct RosterMemberRow {
  QString id;
  QString clinicId;
  QString userId;
  QString role;
  bool isOwner = false;
  bool isProvider = false;
  std::optional<QString> providerId;
  QString status;
  QString capabilities;
  std::optional<QString> displayName;
  std::optional<QString> contactPhone;
  DateTime updatedAt;
  bool deleted = false;
};

struct RosterProviderRow {
  QString id;
  QString name;
};

// Whether a member holds a capability by the member rule of the access
// layer (role defaults, owner and provider flags, personal exceptions).
using MemberCapabilityRule = std::function<bool(const ClinicMember& member, const QString& capability)>;

// A snapshot of the clinic's members and providers: who wrote a record, which
// member a provider is, and whether that member may sign visits. (The
// screens' author lines read it through their own roster seam,
// presentation/shared/records/staff_names.h, which the wiring feeds from
// StaffRosterReader.)
class StaffRoster {
 public:
  static QCoro::Task<StaffRoster> read(Database& database);
  static StaffRoster fromRows(const std::vector<RosterMemberRow>& members,
                               const std::vector<RosterProviderRow>& providers);
  static ClinicMember clinicMemberOfRow(const RosterMemberRow& row);

  std::optional<ClinicMember> memberForProvider(const std::optional<QString>& providerId) const;
  // The linked member holds "visitSign" by `rule`; false without a live,
  // working member.
  bool providerMaySign(const std::optional<QString>& providerId, const MemberCapabilityRule& rule) const;
  AuditActor actorOf(const std::optional<QString>& userId) const;
  std::optional<AuditActor> memberById(const QString& memberId) const;

  int size() const { return int(byMember_.size()); }

 private:
  AuditActor actorOfRow(const RosterMemberRow& row) const;
  // By user id, in the order first met.
  QStringList userOrder_;
  QHash<QString, RosterMemberRow> byUser_;
  QHash<QString, RosterMemberRow> byMember_;
  QHash<QString, QString> providerNames_;
};

// The app's current roster: re-read whenever the member or provider table
// changes, whether by a local write or by sync; each new roster is announced
// with rosterChanged.
class StaffRosterReader : public QObject {
  Q_OBJECT

 public:
  explicit StaffRosterReader(Database& database, QObject* parent = nullptr);
  ~StaffRosterReader() override;

  void start();
  void dispose();
  const std::optional<StaffRoster>& roster() const { return roster_; }

 Q_SIGNALS:
  void rosterChanged();

 private:
  void requestRead();
  QCoro::Task<> readLoop();

  Database& database_;
  TableWatch* watch_ = nullptr;
  std::optional<StaffRoster> roster_;
  bool reading_ = false;
  bool again_ = false;
};

}  // namespace qiv
