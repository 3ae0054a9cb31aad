#include "core/utils/device_timezone.h"

#include <QTimeZone>
#include <mutex>

namespace qiv {

void DeviceTimezone::ensureDatabase() {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    // The first zone looked up by name builds Qt's zone backend (ICU or the
    // system's zone files), which every later lookup reuses.
    (void)QTimeZone(QByteArrayLiteral("UTC")).isValid();
  });
}

}  // namespace qiv
