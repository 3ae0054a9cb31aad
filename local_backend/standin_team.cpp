// The stand-in's team administration: the server functions "manage-member",
// "create-invitation" and "admin-reset-member-password", the device
// procedures, and the registration of each install's device row. Every call
// checks who is asking: a signed-in, active member of the target's clinic,
// on a device that is neither held back nor removed, with the right the
// action needs; the changed rows are stamped by the server, announced, and
// come back to the devices by sync. No body is ever logged: they carry
// passwords.

#include "domain/access/permission_catalog.h"
#include "local_backend/standin_impl.h"

#include <sodium.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>
#include <QWebSocket>

namespace qiv::local_backend {
namespace {

QString newTeamId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

StandInResponse teamRefusal(int status, const QString& code) { return jsonResponse(status, Json{{"error", code}}); }

// A refusal of a procedure reads as the REST interface's error: its message is the code.
StandInResponse procedureRefusal(int status, const QString& code) {
  return jsonResponse(status, restError(status == 401 ? QStringLiteral("PGRST301") : QStringLiteral("P0001"), code));
}

// Crockford's Base32: no I, L, O or U.
QString crockfordCode(int length) {
  static constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  QString out;
  for (int i = 0; i < length; ++i)
    out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
  return out;
}

QString temporaryPassword() {
  static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString out;
  for (int i = 0; i < 14; ++i)
    out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
  return out;
}

QString isoOf(const QDateTime& at) { return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000+00:00")); }

bool isLive(const Json& row) { return !jsonBool(row, "deleted"); }

// A device name as shown: control characters dropped, at most 40 code points.
QString cleanDeviceName(const QString& text) {
  QString out;
  int points = 0;
  const QList<uint> codePoints = text.trimmed().toUcs4();
  for (uint cp : codePoints) {
    if (QChar::category(char32_t(cp)) == QChar::Other_Control || QChar::category(char32_t(cp)) == QChar::Other_Format)
      continue;
    if (points == 40) break;
    out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1));
    ++points;
  }
  return out.trimmed();
}

constexpr int kTransferTries = 5;
// An install's secret: the app's is 32 random bytes in base64url (43 characters).
constexpr qsizetype kDeviceSecretMinChars = 32;
constexpr qsizetype kDeviceSecretMaxChars = 256;
constexpr qint64 kInvitationLifeSeconds = 7 * 24 * 3600;

}  // namespace

// ---- who is asking

bool BackendStandIn::Impl::memberHoldsRight(const Json& member, Capability capability) {
  if (memberStatusFromString(jsonString(member, "status")) != MemberStatus::active) return false;
  const UserRole role = userRoleFromString(jsonString(member, "role"));
  std::optional<CapabilityMap> matrix;
  const QString clinic = jsonString(member, "clinic_id");
  if (auto row = callerRow(QStringLiteral("clinic_roles"), clinic + u':' + code(role)); row && isLive(*row))
    matrix = parseCapabilities(row->value("permissions", Json()));
  return resolvePermission(capability, jsonBool(member, "is_owner"), jsonBool(member, "is_provider"),
                           parseCapabilities(member.value("capabilities", Json())), role, true, matrix);
}

std::optional<Json> BackendStandIn::Impl::boundDevice(const StandInCaller& caller) {
  const Json* bound = caller.sessionId.isEmpty() ? nullptr : deviceSessions.find(caller.sessionId);
  const QString rowId = bound ? jsonString(*bound, "row") : QString();
  if (rowId.isEmpty()) return std::nullopt;
  return callerRow(QStringLiteral("devices"), rowId);
}

bool BackendStandIn::Impl::boundDeviceHeld(const StandInCaller& caller) {
  const auto device = boundDevice(caller);
  return device && (jsonBool(*device, "revoked") || jsonBool(*device, "blocked"));
}

namespace {
const QString kDeviceSecretPrefix = QStringLiteral("device_secret/");

QByteArray deviceSecretDigest(const QString& secret) {
  return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex();
}
}  // namespace

bool BackendStandIn::Impl::deviceSecretHolds(const QString& deviceId, const QString& secret, bool sessionOnIt) {
  if (const auto kept = store.value(kDeviceSecretPrefix + deviceId)) {
    const QByteArray given = deviceSecretDigest(secret);
    return kept->size() == given.size() &&
           sodium_memcmp(kept->constData(), given.constData(), size_t(given.size())) == 0;
  }
  // No secret kept: a new install, or one registered before installs had
  // secrets. Such an install's registry rows go on with the session it
  // registered them with; a fresh sign-in naming their id is not believed.
  if (sessionOnIt) return true;
  bool known = false;
  eachRow(QStringLiteral("devices"), std::nullopt, [&](const QString&, const Json& row) {
    known = jsonString(row, "device_id") == deviceId;
    return !known;
  });
  return !known;
}

