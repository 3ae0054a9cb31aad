#pragma once

#include "core/monitoring/crash_event.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class Preferences;

// The crash-report keys of the preferences store.
class CrashReportPrefs {
 public:
  static constexpr const char* kEnabledKey = "crash_reports_enabled";
  static constexpr const char* kGlobalEnabledKey = "crash_reports_global_enabled";
  static constexpr const char* kDsnKey = "crash_reports_dsn";
  static constexpr const char* kSessionsKey = "crash_reports_sessions";

  explicit CrashReportPrefs(Preferences& prefs) : prefs_(prefs) {}
  // Absent (or unreadable) switches read as on, an absent DSN as empty.
  bool enabled() const;
  bool globalEnabled() const;
  QString dsn() const;
  bool sessions() const;
  // A refused write fails with PreferencesException.
  QCoro::Task<> setEnabled(bool enabled);
  void setGlobalEnabled(bool enabled);
  void setDsn(const QString& dsn);
  void setSessions(bool sessions);
  Preferences& store() const { return prefs_; }

 private:
  bool flag(const char* key) const;
  void write(const char* key, const QVariant& value);
  Preferences& prefs_;
};

// Reports errors to the hosted error-tracking service, without the user's
// identity and without request data. Reporting runs only when a DSN has
// arrived through the remote configuration (now or at an earlier start) and
// both the clinic-wide switch and the user's own switch allow it. Every text
// that leaves the device passes the error scrubber; at most 100 reports per
// process and one per report key in 10 minutes.
//
// The app log is the producer: installLogSinks() makes its error lines
// reports and its other lines breadcrumbs. The crash client comes from
// `setSdkFactory` (the app installs the HTTP envelope client); without one,
// reporting stays off.
class CrashReporter {
 public:
  static constexpr int kMaxReports = 100;
  static constexpr int kRepeatSeconds = 600;
  static constexpr int kMaxBreadcrumbs = 60;
  static constexpr int kBreadcrumbClip = 300;
  static constexpr int kTagClip = 120;

  using SdkFactory = std::function<std::unique_ptr<CrashSdk>()>;

  CrashReporter();
  ~CrashReporter();
  // The app's one reporter.
  static CrashReporter& instance();

  void setSdkFactory(SdkFactory factory) { sdkFactory_ = std::move(factory); }
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
  // The signed-in clinic's id for the "clinic_id" tag; a failing reader gives none.
  void setClinicIdReader(std::function<QString()> reader) { clinicId_ = std::move(reader); }

  // At start, from the settings cached by an earlier start.
  QCoro::Task<> startFromCache(Preferences& prefs, const QString& dist, const QString& release, CrashTags tags);
  // The remote client configuration ("crash_reports_enabled", "sentry_dsn",
  // "crash_sessions_enabled"), whenever it arrives; ignored before startFromCache.
  QCoro::Task<> applyRemoteConfig(const QHash<QString, QString>& config);
  // Routes the app log's error lines and breadcrumbs here.
  void installLogSinks();

  // True when the report was handed to the crash client.
  bool report(const QString& tag, const QString& message, const QString& errorType = {}, const QString& errorText = {},
              const QString& stack = {});
  void breadcrumb(const QString& tag, const QString& message, bool warning = false);

  // The user's own switch. Stored at once, whether or not reporting was
  // started; off stops a running client, on starts one when a DSN is cached
  // and the clinic-wide switch is on. A refused write fails and changes nothing.
  QCoro::Task<> setUserEnabled(Preferences& prefs, bool enabled);
  static bool userEnabled(const Preferences& prefs);

  bool isOn() const { return on_; }

  // The reporter as a new process finds it: the client closed, no settings
  // store held, the counts and switches at their start. A test program that
  // runs the app many times over starts each run this way.
  QCoro::Task<> resetForTesting();
  int reportsSent() const { return sent_; }

  // The crash client's last-chance filters.
  static CrashEvent beforeSend(CrashEvent event);
  static std::optional<CrashBreadcrumb> beforeBreadcrumb(std::optional<CrashBreadcrumb> crumb);
  static std::optional<QStringList> fingerprintOf(const CrashEvent& event);
  // A text as it may leave the device: the full scrub, and no query string.
  static QString reportText(const QString& text);
  // Longer than 300 characters: the first 300 and "…".
  static QString clip(const QString& text);
  // A remote switch is off only when it reads "false" (trimmed, any case).
  static bool remoteSwitchOn(const QString& value);

 private:
  QCoro::Task<> applyDsn(QString dsn);
  QCoro::Task<> stop();
  CrashTags reportTags() const;

  std::unique_ptr<CrashReportPrefs> prefs_;
  QString release_, dist_;
  CrashTags tags_;
  bool on_ = false;
  bool starting_ = false;
  bool globalOn_ = true;
  int sent_ = 0;
  QHash<QString, QDateTime> lastSent_;
  std::function<QDateTime()> clock_;
  std::function<QString()> clinicId_;
  SdkFactory sdkFactory_;
  std::unique_ptr<CrashSdk> sdk_;
};

}  // namespace qiv
