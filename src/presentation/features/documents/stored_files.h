#pragma once

#include "data/documents/document_storage.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace qiv {

// The clinic's object storage as the documents and consents screens reach
// it; the imaging layer's storage client implements it. Without one nothing
// is fetched or uploaded here: files wait on this device for the
// pending-upload retrier, and other devices' files cannot be opened.
class ObjectFileStore {
 public:
  virtual ~ObjectFileStore() = default;
  // A short-lived download address for a stored reference; none when it cannot be had. Never throws.
  virtual QCoro::Task<std::optional<QString>> signedDownloadUrl(QString reference) = 0;
  // Stores the bytes as a new object; answers its reference. Throws on any failure.
  virtual QCoro::Task<QString> uploadBytes(QByteArray bytes, QString extension) = 0;
  // Stores a file, read from its start, as a new object within `limit`;
  // answers its reference. Throws on any failure. A store that can stream
  // does so; this default reads the file whole.
  virtual QCoro::Task<QString> uploadFile(std::shared_ptr<QIODevice> file, QString extension,
                                          std::chrono::milliseconds limit);
};

// The largest file fetched from object storage: as large as a document may be.
inline constexpr qint64 kStoredFileBudget = DocumentStorage::kMaxFileBytes;

// The bytes of a file a record keeps both on this device (`path`) and in
// object storage (`url`): the local file first, else a signed download, each
// network step within `limit`. The download goes over https only (plain http
// only from this device's loopback) and stops past `budget` bytes. Never
// throws; nothing when neither can be had.
QCoro::Task<std::optional<QByteArray>> signatureBytes(ObjectFileStore* store, std::optional<QString> url,
                                                      std::chrono::milliseconds limit,
                                                      std::optional<QString> path = std::nullopt,
                                                      qint64 budget = kStoredFileBudget);

}  // namespace qiv
