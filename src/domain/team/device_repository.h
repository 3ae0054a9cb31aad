#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// One install of the app that signed in to the clinic, as the server's
// registry holds it.
struct DeviceRecord {
  QString id;
  QString userId;
  QString deviceId;
  QString platform;
  std::optional<QString> appVersion;
  std::optional<DateTime> firstSeen;
  std::optional<DateTime> lastSeen;
  bool revoked = false;
  bool blocked = false;
  std::optional<QString> blockedReason;
  std::optional<QString> displayName;
  std::optional<DateTime> approvedAt;

  friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

// The clinic's device registry on this device. Only the server writes it.
class DeviceRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("devices");

  virtual ~DeviceRepository() = default;
  virtual std::unique_ptr<ValueWatch<QList<DeviceRecord>>> watchClinicDevices() = 0;
  // Whether a registry row with these values is this install's own row for
  // the signed-in user.
  virtual QCoro::Task<bool> isOwnDeviceRow(QString deviceId, QString userId) = 0;
};

}  // namespace qiv
