#pragma once

#include "core/security/keychain_secure_storage.h"
#include "core/security/secure_storage.h"

#include <QString>
#include <memory>
#include <optional>

namespace qiv::test {

// The device's secret store as the platform keeps it between runs: each run
// of the app gets its own handle on the same secrets. A read of `refusedKey`
// fails as a secret store that refuses access does.
class DeviceSecrets {
 public:
  QString refusedKey;

  std::unique_ptr<SecureStorage> handle() { return std::make_unique<Handle>(*this); }
  InMemorySecureStorage& store() { return store_; }

 private:
  class Handle : public SecureStorage {
   public:
    explicit Handle(DeviceSecrets& secrets) : secrets_(secrets) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
      if (!secrets_.refusedKey.isEmpty() && key == secrets_.refusedKey)
        throw SecureStorageException(QStringLiteral("The name org.freedesktop.secrets was not provided"));
      co_return co_await secrets_.store_.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { co_await secrets_.store_.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await secrets_.store_.remove(key); }

   private:
    DeviceSecrets& secrets_;
  };
  InMemorySecureStorage store_;
};

}  // namespace qiv::test
