#pragma once

#include "domain/capture/capture_method.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <set>

namespace qiv {

// One USB device as the operating system lists it. Two listings of the same
// device are equal whatever name the system gives it.
struct UsbDevice {
  QString vendorId;   // four lower-case hexadecimal digits
  QString productId;  // four lower-case hexadecimal digits
  std::optional<QString> friendlyName;

  // "UsbDevice(vid:pid name)", the name only when there is one.
  QString toString() const;

  friend bool operator==(const UsbDevice& a, const UsbDevice& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId;
  }
};
size_t qHash(const UsbDevice& device, size_t seed = 0);

// One entry of the built-in registry of x-ray sensor brands and models.
struct DeviceProfile {
  QString brand;
  QString model;
  std::set<CaptureMethod> captureMethods;
  // Lower-case fragments; a folder path or source name containing one of
  // them (compared in lower case) belongs to this profile.
  QList<QString> keywords;
  QString driverHint;  // recognises the maker's TWAIN driver; empty when none
  // Used only through the maker's own application; the wizard explains
  // instead of continuing with the brand.
  bool vendorAppOnly = false;
  QString vendorUrl;
  QString setupHint;
  QString setupHintFa;
  QSet<QString> platforms;
  QString note;

  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

// The setup wizard's mark for a vendor-app-only brand.
QString viaVendorAppLabel(bool persian);

}  // namespace qiv
