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
  // Replaces the install's id (and its secret) by new ones, for when the
  // backend says the id belongs to another install: a copied or restored
  // secret store, or another run of a test process. Answers the new id.
  static QCoro::Task<QString> renew(SecureStorage& storage);
  // How many times this run renewed the id: a reader that keeps the id asks again when it moves.
  static int renewals();
  // Forgets this run's id (tests start a new process this way).
  static void resetForTesting();
};

// The install's secret beside its id: 32 random bytes (base64url), kept in
// secure storage under "qiv_device_secret_v1" and sent with every device
// registration. The id is everyone's to read in the clinic's registry; the
// secret is how the backend tells this install from another that names its
// id. When secure storage fails, one secret serves the whole run.
class DeviceSecret {
 public:
  static inline const QString kStorageKey = QStringLiteral("qiv_device_secret_v1");

  static QCoro::Task<QString> get(SecureStorage& storage);
  // A new secret, written under the key (or this run's, when that fails).
  static QCoro::Task<QString> renew(SecureStorage& storage);
};

}  // namespace qiv
