#pragma once

#include "core/utils/cancel_token.h"
#include "domain/update/update_types.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSslConfiguration;

namespace qiv {

class SyncTimers;

// Fetches an update's installer into the app's own download folder and
// proves it by the manifest's SHA-256 before anyone may start it.
class UpdateDownloader {
 public:
  struct Config {
    // The folder of the downloads, this user's only (0700, owned by the
    // user, not a link); "qiv_updates" in the app's cache folder by default.
    QString folder;
    // The hosts an installer may come from: the manifest's own. Empty: any
    // host (a test of the downloader alone).
    QStringList hosts;
    std::shared_ptr<SyncTimers> timers;
    std::shared_ptr<const QSslConfiguration> ssl;
    std::chrono::milliseconds headLimit{30'000};
    std::chrono::milliseconds idleLimit{60'000};
  };
  using OnBytes = std::function<void(qint64 received, std::optional<qint64> total)>;

  explicit UpdateDownloader(Config config);
  ~UpdateDownloader();

  // The proven installer's path. A file already there with the right digest
  // is taken again without a request (its hashing is reported as progress),
  // and everything else in the folder goes. Fails with UpdateInstallFailure:
  // `corruptDownload` for an unusable artifact or a digest that differs (the
  // file is deleted), `unavailable` for a status other than 200, `cancelled`,
  // `network` for everything else. The installer is written beside its name
  // as ".part" and named only once proven.
  QCoro::Task<QString> download(UpdateArtifact artifact, CancelToken cancel, QString fileName, OnBytes onBytes);

  const QString& folder() const { return config_.folder; }
  // The user's own download folder: made when missing, refused (AppException)
  // when it is a link or another user's, and kept to its owner alone.
  static void ensurePrivateFolder(const QString& path);

 private:
  QCoro::Task<std::optional<QString>> digestOf(QString path, CancelToken cancel, OnBytes onBytes);
  QCoro::Task<> fetch(QUrl url, QString partPath, CancelToken cancel, std::optional<qint64> sizeBytes, OnBytes onBytes,
                      QByteArray* digest);

  Config config_;
};

}  // namespace qiv
