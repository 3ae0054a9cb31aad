/*
 * Gives this device an id and a secret, read from secure storage or minted at first need. When
 * storage fails, both fall back on values held in statics for the run, so repeated calls still
 * agree with each other. A value that could not be stored is written by a later `get` that finds
 * the storage readable but empty. Renewing the id also renews the secret.
 */
#include "data/team/device_id.h"

#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"

#include <QRandomGenerator>
#include <QUuid>

namespace qiv {
namespace {

QString& runId() {
  static QString id;
  return id;
}

// Remembers what it mints: two calls of `get` with failing storage return the same id, not two.
const QString& runIdOrNew() {
  if (runId().isEmpty()) runId() = newUuid();
  return runId();
}

// Unlike the id, a stored secret is never remembered for the run: another
// store of this process (a second device of a test) mints its own.
QString& runSecret() {
  static QString secret;
  return secret;
}

// 32 random bytes from the system's generator become 43 URL-safe characters, the one padding sign
// being left off.
QString mintSecret() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString runSecretOrNew() {
  if (runSecret().isEmpty()) runSecret() = mintSecret();
  return runSecret();
}

int& renewalCount() {
  static int count = 0;
  return count;
}

}  // namespace

QCoro::Task<QString> DeviceId::get(SecureStorage& storage) {
  try {
    const std::optional<QString> stored = co_await storage.read(kStorageKey);
    if (stored && !stored->isEmpty()) {
      // Remembered so that a later failed read in this run still gives the stored id.
      runId() = *stored;
      co_return *stored;
    }
    const QString id = runIdOrNew();
    // If this write throws, the return below the handler gives the same id, since `runIdOrNew` has
    // kept it.
    co_await storage.write(kStorageKey, id);
    co_return id;
  } catch (...) {
    AppLogger::info(QStringLiteral("DeviceId"), QStringLiteral("mint/read failed; using ephemeral id"));
  }
  co_return runIdOrNew();
}

int DeviceId::renewals() { return renewalCount(); }

QCoro::Task<QString> DeviceId::renew(SecureStorage& storage) {
  // Counts attempts: it goes up even if the new id cannot be stored, and `resetForTesting` leaves
  // it alone.
  ++renewalCount();
  runId() = newUuid();
  // A copy, because another call may change `runId()` while this one is suspended.
  const QString id = runId();
  try {
    co_await storage.write(kStorageKey, id);
  } catch (...) {
    AppLogger::info(QStringLiteral("DeviceId"), QStringLiteral("mint/read failed; using ephemeral id"));
  }
  co_await DeviceSecret::renew(storage);
  co_return id;
}

void DeviceId::resetForTesting() {
  runId().clear();
  runSecret().clear();
}

QCoro::Task<QString> DeviceSecret::get(SecureStorage& storage) {
  bool readable = true;
  try {
    const std::optional<QString> stored = co_await storage.read(kStorageKey);
    if (stored && !stored->isEmpty()) co_return *stored;
  } catch (...) {
    readable = false;
  }
  // Storage that cannot be read may still hold a secret, so nothing is written over it; the run's
  // secret serves until a read succeeds.
  if (!readable) {
    AppLogger::info(QStringLiteral("DeviceId"), QStringLiteral("secret unreadable; using this run's"));
    co_return runSecretOrNew();
  }
  // A secret that could not be stored earlier in the run stays this run's.
  if (!runSecret().isEmpty()) {
    const QString secret = runSecret();
    // A failed write is passed over: the run's secret stays set, and the next `get` tries again.
    try {
      co_await storage.write(kStorageKey, secret);
    } catch (...) {
    }
    co_return secret;
  }
  co_return co_await renew(storage);
}

QCoro::Task<QString> DeviceSecret::renew(SecureStorage& storage) {
  const QString secret = mintSecret();
  try {
    co_await storage.write(kStorageKey, secret);
    co_return secret;
  } catch (...) {
    AppLogger::info(QStringLiteral("DeviceId"), QStringLiteral("secret not stored; using this run's"));
  }
  // Set only after a failed write, which is how `get` knows that a secret is still to be stored.
  runSecret() = secret;
  co_return secret;
}

}  // namespace qiv
