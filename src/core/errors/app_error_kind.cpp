#include "core/errors/app_error_kind.h"

namespace qiv {

SettingsNotReadyException::SettingsNotReadyException()
    : AppException(QStringLiteral("SettingsNotReadyException: the clinic settings have not reached this device yet.")) {
}

QString chartWriteRefusalName(ChartWriteRefusal reason) {
  switch (reason) {
    case ChartWriteRefusal::history: return QStringLiteral("history");
    case ChartWriteRefusal::noPermission: return QStringLiteral("noPermission");
    case ChartWriteRefusal::toothGone: return QStringLiteral("toothGone");
    case ChartWriteRefusal::chargedCompletion: return QStringLiteral("chargedCompletion");
    case ChartWriteRefusal::findingRemoved: return QStringLiteral("findingRemoved");
  }
  return {};
}

ChartWriteRefused::ChartWriteRefused(ChartWriteRefusal reason)
    : ChartWriteRefused(reason, QStringLiteral("ChartWriteRefused: ") + chartWriteRefusalName(reason)) {}

ChartWriteRefused::ChartWriteRefused(ChartWriteRefusal reason, const QString& text)
    : AppException(text), reason_(reason) {}

DoctorScopeRefused::DoctorScopeRefused()
    : ChartWriteRefused(ChartWriteRefusal::noPermission,
                        QStringLiteral("DoctorScopeRefused: outside the doctor scope")) {}

AppErrorKind classifyError(const std::exception* error) {
  if (dynamic_cast<const SettingsNotReadyException*>(error)) return AppErrorKind::settingsNotReady;
  if (!error) return AppErrorKind::unknown;
  const QString text = errorText(*error).toLower();
  auto any = [&](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (text.contains(QLatin1String(w))) return true;
    return false;
  };
  if (any({"42501", "row-level security", "row level security"})) return AppErrorKind::writeBlocked;
  if (any({"device_blocked", "device revoked", "device_revoked"})) return AppErrorKind::deviceBlocked;
  if (any({"socketexception", "failed host lookup", "connection closed", "connection refused", "network is unreachable",
           "timeoutexception", "timed out", "timeout"}))
    return AppErrorKind::offline;
  return AppErrorKind::unknown;
}

AppErrorKind classifyError(const std::exception_ptr& error) {
  if (!error) return AppErrorKind::unknown;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return classifyError(&e);
  } catch (...) {
    return AppErrorKind::unknown;
  }
}

}  // namespace qiv
