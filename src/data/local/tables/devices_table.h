#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The clinic's registry of app installs, written by the backend and pulled.
#define QIV_DEVICES_COLUMNS(C)                                          \
  C(QString, id, "id", col.key())                                       \
  C(QString, clinicId, "clinic_id", col)                                \
  C(QString, userId, "user_id", col)                                    \
  C(QString, deviceId, "device_id", col)                                \
  C(QString, platform, "platform", col.def(""))                         \
  C(std::optional<QString>, appVersion, "app_version", col)             \
  C(std::optional<QString>, region, "region", col)                      \
  C(std::optional<DateTime>, firstSeen, "first_seen", col)              \
  C(std::optional<DateTime>, lastSeen, "last_seen", col)                \
  C(std::optional<QString>, lastIpHash, "last_ip_hash", col)            \
  C(std::optional<qint64>, lastAsn, "last_asn", col)                    \
  C(qint64, refreshTokenFamilies, "refresh_token_families", col.def(0)) \
  C(bool, revoked, "revoked", col.def(false))                           \
  C(bool, blocked, "blocked", col.def(false))                           \
  C(std::optional<QString>, blockedReason, "blocked_reason", col)       \
  C(std::optional<QString>, displayName, "display_name", col)           \
  C(std::optional<DateTime>, approvedAt, "approved_at", col)            \
  C(DateTime, updatedAt, "updated_at", col)                             \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(DevicesTable, "devices", DeviceRow, DevicesCompanion,
                  QIV_DEVICES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
                  static DevicesCompanion insert(QString id, QString clinicId, QString userId, QString deviceId,
                                                 DateTime updatedAt);)

}  // namespace qiv
