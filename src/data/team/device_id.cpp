#include "data/team/device_id.h"

#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"

#include <QUuid>

namespace qiv {
namespace {

QString& runId() {
  static QString id;
  return id;
}

const QString& runIdOrNew() {
  if (runId().isEmpty()) runId() = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return runId();
}

}  // namespace

QCoro::Task<QString> DeviceId::get(SecureStorage& storage) {
  try {
    const std::optional<QString> stored = co_await storage.read(kStorageKey);
    if (stored && !stored->isEmpty()) {
      runId() = *stored;
      co_return *stored;
    }
    const QString id = runIdOrNew();
    co_await storage.write(kStorageKey, id);
    co_return id;
  } catch (...) {
    AppLogger::info(QStringLiteral("DeviceId"), QStringLiteral("mint/read failed; using ephemeral id"));
  }
  co_return runIdOrNew();
}

void DeviceId::resetForTesting() { runId().clear(); }

}  // namespace qiv