bool BackendStandIn::Impl::clinicInstallProves(const QString& userId, const QString& deviceId, const QString& secret) {
  if (secret.size() < kDeviceSecretMinChars || secret.size() > kDeviceSecretMaxChars) return false;
  const auto kept = store.value(kDeviceSecretPrefix + deviceId);
  const QByteArray given = deviceSecretDigest(secret);
  if (!kept || kept->size() != given.size() ||
      sodium_memcmp(kept->constData(), given.constData(), size_t(given.size())) != 0)
    return false;
  const auto member = membershipOf(userId);
  if (!member) return false;
  // The account's own install: one a colleague registered on the clinic's
  // computer proves nothing about this account, so it takes no proven turn here.
  bool registered = false;
  eachRow(QStringLiteral("devices"), jsonString(*member, "clinic_id"), [&](const QString&, const Json& row) {
    registered = jsonString(row, "device_id") == deviceId && jsonString(row, "user_id") == userId && isLive(row) &&
                 !jsonBool(row, "revoked") && !jsonBool(row, "blocked");
    return !registered;
  });
  return registered;
}

void BackendStandIn::Impl::keepDeviceSecret(const QString& deviceId, const QString& secret) {
  if (store.isOpen() && !store.value(kDeviceSecretPrefix + deviceId))
    store.setValue(kDeviceSecretPrefix + deviceId, deviceSecretDigest(secret));
}

std::optional<StandInResponse> BackendStandIn::Impl::teamCallerRefusal(const StandInCaller& caller, bool procedure) {
  const auto refuse = [procedure](int status, const QString& code) {
    return procedure ? procedureRefusal(status, code) : teamRefusal(status, code);
  };
  if (caller.anon) return refuse(401, QStringLiteral("unauthorized"));
  if (caller.clinicId.isEmpty()) return refuse(403, QStringLiteral("not_admin"));
  if (caller.deviceHeld) return refuse(403, QStringLiteral("unauthorized"));
  return std::nullopt;
}

VozePasswordOwner BackendStandIn::Impl::passwordOwnerOf(const StandInUser& user) {
  VozePasswordOwner owner;
  owner.username = user.username.isEmpty() ? user.email.section(u'@', 0, 0) : user.username;
  owner.mobile = user.mobile;
  owner.personName = jsonString(user.metadata, "display_name");
  const auto profile = storedRow(QStringLiteral("profiles"), user.id);
  if (owner.personName.trimmed().isEmpty() && profile)
    owner.personName = jsonText(profile->value("display_name", Json()));
  const QString clinic = profile ? jsonText(profile->value("clinic_id", Json())) : QString();
  if (!clinic.isEmpty())
    if (const auto row = storedRow(QStringLiteral("clinics"), clinic)) owner.clinicName = jsonString(*row, "name");
  return owner;
}

bool BackendStandIn::Impl::tokenRetired(const Json& claims) const {
  return endedSessions.contains(jsonString(claims, "session_id"));
}

void BackendStandIn::Impl::endSession(const QString& sessionId, const QString& why) {
  if (sessionId.isEmpty()) return;
  const qint64 now = nowSeconds();
  for (auto& [key, entry] : refreshTokens) {
    if (jsonString(entry, "session_id") != sessionId || jsonBool(entry, "revoked")) continue;
    entry["revoked"] = true;
    entry["revoked_at"] = now;
    if (!why.isEmpty()) entry["ended_why"] = why;
    keepRefreshToken(key);
  }
  endedSessions.put(store, sessionId, now);
  // Its live channels close now, not at the clinic's next change: the desk
  // learns at once that the session is over.
  QList<StandInSubscription> closing;
  for (const StandInSubscription& sub : std::as_const(subscriptions))
    if (sub.sessionId == sessionId) closing.append(sub);
  subscriptions.removeIf([&sessionId](const StandInSubscription& s) { return s.sessionId == sessionId; });
  for (const StandInSubscription& sub : std::as_const(closing))
    if (sub.socket)
      send(sub.socket, sub.topic, QStringLiteral("phx_close"), Json::object(), Json(sub.joinRef), Json(sub.joinRef));
}

void BackendStandIn::Impl::endSessionsOf(const QString& userId, const QString& keep, const QString& why) {
  QSet<QString> sessions;
  for (const auto& [key, entry] : refreshTokens)
    if (jsonString(entry, "user_id") == userId) sessions.insert(jsonString(entry, "session_id"));
  sessions.remove(keep);
  StandInStore::Transaction transaction(store);
  for (const QString& session : std::as_const(sessions)) endSession(session, why);
  transaction.commit();
}

void BackendStandIn::Impl::auditTeam(const StandInCaller& caller, const QString& table, const QString& rowId,
                                     const QString& operation) {
  const QString now = nowIso();
  writeRow(QStringLiteral("audit_log"),
           Json{{"id", newTeamId()},
                {"clinic_id", caller.clinicId},
                {"entity_table", table},
                {"row_id", rowId},
                {"operation", operation},
                {"user_id", caller.userId},
                {"at", now},
                {"updated_at", now},
                {"deleted", false}},
           QStringLiteral("INSERT"), Json());
}

Json BackendStandIn::Impl::stampedWrite(const QString& table, Json row, const std::optional<Json>& before) {
  // Later than the copy it replaces, so that every device takes it.
  QDateTime at = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + q->clockOffset_ * 1000, Qt::UTC);
  if (before) {
    const QDateTime previous = QDateTime::fromString(jsonString(*before, "updated_at"), Qt::ISODateWithMs);
    if (previous.isValid() && previous >= at) at = previous.addMSecs(1);
  }
  row["updated_at"] = isoOf(at);
  return writeRow(table, std::move(row), before ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"),
                  before.value_or(Json()));
}

