/*
 * Decides when a crash client runs and cleans the texts given to it. The cached settings, the
 * remote configuration and the user's switch all lead to applyDsn, which starts a client, or to
 * stop, which closes it. While one runs, report and breadcrumb feed it, and the static filters
 * beforeSend and beforeBreadcrumb go over the assembled event again. The client factory and
 * startFromCache have to come before the remote configuration can start anything.
 */
#include "core/monitoring/crash_reporter.h"

#include "core/monitoring/crash_context.h"
#include "core/monitoring/error_scrubber.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"

#include <QRegularExpression>
#include <QtDebug>

namespace qiv {

namespace {

QString textOrEmpty(const std::optional<QString>& text) { return text.value_or(QString()); }

// Works one level deep: strings directly in the map are scrubbed, other values and the keys are
// copied as they are. Input that is not an object gives an empty object.
Json reportMap(const Json& map) {
  Json out = Json::object();
  if (!map.is_object()) return out;
  for (auto it = map.begin(); it != map.end(); ++it) {
    out[it.key()] = it.value().is_string() ? Json(CrashReporter::reportText(it.value().get<QString>())) : it.value();
  }
  return out;
}

// Takes the client by value, so the coroutine itself owns it until close has finished, whatever
// happens to the reporter's own pointer meanwhile.
QCoro::Task<> detachedClose(std::unique_ptr<CrashSdk> sdk) {
  try {
    co_await sdk->close();
  } catch (...) {
    // Closing is best effort.
  }
}

}  // namespace

// ---- CrashReportPrefs

bool CrashReportPrefs::flag(const char* key) const {
  try {
    return prefs_.getBool(QString::fromLatin1(key)).value_or(true);
  } catch (const PreferencesException&) {
    return true;
  }
}

// Turns the store's false result into an exception, so a refused write cannot pass unnoticed by
// the callers.
void CrashReportPrefs::write(const char* key, const QVariant& value) {
  if (!prefs_.setValue(QString::fromLatin1(key), value)) {
    throw PreferencesException(std::string("could not store ") + key);
  }
}

bool CrashReportPrefs::enabled() const { return flag(kEnabledKey); }
bool CrashReportPrefs::globalEnabled() const { return flag(kGlobalEnabledKey); }
bool CrashReportPrefs::sessions() const { return flag(kSessionsKey); }

QString CrashReportPrefs::dsn() const {
  try {
    return prefs_.getString(QString::fromLatin1(kDsnKey)).value_or(QString());
  } catch (const PreferencesException&) {
    return {};
  }
}

// Nothing here suspends, and a QCoro task starts at once, so the write is done when the call
// returns. A refused write surfaces when the task is awaited.
QCoro::Task<> CrashReportPrefs::setEnabled(bool enabled) {
  write(kEnabledKey, enabled);
  co_return;
}
void CrashReportPrefs::setGlobalEnabled(bool enabled) { write(kGlobalEnabledKey, enabled); }
void CrashReportPrefs::setDsn(const QString& dsn) { write(kDsnKey, dsn); }
void CrashReportPrefs::setSessions(bool sessions) { write(kSessionsKey, sessions); }

// ---- CrashReporter

CrashReporter::CrashReporter() : clock_([] { return QDateTime::currentDateTimeUtc(); }) {}

CrashReporter::~CrashReporter() = default;

CrashReporter& CrashReporter::instance() {
  static CrashReporter* reporter = new CrashReporter;  // lives until the process ends
  return *reporter;
}

// For example " FALSE " switches off, while "0", "off" and an empty text all leave the switch on.
bool CrashReporter::remoteSwitchOn(const QString& value) { return value.trimmed().toLower() != QLatin1String("false"); }

QCoro::Task<> CrashReporter::startFromCache(Preferences& prefs, const QString& dist, const QString& release,
                                            CrashTags tags) {
  // The wrapper keeps a reference to the store, so the store has to outlive the reporter's use of
  // it.
  prefs_ = std::make_unique<CrashReportPrefs>(prefs);
  release_ = release;
  dist_ = dist;
  tags_ = std::move(tags);
  // Loaded before applyDsn, which refuses to start while this switch is off.
  globalOn_ = prefs_->globalEnabled();
  co_await applyDsn(prefs_->dsn());
}

QCoro::Task<> CrashReporter::applyRemoteConfig(const QHash<QString, QString>& config) {
  if (!prefs_) co_return;
  try {
    if (config.contains(QStringLiteral("crash_reports_enabled"))) {
      globalOn_ = remoteSwitchOn(config.value(QStringLiteral("crash_reports_enabled")));
      prefs_->setGlobalEnabled(globalOn_);
    }
    // A blank value is stored as an empty DSN, which applyDsn takes as nothing to start. A key
    // missing from the configuration leaves its cached setting alone.
    if (config.contains(QStringLiteral("sentry_dsn"))) {
      const QString dsn = config.value(QStringLiteral("sentry_dsn")).trimmed();
      if (dsn != prefs_->dsn()) prefs_->setDsn(dsn);
    }
    if (config.contains(QStringLiteral("crash_sessions_enabled"))) {
      prefs_->setSessions(remoteSwitchOn(config.value(QStringLiteral("crash_sessions_enabled"))));
    }
  } catch (const PreferencesException& e) {
    // The switch still applies to this process; only the cache missed it.
    qDebug().noquote() << "[CrashReporter] could not cache the remote settings:" << e.what();
  }
  if (!globalOn_) {
    co_await stop();
  } else if (!on_) {
    co_await applyDsn(prefs_->dsn());
  }
}

QCoro::Task<> CrashReporter::applyDsn(QString dsn) {
  // The starting_ flag covers the wait for init, when on_ is still false: without it, a second
  // call in that time would build a second client.
  if (on_ || starting_ || dsn.isEmpty() || !globalOn_) co_return;
  if (prefs_ && !prefs_->enabled()) co_return;
  if (!sdkFactory_) {
    qDebug().noquote() << "[CrashReporter] init failed: no crash client installed";
    co_return;
  }
  CrashClientOptions options;
  options.dsn = dsn;
  options.release = release_;
  options.dist = dist_;
  options.environment = QStringLiteral("production");
  options.debug = false;
  options.inAppExclude = {QStringLiteral("qiv_desk")};
  options.autoSessionTracking = prefs_ ? prefs_->sessions() : true;
  options.maxBreadcrumbs = kMaxBreadcrumbs;
  options.beforeSend = &CrashReporter::beforeSend;
  options.beforeBreadcrumb = &CrashReporter::beforeBreadcrumb;
  starting_ = true;
  try {
    // Kept in a local until init succeeds, so report and breadcrumb never see a half-started
    // client.
    std::unique_ptr<CrashSdk> sdk = sdkFactory_();
    co_await sdk->init(options);
    starting_ = false;
    // The user may have switched reports off while the client started.
    if (prefs_ && !prefs_->enabled()) {
      co_await detachedClose(std::move(sdk));
      co_return;
    }
    sdk_ = std::move(sdk);
    on_ = true;
    co_await sdk_->setTags(tags_);
  } catch (const std::exception& e) {
    starting_ = false;
    // Not the app log: its error lines would come back here.
    qDebug().noquote() << "[CrashReporter] init failed:" << e.what();
  }
}

QCoro::Task<> CrashReporter::resetForTesting() {
  co_await stop();
  prefs_.reset();
  release_.clear();
  dist_.clear();
  tags_.clear();
  globalOn_ = true;
  sent_ = 0;
  lastSent_.clear();
}

QCoro::Task<> CrashReporter::stop() {
  if (!on_) co_return;
  // Cleared before the client is moved away and awaited, so reports arriving during the close are
  // refused at once and a second stop returns early.
  on_ = false;
  co_await detachedClose(std::move(sdk_));
}

// Both sinks capture this, so the reporter has to live as long as the log may call them. The one
// from instance is never deleted.
void CrashReporter::installLogSinks() {
  AppLogger::setErrorSink([this](const QString& tag, const QString& message, const QString& errorType,
                                 const QString& errorText,
                                 const QString& stack) { report(tag, message, errorType, errorText, stack); });
  AppLogger::setBreadcrumbSink(
      [this](const QString& tag, const QString& message, bool warning) { breadcrumb(tag, message, warning); });
}

// An id from the clinic reader replaces the value CrashContext gave. An empty id or a throwing
// reader leaves that value in place.
CrashTags CrashReporter::reportTags() const {
  CrashTags tags = CrashContext::read();
  QString clinic;
  try {
    if (clinicId_) clinic = clinicId_();
  } catch (...) {
    clinic.clear();
  }
  if (!clinic.isEmpty()) {
    for (auto& [key, value] : tags) {
      if (key == QLatin1String("clinic_id")) value = clinic;
    }
  }
  return tags;
}

bool CrashReporter::report(const QString& tag, const QString& message, const QString& errorType,
                           const QString& errorText, const QString& stack) {
  if (!on_ || !sdk_ || sent_ >= kMaxReports) return false;
  // Built from the raw message, so "retry 3" and "retry 4" are different keys and each may be
  // sent.
  const QString key = tag + QLatin1Char('|') + errorType + QLatin1Char('|') + message;
  const QDateTime now = clock_();
  const auto last = lastSent_.constFind(key);
  // The stored time moves only when a report is accepted. With a report sent at second 0, a repeat
  // at 599 is dropped without extending the wait, and one at 600 goes out.
  if (last != lastSent_.cend() && last->secsTo(now) < kRepeatSeconds) return false;
  lastSent_.insert(key, now);
  // Counts reports handed over, not delivered, so a failing client still uses up the limit.
  ++sent_;
  // Read anew for each accepted report, so that the route and queue counts are those around the
  // error and not those of the start.
  sdk_->setTags(reportTags());
  const QString scrubbed = reportText(message);
  // Tests for null, not empty: an error whose text is "" still becomes an exception event, and
  // only a report with no error at all becomes a message.
  if (errorType.isEmpty() && errorText.isNull()) {
    sdk_->captureMessage(QStringLiteral("[") + tag + QStringLiteral("] ") + scrubbed, tag);
  } else {
    sdk_->captureException({errorType, errorText}, stack, scrubbed, tag);
  }
  return true;
}

void CrashReporter::breadcrumb(const QString& tag, const QString& message, bool warning) {
  if (!on_ || !sdk_) return;
  CrashBreadcrumb crumb;
  crumb.category = tag;
  crumb.message = clip(reportText(message));
  crumb.timestamp = clock_().toUTC();
  crumb.level = warning ? QStringLiteral("warning") : QStringLiteral("info");
  sdk_->addBreadcrumb(std::move(crumb));
}

QCoro::Task<> CrashReporter::setUserEnabled(Preferences& prefs, bool enabled) {
  // The choice is stored even before reporting starts, so that a user who
  // said no never has a report sent by a later start.
  co_await CrashReportPrefs(prefs).setEnabled(enabled);
  if (!enabled) {
    co_await stop();
  } else if (!on_ && prefs_) {
    co_await applyDsn(prefs_->dsn());
  }
}

bool CrashReporter::userEnabled(const Preferences& prefs) {
  // The cast is needed because the wrapper holds a non-const reference; enabled only reads through
  // it.
  return CrashReportPrefs(const_cast<Preferences&>(prefs)).enabled();
}

QString CrashReporter::reportText(const QString& text) {
  // Besides the full scrub (which drops the query of a whole address), the
  // query of a bare path goes too: a search typed by the user, a patient's
  // name in a filter.
  static const QRegularExpression pathQuery(QStringLiteral(R"((/[^\s?#"'<>]*)\?[^\s#"'<>]*)"));
  // For example "GET /patients?name=Sara failed" becomes "GET /patients failed" here, before the
  // scrub sees it.
  QString out = text;
  out.replace(pathQuery, QStringLiteral("\\1"));
  return ErrorScrubber::scrub(out);
}

// A text of 400 characters becomes 301 with the ellipsis. Clipping that again gives the same text,
// so a breadcrumb can pass through here both when recorded and in the filter.
QString CrashReporter::clip(const QString& text) {
  return text.size() > kBreadcrumbClip ? text.left(kBreadcrumbClip) + QStringLiteral("…") : text;
}

std::optional<CrashBreadcrumb> CrashReporter::beforeBreadcrumb(std::optional<CrashBreadcrumb> crumb) {
  if (!crumb) return crumb;
  // A missing message comes out as an empty one, not as an absent one.
  crumb->message = clip(reportText(textOrEmpty(crumb->message)));
  if (crumb->data) {
    Json data = reportMap(*crumb->data);
    // Navigation data may hold routes, so UUIDs are masked in it as well; the plain scrub leaves
    // them in other categories.
    if (crumb->category == QLatin1String("navigation") && data.is_object()) {
      for (auto& [key, value] : data.items()) {
        if (value.is_string() && !value.get<std::string>().empty()) {
          value = ErrorScrubber::withoutIds(value.get<QString>());
        }
      }
    }
    crumb->data = std::move(data);
  }
  return crumb;
}

CrashEvent CrashReporter::beforeSend(CrashEvent event) {
  event.user.reset();
  if (event.message) event.message = reportText(*event.message);
  event.messageTemplate.reset();
  event.messageParams.clear();
  for (CrashException& e : event.exceptions) e.value = reportText(e.value);
  QList<CrashBreadcrumb> kept;
  for (CrashBreadcrumb& crumb : event.breadcrumbs) {
    if (auto filtered = beforeBreadcrumb(std::move(crumb))) kept.append(std::move(*filtered));
  }
  event.breadcrumbs = std::move(kept);
  event.transaction = ErrorScrubber::scrubRoute(textOrEmpty(event.transaction));
  CrashTags tags;
  for (const auto& [key, value] : event.tags) {
    // The route tag also loses its UUIDs, like the routes kept by RouteTrail. Other tags keep
    // theirs.
    QString v = key == QLatin1String("route") ? ErrorScrubber::withoutIds(reportText(value)) : reportText(value);
    if (v.size() > kTagClip) v = v.left(kTagClip);
    tags.append({key, v});
  }
  event.tags = std::move(tags);
  // Contexts carry the log line and its stack text: scrubbed like the rest.
  Json contexts = reportMap(event.contexts);
  // The first pass copied nested objects unchanged. This one replaces each with its scrubbed copy,
  // which is how the message inside the "log" context gets cleaned.
  for (auto it = event.contexts.begin(); it != event.contexts.end(); ++it) {
    if (it.value().is_object()) contexts[it.key()] = reportMap(it.value());
  }
  event.contexts = std::move(contexts);
  event.request.reset();
  // Runs after the message is scrubbed, so the grouping text holds no more than the message
  // itself. A fingerprint already set is kept.
  if (!event.fingerprint) event.fingerprint = fingerprintOf(event);
  return event;
}

// Groups message events that differ only in numbers or ids: "[sync] retry 3 of 10" and "[sync]
// retry 4 of 10" both give "log" and "[sync] retry <n> of <n>". Events with an exception or
// without text get none.
std::optional<QStringList> CrashReporter::fingerprintOf(const CrashEvent& event) {
  if (!event.exceptions.isEmpty()) return std::nullopt;
  const QString text = textOrEmpty(event.message);
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression digits(QStringLiteral("\\d+"));
  // UUIDs go first, because replacing their digits would break the pattern that finds them and
  // leave a different text for each id.
  QString grouped = ErrorScrubber::withoutIds(text);
  grouped.replace(digits, QStringLiteral("<n>"));
  return QStringList{QStringLiteral("log"), grouped};
}

}  // namespace qiv
