#pragma once

#include "presentation/features/documents/stored_files.h"

#include <QDateTime>
#include <QHash>
#include <chrono>

namespace qiv {

class BackendClient;

// The clinic's object storage through the backend's server functions: a
// signed upload address for each new object ("generate-r2-upload-url",
// purpose "record") and signed download addresses for stored ones
// ("generate-r2-download-url"), the latter kept for 240 s.
class BackendFileStore : public ObjectFileStore {
 public:
  static constexpr std::chrono::seconds kSignLimit{15};
  static constexpr std::chrono::seconds kUploadLimit{120};
  static constexpr std::chrono::seconds kCacheFor{240};

  explicit BackendFileStore(BackendClient& client) : client_(client) {}

  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString reference) override;
  QCoro::Task<QString> uploadBytes(QByteArray bytes, QString extension) override;
  // Streamed: a file waiting on this device may be far larger than memory allows.
  QCoro::Task<QString> uploadFile(std::shared_ptr<QIODevice> file, QString extension,
                                  std::chrono::milliseconds limit) override;

 private:
  struct UploadAddress {
    QString uploadUrl, publicUrl, contentType;
  };
  // A signed address for a new object with that extension.
  QCoro::Task<UploadAddress> signUpload(QString extension);

  struct Signed {
    QString url;
    QDateTime at;
  };
  BackendClient& client_;
  QHash<QString, Signed> cache_;
};

}  // namespace qiv
