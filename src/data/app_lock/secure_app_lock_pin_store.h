#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class SecureStorage;

// The app-lock secrets of each user in the device's secure storage: the PIN
// hash under "app_lock_pin.<user id>" and the count of wrong PINs in a row
// under "app_lock_wrong.<user id>". The count sits beside the hash so that
// whoever can edit the preferences file cannot reset it.
class SecureAppLockPinStore {
 public:
  explicit SecureAppLockPinStore(SecureStorage& storage) : storage_(storage) {}

  static QString pinKey(const QString& uid) { return QStringLiteral("app_lock_pin.") + uid; }
  static QString wrongKey(const QString& uid) { return QStringLiteral("app_lock_wrong.") + uid; }

  QCoro::Task<std::optional<QString>> read(QString uid);
  QCoro::Task<> write(QString uid, QString hash);
  QCoro::Task<> remove(QString uid);

  // Wrong PINs so far, between 0 and `limit` - 1: absent is 0; a value that
  // is not a whole number in that range reads as `limit` - 1, so a damaged
  // count never hands out fresh tries. A read failure propagates.
  QCoro::Task<int> wrongCount(QString uid, int limit);
  QCoro::Task<> setWrongCount(QString uid, int count);
  QCoro::Task<> clearWrongCount(QString uid);

 private:
  SecureStorage& storage_;
};

}  // namespace qiv
