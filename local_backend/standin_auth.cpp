// The stand-in's authentication service: password sign-in, sign-up with
// e-mail codes, code verification, resend, refresh, user update, sign-out.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QCryptographicHash>
#include <QUuid>

namespace qiv::local_backend {
namespace {

StandInResponse authError(int status, const QString& code, const QString& message) {
  return jsonResponse(status, Json{{"code", status}, {"error_code", code}, {"msg", message}});
}

const QString kWeakPasswordMessage =
    QStringLiteral("Password should be at least 8 characters and not one that is easy to guess.");

}  // namespace

StandInResponse BackendStandIn::Impl::auth(const StandInRequest& request) {
  if (QString::fromUtf8(request.header("apikey")) != anonKey)
    return jsonResponse(401, Json{{"message", "Invalid API key"}});
  const QString route = request.path.mid(8);  // after "/auth/v1"
  const auto parsed = readClientJson(request.body);
  if (!parsed && !request.body.trimmed().isEmpty())
    return jsonResponse(
        400, Json{{"code", 400}, {"error_code", "bad_json"}, {"msg", "Could not parse request body as JSON"}});
  const Json body = parsed.value_or(Json::object());
  const auto bearerClaims = [&]() -> std::optional<Json> {
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer ")) return std::nullopt;
    try {
      const Json claims = verifyJwt(QString::fromUtf8(authorization.mid(7)));
      // A session that was ended (a password reset) serves on no route.
      if (tokenRetired(claims)) return std::nullopt;
      return claims;
    } catch (const StandInRefusal&) {
      return std::nullopt;
    }
  };
  const auto bearerUser = [&]() -> StandInUser* {
    const auto claims = bearerClaims();
    if (!claims) return nullptr;
    auto it = users.find(jsonString(*claims, "sub"));
    return it == users.end() ? nullptr : &it->second;
  };

  if (route == u"/token" && request.method == "POST") {
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == u"password") {
      const QString email = jsonString(body, "email");
      // Wrong passwords from one client at one account are few; then even the right one waits, longer each time.
      const SignInAttempt attempt = signInAttemptOf(request, email);
      if (const qint64 wait = signInWaitSeconds(attempt); wait > 0) {
        StandInResponse refused =
            authError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached"));
        refused.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(wait)});
        return refused;
      }
      StandInUser* user = userByEmail(email);
      const bool matches = user && passwordMatches(*user, jsonString(body, "password"));
      noteSignIn(attempt, matches);
      if (!matches)
        return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
      if (!user->confirmed)
        return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
      return jsonResponse(200, sessionFor(*user));
    }
    if (grant == u"refresh_token") {
      q->refreshes_++;
      const QString token = jsonString(body, "refresh_token");
      auto it = refreshTokens.find(refreshKey(token));
      if (it == refreshTokens.end())
        return authError(400, QStringLiteral("refresh_token_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
      // A session the server ended is told as ended, with why when it was
      // ended for a reason its member should hear.
      if (const QString why = jsonString(it->second, "ended_why"); jsonBool(it->second, "revoked") && !why.isEmpty())
        return jsonResponse(400, Json{{"code", 400},
                                      {"error_code", "session_not_found"},
                                      {"msg", "Session from session_id claim in JWT does not exist"},
                                      {"reason", why}});
      if (jsonBool(it->second, "revoked")) {
        // A used token that comes again was taken by someone: the session's
        // newer tokens end with it, whoever holds them.
        const QString session = jsonString(it->second, "session_id");
        for (auto& [key, entry] : refreshTokens) {
          if (jsonBool(entry, "revoked") || jsonString(entry, "session_id") != session) continue;
          entry["revoked"] = true;
          entry["revoked_at"] = nowSeconds();
          keepRefreshToken(key);
        }
        return authError(400, QStringLiteral("refresh_token_already_used"),
                         QStringLiteral("Invalid Refresh Token: Already Used"));
      }
      auto user = users.find(jsonString(it->second, "user_id"));
      if (user == users.end())
        return authError(403, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
      const QString key = it->first;
      const QString sessionId = jsonString(it->second, "session_id");
      pruneRefreshTokens(sessionId);
      Json& used = refreshTokens[key];
      used["revoked"] = true;
      used["revoked_at"] = nowSeconds();
      keepRefreshToken(key);
      return jsonResponse(200, sessionFor(user->second, sessionId));
    }
    if (grant == u"pkce") {
      auto it = authCodes.find(jsonString(body, "auth_code"));
      if (it == authCodes.end())
        return authError(404, QStringLiteral("flow_state_not_found"),
                         QStringLiteral("invalid flow state, no valid flow state found"));
      const QString challenge = QString::fromLatin1(
          QCryptographicHash::hash(jsonString(body, "code_verifier").toLatin1(), QCryptographicHash::Sha256)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
      if (challenge != it->second.second)
        return authError(400, QStringLiteral("bad_code_verifier"),
                         QStringLiteral("code challenge does not match previously saved code verifier"));
      StandInUser* user = userByEmail(it->second.first);
      authCodes.erase(it);
      if (!user) return authError(404, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
      user->confirmed = true;
      return jsonResponse(200, sessionFor(*user));
    }
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
  }

  if (route == u"/signup" && request.method == "POST") {
    const QString email = jsonString(body, "email").trimmed().toLower();
    const QString password = jsonString(body, "password");
    if (!email.contains(u'@'))
      return authError(400, QStringLiteral("validation_failed"),
                       QStringLiteral("Unable to validate email address: invalid format"));
    const Json data = body.value("data", Json::object());
    const VozePasswordOwner owner{data.is_object() ? jsonString(data, "clinic_name") : QString(),
                                  data.is_object() ? jsonString(data, "display_name") : QString(),
                                  email.section(u'@', 0, 0), QString()};
    if (passwordProblem(password, owner)) return authError(422, QStringLiteral("weak_password"), kWeakPasswordMessage);
    if (signUpThrottled(request))
      return authError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached"));
    if (StandInUser* existing = userByEmail(email)) {
      if (existing->confirmed) {
        // The service does not tell who has an account: a user without identities.
        Json fake = userJson(*existing);
        fake["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fake["identities"] = Json::array();
        fake["user_metadata"] = Json::object();
        return jsonResponse(200, fake);
      }
      // Nobody has shown the address is theirs yet: this sign-up's password
      // and name take hold only when the code sent for it is confirmed, so
      // no sign-up sets or replaces another's password.
      Json metadata = body.value("data", Json::object());
      if (!metadata.is_object()) metadata = Json::object();
      if (!jsonString(body, "code_challenge").isEmpty()) codeChallenges[email] = jsonString(body, "code_challenge");
      else codeChallenges.erase(email);
      issueEmailCode(email, Json{{"password_hash", hashSecret(password)}, {"metadata", metadata}});
      return jsonResponse(200, userJson(*existing));
    }
    if (!jsonString(body, "code_challenge").isEmpty()) codeChallenges[email] = jsonString(body, "code_challenge");
    noteSignUp(request);
    const QString id = q->createUser(email, password, {}, q->autoConfirm_);
    StandInUser& user = users[id];
    user.metadata = body.value("data", Json::object());
    if (!user.metadata.is_object()) user.metadata = Json::object();
    // As the project's sign-up trigger does: the profile takes the name.
    if (auto profile = q->row(QStringLiteral("profiles"), id)) {
      (*profile)["display_name"] = user.metadata.value("display_name", Json());
      q->putRow(QStringLiteral("profiles"), *profile);
    }
    if (q->autoConfirm_) return jsonResponse(200, sessionFor(user));
    issueEmailCode(email);
    return jsonResponse(200, userJson(user));
  }

  if (route == u"/verify" && request.method == "POST") {
    const QString email = jsonString(body, "email").trimmed().toLower();
    const QString token = jsonString(body, "token").trimmed();
    const Json* entry = emailCodes.find(email);
    StandInUser* user = userByEmail(email);
    const auto invalid = [] {
      return authError(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
    };
    if (!user || !entry) return invalid();
    // As the SMS codes: a few wrong tries within the code's life hold the
    // one who typed them, never the code its owner will type.
    const QString triesKey = codeTriesKey(request, QStringLiteral("email:") + email, {user});
    if (codeTriesSpent(triesKey))
      return authError(429, QStringLiteral("over_request_rate_limit"),
                       QStringLiteral("Too many attempts; request a new code"));
    const qint64 now = nowSeconds();
    // The code names the sign-up it was sent for: its password and name are the account's now.
    std::optional<Json> confirmed;
    if (now - jsonInt(*entry, "sent_at") <= kCodeLifeSeconds && jsonString(*entry, "code") == token) confirmed = *entry;
    for (const Json& e : entry->value("earlier", Json::array()))
      if (!confirmed && now - jsonInt(e, "sent_at") <= kCodeLifeSeconds && jsonString(e, "code") == token)
        confirmed = e;
    if (!confirmed) {
      noteWrongCode(triesKey);
      return invalid();
    }
    if (const Json signUp = confirmed->value("sign_up", Json()); signUp.is_object()) {
      user->passwordHash = jsonString(signUp, "password_hash");
      user->metadata = signUp.value("metadata", Json::object());
    }
    emailCodes.erase(store, email);
    codeTries.erase(triesKey);
    user->confirmed = true;
    q->scheduleSave();
    return jsonResponse(200, sessionFor(*user));
  }

  if (route == u"/resend" && request.method == "POST") {
    const QString email = jsonString(body, "email").trimmed().toLower();
    StandInUser* user = userByEmail(email);
    // Codes by e-mail share the bounds of every code sent.
    const QString subject = QStringLiteral("email:") + email;
    if (codeSendThrottled(request, subject, {user}))
      return authError(429, QStringLiteral("over_email_send_rate_limit"), QStringLiteral("Email rate limit exceeded"));
    noteCodeSend(request, subject, {user});
    if (user && !user->confirmed) issueEmailCode(email);
    return jsonResponse(200, Json{{"message_id", Json()}});
  }

  if (route == u"/user") {
    StandInUser* user = bearerUser();
    if (!user)
      return authError(401, QStringLiteral("bad_jwt"),
                       QStringLiteral("invalid JWT: unable to parse or verify signature"));
    if (request.method == "GET") return jsonResponse(200, ownUserJson(*user));
    if (request.method == "PUT") {
      if (body.contains("password")) {
        const QString password = jsonString(body, "password");
        if (passwordProblem(password, passwordOwnerOf(*user)))
          return authError(422, QStringLiteral("weak_password"), kWeakPasswordMessage);
        if (passwordMatches(*user, password))
          return authError(422, QStringLiteral("same_password"),
                           QStringLiteral("New password should be different from the old password."));
        setPassword(*user, password);
        // Whoever else got in with the old password is out; the desk that
        // changed it stays in.
        if (const auto claims = bearerClaims())
          endSessionsOf(user->id, jsonString(*claims, "session_id"), kPasswordChanged);
        // The password a reset asked for is chosen: the profile's flag is the server's to clear.
        if (auto profile = storedRow(QStringLiteral("profiles"), user->id);
            profile && jsonBool(*profile, "must_change_password")) {
          Json row = *profile;
          row["must_change_password"] = false;
          writeRow(QStringLiteral("profiles"), row, QStringLiteral("UPDATE"), *profile);
        }
      }
      if (body.contains("data") && body["data"].is_object()) {
        for (auto it = body["data"].begin(); it != body["data"].end(); ++it) user->metadata[it.key()] = it.value();
      }
      q->scheduleSave();
      return jsonResponse(200, ownUserJson(*user));
    }
  }

  if (route == u"/logout" && request.method == "POST") {
    const QByteArray authorization = request.header("authorization");
    Json claims;
    try {
      claims = verifyJwt(QString::fromUtf8(authorization.mid(7)));
    } catch (const StandInRefusal&) {
      return authError(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
    }
    const QString sessionId = jsonString(claims, "session_id");
    pruneRefreshTokens(sessionId);
    // Signed out, the session is over: its access tokens and the addresses
    // signed for it serve nothing more, as its refresh tokens.
    endSession(sessionId);
    return jsonResponse(204, Json());
  }
  return jsonResponse(404, Json{{"code", 404}, {"error_code", "not_found"}, {"msg", "no route"}});
}

}  // namespace qiv::local_backend
