#include "backend/backend_client.h"

namespace qiv {

BackendClient::BackendClient(BackendConfig config, SecureStorage* sessionStorage, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
  AuthClientOptions authOptions;
  authOptions.authUrl = config_.authUrl();
  authOptions.anonKey = config_.anonKey;
  authOptions.storage = sessionStorage;
  authOptions.timeout = config_.authTimeout;
  authOptions.signOutTimeout = config_.signOutTimeout;
  authOptions.refreshMargin = config_.refreshMargin;
  auth_ = std::make_unique<AuthClient>(&transport_, authOptions);

  RequestContext context;
  context.transport = &transport_;
  context.config = &config_;
  context.bearer = [this]() -> QCoro::Task<QString> {
    const QString token = co_await auth_->validAccessToken();
    co_return token.isEmpty() ? config_.anonKey : token;
  };
  rest_ = std::make_unique<RestClient>(context);
  functions_ = std::make_unique<FunctionsClient>(context);
  storage_ = std::make_unique<StorageClient>(&transport_);

  RealtimeClient::Options realtimeOptions;
  realtimeOptions.url = config_.realtimeUrl();
  realtimeOptions.heartbeat = config_.realtimeHeartbeat;
  realtimeOptions.joinTimeout = config_.realtimeJoinTimeout;
  realtime_ = std::make_unique<RealtimeClient>(realtimeOptions);

  // The socket always joins with the token of the moment.
  connect(auth_.get(), &AuthClient::authStateChanged, this, [this](AuthChangeEvent) {
    const auto& session = auth_->currentSession();
    realtime_->setAuth(session ? session->accessToken : config_.anonKey);
  });
  realtime_->setAuth(config_.anonKey);
}

BackendClient::~BackendClient() = default;

std::unique_ptr<AuthClient> BackendClient::sideAuthClient() {
  AuthClientOptions options = auth_->options();
  options.authUrl = authUrlFromRestUrl(config_.restUrl());
  options.storage = nullptr;
  options.autoRefresh = false;
  return std::make_unique<AuthClient>(&transport_, options);
}

}  // namespace qiv
