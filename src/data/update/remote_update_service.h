#pragma once

#include "domain/update/update_service.h"

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QSslConfiguration;

namespace qiv {

class Preferences;
class SyncTimer;
class SyncTimers;

// Where the update service looks and whom it trusts.
struct UpdateServiceConfig {
  // The maker's manifest ("https://<download host>/update.json"); its
  // signature is served beside it under the same address plus ".sig".
  QUrl manifestUrl;
  // The Ed25519 key a manifest must be signed with.
  QByteArray publicKey;
  // The running app's version; throws when it cannot be read.
  std::function<QString()> runningVersion;
  // The retry, six-hour and time-out timers and the clock of snoozes.
  std::shared_ptr<SyncTimers> timers;
  // The TLS settings of the fetch (tests trust their own authority); the
  // platform's defaults when none.
  std::shared_ptr<const QSslConfiguration> ssl;
};

// The app's one source of truth about updates: it fetches the signed
// manifest at start, every six hours and when the app comes back to the
// front, retries a failed first check after 60, 300, 900 and 1800 seconds,
// and keeps the last good manifest with its signature in the preferences, so
// that a required update holds across a restart without network. A kept
// copy is checked against the key again when it is read back.
class RemoteUpdateService : public UpdateService {
  Q_OBJECT
 public:
  static inline const QString kRawKey = QStringLiteral("app_update.manifest.raw");
  static inline const QString kSignatureKey = QStringLiteral("app_update.manifest.sig");
  static inline const QString kSnoozeVersionKey = QStringLiteral("app_update.snooze.version");
  static inline const QString kSnoozeAtKey = QStringLiteral("app_update.snooze.at");
  static constexpr std::chrono::seconds kFetchLimit{10};
  static constexpr std::chrono::seconds kPeriod{6 * 60 * 60};
  static constexpr std::chrono::seconds kRetryDelays[] = {std::chrono::seconds(60), std::chrono::seconds(300),
                                                          std::chrono::seconds(900), std::chrono::seconds(1800)};

  RemoteUpdateService(Preferences& prefs, UpdateServiceConfig config, QObject* parent = nullptr);
  ~RemoteUpdateService() override;

  void start() override;
  QCoro::Task<UpdateCheckOutcome> check() override;
  UpdateStatus status() const override;
  std::optional<UpdateManifest> latest() const override;
  std::optional<UpdateManifest> takeAutoPrompt() override;
  void snooze() override;
  QCoro::Task<std::optional<QString>> appVersion() override;
  std::optional<QString> knownVersion() const override;
  int revision() const override { return revision_; }

  // Resumed: checks unless a check of this run succeeded less than six hours ago.
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  bool retryPending() const;
  int retriesUsed() const { return retries_; }
  int checksRunning() const { return *checksRunning_; }

 private:
  struct Fetched;
  // Reads the version and the kept manifest, once.
  void ensureReady();
  QCoro::Task<Fetched> fetch();
  UpdateCheckOutcome outcome() const;
  void scheduleRetry();
  void bump();

  Preferences& prefs_;
  UpdateServiceConfig config_;
  bool ready_ = false;
  std::optional<QString> running_;
  std::optional<UpdateManifest> manifest_;
  int revision_ = 0;
  // On the monotonic clock, microseconds.
  std::optional<qint64> lastSuccessUs_;
  int retries_ = 0;
  std::unique_ptr<SyncTimer> retry_;
  std::unique_ptr<SyncTimer> periodic_;
  bool started_ = false;
  bool autoPromptTaken_ = false;
  // Shared: a check resumed after the service went counts itself out.
  std::shared_ptr<int> checksRunning_ = std::make_shared<int>(0);
};

}  // namespace qiv
