#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/imaging/object_file_store.h"

#include <QHash>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace qiv {

class AbortSignal;
class BackendClient;
class SyncTimers;

// What an object is kept for: the clinic's records (every clinical and
// clinic file) or a support request's screenshots. Sent to the signer by name.
enum class UploadPurpose { record, support };

// The clinic's object storage without a storage credential on the device:
// each upload asks the backend's "generate-r2-upload-url" for a signed
// address and sends the bytes there with one PUT; each stored object URL is
// turned into a short-lived download address by "generate-r2-download-url"
// (kept for 240 s); "delete-r2-object" removes one. Deadlines grow with the
// file. Runs on the event loop.
class R2StorageDatasource : public ObjectFileStore {
 public:
  static inline const QString kTag = QStringLiteral("R2Storage");
  static constexpr std::chrono::seconds kSigningLimit{15};
  static constexpr std::chrono::seconds kSignedUrlKeptFor{240};
  static constexpr std::chrono::seconds kLongestPut{1800};

  // (request body, abort signal) -> the signer's JSON reply.
  using UploadSigner = std::function<QCoro::Task<Json>(Json body, QPointer<AbortSignal> abort)>;
  using PutDeadline = std::function<std::chrono::milliseconds(qint64 bytes)>;

  // Timers and clock: none takes Qt's timers and the app's clock.
  explicit R2StorageDatasource(BackendClient& client, std::shared_ptr<SyncTimers> timers = {});
  ~R2StorageDatasource() override;

  // Uploads any file (the content type follows the extension, which passes
  // the safe-extension rule first) and answers the object's public URL.
  // Throws TimeoutException when signing or the PUT overran, AppException when
  // the reply lacks an address, StorageTransferException when the storage refused.
  QCoro::Task<QString> uploadImageBytes(QByteArray bytes, QString extension,
                                        UploadPurpose purpose = UploadPurpose::record);
  // The same, streamed from the file's current position to its end.
  QCoro::Task<QString> uploadStream(std::shared_ptr<QIODevice> file, QString extension,
                                    UploadPurpose purpose = UploadPurpose::record);

  // A download address for a stored object URL, from the cache while it
  // lasts; none for a blank URL, an object the storage does not hold, or any
  // failure (logged). Never throws.
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString url) override;
  // Signs without the cache and without logging: none for a blank URL or a
  // 404; other failures propagate.
  QCoro::Task<std::optional<QString>> signDownload(QString url);

  // ObjectFileStore: records.
  QCoro::Task<QString> uploadBytes(QByteArray bytes, QString extension) override;
  QCoro::Task<QString> uploadFile(std::shared_ptr<QIODevice> file, QString extension) override;
  // Asks the backend's "delete-r2-object" to remove the object; a 404 (not
  // held, or not the clinic's) counts as removed. Forgets its cached address.
  QCoro::Task<> removeObject(QString reference) override;

  // 20 s plus 1 ms per 32,768 bytes, at most 30 minutes.
  static std::chrono::milliseconds putTimeoutFor(qint64 bytes);
  // The PUT's time-out and the signing limit.
  static std::chrono::milliseconds uploadDeadlineFor(qint64 bytes);
  // t times the factor, at most 30 minutes; t itself for a factor of 1 or less.
  static std::chrono::milliseconds widenedPutDeadline(std::chrono::milliseconds t, int factor);
  // This client for a factor of 1 or less, else a new one (own cache) whose
  // PUTs may take `factor` times as long.
  std::shared_ptr<R2StorageDatasource> forDeadlineFactor(int factor);

  // Uploads in progress in this process, over every client: while any runs,
  // the pending-upload retrier leaves files younger than their upload
  // deadline alone, so that one file is never uploaded twice at once.
  static int activeUploads();

  // The MIME type of a file extension; "application/octet-stream" when none is registered.
  static QString contentTypeFor(const QString& extension);

  // Test seams: the signer and the PUT deadline.
  void setUploadSigner(UploadSigner signer) { signer_ = std::move(signer); }
  void setPutDeadline(PutDeadline deadline) { putDeadline_ = std::move(deadline); }

  BackendClient& client() const { return client_; }

 private:
  using Body = std::variant<QByteArray, std::shared_ptr<QIODevice>>;
  QCoro::Task<QString> upload(Body body, qint64 size, QString extension, UploadPurpose purpose);
  QCoro::Task<Json> signUpload(Json body);
  QCoro::Task<> put(const QString& uploadUrl, Body body, qint64 size, const QString& contentType);

  struct SignedUrl {
    QString url;
    DateTime expiry;
  };
  BackendClient& client_;
  std::shared_ptr<SyncTimers> timers_;
  UploadSigner signer_;
  PutDeadline putDeadline_;
  QHash<QString, SignedUrl> cache_;
};

}  // namespace qiv