namespace {
// The provider a member was last named by on the schedule, kept when the
// link is taken off (server state, one value per member).
const QString kFormerProviderPrefix = QStringLiteral("former_provider/");

// The owner's personal exceptions without the clinical grants her "I treat
// patients" gave: they are hers for treating, so they go with her provider
// status by whichever road she gives it up.
Json withoutTreatingGrants(const Json& member) {
  Json grants = capabilitiesJson(parseCapabilities(member.value("capabilities", Json())));
  for (Capability right : PermissionCatalog::treatingOwnerGrants()) grants.erase(capabilityName(right).toStdString());
  return grants;
}
}  // namespace

Json BackendStandIn::Impl::treatPatients(const Json& member) {
  Json row = member;
  const QString clinic = jsonString(member, "clinic_id");
  // Taken off the schedule before, she is named again by the provider she
  // was, while it stands and no other member holds it: never a second one.
  if (jsonString(member, "provider_id").trimmed().isEmpty() && store.isOpen()) {
    const QString former =
        QString::fromUtf8(store.value(kFormerProviderPrefix + jsonString(member, "id")).value_or(QByteArray()));
    const auto provider = former.isEmpty() ? std::nullopt : storedRow(QStringLiteral("providers"), former);
    bool taken = false;
    if (provider && isLive(*provider) && jsonString(*provider, "clinic_id") == clinic) {
      eachRow(QStringLiteral("clinic_members"), clinic, [&](const QString& id, const Json& other) {
        taken = id != jsonString(member, "id") && isLive(other) && jsonString(other, "provider_id") == former;
        return !taken;
      });
      if (!taken) row["provider_id"] = former;
    }
  }
  if (jsonString(row, "provider_id").trimmed().isEmpty()) {
    QString name = jsonString(member, "display_name").trimmed();
    if (name.isEmpty()) {
      auto user = users.find(jsonString(member, "user_id"));
      if (user != users.end()) name = jsonString(user->second.metadata, "display_name").trimmed();
      if (name.isEmpty() && user != users.end()) name = user->second.username;
    }
    const Json provider = stampedWrite(QStringLiteral("providers"),
                                       Json{{"id", newTeamId()},
                                            {"clinic_id", clinic},
                                            {"name", name},
                                            {"title", ""},
                                            {"active", true},
                                            {"deleted", false}},
                                       std::nullopt);
    row["provider_id"] = provider.value("id", Json());
  }
  row["is_provider"] = true;
  if (jsonBool(member, "is_owner")) {
    Json grants = capabilitiesJson(parseCapabilities(member.value("capabilities", Json())));
    for (Capability right : PermissionCatalog::treatingOwnerGrants())
      grants[capabilityName(right).toStdString()] = true;
    row["capabilities"] = grants;
  }
  const Json written = stampedWrite(QStringLiteral("clinic_members"), row, member);
  q->scheduleSave();
  return written;
}

// ---- the server functions

