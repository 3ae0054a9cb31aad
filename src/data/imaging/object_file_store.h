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
  // Removes a stored object for good; one the storage no longer holds counts
  // as removed. Throws on any other failure; this default, of a store that
  // removes nothing, always does.
  virtual QCoro::Task<> removeObject(QString reference);
};

// Marks a file saved on this device as being uploaded by its own screen
// while it is held, from before the file's record is stored until the
// upload's reference is: the pending-upload retrier leaves that file alone
// while it is younger than its upload deadline, instead of sending it a
// second time. The storage client's count of uploads in flight, which holds
// every young file back, covers only the PUT; the mark covers the moments
// before it starts and after it ends too. Keyed by the file's local path, as
// its record names it.
class UploadInFlight {
 public:
  explicit UploadInFlight(QString localPath);
  ~UploadInFlight();
  UploadInFlight(const UploadInFlight&) = delete;
  UploadInFlight& operator=(const UploadInFlight&) = delete;
  // Whether any holder marks this path now.
  static bool held(const QString& localPath);

 private:
  QString path_;
};

}  // namespace qiv
