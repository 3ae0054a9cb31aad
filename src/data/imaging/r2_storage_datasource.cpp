/*
 * Moves files to object storage through addresses the backend signs, so an upload has two steps:
 * upload() obtains a signed address and a public URL through signUpload(), then put() sends the
 * bytes to the first and the caller receives the second. Each step runs under its own timer, which
 * aborts the request and turns the overrun into a TimeoutException. For reading,
 * signedDownloadUrl() answers from a cache or asks signDownload(). The upload count is shared by
 * the whole process, while the cache belongs to one client.
 */
#include "data/imaging/r2_storage_datasource.h"

#include "backend/backend_client.h"
#include "backend/functions_client.h"
#include "backend/http_transport.h"
#include "backend/storage_client.h"
#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"
#include "data/documents/document_storage.h"
#include "data/imaging/storage_space.h"
#include "data/sync/sync_timers.h"

#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <atomic>

namespace qiv {

namespace {

std::atomic<int> uploadsInProgress{0};

// Counts one upload while it runs, whichever way it ends.
struct UploadCount {
  UploadCount() { ++uploadsInProgress; }
  ~UploadCount() { --uploadsInProgress; }
  // A copy would count down a second time for a single count up.
  UploadCount(const UploadCount&) = delete;
  UploadCount& operator=(const UploadCount&) = delete;
};

// How much longer the transport may wait than the limits kept by the timers.
constexpr std::chrono::seconds kTransportSlack{5};

QString purposeName(UploadPurpose purpose) {
  return purpose == UploadPurpose::support ? QStringLiteral("support") : QStringLiteral("record");
}

// The reply's members that are not texts: what the error names instead of
// quoting the reply, which holds signed addresses.
QStringList missingAddresses(const Json& reply) {
  // The object and member checks come before the index, which needs both to hold. A reply whose
  // "publicUrl" is null yields one entry, "publicUrl" in quotes; an empty text still passes as an
  // address.
  QStringList missing;
  for (const char* member : {"uploadUrl", "publicUrl"})
    if (!reply.is_object() || !reply.contains(member) || !reply[member].is_string())
      missing << QStringLiteral("\"%1\"").arg(QLatin1String(member));
  return missing;
}

// Rounds down: 20,999 ms reads as 20 s in the error texts.
qint64 wholeSeconds(std::chrono::milliseconds t) { return std::chrono::duration_cast<std::chrono::seconds>(t).count(); }

}  // namespace

R2StorageDatasource::R2StorageDatasource(BackendClient& client, std::shared_ptr<SyncTimers> timers)
    : client_(client), timers_(timers ? std::move(timers) : std::make_shared<QtSyncTimers>()) {
  // Captures the client and not this datasource, so the signer depends only on the client staying
  // alive.
  signer_ = [&client](Json body, QPointer<AbortSignal> abort) -> QCoro::Task<Json> {
    FunctionOptions options;
    // The transport's own limit only stands behind the signing limit of the timers.
    options.call.timeout = kSigningLimit + kTransportSlack;
    options.call.abort = abort;
    const FunctionResponse reply =
        co_await client.functions().invoke(QStringLiteral("generate-r2-upload-url"), std::move(body), options);
    co_return reply.data;
  };
  putDeadline_ = &R2StorageDatasource::putTimeoutFor;
}

R2StorageDatasource::~R2StorageDatasource() = default;

int R2StorageDatasource::activeUploads() { return uploadsInProgress.load(); }

// Allows one second for each 32,768 bytes on top of a fixed 20 s: 3,276,800 bytes give 100,000 ms,
// so 120 s in all. A negative size counts as zero, and from 58,327,040 bytes on the result stays
// at kLongestPut.
std::chrono::milliseconds R2StorageDatasource::putTimeoutFor(qint64 bytes) {
  const qint64 ms = std::max<qint64>(bytes, 0) * 1000 / 32768;
  return std::min<std::chrono::milliseconds>(std::chrono::seconds(20) + std::chrono::milliseconds(ms), kLongestPut);
}

// Covers both steps of upload(): a file with 120 s for its PUT has 135 s altogether.
std::chrono::milliseconds R2StorageDatasource::uploadDeadlineFor(qint64 bytes) {
  return putTimeoutFor(bytes) + kSigningLimit;
}

// Widening never shortens a deadline: 1,200 s with factor 2 is cut from 2,400 s to 1,800 s, but a
// t of 2,000 s, already above the cap, comes back as 2,000 s.
std::chrono::milliseconds R2StorageDatasource::widenedPutDeadline(std::chrono::milliseconds t, int factor) {
  if (factor <= 1) return t;
  const std::chrono::milliseconds widened = t * factor;
  return widened > kLongestPut ? std::max<std::chrono::milliseconds>(kLongestPut, t) : widened;
}

// For a factor of 1 or less the returned pointer owns nothing, so it does not keep this object
// alive and the caller must not hold it longer than the datasource lives.
std::shared_ptr<R2StorageDatasource> R2StorageDatasource::forDeadlineFactor(int factor) {
  // The client itself, owned by whoever owns it.
  if (factor <= 1) return std::shared_ptr<R2StorageDatasource>(std::shared_ptr<void>(), this);
  auto widened = std::make_shared<R2StorageDatasource>(client_, timers_);
  widened->setPutDeadline([factor](qint64 bytes) { return widenedPutDeadline(putTimeoutFor(bytes), factor); });
  return widened;
}

QString R2StorageDatasource::contentTypeFor(const QString& extension) {
  // Matches by name alone and opens no file: ".png" and "png" both become "object.png".
  static const QMimeDatabase mimes;
  const QString ext = extension.startsWith(u'.') ? extension.mid(1) : extension;
  if (ext.isEmpty()) return QStringLiteral("application/octet-stream");
  return mimes.mimeTypeForFile(QStringLiteral("object.") + ext, QMimeDatabase::MatchExtension).name();
}

QCoro::Task<QString> R2StorageDatasource::uploadImageBytes(QByteArray bytes, QString extension, UploadPurpose purpose) {
  // Taken in its own statement because the order in which arguments are evaluated is not fixed:
  // the move could otherwise empty the array before its size is read.
  const qint64 size = bytes.size();
  co_return co_await upload(std::move(bytes), size, std::move(extension), purpose);
}

QCoro::Task<QString> R2StorageDatasource::uploadStream(std::shared_ptr<QIODevice> file, QString extension,
                                                       UploadPurpose purpose) {
  // Only what lies after the current position is sent, so a 1,000-byte file read up to 400 counts
  // as 600 bytes. This size goes to the signer and also sets the PUT's deadline.
  const qint64 size = std::max<qint64>(file->size() - file->pos(), 0);
  co_return co_await upload(std::move(file), size, std::move(extension), purpose);
}

QCoro::Task<QString> R2StorageDatasource::uploadBytes(QByteArray bytes, QString extension) {
  co_return co_await uploadImageBytes(std::move(bytes), std::move(extension));
}

QCoro::Task<QString> R2StorageDatasource::uploadFile(std::shared_ptr<QIODevice> file, QString extension) {
  co_return co_await uploadStream(std::move(file), std::move(extension));
}

QCoro::Task<QString> R2StorageDatasource::upload(Body body, qint64 size, QString extension, UploadPurpose purpose) {
  // Lives in the coroutine's frame, so the count covers the signing and the PUT across their
  // suspensions and drops on return as well as on a throw.
  const UploadCount counted;
  // A name the storage keeps as it is: the extension from a picked file's
  // name never reaches it unchecked.
  const QString ext = DocumentStorage::safeExtension(extension);
  const QString name = newUuid() + u'.' + ext;
  const QString contentType = contentTypeFor(ext);
  const Json reply = co_await signUpload(
      Json{{"filename", name}, {"contentType", contentType}, {"size", size}, {"purpose", purposeName(purpose)}});
  // Both addresses are checked before any byte leaves: without "publicUrl" the object would be
  // stored with no reference to hand back.
  if (const QStringList missing = missingAddresses(reply); !missing.isEmpty())
    throw AppException(QStringLiteral("Could not get an upload URL from the server: no ") + missing.join(u", "));
  co_await put(jsonString(reply, "uploadUrl"), std::move(body), size, contentType);
  StorageSpace::instance().setFull(false);
  AppLogger::info(kTag, QStringLiteral("Uploaded %1 (%2 bytes)").arg(name).arg(size));
  co_return jsonString(reply, "publicUrl");
}

QCoro::Task<Json> R2StorageDatasource::signUpload(Json body) {
  AbortSignal abort;
  // The timer's callback holds the flag by shared ownership and the signal by a guarded pointer,
  // so it touches nothing of this coroutine's frame directly.
  auto overran = std::make_shared<bool>(false);
  QPointer<AbortSignal> signal(&abort);
  const auto limit = timers_->start(kSigningLimit, false, [overran, signal] {
    *overran = true;
    if (signal) signal->abort();
  });
  try {
    co_return co_await signer_(std::move(body), signal);
  } catch (...) {
    // An error before the limit is the signer's own and passes on unchanged; after it, the error
    // is taken as the effect of the abort and replaced by the time-out below. A reply that still
    // arrives is returned even if the limit has fired.
    if (!*overran) throw;
  }
  throw TimeoutException(QStringLiteral("R2 upload signing took longer than %1 s").arg(wholeSeconds(kSigningLimit)),
                         kSigningLimit);
}

// The two references must outlive the suspensions here, so a caller has to await the call within
// the expression that creates its arguments, as upload() does.
QCoro::Task<> R2StorageDatasource::put(const QString& uploadUrl, Body body, qint64 size, const QString& contentType) {
  const std::chrono::milliseconds deadline = putDeadline_(size);
  AbortSignal abort;
  auto overran = std::make_shared<bool>(false);
  QPointer<AbortSignal> signal(&abort);
  const auto limit = timers_->start(deadline, false, [overran, signal] {
    *overran = true;
    if (signal) signal->abort();
  });
  StorageClient& storage = client_.storage();
  const QUrl url(uploadUrl);
  try {
    // The transport's own limit only stands behind the deadline of the timers.
    const auto backstop = deadline + kTransportSlack;
    if (auto* bytes = std::get_if<QByteArray>(&body))
      co_await storage.putSigned(url, std::move(*bytes), contentType, backstop, signal);
    else co_await storage.putSigned(url, std::get<std::shared_ptr<QIODevice>>(body), contentType, backstop, signal);
    co_return;
  } catch (const StorageTransferException& refused) {
    // The storage's error code, never its body: it may quote the request.
    QString text = QStringLiteral("R2 upload failed (%1)").arg(refused.status());
    // A refusal is reported as such even when the deadline has also passed. The full mark set here
    // stays until a later upload succeeds and upload() clears it.
    if (refused.storageFull()) {
      text += QStringLiteral(": storage full");
      StorageSpace::instance().setFull(true);
    } else if (!refused.code().isEmpty()) text += QStringLiteral(": ") + refused.code();
    throw StorageTransferException(refused, text);
  } catch (const TimeoutException&) {
    // The transport's backstop: the same overrun.
  } catch (...) {
    if (!*overran) throw;
  }
  throw TimeoutException(
      QStringLiteral("R2 upload of %1 bytes took longer than %2 s").arg(size).arg(wholeSeconds(deadline)), deadline);
}

QCoro::Task<std::optional<QString>> R2StorageDatasource::signedDownloadUrl(QString url) {
  if (url.trimmed().isEmpty()) co_return std::nullopt;
  try {
    // An address is served only while its expiry is strictly ahead. The iterator is not used past
    // this statement, because the cache may change during the await below.
    if (const auto it = cache_.constFind(url); it != cache_.constEnd() && it->expiry.isAfter(timers_->now()))
      co_return it->url;
    const std::optional<QString> signedUrl = co_await signDownload(url);
    if (!signedUrl) co_return std::nullopt;
    // The time runs from the arrival of the reply: an address received at 12:00:00 is no longer
    // served at 12:04:00. Failures and missing objects are not kept, so the next call asks again.
    cache_.insert(url, {*signedUrl, timers_->now().add(kSignedUrlKeptFor)});
    co_return signedUrl;
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("sign download failed: ") + errorLogText(e));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> R2StorageDatasource::signDownload(QString url) {
  if (url.trimmed().isEmpty()) co_return std::nullopt;
  FunctionResponse reply;
  try {
    FunctionOptions options;
    options.call.timeout = kSigningLimit;
    reply =
        co_await client_.functions().invoke(QStringLiteral("generate-r2-download-url"), Json{{"url", url}}, options);
  } catch (const FunctionCallException& e) {
    // Nothing stored under that URL: nothing to sign.
    if (e.status() == 404) co_return std::nullopt;
    throw;
  }
  // A reply that is not an object is treated like one without an address: none, not an error.
  const QString signedUrl = reply.data.is_object() ? jsonString(reply.data, "url") : QString();
  if (signedUrl.isEmpty()) co_return std::nullopt;
  co_return signedUrl;
}

QCoro::Task<> R2StorageDatasource::removeObject(QString reference) {
  if (reference.trimmed().isEmpty()) co_return;
  // Forgotten before the request, so the address is dropped even when the removal then fails.
  cache_.remove(reference);
  try {
    FunctionOptions options;
    options.call.timeout = kSigningLimit;
    co_await client_.functions().invoke(QStringLiteral("delete-r2-object"), Json{{"url", reference}}, options);
  } catch (const FunctionCallException& e) {
    if (e.status() == 404) co_return;
    throw;
  }
}

}  // namespace qiv
