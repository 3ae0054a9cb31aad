#include "presentation/features/documents/stored_files.h"

#include "core/utils/app_logger.h"
#include "domain/entities/app_file_folders.h"
#include "uikit/pdf/within_limit.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("SignatureBytes");

QCoro::Task<QByteArray> download(QString address, std::chrono::milliseconds limit) {
  auto manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request{QUrl(address)};
  request.setTransferTimeout(int(limit.count()));
  std::unique_ptr<QNetworkReply> reply(manager->get(request));
  co_await reply.get();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError && status != 200)
    throw std::runtime_error(reply->errorString().toStdString());
  if (status != 200) throw std::runtime_error("status " + std::to_string(status));
  co_return reply->readAll();
}

}  // namespace

QCoro::Task<QString> ObjectFileStore::uploadFile(std::shared_ptr<QIODevice> file, QString extension,
                                                 std::chrono::milliseconds) {
  co_return co_await uploadBytes(file->readAll(), extension);
}

QCoro::Task<std::optional<QByteArray>> signatureBytes(ObjectFileStore* store, std::optional<QString> url,
                                                      std::chrono::milliseconds limit, std::optional<QString> path) {
  // Only a file inside the app's folders is read: a path is a device-local
  // column, but never trusted to point elsewhere.
  if (path && !path->isEmpty() && QFileInfo::exists(*path) && AppFileFolders::contains(*path)) {
    QFile file(*path);
    if (file.open(QIODevice::ReadOnly)) co_return file.readAll();
    AppLogger::info(kTag, QStringLiteral("local read failed: ") + file.errorString());
  }
  if (!url || url->trimmed().isEmpty() || !store) co_return std::nullopt;
  try {
    const QString reference = *url;
    const auto signedUrl = co_await withinLimit<std::optional<QString>>(
        [store, reference]() { return store->signedDownloadUrl(reference); }, limit);
    if (!signedUrl) throw std::runtime_error("no signed address in time");
    if (!*signedUrl || (*signedUrl)->isEmpty()) co_return std::nullopt;
    const QString address = **signedUrl;
    auto bytes = co_await withinLimit<QByteArray>([address, limit]() { return download(address, limit); }, limit);
    if (!bytes) throw std::runtime_error("timed out");
    if (bytes->isEmpty()) co_return std::nullopt;
    co_return *bytes;
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("cloud read failed: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

}  // namespace qiv
