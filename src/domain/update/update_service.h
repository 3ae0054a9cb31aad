#pragma once

#include "core/utils/cancel_token.h"
#include "domain/update/update_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

// The app's update service as the screens use it: the manifest it holds, the
// update status, the once-per-run automatic prompt and its snooze.
class UpdateService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~UpdateService() override = default;

  // Starts the checks that run by themselves; once, at start-up.
  virtual void start() {}
  virtual QCoro::Task<UpdateCheckOutcome> check() = 0;
  virtual UpdateStatus status() const = 0;
  bool isUpdateRequired() const { return status() == UpdateStatus::required; }
  virtual std::optional<UpdateManifest> latest() const = 0;
  // The manifest to offer by itself, at most once per run; none otherwise.
  virtual std::optional<UpdateManifest> takeAutoPrompt() = 0;
  virtual void snooze() = 0;
  // The running version once known; none when it cannot be determined.
  virtual QCoro::Task<std::optional<QString>> appVersion() = 0;
  // The running version for synchronous reads; none until determined.
  virtual std::optional<QString> knownVersion() const = 0;
  virtual int revision() const = 0;

 Q_SIGNALS:
  void revisionChanged(int revision);
};

// Installs a manifest's update; reports progress and honours the token.
// Fails with UpdateInstallFailure.
class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  virtual QCoro::Task<bool> install(QString language, UpdateManifest manifest,
                                    std::function<void(const UpdateInstallProgress&)> onProgress,
                                    CancelToken cancel) = 0;
  virtual UpdateInstallMode mode() const { return UpdateInstallMode::inPlace; }
};

// Opens a web address in the user's browser; false when nothing opened it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool openUrl(const QUrl& url) = 0;
};

// The manual download page: the "windows" artifact's store address, else
// the maker's site + "/fa/download" or "/en/download".
QUrl manualDownloadUrl(const UpdateManifest& manifest, const QString& language, const QUrl& makerSite);

}  // namespace qiv
