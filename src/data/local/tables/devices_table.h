#pragma once

#include "data/local/table.h"
#include "domain/entities/clinic_member_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(DevicesTable, "devices", DeviceRow, DevicesCompanion,
                  QIV_DEVICES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
                  static DevicesCompanion insert(QString id, QString clinicId, QString userId, QString deviceId,
                                                 DateTime updatedAt);)

}  // namespace qiv
