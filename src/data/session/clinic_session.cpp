#include "data/session/clinic_session.h"

#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/errors/backend_errors.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/code_enum.h"
#include "core/utils/json.h"
#include "data/session/fetch_failure_log.h"
#include "data/sync/pull_paging.h"
#include "domain/access/permission_catalog.h"

#include <QPointer>

namespace qiv {

namespace {

const QString kClinicSessionTag = QStringLiteral("ClinicSession");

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
const QString kMemberName = QStringLiteral("session_member_name");

const char* boolText(bool v) { return v ? "true" : "false"; }

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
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
  return {kClinicId, kUserId,    kRole,           kClinicName, kRegion,       kIsOwner,    kIsProvider, kProviderId,
          kStatus,   kDoctorIds, kHasDoctorLinks, kMustChange, kCapabilities, kRoleMatrix, kMemberName};
}

bool ClinicSession::isRealClinic(const QString& id) {
  return !id.isEmpty() && !id.startsWith(QLatin1String("pending:"));
}

int ClinicSession::bumpRevision() {
  told_ = toldImage();
  const int before = revision_++;
  Q_EMIT revisionChanged(revision_);
  return before;
}

QString ClinicSession::toldImage() const {
  Json image = Json::object();
  image["clinic"] = clinicId;
  image["user"] = userId.value_or(QString());
  image["role"] = code(role);
  image["clinic_name"] = clinicName;
  image["region"] = region;
  image["owner"] = isOwner;
  image["provider"] = isProvider;
  if (providerId) image["provider_id"] = *providerId;
  if (memberName) image["name"] = *memberName;
  image["status"] = code(status);
  image["must_change"] = mustChangePassword;
  image["scope_known"] = scopeKnown;
  image["doctor_links"] = hasDoctorLinks;
  Json doctors = Json::array();
  for (const QString& id : assignedDoctorIds) doctors.push_back(id);
  image["doctors"] = std::move(doctors);
  image["capabilities"] = capabilitiesJson(capabilities);
  if (roleMatrix) image["role_matrix"] = capabilitiesJson(*roleMatrix);
  // How the last load ended is read only of a session without a clinic (the
  // guard's way to the page of a clinic not known).
  if (!hasRealClinic() && lastLoad) image["load"] = int(*lastLoad);
  return toJsonText(image);
}

bool ClinicSession::scopeAllows(const std::optional<QString>& doctorId) const {
  return doctorScopeAdmits(scopeKnown, hasDoctorLinks, assignedDoctorIds, doctorId);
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
  const auto storedIds = prefs.getStringList(kDoctorIds);
  if (storedIds) assignedDoctorIds = *storedIds;
  if (auto v = prefs.getBool(kMustChange)) mustChangePassword = *v;
  providerId = prefs.getString(kProviderId);
  memberName = trimmedOrNone(prefs.getString(kMemberName));
  const auto storedLinks = prefs.getBool(kHasDoctorLinks);
  if (storedLinks) hasDoctorLinks = *storedLinks;
  else hasDoctorLinks = !assignedDoctorIds.isEmpty();
  // A scope was stored once it had been read; without either key it never was.
  scopeKnown = scopeKnown || storedIds || storedLinks;
  capabilities = parseCapabilities(prefs.getString(kCapabilities).value_or(QString()));
  if (auto v = prefs.getString(kRoleMatrix)) roleMatrix = parseCapabilities(*v);
  else roleMatrix.reset();
  // What a run starts from, read before anything asks the session.
  told_ = toldImage();
  co_return;
}

QCoro::Task<ClinicSessionLoad> ClinicSession::load() {
  QPointer<ClinicSession> self(this);
  const std::optional<AuthUser> user = backend_ ? backend_->auth().currentUser() : std::nullopt;
  if (!user) {
    lastLoad = ClinicSessionLoad::signedOut;
    co_return ClinicSessionLoad::signedOut;
  }
  // The name is the person's: another account's is not kept for this one.
  if (userId != user->id) memberName.reset();
  userId = user->id;
  std::exception_ptr failure;
  try {
    const Json rows = co_await backend_->rest().select(
        RestQuery(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), user->id).limit(1));
    if (!self) co_return ClinicSessionLoad::failed;
    const Json profile = rows.is_array() && !rows.empty() ? rows.at(0) : Json();
    // The profile names the clinic, never the rights: its role may be stale
    // or edited by the account itself. Rights come from the membership row.
    if (auto v = jsonOptString(profile, "clinic_id"); v && !v->isEmpty() && *v != clinicId) {
      // What was cached belongs to the clinic before; none is known of this one yet.
      if (hasRealClinic()) endMembership();
      clinicId = *v;
    }
    mustChangePassword = jsonBool(profile, "must_change_password");
    if (auto v = trimmedOrNone(jsonOptString(profile, "display_name"))) memberName = v;

    if (hasRealClinic()) {
      try {
        const Json clinics = co_await backend_->rest().select(RestQuery(QStringLiteral("clinics"))
                                                                  .select(QStringLiteral("name,region"))
                                                                  .eq(QStringLiteral("id"), clinicId)
                                                                  .limit(1));
        if (!self) co_return ClinicSessionLoad::failed;
        const Json clinic = clinics.is_array() && !clinics.empty() ? clinics.at(0) : Json();
        if (auto v = jsonOptString(clinic, "name")) clinicName = *v;
        if (auto v = jsonOptString(clinic, "region")) region = *v;
      } catch (...) {
        // The clinic's name and region keep what they held.
      }
      co_await loadMembership(user->id);
      if (!self) co_return ClinicSessionLoad::failed;
    }
    updatedAt = DateTime::now();
    lastLoad = ClinicSessionLoad::loaded;
    co_await persist();
    if (!self) co_return ClinicSessionLoad::failed;
    AppLogger::info(kClinicSessionTag,
                    QStringLiteral("clinic=%1 role=%2 owner=%3 provider=%4 status=%5 scoped=%6 hasRealClinic=%7")
                        .arg(clinicId, code(role), QLatin1String(boolText(isOwner)),
                             QLatin1String(boolText(isProvider)), code(status))
                        .arg(assignedDoctorIds.size())
                        .arg(QLatin1String(boolText(hasRealClinic()))));
    co_return ClinicSessionLoad::loaded;
  } catch (...) {
    failure = std::current_exception();
  }
  logFetchFailure(kClinicSessionTag, QStringLiteral("Could not load session"), failure);
  if (!self) co_return ClinicSessionLoad::failed;
  // What was read stays in memory; but a load whose result did not reach the
  // store is not a load: the next run would start from the old session.
  lastLoad = ClinicSessionLoad::failed;
  co_return *lastLoad;
}

