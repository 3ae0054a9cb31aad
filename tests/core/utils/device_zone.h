#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace qiv {

// Puts the device in the given time zone for the lifetime of the object.
class DeviceZone {
 public:
  explicit DeviceZone(const char* zone) : old_(qgetenv("TZ")) { set(zone); }
  ~DeviceZone() {
    if (old_.isNull()) qunsetenv("TZ");
    else qputenv("TZ", old_);
    tzset();
  }
  void set(const char* zone) {
    qputenv("TZ", zone);
    tzset();
  }

 private:
  QByteArray old_;
};

}  // namespace qiv
