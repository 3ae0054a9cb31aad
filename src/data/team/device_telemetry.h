#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class BackendClient;
class SecureStorage;

// The facts this install reports of itself: "device_id", "platform",
// "app_version" and "region", in that order.
class DeviceTelemetry {
 public:
  // `platform`: the operating system's code; none: this build's.
  DeviceTelemetry(SecureStorage& storage, QString version, QString buildNumber,
                  std::optional<QString> platform = std::nullopt);

  // None on an operating system without a code.
  QCoro::Task<std::optional<Json>> build();
  // "windows", "macos", "android", "ios" or "linux"; none for another system.
  static std::optional<QString> buildPlatform();
  // "<version>+<build number>", "0.0.0" without a version; the first answer stays.
  QString appVersion();

  // Reports the facts at a session start: the server creates or refreshes
  // this install's registry row and binds the session to it. Answers the
  // row's id; a failure is logged and answers none.
  QCoro::Task<std::optional<QString>> report(BackendClient& backend);

 private:
  SecureStorage& storage_;
  QString version_, buildNumber_;
  std::optional<QString> platform_;
  std::optional<QString> appVersion_;
};

}  // namespace qiv
