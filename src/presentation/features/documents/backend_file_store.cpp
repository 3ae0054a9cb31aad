/*
 * Has the server sign an address for each transfer, then lets the client use it. Both uploads go
 * through signUpload first and hand back the public address only after the transfer has ended. A
 * download address that can't be had comes back as none, while a failed upload throws to the
 * caller.
 */
#include "presentation/features/documents/backend_file_store.h"

#include "backend/backend_client.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/json.h"
#include "data/documents/document_storage.h"

#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>
#include <QUuid>

namespace qiv {

QCoro::Task<std::optional<QString>> BackendFileStore::signedDownloadUrl(QString reference) {
  if (reference.trimmed().isEmpty()) co_return std::nullopt;
  // Taken before the request, so an entry's age includes the time the signing took. An entry 239 s
  // old is still handed out; at 240 s a new address is asked for.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (const auto it = cache_.constFind(reference); it != cache_.constEnd() && it->at.secsTo(now) < kCacheFor.count())
    co_return it->url;
  try {
    FunctionOptions options;
    options.call.timeout = kSignLimit;
    const FunctionResponse answer = co_await client_.functions().invoke(QStringLiteral("generate-r2-download-url"),
                                                                        Json{{"url", reference}}, options);
    const QString url = jsonString(answer.data, "url");
    // Neither an empty answer nor a failure is cached, so the next call asks the server again.
    if (url.isEmpty()) co_return std::nullopt;
    cache_.insert(reference, {url, now});
    co_return url;
  } catch (const std::exception& e) {
    AppLogger::info(QStringLiteral("Storage"),
                    QStringLiteral("download address not given: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

QCoro::Task<BackendFileStore::UploadAddress> BackendFileStore::signUpload(QString extension) {
  const QString ext = DocumentStorage::safeExtension(extension);
  // A fresh UUID names the object, so uploading the same file twice gives two objects and the
  // picked name isn't sent. The type comes from the extension alone, as there is no file of this
  // name to look into.
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + ext;
  UploadAddress address;
  address.contentType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
  FunctionOptions options;
  options.call.timeout = kSignLimit;
  const FunctionResponse answer = co_await client_.functions().invoke(
      QStringLiteral("generate-r2-upload-url"),
      Json{{"filename", name}, {"contentType", address.contentType}, {"purpose", "record"}}, options);
  address.uploadUrl = jsonString(answer.data, "uploadUrl");
  address.publicUrl = jsonString(answer.data, "publicUrl");
  if (address.uploadUrl.isEmpty() || address.publicUrl.isEmpty())
    throw AppException(QStringLiteral("No upload address was given."));
  co_return address;
}

QCoro::Task<QString> BackendFileStore::uploadBytes(QByteArray bytes, QString extension) {
  const UploadAddress address = co_await signUpload(extension);
  // The content type sent here is the one the address was signed for; it travels inside
  // UploadAddress to keep the two equal.
  co_await client_.storage().putSigned(QUrl(address.uploadUrl), std::move(bytes), address.contentType,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(kUploadLimit));
  co_return address.publicUrl;
}

QCoro::Task<QString> BackendFileStore::uploadFile(std::shared_ptr<QIODevice> file, QString extension,
                                                  std::chrono::milliseconds limit) {
  const UploadAddress address = co_await signUpload(extension);
  co_await client_.storage().putSigned(QUrl(address.uploadUrl), std::move(file), address.contentType, limit);
  co_return address.publicUrl;
}

}  // namespace qiv
