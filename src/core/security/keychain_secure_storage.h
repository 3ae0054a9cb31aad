#pragma once

#include "core/errors/app_exception.h"
#include "core/security/secure_storage.h"

namespace qiv {

// The platform's secret store: the Windows credential store, the Secret
// Service on Linux. Entries live under one service name per app.
class KeychainSecureStorage : public SecureStorage {
 public:
  explicit KeychainSecureStorage(QString service = QStringLiteral("qiv_desk"));

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;
  QString describe() const override;

 private:
  QString service_;
};

// The secret store refused or is not there. Its text always names the secure
// storage, so start-up can tell it apart from other failures to open the store.
class SecureStorageException : public AppException {
 public:
  explicit SecureStorageException(const QString& detail);
};

}  // namespace qiv
