/*
 * Keeps the newest signed manifest in memory and in the preferences, and derives the update status
 * from it and the running version. The start, the periodic timer, a return to the front and the
 * retries all lead into check(), which fetches, verifies, stores and then announces a change
 * through bump(). Checks may overlap and may outlast the service, so their flows hold shared state
 * and look at a QPointer before they touch members again.
 */
#include "data/update/remote_update_service.h"

#include "backend/http_transport.h"
#include "core/errors/backend_errors.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/session/fetch_failure_log.h"
#include "data/sync/sync_timers.h"
#include "domain/update/update_signature.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTimer>

namespace qiv {
namespace {

const QString kRemoteUpdateServiceTag = QStringLiteral("Update");
// Far above any manifest or signature; what comes from the network is capped.
constexpr qint64 kManifestBudget = 1024 * 1024;
constexpr qint64 kSignatureBudget = 4 * 1024;

}  // namespace

struct RemoteUpdateService::Fetched {
  int status = 0;  // of the manifest, or of its signature when that failed
  QByteArray body;
  QString signature;
};

RemoteUpdateService::RemoteUpdateService(Preferences& prefs, UpdateServiceConfig config, QObject* parent)
    : UpdateService(parent), prefs_(prefs), config_(std::move(config)) {
  if (!config_.timers) config_.timers = std::make_shared<QtSyncTimers>();
}

RemoteUpdateService::~RemoteUpdateService() = default;

// The flag is set before the work, so a failed read of the version is not tried again: `running_`
// stays empty, status() answers none and check() answers failed for the rest of the run.
void RemoteUpdateService::ensureReady() {
  if (ready_) return;
  ready_ = true;
  try {
    const QString version = config_.runningVersion ? config_.runningVersion() : QString();
    // Thrown inside the try so that an empty version is logged the same way as a reader that
    // throws.
    if (version.isEmpty()) throw AppException(QStringLiteral("the app has no version"));
    running_ = version;
  } catch (const std::exception& e) {
    AppLogger::error(kRemoteUpdateServiceTag, QStringLiteral("Could not resolve app version"), &e);
  }
  const std::optional<QString> raw = prefs_.getString(kRawKey);
  if (!raw) return;
  try {
    // A missing signature is passed on as an empty one, which leaves the refusal to the reader.
    manifest_ =
        readSignedUpdateManifest(raw->toUtf8(), prefs_.getString(kSignatureKey).value_or(QString()), config_.publicKey);
    bump();
  } catch (const UpdateManifestFormatError&) {
    // A copy that no longer reads (or was never signed) is not trusted again.
    prefs_.remove(kRawKey);
    prefs_.remove(kSignatureKey);
  }
}

void RemoteUpdateService::bump() {
  ++revision_;
  Q_EMIT revisionChanged(revision_);
}

void RemoteUpdateService::start() {
  if (started_) return;
  started_ = true;
  // Without a QGuiApplication there is no state to follow, and the timers alone drive the checks.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
  QPointer<RemoteUpdateService> self(this);
  periodic_ = config_.timers->start(kPeriod, true, [self] {
    if (self) startDetached(self->check(), kRemoteUpdateServiceTag, QStringLiteral("periodic update check"));
  });
  startDetached(check(), kRemoteUpdateServiceTag, QStringLiteral("update check"));
}

// Before the first success each return to the front starts a check. After one, the age is compared
// in microseconds, six hours being 21,600,000,000, and an age of exactly that much checks again.
void RemoteUpdateService::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) return;
  if (lastSuccessUs_ &&
      config_.timers->monotonic().count() - *lastSuccessUs_ < std::chrono::duration_cast<Micros>(kPeriod).count())
    return;
  startDetached(check(), kRemoteUpdateServiceTag, QStringLiteral("update check on resume"));
}

// With no known version there is nothing to compare, so even a kept manifest gives none.
UpdateStatus RemoteUpdateService::status() const {
  if (!running_) return UpdateStatus::none;
  return evaluateUpdate(*running_, manifest_);
}

