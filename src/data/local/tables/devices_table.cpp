/*
 * Defines the devices table and the factory that records a user's device in a clinic.
 */
#include "data/local/tables/devices_table.h"

namespace qiv {

QIV_DEFINE_TABLE(DevicesTable, QIV_DEVICES_COLUMNS)

DevicesCompanion DevicesCompanion::insert(QString id, QString clinicId, QString userId, QString deviceId,
                                          DateTime updatedAt) {
  DevicesCompanion c;
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  c.userId = std::move(userId);
  // deviceId is a separate column from the row's id; do not interchange them.
  c.deviceId = std::move(deviceId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
