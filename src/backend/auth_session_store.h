#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class SecureStorage;

// Where the auth client keeps its serialized session between runs. The app
// supplies one when it opens the client; the text's format is the client's.
class AuthSessionStore {
 public:
  virtual ~AuthSessionStore() = default;
  virtual QCoro::Task<> initialize() = 0;
  virtual QCoro::Task<bool> hasAccessToken() = 0;
  // The stored session text, or nothing.
  virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
  virtual QCoro::Task<> persistSession(QString session) = 0;
  virtual QCoro::Task<> removePersistedSession() = 0;
};

// The plain store: one entry of the device's secure storage.
class SecureStorageSessionStore : public AuthSessionStore {
 public:
  explicit SecureStorageSessionStore(SecureStorage* storage, QString key = QStringLiteral("sb_session_v1"))
      : storage_(storage), key_(std::move(key)) {}
  QCoro::Task<> initialize() override;
  QCoro::Task<bool> hasAccessToken() override;
  QCoro::Task<std::optional<QString>> accessToken() override;
  QCoro::Task<> persistSession(QString session) override;
  QCoro::Task<> removePersistedSession() override;

 private:
  SecureStorage* storage_;
  QString key_;
};

}  // namespace qiv