std::optional<StandInResponse> BackendStandIn::Impl::teamFunction(const StandInCaller& caller, const QString& name,
                                                                  const Json& body) {
  if (name != u"manage-member" && name != u"create-invitation" && name != u"admin-reset-member-password")
    return std::nullopt;
  if (auto refused = teamCallerRefusal(caller, false)) return refused;
  const auto self = membershipOf(caller.userId);
  if (!self) return teamRefusal(403, QStringLiteral("not_admin"));
  const bool callerOwner = jsonBool(*self, "is_owner");
  const QString clinic = caller.clinicId;
  const QString action = name == u"manage-member" ? jsonString(body, "action") : name;

  // A member's own step into treating patients: the owner's (her role holds
  // no clinical right), or a provider's not yet named on the schedule.
  if (action == u"treat_patients") {
    const UserRole ownRole = userRoleFromString(jsonString(*self, "role"));
    if (memberStatusFromString(jsonString(*self, "status")) != MemberStatus::active)
      return teamRefusal(409, QStringLiteral("member_inactive"));
    if (ownRole == UserRole::lab) return teamRefusal(409, QStringLiteral("lab_cannot_be_provider"));
    const Json value = body.value("value", Json(true));
    if (!value.is_boolean()) return teamRefusal(400, QStringLiteral("bad_request"));
    if (!callerOwner && (!jsonBool(*self, "is_provider") || value == Json(false)))
      return teamRefusal(403, QStringLiteral("owner_only"));
    if (value == Json(false)) {
      // The owner who does not treat patients is no provider; a link she had
      // stays for her to free. The clinical rights her "yes" gave her go with
      // it, as personal grants she holds for treating no longer.
      Json row = *self;
      row["is_provider"] = false;
      row["capabilities"] = withoutTreatingGrants(*self);
      const Json written = stampedWrite(QStringLiteral("clinic_members"), row, self);
      auditTeam(caller, QStringLiteral("clinic_members"), jsonString(row, "id"), QStringLiteral("set_provider"));
      return jsonResponse(200, Json{{"provider_id", written.value("provider_id", Json())},
                                    {"capabilities", written.value("capabilities", Json::object())}});
    }
    const Json row = treatPatients(*self);
    auditTeam(caller, QStringLiteral("clinic_members"), jsonString(row, "id"), QStringLiteral("treat_patients"));
    return jsonResponse(200, Json{{"provider_id", row.value("provider_id", Json())},
                                  {"capabilities", row.value("capabilities", Json::object())}});
  }

  // Ownership moves with the owner's own password, checked here again.
  if (action == u"transfer_ownership") {
    if (!callerOwner) return teamRefusal(403, QStringLiteral("owner_only"));
  } else if (!memberHoldsRight(*self, Capability::userManagement)) {
    return teamRefusal(403, QStringLiteral("not_admin"));
  }

  // The member a call names: a live member of the caller's clinic.
  const auto target = [&](const char* key) -> std::optional<Json> {
    auto row = storedRow(QStringLiteral("clinic_members"), jsonString(body, key));
    if (!row || !isLive(*row) || jsonString(*row, "clinic_id") != clinic) return std::nullopt;
    return row;
  };
  // What a manager may not do: act on an owner or another manager.
  const auto ceiling = [&](const Json& member) -> std::optional<StandInResponse> {
    if (jsonString(member, "user_id") == caller.userId) return teamRefusal(400, QStringLiteral("self_target"));
    if (jsonBool(member, "is_owner")) return teamRefusal(403, QStringLiteral("owner_only"));
    if (!callerOwner && userRoleFromString(jsonString(member, "role")) == UserRole::manager)
      return teamRefusal(403, QStringLiteral("manager_ceiling"));
    return std::nullopt;
  };
  const auto memberWrite = [&](const Json& before, const std::function<void(Json&)>& change, const QString& op) {
    Json row = before;
    change(row);
    stampedWrite(QStringLiteral("clinic_members"), row, before);
    auditTeam(caller, QStringLiteral("clinic_members"), jsonString(before, "id"), op);
  };

  if (action == u"create-invitation") {
    const QString roleText = jsonString(body, "role");
    const UserRole role = userRoleFromString(roleText);
    if (role == UserRole::none || role == UserRole::owner) return teamRefusal(400, QStringLiteral("bad_request"));
    if (role == UserRole::manager && !callerOwner) return teamRefusal(403, QStringLiteral("manager_ceiling"));
    const bool provider = jsonBool(body, "is_provider");
    if (provider && role == UserRole::lab) return teamRefusal(400, QStringLiteral("lab_cannot_be_provider"));
    if (auto p = jsonOptString(body, "provider_id"); p && !p->isEmpty()) {
      auto row = storedRow(QStringLiteral("providers"), *p);
      if (!row || !isLive(*row) || jsonString(*row, "clinic_id") != clinic)
        return teamRefusal(400, QStringLiteral("provider_not_found"));
    }
    if (auto d = jsonOptString(body, "doctor_member_id"); d && !d->isEmpty() && !target("doctor_member_id"))
      return teamRefusal(400, QStringLiteral("no_member"));
    QString inviteCode;
    do inviteCode = crockfordCode(8);
    while (invites.count(inviteCode));
    const QString expires = isoOf(QDateTime::fromSecsSinceEpoch(nowSeconds() + kInvitationLifeSeconds, Qt::UTC));
    const QString id = newTeamId();
    invites[inviteCode] = Json{{"id", id},
                               {"clinic_id", clinic},
                               {"role", code(role)},
                               {"is_provider", provider},
                               {"provider_id", body.value("provider_id", Json())},
                               {"doctor_member_id", body.value("doctor_member_id", Json())},
                               {"display_name", body.value("display_name", Json())},
                               {"contact_phone", body.value("contact_phone", Json())},
                               {"expires_at", expires},
                               {"expires_at_seconds", nowSeconds() + kInvitationLifeSeconds}};
    q->scheduleSave();
    auditTeam(caller, QStringLiteral("invitations"), id, QStringLiteral("create_invitation"));
    return jsonResponse(200, Json{{"code", inviteCode}, {"expires_at", expires}});
  }

  if (action == u"list_pending") {
    Json list = Json::array();
    for (const auto& [inviteCode, entry] : invites) {
      if (jsonString(entry, "clinic_id") != clinic || jsonString(entry, "id").isEmpty()) continue;
      if (jsonInt(entry, "expires_at_seconds", 0) < nowSeconds()) continue;
      list.push_back(Json{{"id", entry.value("id", Json())},
                          {"role", entry.value("role", Json())},
                          {"is_provider", entry.value("is_provider", Json(false))},
                          {"display_name", entry.value("display_name", Json())},
                          {"contact_phone", entry.value("contact_phone", Json())},
                          {"provider_id", entry.value("provider_id", Json())},
                          {"expires_at", entry.value("expires_at", Json())}});
    }
    return jsonResponse(200, Json{{"invitations", list}});
  }

  if (action == u"revoke_invitation") {
    const QString id = jsonString(body, "invitation_id");
    for (auto it = invites.begin(); it != invites.end(); ++it) {
      if (jsonString(it->second, "id") != id || id.isEmpty() || jsonString(it->second, "clinic_id") != clinic) continue;
      // Only the owner withdraws a manager's invitation, as only the owner makes one.
      if (!callerOwner && userRoleFromString(jsonString(it->second, "role")) == UserRole::manager)
        return teamRefusal(403, QStringLiteral("manager_ceiling"));
      invites.erase(it);
      q->scheduleSave();
      auditTeam(caller, QStringLiteral("invitations"), id, QStringLiteral("revoke_invitation"));
      return jsonResponse(200, Json{{"ok", true}});
    }
    return teamRefusal(404, QStringLiteral("not_found"));
  }

  if (action == u"set_role_permission") {
    const UserRole role = userRoleFromString(jsonString(body, "role"));
    const auto capability = capabilityFromName(jsonString(body, "permission"));
    const Json value = body.value("value", Json());
    if (role == UserRole::none || role == UserRole::owner || !capability || !(value.is_boolean() || value.is_null()))
      return teamRefusal(400, QStringLiteral("bad_request"));
    // What a role may do is the owner's decision alone, whatever the
    // caller's menu showed; the lab role keeps its fixed rights.
    if (!callerOwner || PermissionCatalog::of(*capability).ownerOnly)
      return teamRefusal(403, QStringLiteral("owner_only"));
    if (role == UserRole::lab) return teamRefusal(409, QStringLiteral("lab_target"));
    const QString id = clinic + u':' + code(role);
    const auto before = storedRow(QStringLiteral("clinic_roles"), id);
    Json row =
        before && isLive(*before)
            ? *before
            : Json{{"id", id}, {"clinic_id", clinic}, {"role", code(role)}, {"is_builtin", true}, {"deleted", false}};
    Json permissions = capabilitiesJson(parseCapabilities(row.value("permissions", Json())));
    if (value.is_null()) permissions.erase(capabilityName(*capability).toStdString());
    else permissions[capabilityName(*capability).toStdString()] = value;
    row["permissions"] = permissions;
    row["deleted"] = false;
    stampedWrite(QStringLiteral("clinic_roles"), row, before);
    auditTeam(caller, QStringLiteral("clinic_roles"), id, QStringLiteral("set_role_permission"));
    return jsonResponse(200, Json{{"permissions", permissions}});
  }

  // Every other action names a member of the clinic.
  const auto member = target("member_id");
  if (!member) return teamRefusal(404, QStringLiteral("no_member"));
  const UserRole memberRole = userRoleFromString(jsonString(*member, "role"));
  const bool memberActive = memberStatusFromString(jsonString(*member, "status")) == MemberStatus::active;

  if (action == u"transfer_ownership") {
    if (jsonString(*member, "user_id") == caller.userId) return teamRefusal(400, QStringLiteral("self_target"));
    Json tries = team.value("transfer_tries", Json::object());
    const std::string key = caller.userId.toStdString();
    if (jsonInt(tries, key.c_str(), 0) >= kTransferTries) return teamRefusal(429, QStringLiteral("too_many_attempts"));
    auto user = users.find(caller.userId);
    if (user == users.end() || !passwordMatches(user->second, jsonString(body, "password"))) {
      tries[key] = jsonInt(tries, key.c_str(), 0) + 1;
      team["transfer_tries"] = tries;
      q->scheduleSave();
      auditTeam(caller, QStringLiteral("clinic_members"), jsonString(*member, "id"),
                QStringLiteral("transfer_ownership:reauth_failed"));
      return teamRefusal(403, QStringLiteral("reauth_failed"));
    }
    tries.erase(key);
    team["transfer_tries"] = tries;
    if (!memberActive) return teamRefusal(409, QStringLiteral("member_inactive"));
    if (memberRole == UserRole::lab) return teamRefusal(409, QStringLiteral("lab_target"));
    memberWrite(
        *member,
        [](Json& row) {
          row["role"] = "owner";
          row["is_owner"] = true;
        },
        QStringLiteral("transfer_ownership"));
    Json former = *self;
    former["role"] = "manager";
    former["is_owner"] = false;
    stampedWrite(QStringLiteral("clinic_members"), former, self);
    if (auto clinicRow = storedRow(QStringLiteral("clinics"), clinic)) {
      Json row = *clinicRow;
      row["owner_id"] = jsonString(*member, "user_id");
      stampedWrite(QStringLiteral("clinics"), row, clinicRow);
    }
    return jsonResponse(200, Json{{"ok", true}});
  }

  // The owner may change their own provider flag and schedule link, and nothing else of their own row.
  const bool ownerOwnProvider = callerOwner && jsonString(*member, "user_id") == caller.userId &&
                                (action == u"set_provider" || action == u"link_provider");
  if (!ownerOwnProvider) {
    if (auto refused = ceiling(*member)) return refused;
  }
  const bool memberLinked = !jsonString(*member, "provider_id").trimmed().isEmpty();

  if (action == u"admin-reset-member-password") {
    auto user = users.find(jsonString(*member, "user_id"));
    if (user == users.end()) return teamRefusal(404, QStringLiteral("no_member"));
    if (!memberActive) return teamRefusal(409, QStringLiteral("member_inactive"));
    // Providers and prescription signers recover their passwords with their own recovery codes.
    if (memberRole == UserRole::dentist || jsonBool(*member, "is_provider") || memberLinked ||
        memberHoldsRight(*member, Capability::rxSign))
      return teamRefusal(409, QStringLiteral("provider_protected"));
    // Used once: the member must choose a new password at sign-in, and
    // every session the member had ends.
    const QString password = temporaryPassword();
    setPassword(user->second, password);
    endSessionsOf(user->first, {}, kPasswordChanged);
    if (auto profile = storedRow(QStringLiteral("profiles"), user->first)) {
      Json row = *profile;
      row["must_change_password"] = true;
      writeRow(QStringLiteral("profiles"), row, QStringLiteral("UPDATE"), *profile);
    }
    q->scheduleSave();
    auditTeam(caller, QStringLiteral("clinic_members"), jsonString(*member, "id"),
              QStringLiteral("admin_password_reset"));
    return jsonResponse(200, Json{{"temp_password", password}});
  }

  if (action == u"set_capability") {
    const auto capability = capabilityFromName(jsonString(body, "capability"));
    const Json value = body.value("value", Json());
    if (!capability || !(value.is_boolean() || value.is_null())) return teamRefusal(400, QStringLiteral("bad_request"));
    // Personal exceptions are the owner's alone to give or take.
    if (!callerOwner || PermissionCatalog::of(*capability).ownerOnly)
      return teamRefusal(403, QStringLiteral("owner_only"));
    if (memberRole == UserRole::lab) return teamRefusal(409, QStringLiteral("lab_target"));
    if (!memberActive) return teamRefusal(409, QStringLiteral("member_inactive"));
    Json capabilities = capabilitiesJson(parseCapabilities(member->value("capabilities", Json())));
    if (value.is_null()) capabilities.erase(capabilityName(*capability).toStdString());
    else capabilities[capabilityName(*capability).toStdString()] = value;
    memberWrite(
        *member, [&](Json& row) { row["capabilities"] = capabilities; }, QStringLiteral("set_capability"));
    return jsonResponse(200, Json{{"capabilities", capabilities}});
  }

  if (action == u"disable" || action == u"activate") {
    const bool disable = action == u"disable";
    // Only an active member is turned off and only a disabled one back on:
    // turning on an invited or paused member would let them in unasked.
    const MemberStatus status = memberStatusFromString(jsonString(*member, "status"));
    if (disable ? status != MemberStatus::active : status != MemberStatus::disabled)
      return teamRefusal(
          409, status == MemberStatus::active ? QStringLiteral("bad_request") : QStringLiteral("member_inactive"));
    memberWrite(
        *member, [disable](Json& row) { row["status"] = disable ? "disabled" : "active"; }, action);
    // Taken out of the clinic: nothing she signed in with before serves her
    // any longer; coming back is a new sign-in.
    if (disable) endSessionsOf(jsonString(*member, "user_id"), {}, QStringLiteral("member_off"));
    return jsonResponse(200, Json{{"ok", true}});
  }

  // Freeing the schedule link of a member who left: the owner's, and only for a disabled member.
  if (action == u"link_provider" && jsonOptString(body, "provider_id").value_or(QString()).trimmed().isEmpty() &&
      memberStatusFromString(jsonString(*member, "status")) == MemberStatus::disabled) {
    if (!callerOwner) return teamRefusal(403, QStringLiteral("owner_only"));
    if (const QString former = jsonString(*member, "provider_id").trimmed(); !former.isEmpty() && store.isOpen())
      store.setValue(kFormerProviderPrefix + jsonString(*member, "id"), former.toUtf8());
    memberWrite(
        *member, [](Json& row) { row["provider_id"] = Json(); }, QStringLiteral("link_provider"));
    return jsonResponse(200, Json{{"ok", true}});
  }

  // An invitee's role may still change before they join, and a disabled
  // member's before they come back; a paused member's waits.
  const MemberStatus memberStatus = memberStatusFromString(jsonString(*member, "status"));
  if (!memberActive && !(action == u"set_role" && memberStatus != MemberStatus::paused))
    return teamRefusal(409, QStringLiteral("member_inactive"));

  if (action == u"set_role") {
    // A dentist's role is the owner's to change.
    if (!callerOwner && memberRole == UserRole::dentist) return teamRefusal(403, QStringLiteral("owner_only"));
    const UserRole role = userRoleFromString(jsonString(body, "role"));
    if (role == UserRole::none || role == UserRole::owner) return teamRefusal(400, QStringLiteral("bad_request"));
    if (role == UserRole::manager && !callerOwner) return teamRefusal(403, QStringLiteral("manager_ceiling"));
    if (role == UserRole::lab && jsonBool(*member, "is_provider"))
      return teamRefusal(409, QStringLiteral("provider_blocks_lab"));
    memberWrite(
        *member, [role](Json& row) { row["role"] = code(role); }, QStringLiteral("set_role"));
    return jsonResponse(200, Json{{"ok", true}});
  }

  if (action == u"set_provider") {
    const Json value = body.value("is_provider", Json());
    if (!value.is_boolean()) return teamRefusal(400, QStringLiteral("bad_request"));
    if (value == Json(true) && memberRole == UserRole::lab)
      return teamRefusal(409, QStringLiteral("lab_cannot_be_provider"));
    // Only the owner takes provider status away.
    if (value == Json(false) && !callerOwner && jsonBool(*member, "is_provider"))
      return teamRefusal(403, QStringLiteral("owner_only"));
    // A member the schedule names by a provider keeps the flag until
    // unlinked, unless the owner takes it (the link stays for them to free).
    if (value == Json(false) && !callerOwner && !jsonString(*member, "provider_id").isEmpty())
      return teamRefusal(409, QStringLiteral("provider_protected"));
    // The owner's own "Remove provider status" is her "I do not treat
    // patients": what her "yes" granted goes too.
    const bool ownerGivesUpTreating = value == Json(false) && jsonBool(*member, "is_owner");
    memberWrite(
        *member,
        [&](Json& row) {
          row["is_provider"] = value;
          if (ownerGivesUpTreating) row["capabilities"] = withoutTreatingGrants(*member);
        },
        QStringLiteral("set_provider"));
    return jsonResponse(200, Json{{"ok", true}});
  }

  if (action == u"link_provider") {
    const QString providerId = jsonOptString(body, "provider_id").value_or(QString()).trimmed();
    // Anyone who manages the team links a provider; changing or removing a link is the owner's.
    if (!callerOwner && memberLinked) return teamRefusal(403, QStringLiteral("owner_only"));
    // Only a provider, or a member linked already, is named on the schedule.
    if (!jsonBool(*member, "is_provider") && !memberLinked) return teamRefusal(400, QStringLiteral("bad_request"));
    if (!providerId.isEmpty()) {
      if (memberRole == UserRole::lab) return teamRefusal(409, QStringLiteral("lab_cannot_be_provider"));
      auto provider = storedRow(QStringLiteral("providers"), providerId);
      if (!provider || !isLive(*provider) || jsonString(*provider, "clinic_id") != clinic)
        return teamRefusal(404, QStringLiteral("provider_not_found"));
      bool taken = false;
      eachRow(QStringLiteral("clinic_members"), clinic, [&](const QString& id, const Json& row) {
        taken = id != jsonString(*member, "id") && isLive(row) && jsonString(row, "provider_id") == providerId;
        return !taken;
      });
      if (taken) return teamRefusal(409, QStringLiteral("provider_taken"));
    }
    if (const QString former = jsonString(*member, "provider_id").trimmed(); !former.isEmpty() && store.isOpen())
      store.setValue(kFormerProviderPrefix + jsonString(*member, "id"), former.toUtf8());
    memberWrite(
        *member,
        [&](Json& row) {
          row["provider_id"] = providerId.isEmpty() ? Json() : Json(providerId);
          if (!providerId.isEmpty()) row["is_provider"] = true;
        },
        QStringLiteral("link_provider"));
    return jsonResponse(200, Json{{"ok", true}});
  }

  if (action == u"set_links") {
    const Json ids = body.value("doctor_member_ids", Json());
    // Only an assistant works for chosen doctors.
    if (!ids.is_array() || memberRole != UserRole::assistant) return teamRefusal(400, QStringLiteral("bad_request"));
    QStringList doctors;
    for (const Json& id : ids) {
      if (!id.is_string()) return teamRefusal(400, QStringLiteral("bad_request"));
      const QString doctorId = QString::fromStdString(id.get<std::string>());
      auto doctor = storedRow(QStringLiteral("clinic_members"), doctorId);
      if (!doctor || !isLive(*doctor) || jsonString(*doctor, "clinic_id") != clinic)
        return teamRefusal(404, QStringLiteral("no_member"));
      // Only a doctor the schedule knows by a provider narrows a scope.
      if (jsonString(*doctor, "provider_id").isEmpty()) return teamRefusal(409, QStringLiteral("doctor_not_linked"));
      if (!doctors.contains(doctorId)) doctors.append(doctorId);
    }
    const QString memberId = jsonString(*member, "id");
    QStringList kept;
    std::vector<Json> ended;
    eachRow(QStringLiteral("member_doctor_links"), clinic, [&](const QString&, const Json& row) {
      if (jsonString(row, "member_id") != memberId || !isLive(row)) return true;
      const QString doctor = jsonString(row, "doctor_member_id");
      if (doctors.contains(doctor) && !kept.contains(doctor)) kept.append(doctor);
      else ended.push_back(row);
      return true;
    });
    for (const Json& row : ended) {
      Json gone = row;
      gone["deleted"] = true;
      stampedWrite(QStringLiteral("member_doctor_links"), gone, row);
    }
    for (const QString& doctor : doctors) {
      if (kept.contains(doctor)) continue;
      stampedWrite(QStringLiteral("member_doctor_links"),
                   Json{{"id", newTeamId()},
                        {"clinic_id", clinic},
                        {"member_id", memberId},
                        {"doctor_member_id", doctor},
                        {"deleted", false}},
                   std::nullopt);
    }
    auditTeam(caller, QStringLiteral("member_doctor_links"), memberId, QStringLiteral("set_links"));
    return jsonResponse(200, Json{{"ok", true}});
  }

  return teamRefusal(400, QStringLiteral("bad_request"));
}

