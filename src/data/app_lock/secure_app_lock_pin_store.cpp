/*
 * Turns a user id into its storage key and hands each call to the secure storage; only the count
 * read adds a rule of its own, checking the stored text against the caller's limit.
 */
#include "data/app_lock/secure_app_lock_pin_store.h"

#include "core/security/secure_storage.h"

namespace qiv {

QCoro::Task<std::optional<QString>> SecureAppLockPinStore::read(QString uid) {
  co_return co_await storage_.read(pinKey(uid));
}

QCoro::Task<> SecureAppLockPinStore::write(QString uid, QString hash) { co_await storage_.write(pinKey(uid), hash); }

QCoro::Task<> SecureAppLockPinStore::remove(QString uid) { co_await storage_.remove(pinKey(uid)); }

QCoro::Task<int> SecureAppLockPinStore::wrongCount(QString uid, int limit) {
  const std::optional<QString> stored = co_await storage_.read(wrongKey(uid));
  if (!stored) co_return 0;
  bool ok = false;
  const int count = stored->toInt(&ok);
  // With a limit of 5, a stored "3" gives 3, while "5", "-1" and "x" each give 4.
  if (!ok || count < 0 || count >= limit) co_return limit - 1;
  co_return count;
}

QCoro::Task<> SecureAppLockPinStore::setWrongCount(QString uid, int count) {
  co_await storage_.write(wrongKey(uid), QString::number(count));
}

QCoro::Task<> SecureAppLockPinStore::clearWrongCount(QString uid) { co_await storage_.remove(wrongKey(uid)); }

}  // namespace qiv
