#pragma once

#include "domain/auth/auth_repository.h"

#include <QHash>
#include <chrono>

namespace qiv {

class FunctionsClient;
class Preferences;

// Accounts made by SMS sign-up sign in by username; the backend knows them
// by a synthetic e-mail that "resolve-username" names. Resolved names are
// kept in the preferences so each costs one server call per device.
class VozeIdentityStrategy : public AuthIdentityStrategy {
 public:
  static constexpr char kCacheKey[] = "voze_username_cache_v1";

  // `prefs` may be null (no cache across runs).
  VozeIdentityStrategy(FunctionsClient& functions, Preferences* prefs,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

  QCoro::Task<QString> toAuthEmail(QString identifier) override;
  void forget(const QString& identifier) override;
  bool supportsEmailReset() const override { return false; }
  bool isCached(const QString& identifier);

  // The synthetic e-mail of a username; throws AuthFlowException for a
  // refusal the server answered, and the transport's failure otherwise.
  static QCoro::Task<QString> resolveViaEdgeFn(FunctionsClient& functions, QString username,
                                               std::chrono::milliseconds timeout);

 private:
  static QString keyOf(const QString& identifier);
  void hydrate();
  void persist();

  FunctionsClient& functions_;
  Preferences* prefs_;
  std::chrono::milliseconds timeout_;
  QHash<QString, QString> cache_;
  bool hydrated_ = false;
};

}  // namespace qiv