QCoro::Task<> ClinicSession::loadMembership(QString uid) {
  QPointer<ClinicSession> self(this);
  const int adoptedBefore = adoptedRows_;
  Json rows;
  try {
    rows = co_await backend_->rest().select(
        RestQuery(QStringLiteral("clinic_members"))
            .select(QStringLiteral("id,role,is_owner,is_provider,provider_id,status,capabilities,display_name"))
            .eq(QStringLiteral("user_id"), uid)
            .eq(QStringLiteral("clinic_id"), clinicId)
            .eq(QStringLiteral("deleted"), false)
            .limit(1));
  } catch (const RestApiException& e) {
    // A refusal to show the membership means it is gone for this account;
    // any other answer (a busy server) keeps what was cached.
    if (self && (e.status() == 401 || e.status() == 403)) endMembership();
    co_return;
  } catch (...) {
    // Offline: what was cached stays.
    co_return;
  }
  if (!self) co_return;
  if (!rows.is_array() || rows.empty()) {
    endMembership();
    co_return;
  }
  // A synced row came while the read was away: the server may have answered
  // before that row was written, and sync brings any later one.
  if (adoptedRows_ != adoptedBefore) co_return;
  const Json& row = rows.at(0);
  // A membership without a role or status this build knows grants nothing.
  role = userRoleFromString(jsonOptString(row, "role").value_or(QString()));
  isOwner = jsonBool(row, "is_owner");
  isProvider = jsonBool(row, "is_provider");
  capabilities = parseCapabilities(row.contains("capabilities") ? row.at("capabilities") : Json());
  providerId = trimmedOrNone(jsonOptString(row, "provider_id"));
  if (auto v = trimmedOrNone(jsonOptString(row, "display_name"))) memberName = v;
  status = memberStatusFromString(jsonOptString(row, "status").value_or(QString()));
  co_await loadDoctorScope(jsonOptString(row, "id"));
}