// ---- the device procedures

std::optional<StandInResponse> BackendStandIn::Impl::teamProcedure(const StandInCaller& caller, const QString& name,
                                                                   const Json& params) {
  static const QStringList kProcedures = {QStringLiteral("register_clinic_device"),
                                          QStringLiteral("approve_clinic_device"),
                                          QStringLiteral("allow_clinic_device"), QStringLiteral("rename_clinic_device"),
                                          QStringLiteral("revoke_clinic_device")};
  if (!kProcedures.contains(name)) return std::nullopt;
  if (caller.anon) return procedureRefusal(401, QStringLiteral("unauthorized"));
  if (caller.clinicId.isEmpty()) return procedureRefusal(403, QStringLiteral("not_admin"));

  if (name == u"register_clinic_device") {
    // This install's facts, at every session start: the row of (clinic, user,
    // install) is created or refreshed, and the session is bound to it.
    const QString deviceId = jsonString(params, "p_device_id").trimmed();
    const QString secret = jsonString(params, "p_device_secret");
    if (deviceId.isEmpty() || caller.sessionId.isEmpty() || secret.size() < kDeviceSecretMinChars ||
        secret.size() > kDeviceSecretMaxChars)
      return procedureRefusal(400, QStringLiteral("bad_request"));
    // A session stays with the install it registered: naming another
    // install's id never moves it onto that install's row (and its approval).
    const auto bound = boundDevice(caller);
    if (bound && jsonString(*bound, "clinic_id") == caller.clinicId && jsonString(*bound, "device_id") != deviceId)
      return procedureRefusal(403, QStringLiteral("device_mismatch"));
    // An install id is everyone's to read (the registry syncs to every
    // member), so it proves nothing: the install that first registered it
    // holds its secret, and only that secret registers it again. Another
    // install naming the id, even with the member's password, is told to
    // take an id of its own (and so waits for approval as a new install).
    if (!deviceSecretHolds(deviceId, secret, bound && jsonString(*bound, "device_id") == deviceId))
      return procedureRefusal(409, QStringLiteral("device_taken"));
    std::optional<Json> existing;
    eachRow(QStringLiteral("devices"), caller.clinicId, [&](const QString&, const Json& row) {
      if (jsonString(row, "user_id") == caller.userId && jsonString(row, "device_id") == deviceId && isLive(row))
        existing = row;
      return !existing;
    });
    const QString now = nowIso();
    Json row = existing.value_or(Json{{"id", newTeamId()},
                                      {"clinic_id", caller.clinicId},
                                      {"user_id", caller.userId},
                                      {"device_id", deviceId},
                                      {"first_seen", now},
                                      {"revoked", false},
                                      {"blocked", false},
                                      {"refresh_token_families", 0},
                                      {"deleted", false}});
    if (!existing) {
      const auto settings = storedRow(QStringLiteral("clinic_settings"), caller.clinicId);
      if (settings && jsonBool(*settings, "require_device_approval")) {
        row["blocked"] = true;
        row["blocked_reason"] = "awaiting_approval";
      }
    }
    row["platform"] = jsonString(params, "p_platform").left(20);
    row["app_version"] = jsonString(params, "p_app_version").left(40);
    row["region"] = jsonString(params, "p_region").left(20);
    row["last_seen"] = now;
    const Json stored = stampedWrite(QStringLiteral("devices"), row, existing);
    keepDeviceSecret(deviceId, secret);
    deviceSessions.put(store, caller.sessionId, Json{{"row", jsonString(stored, "id")}, {"at", nowSeconds()}});
    if (nowSeconds() - sessionsPrunedAt > 3600) pruneSessions();
    return jsonResponse(200, Json{{"id", stored.value("id", Json())},
                                  {"revoked", stored.value("revoked", Json(false))},
                                  {"blocked", stored.value("blocked", Json(false))}});
  }

  if (auto refused = teamCallerRefusal(caller, true)) return refused;
  const auto self = membershipOf(caller.userId);
  if (!self || !memberHoldsRight(*self, Capability::deviceManage))
    return procedureRefusal(403, QStringLiteral("not_admin"));
  const QString rowId = jsonString(params, "p_device_row");
  const auto device = storedRow(QStringLiteral("devices"), rowId);
  if (!device || !isLive(*device) || jsonString(*device, "clinic_id") != caller.clinicId)
    return procedureRefusal(404, QStringLiteral("device_not_found"));
  if (auto own = boundDevice(caller); own && jsonString(*own, "id") == rowId)
    return procedureRefusal(400, QStringLiteral("self_target"));
  Json row = *device;
  QString status;
  QString operation;
  if (name == u"approve_clinic_device") {
    // Removed in the meantime: it stays out until someone allows it again.
    if (jsonBool(row, "revoked")) return jsonResponse(200, Json{{"status", "removed"}});
    status = jsonBool(row, "blocked") ? QStringLiteral("approved") : QStringLiteral("already_approved");
    row["blocked"] = false;
    row["blocked_reason"] = Json();
    row["approved_at"] = nowIso();
    operation = QStringLiteral("approve_device");
  } else if (name == u"allow_clinic_device") {
    status = jsonBool(row, "revoked") ? QStringLiteral("allowed") : QStringLiteral("already_allowed");
    row["revoked"] = false;
    operation = QStringLiteral("allow_device");
  } else if (name == u"rename_clinic_device") {
    const QString cleaned = cleanDeviceName(jsonString(params, "p_name"));
    row["display_name"] = cleaned.isEmpty() ? Json() : Json(cleaned);
    operation = QStringLiteral("rename_device");
  } else {
    row["revoked"] = true;
    operation = QStringLiteral("revoke_device");
  }
  stampedWrite(QStringLiteral("devices"), row, device);
  // A removed device's sessions are held from the removal on: they reach
  // nothing but the device's own row, so that it learns it was removed and
  // wipes what it holds. Allowed again, it comes back only by a new sign-in.
  if (operation == u"allow_device" && status == u"allowed") {
    QStringList bound;
    for (const auto& [session, entry] : deviceSessions.entries())
      if (jsonString(entry, "row") == rowId) bound.append(session);
    for (const QString& session : std::as_const(bound)) endSession(session);
  }
  auditTeam(caller, QStringLiteral("devices"), rowId, operation);
  if (status.isEmpty()) return jsonResponse(200, Json());
  return jsonResponse(200, Json{{"status", status}});
}

}  // namespace qiv::local_backend
