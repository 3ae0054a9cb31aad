#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace qiv {

class SecureStorage;

// This install's stable id: a random UUID kept in secure storage under
// "qiv_device_id_v1", which outlives sign-ins, clinics and wipes of the
// clinic's data. When secure storage fails, one id serves the whole run.
class DeviceId {
 public:
  static inline const QString kStorageKey = QStringLiteral("qiv_device_id_v1");

  static QCoro::Task<QString> get(SecureStorage& storage);
  // Forgets this run's id (tests start a new process this way).
  static void resetForTesting();
};

}  // namespace qiv
