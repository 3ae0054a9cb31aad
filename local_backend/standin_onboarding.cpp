// The stand-in's first-run functions of a signed-in account: "create-clinic"
// without a sign-up (an account that belongs to no clinic founds one) and
// "accept-invitation" (it joins the clinic of an invite code). The invite
// sign-up of "create-clinic" reads codes through the same invitation store.
//
// An invite code is a bearer secret of about 40 bits: it serves once, lives
// seven days, and an account gets five wrong codes an hour. What the member
// becomes (role, provider, doctor link) comes from the invitation alone,
// never from the caller.

#include "domain/clinic_setup/invite_code.h"
#include "local_backend/standin_impl.h"

#include <QUuid>

namespace qiv::local_backend {
namespace {

QString newOnboardingId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

StandInResponse onboardingRefusal(int status, const QString& code) {
  return jsonResponse(status, Json{{"error", code}});
}

// Counts only codes that find no invitation: the fifth wrong one still gets invalid_or_expired,
// and the next try in that window gets too_many_attempts, even with a right code.
constexpr int kWrongCodesPerHour = 5;
constexpr qint64 kHourSeconds = 3600;
constexpr qint64 kDaySeconds = 24 * 3600;

}  // namespace

// Compares the cores of the typed and the stored code, so both sides go through the same
// normalising first. A malformed, an unknown and an expired code all give invites.end(), and the
// caller can't tell them apart. Looking a code up does not use it up; admitInvitee does that.
std::map<QString, Json>::iterator BackendStandIn::Impl::invitationOf(const QString& typed) {
  const QString core = inviteCodeCore(typed);
  if (!isWellFormedInviteCode(typed)) return invites.end();
  for (auto it = invites.begin(); it != invites.end(); ++it) {
    if (inviteCodeCore(it->first) != core) continue;
    const Json& entry = it->second;
    // An entry without expires_at_seconds does not expire. The named second itself still counts:
    // with an expiry of 1000 the code is found at 1000 and no longer at 1001.
    if (entry.contains("expires_at_seconds") && jsonInt(entry, "expires_at_seconds") < nowSeconds())
      return invites.end();
    return it;
  }
  return invites.end();
}

// Uses up the invitation, then writes the membership, the doctor link if there is one, and the
// profile. It checks neither the iterator nor an existing membership: the caller must pass a found
// invitation and settle beforehand whether the account may join.
void BackendStandIn::Impl::admitInvitee(const QString& userId, std::map<QString, Json>::iterator invitation,
                                        const QString& displayName) {
  // A copy, not a reference: the erase on the next line destroys the stored entry, and each field
  // below is still read from it.
  const Json invite = invitation->second;
  invites.erase(invitation);
  const QString clinicId = jsonString(invite, "clinic_id");
  const QString role = jsonString(invite, "role");
  const QString now = nowIso();
  const QString memberId = newOnboardingId();
  const QString providerId = jsonString(invite, "provider_id");
  // The account's own display name wins over the one in the invitation; with neither, the member
  // row gets null instead of an empty string.
  const QString name = displayName.isEmpty() ? jsonString(invite, "display_name") : displayName;
  // Ownership and capabilities are fixed here whatever the invitation holds. A provider id alone
  // makes the member a provider, even when the invitation's is_provider is false.
  Json member{{"id", memberId},
              {"clinic_id", clinicId},
              {"user_id", userId},
              {"role", role},
              {"is_owner", false},
              {"is_provider", jsonBool(invite, "is_provider") || !providerId.isEmpty()},
              {"provider_id", providerId.isEmpty() ? Json() : Json(providerId)},
              {"status", "active"},
              {"capabilities", Json::object()},
              {"display_name", name.isEmpty() ? Json() : Json(name)},
              {"updated_at", now},
              {"deleted", false}};
  writeRow(QStringLiteral("clinic_members"), member, QStringLiteral("INSERT"), Json());
  // Written after the member row, since the link refers to the memberId created above.
  if (const QString doctor = jsonString(invite, "doctor_member_id"); !doctor.isEmpty()) {
    writeRow(QStringLiteral("member_doctor_links"),
             Json{{"id", newOnboardingId()},
                  {"clinic_id", clinicId},
                  {"member_id", memberId},
                  {"doctor_member_id", doctor},
                  {"updated_at", now},
                  {"deleted", false}},
             QStringLiteral("INSERT"), Json());
  }
  // Starting from the stored profile keeps its other fields. The old row also decides between
  // UPDATE and INSERT and goes along as the previous state, so it must be read before the write.
  const std::optional<Json> before = storedRow(QStringLiteral("profiles"), userId);
  Json profile = before.value_or(Json{{"id", userId}});
  profile["clinic_id"] = clinicId;
  profile["role"] = role;
  profile["updated_at"] = now;
  writeRow(QStringLiteral("profiles"), profile, before ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"),
           before.value_or(Json()));
  q->scheduleSave();
}

// The founder's counterpart of the row admitInvitee writes: owner and provider at once, with no
// provider id. The caller gives the id and the time, so the rows of one founding can share a
// timestamp.
Json BackendStandIn::Impl::writeOwnerMember(const QString& memberId, const QString& clinicId, const QString& userId,
                                            const QString& displayName, const QString& at) {
  return writeRow(QStringLiteral("clinic_members"),
                  Json{{"id", memberId},
                       {"clinic_id", clinicId},
                       {"user_id", userId},
                       {"role", "owner"},
                       {"is_owner", true},
                       {"is_provider", true},
                       {"provider_id", Json()},
                       {"status", "active"},
                       {"capabilities", Json::object()},
                       {"display_name", displayName.isEmpty() ? Json() : Json(displayName)},
                       {"updated_at", at},
                       {"deleted", false}},
                  QStringLiteral("INSERT"), Json());
}

// None means the name is neither of the two functions, so the caller can look elsewhere; every
// refusal is an answer of its own. Checks run before the first row is written, so a refused call
// leaves no half-made clinic or membership.
std::optional<StandInResponse> BackendStandIn::Impl::onboardingFunction(const StandInCaller& caller,
                                                                        const QString& name, const Json& body) {
  if (name != u"create-clinic" && name != u"accept-invitation") return std::nullopt;
  if (caller.anon) return onboardingRefusal(401, QStringLiteral("unauthorized"));
  const qint64 now = nowSeconds();
  const std::optional<Json> membership = membershipOf(caller.userId);
  const QString displayName = [&] {
    auto it = users.find(caller.userId);
    return it == users.end() ? QString() : jsonString(it->second.metadata, "display_name");
  }();

  if (name == u"create-clinic") {
    if (membership) return onboardingRefusal(409, QStringLiteral("already_in_clinic"));
    // A name of blanks alone is refused here, before the daily count is touched.
    const QString clinicName = jsonString(body, "name").trimmed();
    if (clinicName.isEmpty()) return onboardingRefusal(400, QStringLiteral("bad_request"));
    // A day's count of clinics per account.
    Json counts = team.value("clinics_created", Json::object());
    Json mine = counts.value(caller.userId.toStdString(), Json::object());
    // The window is fixed, not sliding: it starts with the first counted clinic and is replaced
    // once more than a day has passed. With since at 1000, the count still holds at 87400 and
    // starts again at 87401.
    if (now - jsonInt(mine, "since") > kDaySeconds) mine = Json{{"count", 0}, {"since", now}};
    if (jsonInt(mine, "count") >= q->clinicsPerDay_) return onboardingRefusal(429, QStringLiteral("rate_limited"));
    mine["count"] = jsonInt(mine, "count") + 1;
    counts[caller.userId.toStdString()] = mine;
    team["clinics_created"] = counts;

    // This id also becomes the id of the clinic_settings row, because the patient link looks the
    // settings up by clinic id.
    const QString clinicId = newOnboardingId();
    const QString at = nowIso();
    writeRow(QStringLiteral("clinics"),
             Json{{"id", clinicId},
                  {"name", clinicName},
                  {"region", jsonString(body, "region", QStringLiteral("voze"))},
                  {"owner_id", caller.userId},
                  {"updated_at", at}},
             QStringLiteral("INSERT"), Json());
    // The server's default row: the clinic's setup lies ahead.
    writeRow(QStringLiteral("clinic_settings"),
             Json{{"id", clinicId}, {"clinic_name", clinicName}, {"updated_at", at}, {"deleted", false}},
             QStringLiteral("INSERT"), Json());
    writeOwnerMember(newOnboardingId(), clinicId, caller.userId, displayName, at);
    // As in admitInvitee, an existing profile keeps its other fields and only moves to the new
    // clinic and role.
    const std::optional<Json> before = storedRow(QStringLiteral("profiles"), caller.userId);
    Json profile = before.value_or(Json{{"id", caller.userId}});
    profile["clinic_id"] = clinicId;
    profile["role"] = "owner";
    profile["updated_at"] = at;
    writeRow(QStringLiteral("profiles"), profile, before ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"),
             before.value_or(Json()));
    q->scheduleSave();
    return jsonResponse(200, Json{{"clinic_id", clinicId}});
  }

  // accept-invitation
  const Json code = body.value("code", Json());
  // The type is tested first because get<std::string>() throws on a JSON value that is not a
  // string.
  if (!code.is_string() || QString::fromStdString(code.get<std::string>()).trimmed().isEmpty())
    return onboardingRefusal(400, QStringLiteral("bad_request"));
  Json tries = team.value("invite_tries", Json::object());
  Json mine = tries.value(caller.userId.toStdString(), Json::object());
  // A fresh window exists only in this local copy until a wrong code stores it, so a right code
  // leaves the counts as they were.
  if (now - jsonInt(mine, "since") > kHourSeconds) mine = Json{{"count", 0}, {"since", now}};
  if (jsonInt(mine, "count") >= kWrongCodesPerHour) return onboardingRefusal(429, QStringLiteral("too_many_attempts"));
  auto invitation = invitationOf(QString::fromStdString(code.get<std::string>()));
  if (invitation == invites.end()) {
    mine["count"] = jsonInt(mine, "count") + 1;
    tries[caller.userId.toStdString()] = mine;
    team["invite_tries"] = tries;
    q->scheduleSave();
    return onboardingRefusal(400, QStringLiteral("invalid_or_expired"));
  }
  // Tested after the code, so a member with a wrong code hears invalid_or_expired and spends a
  // try. The invitation stays unused here and can still serve someone else.
  if (membership) {
    const bool same = jsonString(*membership, "clinic_id") == jsonString(invitation->second, "clinic_id");
    return onboardingRefusal(409, same ? QStringLiteral("already_member") : QStringLiteral("already_in_clinic"));
  }
  // Read before admitInvitee, which erases the entry and leaves the iterator invalid.
  const QString clinicId = jsonString(invitation->second, "clinic_id");
  admitInvitee(caller.userId, invitation, displayName);
  return jsonResponse(200, Json{{"clinic_id", clinicId}});
}

}  // namespace qiv::local_backend
