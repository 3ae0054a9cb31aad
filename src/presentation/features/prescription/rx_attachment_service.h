#pragma once

#include "domain/entities/prescription.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

class ObjectFileStore;

// The photos of prescriptions: each picture shrunk, turned upright and
// re-encoded without its metadata (compressImageForUpload at 1600),
// stored on this device first and uploaded to the clinic's object storage;
// one that cannot go up now keeps its file and gets its link later from the
// pending-upload retrier.
class RxAttachmentService {
 public:
  static constexpr int kMaxDimension = 1600;
  static constexpr std::chrono::seconds kFetchLimit{6};
  static constexpr std::chrono::seconds kUploadLimit{60};
  // Writes the bytes as a new file of the app; answers its path.
  using SaveFile = std::function<QString(const QByteArray& bytes, const QString& extension)>;

  // Without a store nothing is uploaded or fetched: photos wait on this device.
  explicit RxAttachmentService(ObjectFileStore* store, SaveFile save = {},
                               std::chrono::milliseconds fetchLimit = kFetchLimit);

  // Shrinks, stores and uploads one picture; throws when it cannot be stored
  // on this device (an upload failure only leaves the link empty).
  QCoro::Task<RxImage> attach(QByteArray bytes, QString extension);
  // The photo's bytes: its file on this device (inside the app's folders)
  // first, else a signed download of its stored copy within the fetch limit
  // (6 s); none when neither can be had. Never throws.
  QCoro::Task<std::optional<QByteArray>> bytesFor(RxImage image) const;

  // A picked file's extension: its suffix in lower case when that is 1 to 5
  // letters or digits, else "jpg".
  static QString extensionOf(const QString& fileName);

 private:
  ObjectFileStore* store_;
  SaveFile save_;
  std::chrono::milliseconds fetchLimit_;
};

}  // namespace qiv
