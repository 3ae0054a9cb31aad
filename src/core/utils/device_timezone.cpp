/*
 * Answers which time zone the device or a country stands for, by names looked up in Qt's zone
 * database. The device's name passes through normalizeTimezone against the known names, while
 * questions about a country start from zonesOfCountry. An empty string or list is the shared
 * answer for "cannot tell", so a caller tests for empty.
 */
#include "core/utils/device_timezone.h"

#include "core/utils/app_logger.h"

#include <QLocale>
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
  // The length is measured after trimming, so blanks around a name do not count towards the 64.
  if (trimmed.isEmpty() || trimmed.size() > 64 || trimmed.compare(u"UTC", Qt::CaseInsensitive) == 0) return {};
  return known.contains(trimmed) ? trimmed : QString();
}

namespace {

QList<QByteArray> zonesOfCountry(const QString& country) {
  const QString code = country.trimmed().toUpper();
  if (code.size() != 2) return {};
  const QLocale::Territory territory = QLocale::codeToTerritory(code);
  if (territory == QLocale::AnyTerritory) return {};
  DeviceTimezone::ensureDatabase();
  return QTimeZone::availableTimeZoneIds(territory);
}

}  // namespace

bool timezoneInCountry(const QString& zone, const QString& country) {
  // The comparison is case-sensitive: "europe/berlin" does not match "Europe/Berlin".
  return !zone.trimmed().isEmpty() && zonesOfCountry(country).contains(zone.trimmed().toUtf8());
}

QString countryTimezone(const QString& country, const QString& deviceZone) {
  const QList<QByteArray> zones = zonesOfCountry(country);
  if (zones.isEmpty()) return {};
  if (timezoneInCountry(deviceZone, country)) return deviceZone.trimmed();
  // Zones that share a clock name the same main zone (Busingen keeps Berlin's time).
  QSet<QByteArray> clocks;
  for (const QByteArray& id : zones) {
    // The main zone counts only when it lies in the same country. Europe/Oslo leads to
    // Europe/Berlin, which is not Norwegian, so Oslo stays under its own name. A zone without a
    // Windows name also keeps its own id.
    const QByteArray main = QTimeZone::windowsIdToDefaultIanaId(QTimeZone::ianaIdToWindowsId(id));
    clocks.insert(zones.contains(main) ? main : id);
  }
  return clocks.size() == 1 ? QString::fromUtf8(*clocks.begin()) : QString();
}

}  // namespace qiv
