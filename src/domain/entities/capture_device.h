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

  // "vid:pid", what tells two devices apart.
  QString key() const { return vendorId + u':' + productId; }
  // "UsbDevice(vid:pid name)", the name only when there is one.
  QString toString() const;

  friend bool operator==(const UsbDevice& a, const UsbDevice& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId;
  }
};
size_t qHash(const UsbDevice& device, size_t seed = 0);

// One row of the built-in registry of x-ray sensor and plate-scanner brands.
struct DeviceProfile {
  QString brand;
  QString model;
  std::set<CaptureMethod> methods;
  // Lower-case words that betray the brand in a folder path; those longer
  // than four characters also in a USB device's name.
  QList<QString> pathHints;
  // Lower-case fragment of the brand's TWAIN source and USB device names.
  std::optional<QString> driverHint;
  // Captures only through the maker's own program: the app takes its images
  // from the export folder or by DICOM.
  bool vendorAppOnly = false;
  // The maker's download page is the deployment's (SensorDriverPages), not the registry's.
  QString installNote;
  QString installNoteFa;
  QSet<QString> platforms;
  QString integrationNote;

  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

// The setup wizard's mark for a vendor-app-only brand.
QString viaVendorAppLabel(bool persian);

}  // namespace qiv