UpdateCheckOutcome RemoteUpdateService::outcome() const {
  switch (status()) {
    case UpdateStatus::required: return UpdateCheckOutcome::required;
    case UpdateStatus::available: return UpdateCheckOutcome::available;
    case UpdateStatus::none: break;
  }
  return UpdateCheckOutcome::upToDate;
}

std::optional<UpdateManifest> RemoteUpdateService::latest() const { return manifest_; }

std::optional<QString> RemoteUpdateService::knownVersion() const { return running_; }

QCoro::Task<std::optional<QString>> RemoteUpdateService::appVersion() {
  ensureReady();
  // A copy: the promise would move a member lvalue out.
  const std::optional<QString> version = running_;
  co_return version;
}

bool RemoteUpdateService::retryPending() const { return retry_ && retry_->isActive(); }

// Serves only the time before the first success of a run. The first failure waits 60 s and raises
// `retries_` to 1; the fourth waits 1800 s and raises it to 4, after which the periodic timer and
// resumes are left. The count is never set back.
void RemoteUpdateService::scheduleRetry() {
  if (!started_ || lastSuccessUs_ || retryPending() || retries_ >= int(std::size(kRetryDelays))) return;
  const std::chrono::seconds delay = kRetryDelays[retries_++];
  QPointer<RemoteUpdateService> self(this);
  retry_ = config_.timers->start(delay, false, [self] {
    if (!self) return;
    // The timer that fired is no longer pending; a failure of its check may set the next one.
    self->retry_.reset();
    startDetached(self->check(), kRemoteUpdateServiceTag, QStringLiteral("update check retry"));
  });
}

QCoro::Task<RemoteUpdateService::Fetched> RemoteUpdateService::fetch() {
  // A fresh client per check, so that overlapping checks never share one.
  auto transport = std::make_shared<HttpTransport>();
  if (config_.ssl) transport->setSslConfiguration(*config_.ssl);
  // One limit over the whole exchange, on the service's timers.
  auto abort = std::make_shared<AbortSignal>();
  // Tells the limit's abort from other network failures, as both arrive as a NetworkException. It
  // is shared because the timer, released a turn later, can outlive this frame.
  auto timedOut = std::make_shared<bool>(false);
  std::shared_ptr<SyncTimer> limit = config_.timers->start(
      std::chrono::duration_cast<std::chrono::milliseconds>(kFetchLimit), false, [abort, timedOut] {
        *timedOut = true;
        abort->abort();
      });
  // The limit's abort resumes this flow inside the reply's own abort (and
  // inside the limit's timer): the client with its replies and the timer go a
  // turn later, never from under the call that is still using them.
  const auto releaseLater =
      qScopeGuard([transport, limit] { QTimer::singleShot(0, QCoreApplication::instance(), [transport, limit] {}); });
  auto get = [&](const QUrl& url, qint64 budget) {
    HttpRequest request;
    request.url = url;
    request.abort = abort.get();
    request.answerBudget = budget;
    request.operation = QStringLiteral("GET ") + url.path();
    return transport->send(std::move(request));
  };
  Fetched fetched;
  try {
    const HttpResponse manifest = co_await get(config_.manifestUrl, kManifestBudget);
    fetched.status = manifest.status;
    // The signature is asked for only once the manifest has come, and only the path grows:
    // "/update.json" becomes "/update.json.sig" on the same host.
    if (manifest.status == 200) {
      fetched.body = manifest.body;
      QUrl signatureUrl = config_.manifestUrl;
      signatureUrl.setPath(config_.manifestUrl.path() + QStringLiteral(".sig"));
      // A signature answer such as 503 replaces the manifest's 200, so check() sees a failed fetch
      // and schedules a retry instead of refusing the manifest as unsigned.
      const HttpResponse signature = co_await get(signatureUrl, kSignatureBudget);
      // No signature beside it: an unsigned manifest, refused when it is read.
      if (signature.status == 200) fetched.signature = QString::fromLatin1(signature.body);
      else if (signature.status != 404) fetched.status = signature.status;
    }
  } catch (const NetworkException& e) {
    if (*timedOut)
      throw TimeoutException(QStringLiteral("The update manifest did not come within %1 s").arg(kFetchLimit.count()),
                             kFetchLimit);
    throw;
  }
  limit->cancel();
  co_return fetched;
}

