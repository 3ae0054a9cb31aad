#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// The clinic's object storage as the screens and services reach it; the
// storage client (R2StorageDatasource) implements it. Without one nothing is
// fetched or uploaded: files wait on this device for the pending-upload
// retrier, and other devices' files cannot be opened.
class ObjectFileStore {
 public:
  virtual ~ObjectFileStore() = default;
  // A short-lived download address for a stored reference; none when it cannot be had. Never throws.
  virtual QCoro::Task<std::optional<QString>> signedDownloadUrl(QString reference) = 0;
  // Stores the bytes as a new object; answers its reference. Throws on any failure.
  virtual QCoro::Task<QString> uploadBytes(QByteArray bytes, QString extension) = 0;
  // Stores a file, read from its current position, as a new object; answers
  // its reference. Throws on any failure. A store that can stream does so;
  // this default reads the file whole.
  virtual QCoro::Task<QString> uploadFile(std::shared_ptr<QIODevice> file, QString extension);
};

// Counts one upload of this process while it is held: a client's upload while
// it runs, and a film's own upload from before its record is stored until its
// reference is, so the pending-upload retrier never sees that record waiting
// with no upload counted and sends the same file a second time.
class UploadInFlight {
 public:
  UploadInFlight();
  ~UploadInFlight();
  UploadInFlight(const UploadInFlight&) = delete;
  UploadInFlight& operator=(const UploadInFlight&) = delete;
  // Uploads held now, over every holder.
  static int count();
};

}  // namespace qiv
