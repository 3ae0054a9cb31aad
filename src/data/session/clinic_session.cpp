#include "data/session/clinic_session.h"

#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/code_enum.h"
#include "core/utils/json.h"
#include "data/session/fetch_failure_log.h"

namespace qiv {

namespace {

const QString kTag = QStringLiteral("ClinicSession");

const QString kClinicId = QStringLiteral("session_clinic_id");
const QString kUserId = QStringLiteral("session_user_id");
const QString kRole = QStringLiteral("session_role");
const QString kClinicName = QStringLiteral("session_clinic_name");
const QString kRegion = QStringLiteral("session_region");
const QString kIsOwner = QStringLiteral("session_is_owner");
const QString kIsProvider = QStringLiteral("session_is_provider");
const QString kProviderId = QStringLiteral("session_provider_id");
const QString kStatus = QStringLiteral("session_member_status");
const QString kDoctorIds = QStringLiteral("session_assigned_doctor_ids");
const QString kHasDoctorLinks = QStringLiteral("session_has_doctor_links");
const QString kMustChange = QStringLiteral("session_must_change_password");
const QString kCapabilities = QStringLiteral("session_capabilities");
const QString kRoleMatrix = QStringLiteral("session_role_matrix");

const char* boolText(bool v) { return v ? "true" : "false"; }

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> textOf(const Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// Trimmed, without empty ones and repeats, in first-met order.
QStringList normalizedIds(const QStringList& ids) {
  QStringList out;
  for (const QString& id : ids) {
    const QString t = id.trimmed();
    if (!t.isEmpty() && !out.contains(t)) out.append(t);
  }
  return out;
}

void check(bool accepted) {
  if (!accepted) throw PreferencesException("the preferences store refused a session write");
}

}  // namespace

ClinicSession& ClinicSession::instance() {
  static ClinicSession* session = new ClinicSession();
  return *session;
}

ClinicSession::ClinicSession(QObject* parent) : QObject(parent) {}

QStringList ClinicSession::storedKeys() {
  return {kClinicId, kUserId,  kRole,      kClinicName,     kRegion,    kIsOwner,      kIsProvider,
          kProviderId, kStatus, kDoctorIds, kHasDoctorLinks, kMustChange, kCapabilities, kRoleMatrix};
}

bool ClinicSession::isRealClinic(const QString& id) {
  return !id.isEmpty() && !id.startsWith(QLatin1String("pending:"));
}

int ClinicSession::bumpRevision() {
  const int before = revision_++;
  Q_EMIT revisionChanged(revision_);
  return before;
}

bool ClinicSession::scopeAllows(const std::optional<QString>& doctorId) const {
  if (!isScoped()) return true;
  if (!doctorId) return false;
  const QString id = doctorId->trimmed();
  return !id.isEmpty() && assignedDoctorIds.contains(id);
}

QCoro::Task<> ClinicSession::hydrate(Preferences& prefs) {
  prefs_ = &prefs;
  if (auto v = prefs.getString(kClinicId); v && !v->isEmpty()) clinicId = *v;
  if (auto v = prefs.getString(kUserId); v && !v->isEmpty()) userId = *v;
  if (auto v = prefs.getString(kRole)) role = userRoleFromString(*v);
  if (auto v = prefs.getString(kStatus)) status = memberStatusFromString(*v);
  if (auto v = prefs.getString(kClinicName)) clinicName = *v;
  if (auto v = prefs.getString(kRegion)) region = *v;
  if (auto v = prefs.getBool(kIsOwner)) isOwner = *v;
  if (auto v = prefs.getBool(kIsProvider)) isProvider = *v;
  if (auto v = prefs.getStringList(kDoctorIds)) assignedDoctorIds = *v;
  if (auto v = prefs.getBool(kMustChange)) mustChangePassword = *v;
  providerId = prefs.getString(kProviderId);
  if (auto v = prefs.getBool(kHasDoctorLinks))
    hasDoctorLinks = *v;
  else
    hasDoctorLinks = !assignedDoctorIds.isEmpty();
  capabilities = parseCapabilities(prefs.getString(kCapabilities).value_or(QString()));
  if (auto v = prefs.getString(kRoleMatrix))
    roleMatrix = parseCapabilities(*v);
  else
    roleMatrix.reset();
  co_return;
}

QCoro::Task<ClinicSessionLoad> ClinicSession::load() {
  const std::optional<AuthUser> user = backend_ ? backend_->auth().currentUser() : std::nullopt;
  if (!user) {
    lastLoad = ClinicSessionLoad::signedOut;
    co_return ClinicSessionLoad::signedOut;
  }
  userId = user->id;
  bool profileAnswered = false;
  std::exception_ptr failure;
  try {
    // Queries are built before they are awaited: GCC 12 mishandles
    // temporaries that live across a suspension.
    RestQuery profileQuery(QStringLiteral("profiles"));
    profileQuery.select().eq(QStringLiteral("id"), user->id).limit(1);
    const Json rows = co_await backend_->rest().select(profileQuery);
    profileAnswered = true;
    const Json profile = rows.is_array() && !rows.empty() ? rows.at(0) : Json();
    if (auto v = textOf(profile, "clinic_id"); v && !v->isEmpty()) clinicId = *v;
    const std::optional<QString> profileRole = textOf(profile, "role");
    if (profileRole) role = userRoleFromString(*profileRole);
    mustChangePassword = jsonBool(profile, "must_change_password");

    if (hasRealClinic()) {
      try {
        RestQuery clinicQuery(QStringLiteral("clinics"));
        clinicQuery.select(QStringLiteral("name,region")).eq(QStringLiteral("id"), clinicId).limit(1);
        const Json clinics = co_await backend_->rest().select(clinicQuery);
        const Json clinic = clinics.is_array() && !clinics.empty() ? clinics.at(0) : Json();
        if (auto v = textOf(clinic, "name")) clinicName = *v;
        if (auto v = textOf(clinic, "region")) region = *v;
      } catch (...) {
        // The clinic's name and region keep what they held.
      }
      const QString uid = user->id;
      membershipEnded_ = false;
      co_await loadMembership(uid);
      // An ended membership leaves no role of its own: the profile's, or none.
      if (membershipEnded_ && !profileRole) role = UserRole::receptionist;
    }
    updatedAt = DateTime::now();
    lastLoad = ClinicSessionLoad::loaded;
    co_await persist();
    AppLogger::info(kTag, QStringLiteral("clinic=%1 role=%2 owner=%3 provider=%4 status=%5 scoped=%6 hasRealClinic=%7")
                              .arg(clinicId, code(role), QLatin1String(boolText(isOwner)),
                                   QLatin1String(boolText(isProvider)), code(status))
                              .arg(assignedDoctorIds.size())
                              .arg(QLatin1String(boolText(hasRealClinic()))));
    co_return ClinicSessionLoad::loaded;
  } catch (...) {
    failure = std::current_exception();
  }
  logFetchFailure(kTag, QStringLiteral("Could not load session"), failure);
  lastLoad = profileAnswered ? ClinicSessionLoad::loaded : ClinicSessionLoad::failed;
  co_return *lastLoad;
}

QCoro::Task<> ClinicSession::loadMembership(QString uid) {
  Json rows;
  try {
    RestQuery query(QStringLiteral("clinic_members"));
    query.select(QStringLiteral("id,role,is_owner,is_provider,provider_id,status,capabilities"))
        .eq(QStringLiteral("user_id"), uid)
        .eq(QStringLiteral("clinic_id"), clinicId)
        .eq(QStringLiteral("deleted"), false)
        .limit(1);
    rows = co_await backend_->rest().select(query);
  } catch (...) {
    // Offline or refused: what was cached stays.
    co_return;
  }
  if (!rows.is_array() || rows.empty()) {
    // The read answered and the membership is gone: the member may no longer
    // act with what it was allowed before.
    membershipEnded_ = true;
    capabilities.clear();
    isOwner = false;
    isProvider = false;
    providerId.reset();
    status = MemberStatus::disabled;
    hasDoctorLinks = false;
    assignedDoctorIds.clear();
    co_return;
  }
  const Json& row = rows.at(0);
  if (auto v = textOf(row, "role")) role = userRoleFromString(*v);
  isOwner = jsonBool(row, "is_owner");
  isProvider = jsonBool(row, "is_provider");
  capabilities = parseCapabilities(row.contains("capabilities") ? row.at("capabilities") : Json());
  providerId = trimmedOrNone(textOf(row, "provider_id"));
  status = memberStatusFromString(textOf(row, "status").value_or(QStringLiteral("active")));
  const std::optional<QString> memberId = textOf(row, "id");
  co_await loadDoctorScope(memberId);
}

QCoro::Task<> ClinicSession::loadDoctorScope(std::optional<QString> memberId) {
  if (!memberId) co_return;
  try {
    RestQuery linkQuery(QStringLiteral("member_doctor_links"));
    linkQuery.select(QStringLiteral("doctor_member_id"))
        .eq(QStringLiteral("member_id"), *memberId)
        .eq(QStringLiteral("deleted"), false);
    const Json links = co_await backend_->rest().select(linkQuery);
    QStringList doctorMembers;
    for (const Json& link : links)
      if (auto v = textOf(link, "doctor_member_id")) doctorMembers.append(*v);
    if (doctorMembers.isEmpty()) {
      hasDoctorLinks = false;
      assignedDoctorIds.clear();
      co_return;
    }
    RestQuery doctorQuery(QStringLiteral("clinic_members"));
    doctorQuery.select(QStringLiteral("provider_id")).in(QStringLiteral("id"), doctorMembers);
    const Json doctors = co_await backend_->rest().select(doctorQuery);
    QStringList ids;
    for (const Json& d : doctors)
      if (auto v = textOf(d, "provider_id")) ids.append(*v);
    hasDoctorLinks = true;
    assignedDoctorIds = normalizedIds(ids);
  } catch (...) {
    // The scope keeps what it held.
  }
}

QCoro::Task<> ClinicSession::persist() {
  if (!prefs_) co_return;
  Preferences& p = *prefs_;
  check(p.setString(kClinicId, clinicId));
  check(userId && !userId->isEmpty() ? p.setString(kUserId, *userId) : p.remove(kUserId));
  check(p.setString(kRole, code(role)));
  check(p.setString(kClinicName, clinicName));
  check(p.setString(kRegion, region));
  check(p.setBool(kIsOwner, isOwner));
  check(p.setBool(kIsProvider, isProvider));
  check(providerId ? p.setString(kProviderId, *providerId) : p.remove(kProviderId));
  check(p.setString(kStatus, code(status)));
  check(p.setStringList(kDoctorIds, assignedDoctorIds));
  check(p.setBool(kHasDoctorLinks, hasDoctorLinks));
  check(p.setBool(kMustChange, mustChangePassword));
  check(p.setString(kCapabilities, toJsonText(capabilitiesJson(capabilities))));
  check(roleMatrix ? p.setString(kRoleMatrix, toJsonText(capabilitiesJson(*roleMatrix))) : p.remove(kRoleMatrix));
  bumpRevision();
}

QCoro::Task<> ClinicSession::persistOrBump() {
  if (prefs_)
    co_await persist();
  else
    bumpRevision();
}

QCoro::Task<> ClinicSession::clear() {
  clinicId.clear();
  userId.reset();
  role = UserRole::receptionist;
  clinicName.clear();
  region = QStringLiteral("global");
  isOwner = false;
  isProvider = false;
  providerId.reset();
  status = MemberStatus::active;
  assignedDoctorIds.clear();
  hasDoctorLinks = false;
  capabilities.clear();
  roleMatrix.reset();
  lastLoad.reset();
  foundedClinicId.reset();
  bumpRevision();
  mustChangePassword = false;
  updatedAt.reset();
  if (prefs_)
    for (const QString& key : storedKeys()) prefs_->remove(key);
  co_return;
}

QCoro::Task<bool> ClinicSession::adoptOwnMembership(CapabilityMap caps, bool owner, bool provider,
                                                    std::optional<QString> provId, UserRole newRole,
                                                    std::optional<DateTime> rowUpdatedAt, MemberStatus newStatus) {
  provId = trimmedOrNone(provId);
  const bool changed = newRole != role || owner != isOwner || provider != isProvider || newStatus != status ||
                       provId != providerId || caps != capabilities;
  if (rowUpdatedAt && (!updatedAt || updatedAt->isBefore(*rowUpdatedAt))) updatedAt = rowUpdatedAt;
  if (!changed) co_return false;
  AppLogger::info(kTag, QStringLiteral("own membership row synced: role=%1 owner=%2 provider=%3 status=%4")
                            .arg(code(newRole), QLatin1String(boolText(owner)), QLatin1String(boolText(provider)),
                                 code(newStatus)));
  capabilities = std::move(caps);
  isOwner = owner;
  isProvider = provider;
  providerId = provId;
  role = newRole;
  status = newStatus;
  co_await persistOrBump();
  co_return true;
}

QCoro::Task<> ClinicSession::adoptDoctorScope(bool hasLinks, QStringList doctorIds) {
  doctorIds = normalizedIds(doctorIds);
  if (hasLinks == hasDoctorLinks && doctorIds == assignedDoctorIds) co_return;
  hasDoctorLinks = hasLinks;
  assignedDoctorIds = doctorIds;
  co_await persistOrBump();
}

QCoro::Task<> ClinicSession::setRoleMatrix(std::optional<CapabilityMap> matrix) {
  if (matrix == roleMatrix) co_return;
  roleMatrix = std::move(matrix);
  if (prefs_)
    check(roleMatrix ? prefs_->setString(kRoleMatrix, toJsonText(capabilitiesJson(*roleMatrix)))
                     : prefs_->remove(kRoleMatrix));
  bumpRevision();
}

QCoro::Task<> ClinicSession::persistMustChange() {
  if (prefs_) check(prefs_->setBool(kMustChange, mustChangePassword));
  co_return;
}

}  // namespace qiv
