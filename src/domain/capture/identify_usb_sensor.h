#pragma once

#include "core/utils/code_enum.h"
#include "domain/entities/capture_device.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// How sure an identification is, best first.
enum class UsbMatchLevel { exactId, brand, genericDental };

template <>
struct EnumCodes<UsbMatchLevel> {
  using E = UsbMatchLevel;
  static constexpr std::string_view type = "UsbMatchLevel";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(exactId, "exactId"), QIV_CODE(brand, "brand"),
                                             QIV_CODE(genericDental, "genericDental")};
};

// A present USB device that looks like a dental x-ray sensor.
struct UsbSensorMatch {
  UsbDevice device;
  UsbMatchLevel level = UsbMatchLevel::genericDental;
  QString brand;                 // for a generic match, the device's own name
  std::optional<QString> model;  // the known model, or the device's name for a brand match

  // "VH IntraOral Sensor (Vatech)"; a generic match, or one without a name, is its brand alone.
  QString label() const;
  friend bool operator==(const UsbSensorMatch&, const UsbSensorMatch&) = default;
};

// The devices of `after` that `before` does not hold, in the order of `after`.
QList<UsbDevice> newlyConnectedUsbDevices(const QList<UsbDevice>& before, const QList<UsbDevice>& after);

// Exact known ids first; else the registry's brand words in the device's
// name, the registry's order deciding; else generic dental words. USB ids
// alone never name a brand: many sensors share their bridge chips.
std::optional<UsbSensorMatch> identifyUsbSensor(const UsbDevice& device);
// Every device that matches, best level first, equal levels in the devices' order.
QList<UsbSensorMatch> identifyUsbSensors(const QList<UsbDevice>& devices);

}  // namespace qiv