QCoro::Task<UpdateCheckOutcome> RemoteUpdateService::check() {
  ensureReady();
  if (!running_) co_return UpdateCheckOutcome::failed;
  // Counts this check for as long as its frame lives, through early returns and exceptions too.
  struct Counted {
    std::shared_ptr<int> count;
    explicit Counted(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~Counted() { --*count; }
  } counted(checksRunning_);
  QPointer<RemoteUpdateService> self(this);
  // The failure is kept and handled after the `self` test, because logging and retrying it at once
  // would reach into a service that may be gone.
  std::exception_ptr failure;
  Fetched fetched;
  try {
    fetched = co_await fetch();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return UpdateCheckOutcome::failed;
  if (failure) {
    logFetchFailure(kRemoteUpdateServiceTag, QStringLiteral("Update check failed"), failure);
    scheduleRetry();
    co_return UpdateCheckOutcome::failed;
  }
  // No manifest is published, so the answer comes from the kept one. This is no success:
  // `lastSuccessUs_` stays as it was and the next resume may check again. It schedules no retry
  // either.
  if (fetched.status == 404) co_return outcome();
  if (fetched.status != 200) {
    AppLogger::warning(kRemoteUpdateServiceTag, QStringLiteral("Manifest fetch HTTP %1").arg(fetched.status));
    scheduleRetry();
    co_return UpdateCheckOutcome::failed;
  }
  // Read into a local first, so that a manifest that fails its check leaves the kept one in force.
  // No retry is set for it.
  UpdateManifest manifest;
  try {
    manifest = readSignedUpdateManifest(fetched.body, fetched.signature, config_.publicKey);
  } catch (const UpdateManifestFormatError& e) {
    AppLogger::error(kRemoteUpdateServiceTag, QStringLiteral("Bad update manifest ignored"), &e);
    co_return UpdateCheckOutcome::failed;
  }
  // The body is UTF-8 by now: its text gives the same bytes back.
  const QString text = QString::fromUtf8(fetched.body);
  // Must be worked out before the preferences are written, or the texts would always match. The
  // same text fetched again leaves the revision alone, so listeners hear of real changes only.
  const bool changed = !manifest_ || prefs_.getString(kRawKey) != std::optional(text);
  manifest_ = std::move(manifest);
  lastSuccessUs_ = config_.timers->monotonic().count();
  prefs_.setString(kRawKey, text);
  prefs_.setString(kSignatureKey, fetched.signature.trimmed());
  // Comes last, so a listener that reads status() or latest() in answer to the signal finds the
  // new manifest.
  if (changed) bump();
  co_return outcome();
}

// Hands out a prompt at most once a run, and not for a required update. The flag is set only when
// a manifest is really given, so a call refused by a snooze does not use the prompt up.
std::optional<UpdateManifest> RemoteUpdateService::takeAutoPrompt() {
  if (autoPromptTaken_ || !manifest_ || status() != UpdateStatus::available) return std::nullopt;
  // Wall-clock time, since the stored snooze has to make sense after a restart; the age of a check
  // uses the monotonic clock instead.
  const qint64 now = config_.timers->now().millisecondsSinceEpoch();
  if (isUpdateSnoozed(now, prefs_.getInt(kSnoozeAtKey), prefs_.getString(kSnoozeVersionKey), manifest_->version))
    return std::nullopt;
  autoPromptTaken_ = true;
  return manifest_;
}

// Version and time are stored together because takeAutoPrompt() judges a snooze by both.
void RemoteUpdateService::snooze() {
  if (!manifest_) return;
  prefs_.setString(kSnoozeVersionKey, manifest_->version);
  prefs_.setInt(kSnoozeAtKey, config_.timers->now().millisecondsSinceEpoch());
}

}  // namespace qiv
