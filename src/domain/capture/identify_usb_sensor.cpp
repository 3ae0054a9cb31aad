/*
 * Works out which USB devices are dental sensors: a known id first, then brand words from the
 * registry, then general words. newlyConnectedUsbDevices() picks out new devices by comparing the
 * keys of two lists, and identifyUsbSensors() runs identifyUsbSensor() on each device and sorts
 * the hits.
 */
#include "domain/capture/identify_usb_sensor.h"

#include "domain/capture/radiograph_device_registry.h"

#include <QSet>
#include <algorithm>

namespace qiv {

QString UsbSensorMatch::label() const {
  const std::optional<QString> name = model ? model : device.friendlyName;
  if (level == UsbMatchLevel::genericDental || !name) return brand;
  return *name + QStringLiteral(" (") + brand + u')';
}

QList<UsbDevice> newlyConnectedUsbDevices(const QList<UsbDevice>& before, const QList<UsbDevice>& after) {
  QSet<QString> known;
  for (const UsbDevice& device : before) known.insert(device.key());
  QList<UsbDevice> added;
  for (const UsbDevice& device : after)
    if (!known.contains(device.key())) added << device;
  return added;
}

std::optional<UsbSensorMatch> identifyUsbSensor(const UsbDevice& device) {
  // The id is tested before the name, so this sensor is found even when it reports no name.
  if (device.key() == u"0547:2009")
    return UsbSensorMatch{device, UsbMatchLevel::exactId, QStringLiteral("Vatech"),
                          QStringLiteral("VH IntraOral Sensor")};
  const QString name = device.friendlyName.value_or(QString()).toLower();
  if (name.trimmed().isEmpty()) return std::nullopt;
  // With the name "Kodak RVG 6100" the hint "kodak" gives the brand Carestream / Kodak here,
  // before "rvg" could make it a generic match.
  for (const DeviceProfile& row : radiographDeviceRegistry()) {
    QStringList terms{row.brand.toLower()};
    if (row.driverHint) terms << row.driverHint->toLower();
    // Hints of four characters or fewer, such as "dtx", are left out; the brand and the driver
    // hint are used at any length.
    for (const QString& hint : row.pathHints)
      if (hint.size() > 4) terms << hint;
    terms.removeDuplicates();
    for (const QString& term : terms)
      if (!term.isEmpty() && name.contains(term))
        return UsbSensorMatch{device, UsbMatchLevel::brand, row.brand, device.friendlyName};
  }
  // The name is not blank here, so friendlyName has a value to dereference.
  for (const char* word : {"intraoral", "intra-oral", "rvg", "radiograph", "dental"})
    if (name.contains(QLatin1String(word)))
      return UsbSensorMatch{device, UsbMatchLevel::genericDental, *device.friendlyName, std::nullopt};
  return std::nullopt;
}

QList<UsbSensorMatch> identifyUsbSensors(const QList<UsbDevice>& devices) {
  QList<UsbSensorMatch> matches;
  for (const UsbDevice& device : devices)
    if (auto match = identifyUsbSensor(device)) matches << std::move(*match);
  // The sort compares the enum values themselves, so the order in which UsbMatchLevel declares
  // them decides the result.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const UsbSensorMatch& a, const UsbSensorMatch& b) { return a.level < b.level; });
  return matches;
}

}  // namespace qiv
