#pragma once

#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

// The authentication service's account as it describes it.
struct AuthUser {
  QString id;
  QString email;
  Json userMetadata = Json::object();
  Json appMetadata = Json::object();
  // Absent (null) when the answer had none; an empty array marks an address
  // that already has an account.
  Json identities;
  QString emailConfirmedAt;
  // The mobile the account proved by a code (the service's "phone"); empty
  // when it proved none.
  QString phone;

  static AuthUser fromJson(const Json& json);
  Json toJson() const;
};

// A signed-in session. Its JSON form is what the session store keeps.
struct AuthSession {
  QString accessToken;
  QString refreshToken;
  QString tokenType = QStringLiteral("bearer");
  qint64 expiresIn = 0;  // seconds
  qint64 expiresAt = 0;  // Unix seconds
  AuthUser user;

  static std::optional<AuthSession> fromJson(const Json& json);
  Json toJson() const;
  // True when the session expires within `marginSeconds` of `nowSeconds`.
  bool expiresWithin(qint64 nowSeconds, qint64 marginSeconds) const;
};

// Answer of sign-in, sign-up and code verification: a user, and a session
// when the account is signed in by it.
struct AuthResponse {
  std::optional<AuthUser> user;
  std::optional<AuthSession> session;
};

// The claims of an access token, read without checking its signature (the
// server checks it); nothing when it is not a JWT.
std::optional<Json> jwtClaims(const QString& token);

}  // namespace qiv
