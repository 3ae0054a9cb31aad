/*
 * Gathers a few facts about this install and registers them with the backend through one remote
 * call. The facts come from build(); report() prefixes their names, adds the install's secret and
 * sends them. When the backend answers that the id is taken, report() renews the stored identity
 * and registers once more. A failure ends in a log line and an empty result, so a caller cannot
 * tell it from an unsupported platform.
 */
#include "data/team/device_telemetry.h"

#include "backend/backend_client.h"
#include "backend/rest_client.h"
#include "core/utils/app_logger.h"
#include "data/team/device_id.h"
#include "data/team/team_call.h"
#include "domain/team/member_admin_exception.h"

namespace qiv {

DeviceTelemetry::DeviceTelemetry(SecureStorage& storage, QString version, QString buildNumber,
                                 std::optional<QString> platform)
    : storage_(storage),
      version_(std::move(version)),
      buildNumber_(std::move(buildNumber)),
      platform_(platform ? std::move(platform) : buildPlatform()) {}

std::optional<QString> DeviceTelemetry::buildPlatform() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_ANDROID)
  return QStringLiteral("android");
#elif defined(Q_OS_IOS)
  return QStringLiteral("ios");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("linux");
#else
  return std::nullopt;
#endif
}

QString DeviceTelemetry::appVersion() {
  // Version " 1.2.0 " with build number "7" gives "1.2.0+7"; a blank version drops the build
  // number as well.
  if (!appVersion_) {
    const QString version = version_.trimmed();
    appVersion_ = version.isEmpty() ? QStringLiteral("0.0.0") : version + u'+' + buildNumber_;
  }
  return *appVersion_;
}

QCoro::Task<std::optional<Json>> DeviceTelemetry::build() {
  const std::optional<QString> platform = platform_;
  // A platform handed to the constructor is checked against the list too. An unlisted code ends
  // build() before it reads the device id, and report() then sends nothing.
  const std::optional<QString> known =
      platform && QStringList{QStringLiteral("windows"), QStringLiteral("macos"), QStringLiteral("android"),
                              QStringLiteral("ios"), QStringLiteral("linux")}
                      .contains(*platform)
          ? platform
          : std::nullopt;
  if (!known) co_return std::nullopt;
  Json facts = Json::object();
  facts["device_id"] = co_await DeviceId::get(storage_);
  facts["platform"] = *known;
  facts["app_version"] = appVersion();
  facts["region"] = "voze";
  co_return facts;
}

QCoro::Task<std::optional<QString>> DeviceTelemetry::report(BackendClient& backend) {
  try {
    const std::optional<Json> facts = co_await build();
    if (!facts) co_return std::nullopt;
    Json params = Json::object();
    // "device_id" becomes "p_device_id", which is the key overwritten below when the id is
    // renewed.
    for (auto it = facts->begin(); it != facts->end(); ++it) params["p_" + it.key()] = it.value();
    params["p_device_secret"] = co_await DeviceSecret::get(storage_);
    RestClient* rest = &backend.rest();
    const auto registration = [rest](Json params) {
      return runTeamCall([rest, params](QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
        CallOptions options;
        options.abort = abort;
        co_return co_await rest->rpc(QStringLiteral("register_clinic_device"), params, options);
      });
    };
    Json answer;
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the second attempt runs after it.
    bool taken = false;
    try {
      answer = co_await registration(params);
    } catch (const MemberAdminException& e) {
      if (e.detail() != u"device_taken") throw;
      taken = true;
    }
    if (taken) {
      // The id is another install's (a copied secret store): this install
      // takes an id of its own and registers as the new install it is.
      AppLogger::info(QStringLiteral("DeviceId"),
                      QStringLiteral("device id held by another install; taking a new one"));
      params["p_device_id"] = co_await DeviceId::renew(storage_);
      // Read after the renewal, which replaces the secret along with the id; the one already in
      // `params` went with the old id. There is no third attempt.
      params["p_device_secret"] = co_await DeviceSecret::get(storage_);
      answer = co_await registration(params);
    }
    const QString id = jsonString(answer, "id");
    if (id.isEmpty()) co_return std::nullopt;
    co_return id;
  } catch (const std::exception& e) {
    AppLogger::info(QStringLiteral("DeviceId"), QStringLiteral("device report failed: ") + errorLogText(e));
  }
  co_return std::nullopt;
}

}  // namespace qiv
