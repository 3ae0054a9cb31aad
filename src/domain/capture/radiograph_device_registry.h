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

// The registry index of the first row one of whose path hints occurs in
// already lower-cased text; -1 when none does. No hint holds a path
// separator, so a folder's first row is the earlier of its parent's and its
// own name's: a walk matches each name once instead of each whole path.
int firstDeviceRowIn(QStringView lowerText);

}  // namespace qiv
