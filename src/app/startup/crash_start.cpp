/*
 * Derives the release and dist that crash reports carry and brings the reporter up. The reporter
 * gets its SDK factory and clinic reader first, then starts from the cached settings; the crash
 * facts and log sinks follow. A standard exception on the way ends as a logged warning.
 */
#include "app/startup/crash_start.h"

#include "app/startup/startup_road.h"
#include "backend/crash_reports/sentry_crash_sdk.h"
#include "core/errors/app_exception.h"
#include "core/monitoring/crash_reporter.h"
#include "core/utils/app_logger.h"
#include "data/crash/app_crash_facts.h"
#include "data/session/clinic_session.h"

namespace qiv {

QString crashRelease(const AppPackageInfo& info) {
  if (info.version.trimmed().isEmpty()) return QStringLiteral("qiv");
  return QStringLiteral("qiv@") + info.version.trimmed() + u'+' + info.buildNumber.trimmed();
}

QString crashDist(const AppPackageInfo& info) {
  // Tied to the version, so a bare qiv release carries no dist even when a build number is known.
  return info.version.trimmed().isEmpty() ? QString() : info.buildNumber.trimmed();
}

QCoro::Task<> startCrashReporting(CrashReporter& reporter, Preferences& prefs, HttpTransport& transport,
                                  const AppPackageInfo& info) {
  const QString init = QStringLiteral("Init");
  try {
    reporter.setSdkFactory([&transport] { return std::make_unique<SentryCrashSdk>(transport); });
    // The id is looked up when the reader runs, not captured here.
    reporter.setClinicIdReader([] { return ClinicSession::instance().clinicId; });
    const CrashTags tags{{QStringLiteral("platform"), QStringLiteral("windows")},
                         {QStringLiteral("device"), QStringLiteral("desktop")},
                         {QStringLiteral("region"), kRegionName},
                         {QStringLiteral("ai_proxy"), QStringLiteral("true")}};
    co_await reporter.startFromCache(prefs, crashDist(info), crashRelease(info), tags);
    provideAppCrashFacts(prefs);
    reporter.installLogSinks();
    AppLogger::info(init, QStringLiteral("Crash reporting: ") +
                              (reporter.isOn() ? QStringLiteral("on") : QStringLiteral("off (no DSN or disabled)")));
  } catch (const std::exception& e) {
    AppLogger::warning(init, QStringLiteral("crash reporting not started: ") + errorLogText(e));
  }
}

}  // namespace qiv
