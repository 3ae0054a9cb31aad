#pragma once

#include "core/utils/date_time.h"
#include "domain/access/capability_map.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

namespace qiv {

class BackendClient;
class Preferences;

enum class ClinicSessionLoad { loaded, signedOut, failed };

// Who is signed in and what that member may do. One process-wide object,
// loaded from the backend when a session starts, kept in the preferences so
// the member is known offline, updated by the member's own rows from sync,
// and cleared at sign-out.
class ClinicSession : public QObject {
  Q_OBJECT

 public:
  static ClinicSession& instance();
  explicit ClinicSession(QObject* parent = nullptr);

  // ---- the session
  QString clinicId;
  std::optional<QString> userId;
  // No role until one is read: nothing is granted on a guess.
  UserRole role = UserRole::none;
  QString clinicName;
  QString region = QStringLiteral("global");
  bool isOwner = false;
  bool isProvider = false;
  std::optional<QString> providerId;
  // The member's own name, as the membership row (else the profile) gives
  // it: documents name the signed-in member by it before the team's roster
  // has come to this device.
  std::optional<QString> memberName;
  MemberStatus status = MemberStatus::active;
  bool mustChangePassword = false;
  QStringList assignedDoctorIds;
  bool hasDoctorLinks = false;
  // Whether the dentist scope was ever read (from the backend, through sync
  // or from the store). Until it is, the member is scoped to no dentist: no
  // patient is in scope, so none can be read or written.
  bool scopeKnown = false;
  CapabilityMap capabilities;
  std::optional<CapabilityMap> roleMatrix;
  std::optional<DateTime> updatedAt;
  std::optional<ClinicSessionLoad> lastLoad;
  // Memory only: the clinic created on this device in this run.
  std::optional<QString> foundedClinicId;

  // Changes whenever what the session holds changes (not the time of its
  // last load): a load that brings what it held leaves it.
  int revision() const { return revision_; }
  // Raises the revision and answers the value before.
  int bumpRevision();
  Preferences* prefs() const { return prefs_; }
  // The backend `load` reads; none reads as signed out.
  void setBackend(BackendClient* backend) { backend_ = backend; }

  QCoro::Task<> hydrate(Preferences& prefs);
  QCoro::Task<ClinicSessionLoad> load();
  QCoro::Task<> clear();

  static bool isRealClinic(const QString& clinicId);
  bool hasRealClinic() const { return isRealClinic(clinicId); }
  bool foundedHere() const { return hasRealClinic() && foundedClinicId == clinicId; }
  // Only an active membership carries rights.
  bool isAdmin() const {
    return status == MemberStatus::active && (role == UserRole::owner || role == UserRole::manager || isOwner);
  }
  bool isScoped() const { return !scopeKnown || hasDoctorLinks || !assignedDoctorIds.isEmpty(); }
  bool scopeAllows(const std::optional<QString>& doctorId) const;

  // The member's own `clinic_members` row as it arrived through sync; true
  // when something changed.
  QCoro::Task<bool> adoptOwnMembership(CapabilityMap capabilities, bool isOwner, bool isProvider,
                                       std::optional<QString> providerId, UserRole role,
                                       std::optional<DateTime> updatedAt, MemberStatus status);
  QCoro::Task<> adoptDoctorScope(bool hasLinks, QStringList doctorIds);
  QCoro::Task<> setRoleMatrix(std::optional<CapabilityMap> matrix);
  QCoro::Task<> persistMustChange();

  // Every preference key the session writes.
  static QStringList storedKeys();

 Q_SIGNALS:
  void revisionChanged(int revision);

 private:
  QCoro::Task<> loadMembership(QString userId);
  // The membership was refused or is gone: nothing of it stays.
  void endMembership();
  QCoro::Task<> loadDoctorScope(std::optional<QString> memberId);
  QCoro::Task<> persist();
  // Writes when a store is attached (which raises the revision), else raises it.
  QCoro::Task<> persistOrBump();

  // What the session holds, as text, to tell a change from a refresh.
  QString toldImage() const;

  // Raised by each synced own row taken up, so that a read of the membership
  // that was answered before it does not undo it.
  int adoptedRows_ = 0;

  Preferences* prefs_ = nullptr;
  BackendClient* backend_ = nullptr;
  int revision_ = 0;
  // The image at the last raise of the revision, or at hydrate.
  QString told_;
};

}  // namespace qiv