void ClinicSession::endMembership() {
  // The member may no longer act with anything it was allowed before, not
  // even with the role its profile names.
  role = UserRole::none;
  capabilities.clear();
  isOwner = false;
  isProvider = false;
  providerId.reset();
  status = MemberStatus::disabled;
  hasDoctorLinks = false;
  assignedDoctorIds.clear();
  scopeKnown = false;
}

QCoro::Task<> ClinicSession::loadDoctorScope(std::optional<QString> memberId) {
  if (!memberId) co_return;
  QPointer<ClinicSession> self(this);
  try {
    const Json links = co_await backend_->rest().select(RestQuery(QStringLiteral("member_doctor_links"))
                                                            .select(QStringLiteral("doctor_member_id"))
                                                            .eq(QStringLiteral("member_id"), *memberId)
                                                            .eq(QStringLiteral("deleted"), false));
    QStringList doctorMembers;
    for (const Json& link : links)
      if (auto v = jsonOptString(link, "doctor_member_id")) doctorMembers.append(*v);
    QStringList ids;
    RowsById reader(QStringLiteral("clinic_members"), doctorMembers, QStringLiteral("id,provider_id"));
    while (std::optional<Json> doctors = co_await reader.next(backend_->rest(), {})) {
      if (!self) co_return;
      for (const Json& d : *doctors)
        if (auto v = jsonOptString(d, "provider_id")) ids.append(*v);
    }
    if (!self) co_return;
    hasDoctorLinks = !doctorMembers.isEmpty();
    assignedDoctorIds = normalizedIds(ids);
    scopeKnown = true;
  } catch (...) {
    // The scope keeps what it held; one never read stays unknown, which
    // admits no patient.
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
  check(memberName ? p.setString(kMemberName, *memberName) : p.remove(kMemberName));
  check(p.setString(kStatus, code(status)));
  // An unknown scope is stored as no scope keys, which reads back as unknown.
  check(scopeKnown ? p.setStringList(kDoctorIds, assignedDoctorIds) : p.remove(kDoctorIds));
  check(scopeKnown ? p.setBool(kHasDoctorLinks, hasDoctorLinks) : p.remove(kHasDoctorLinks));
  check(p.setBool(kMustChange, mustChangePassword));
  check(p.setString(kCapabilities, toJsonText(capabilitiesJson(capabilities))));
  check(roleMatrix ? p.setString(kRoleMatrix, toJsonText(capabilitiesJson(*roleMatrix))) : p.remove(kRoleMatrix));
  // A refresh that brings what the session held changes nothing: every
  // screen that follows the rights would read again for it (the home at
  // each signed-in start).
  if (toldImage() != told_) bumpRevision();
}

QCoro::Task<> ClinicSession::persistOrBump() {
  if (prefs_) co_await persist();
  else bumpRevision();
}

QCoro::Task<> ClinicSession::clear() {
  clinicId.clear();
  userId.reset();
  role = UserRole::none;
  clinicName.clear();
  region = QStringLiteral("global");
  isOwner = false;
  isProvider = false;
  providerId.reset();
  memberName.reset();
  status = MemberStatus::active;
  assignedDoctorIds.clear();
  hasDoctorLinks = false;
  scopeKnown = false;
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
  ++adoptedRows_;
  const bool changed = newRole != role || owner != isOwner || provider != isProvider || newStatus != status ||
                       provId != providerId || caps != capabilities;
  if (rowUpdatedAt && (!updatedAt || updatedAt->isBefore(*rowUpdatedAt))) updatedAt = rowUpdatedAt;
  if (!changed) co_return false;
  AppLogger::info(kClinicSessionTag, QStringLiteral("own membership row synced: role=%1 owner=%2 provider=%3 status=%4")
                                         .arg(code(newRole), QLatin1String(boolText(owner)),
                                              QLatin1String(boolText(provider)), code(newStatus)));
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
  if (scopeKnown && hasLinks == hasDoctorLinks && doctorIds == assignedDoctorIds) co_return;
  hasDoctorLinks = hasLinks;
  assignedDoctorIds = doctorIds;
  scopeKnown = true;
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
