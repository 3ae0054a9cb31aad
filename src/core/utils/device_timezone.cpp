#include "core/utils/device_timezone.h"

#include "core/utils/app_logger.h"

#include <QTimeZone>
#include <exception>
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

QSet<QString> DeviceTimezone::knownNames() {
  ensureDatabase();
  QSet<QString> names;
  for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) names.insert(QString::fromUtf8(id));
  return names;
}

QString DeviceTimezone::resolve() {
  try {
    ensureDatabase();
    return normalizeTimezone(QString::fromUtf8(QTimeZone::systemTimeZoneId()), knownNames());
  } catch (const std::exception& e) {
    AppLogger::info(QStringLiteral("Timezone"),
                    QStringLiteral("device zone unavailable: ") + QString::fromUtf8(e.what()));
    return {};
  }
}

QString normalizeTimezone(const QString& name, const QSet<QString>& known) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 64 || trimmed.compare(u"UTC", Qt::CaseInsensitive) == 0) return {};
  return known.contains(trimmed) ? trimmed : QString();
}

}  // namespace qiv
