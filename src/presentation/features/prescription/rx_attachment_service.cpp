/*
 * Prepares a prescription photo for keeping and reads it back later. attach() shrinks the picture,
 * saves it on the device, then tries the upload; the RxImage it returns carries the local path,
 * and a link just when the upload gave one. bytesFor() hands both to signatureBytes(), which does
 * the reading.
 */
#include "presentation/features/prescription/rx_attachment_service.h"

#include "core/errors/app_exception.h"
#include "core/imaging/image_compression.h"
#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"
#include "data/documents/document_storage.h"
#include "presentation/features/documents/stored_files.h"
#include "uikit/pdf/within_limit.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace qiv {

namespace {

const QString kRxAttachmentServiceTag = QStringLiteral("RxAttachment");

}  // namespace

RxAttachmentService::RxAttachmentService(ObjectFileStore* store, SaveFile save, std::chrono::milliseconds fetchLimit)
    : store_(store), save_(std::move(save)), fetchLimit_(fetchLimit) {
  // An empty SaveFile falls back to DocumentStorage, so attach() can call save_ without a check.
  if (!save_)
    save_ = [](const QByteArray& bytes, const QString& ext) { return DocumentStorage::saveBytes(bytes, ext); };
}

QString RxAttachmentService::extensionOf(const QString& fileName) {
  static const QRegularExpression kShape(QStringLiteral("^[a-z0-9]{1,5}$"));
  // "Scan.PNG" gives "png"; "a.jpeg2000" has a suffix of eight characters and gives "jpg", as does
  // a name without a suffix.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  return kShape.match(suffix).hasMatch() ? suffix : QStringLiteral("jpg");
}

QCoro::Task<RxImage> RxAttachmentService::attach(QByteArray bytes, QString extension) {
  QString ext = extension.startsWith(u'.') ? extension.mid(1) : extension;
  // Upright, at most 1600 px and without EXIF (no date, device or place):
  // a small photo leaves no more behind than a large one.
  const QByteArray shrunk = co_await compressImageForUpload(bytes, kMaxDimension);
  // Changed bytes were re-encoded, so a picked "png" is then saved and uploaded as "jpg";
  // unchanged bytes keep the extension given.
  if (shrunk != bytes) ext = QStringLiteral("jpg");
  RxImage image;
  image.id = newUuid();
  // Outside the try below, so an exception from saving reaches the caller and nothing is uploaded.
  image.path = save_(shrunk, ext);
  image.caption = QString();
  if (!store_) {
    AppLogger::info(kRxAttachmentServiceTag,
                    QStringLiteral("upload deferred (kept local): no file storage on this device"));
    co_return image;
  }
  try {
    ObjectFileStore* store = store_;
    const auto link = co_await withinLimit<QString>(
        [store, shrunk, ext]() { return store->uploadBytes(shrunk, QStringLiteral(".") + ext); }, kUploadLimit);
    // No answer and an empty link both go to the catch below: the image keeps its path and its url
    // stays empty.
    if (!link || link->isEmpty()) throw AppException(QStringLiteral("the upload timed out"));
    image.url = *link;
  } catch (const std::exception& e) {
    AppLogger::info(kRxAttachmentServiceTag,
                    QStringLiteral("upload deferred (kept local): ") + QString::fromUtf8(e.what()));
  }
  co_return image;
}

QCoro::Task<std::optional<QByteArray>> RxAttachmentService::bytesFor(RxImage image) const {
  // Only a signed address the storage gives for a stored key is fetched,
  // with no credentials and no more than a document may weigh.
  const auto bytes = co_await signatureBytes(store_, image.url, fetchLimit_, image.path);
  if (!bytes && image.hasUrl())
    AppLogger::info(kRxAttachmentServiceTag, QStringLiteral("attachment fetch skipped: no bytes within the limit"));
  co_return bytes;
}

}  // namespace qiv
