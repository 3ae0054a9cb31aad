#pragma once

#include "backend/auth_client.h"
#include "backend/backend_config.h"
#include "backend/functions_client.h"
#include "backend/http_transport.h"
#include "backend/realtime_client.h"
#include "backend/rest_client.h"
#include "backend/storage_client.h"

#include <QObject>
#include <memory>

class QSslConfiguration;

namespace qiv {

class SecureStorage;

// The app's one road to its hosted backend: authentication, the REST
// interface to tables and remote procedures, server functions, signed-URL
// storage and realtime channels, all sharing one transport. Requests carry
// the signed-in user's access token (refreshed first when due) or, signed
// out, the public key. A refreshed token also reaches the realtime socket.
class BackendClient : public QObject {
  Q_OBJECT
 public:
  // `storage` keeps the session under "sb_session_v1" (and a sign-up's PKCE
  // verifier); none keeps them in memory only.
  BackendClient(BackendConfig config, SecureStorage* storage, QObject* parent = nullptr);
  // With the app's own session store.
  BackendClient(BackendConfig config, AuthSessionStore* sessionStore, SecureStorage* verifierStorage,
                QObject* parent = nullptr);
  ~BackendClient() override;

  const BackendConfig& config() const { return config_; }
  AuthClient& auth() { return *auth_; }
  RestClient& rest() { return *rest_; }
  FunctionsClient& functions() { return *functions_; }
  StorageClient& storage() { return *storage_; }
  RealtimeClient& realtime() { return *realtime_; }
  HttpTransport& transport() { return transport_; }

  // A separate auth client on the same service, for one sign-in whose
  // session must not touch this client's: no storage, no auto refresh.
  std::unique_ptr<AuthClient> sideAuthClient();
  // TLS settings of every request and of the realtime socket.
  void setSslConfiguration(const QSslConfiguration& configuration);

 private:
  QCoro::Task<QString> bearerToken();

  void build(AuthSessionStore* sessionStore, SecureStorage* verifierStorage);

  BackendConfig config_;
  HttpTransport transport_;
  std::unique_ptr<AuthSessionStore> ownStore_;
  std::unique_ptr<AuthClient> auth_;
  std::unique_ptr<RestClient> rest_;
  std::unique_ptr<FunctionsClient> functions_;
  std::unique_ptr<StorageClient> storage_;
  std::unique_ptr<RealtimeClient> realtime_;
};

}  // namespace qiv
