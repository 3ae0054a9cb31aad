#pragma once

#include "domain/entities/capture_device.h"

#include <QList>
#include <QString>

namespace qiv {

// The x-ray sensor and plate-scanner brands the app knows, in the order
// matching tries them and the setup wizard lists them.
const QList<DeviceProfile>& radiographDeviceRegistry();

// The first row one of whose path hints occurs in the lower-cased path;
// null when none does.
const DeviceProfile* matchDeviceForPath(const QString& path);

}  // namespace qiv
