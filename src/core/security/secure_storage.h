#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace qiv {

// Small secrets of this device (the database key, the sign-in session, PIN
// hashes, the device id). Implementations keep them in the platform's secret
// store; never in a plain file.
// Keys and values are taken by value: a store may wait before it reads them,
// and callers often pass a text built for the call.
class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  virtual QCoro::Task<> remove(QString key) = 0;
  // Which store is asked, in words a person can check ("the Secret Service
  // on the session bus unix:path=…"), for the screen that says a key is gone.
  virtual QString describe() const { return QStringLiteral("this process's memory"); }
};

// Holds the secrets for the life of the process only: tests and the stand-in runs.
class InMemorySecureStorage : public SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    auto it = values_.constFind(key);
    co_return it == values_.constEnd() ? std::nullopt : std::optional<QString>(*it);
  }
  QCoro::Task<> write(QString key, QString value) override {
    values_.insert(std::move(key), std::move(value));
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    values_.remove(key);
    co_return;
  }
  bool contains(const QString& key) const { return values_.contains(key); }

 private:
  QHash<QString, QString> values_;
};

}  // namespace qiv
