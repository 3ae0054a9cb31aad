#include "presentation/features/documents/stored_files.h"

#include "core/utils/app_logger.h"
#include "core/utils/signed_address.h"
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

const QString kStoredFilesTag = QStringLiteral("SignatureBytes");

// Fetches a signed address into memory, never more than `budget` bytes: the
// answer is cut off as soon as it says or shows it is larger.
QCoro::Task<QByteArray> download(QString address, std::chrono::milliseconds limit, qint64 budget) {
  const QUrl url(address);
  if (!isFetchableSignedAddress(url)) throw std::runtime_error("the signed address is not https");
  // Both are deleted later, never at once when this flow ends: cutting an
  // answer off (abort) finishes the reply inside its own signal, and this
  // flow resumes and ends right there, before that signal has returned.
  const auto later = [](QObject* object) { object->deleteLater(); };
  std::unique_ptr<QNetworkAccessManager, decltype(later)> manager(new QNetworkAccessManager, later);
  // A redirect could lead off https; a signed address needs none.
  manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest request{url};
  request.setTransferTimeout(int(limit.count()));
  std::unique_ptr<QNetworkReply, decltype(later)> reply(manager->get(request), later);
  QByteArray body;
  bool tooLarge = false;
  QNetworkReply* r = reply.get();
  const auto overBudget = [&tooLarge, r] {
    if (tooLarge) return;
    tooLarge = true;
    r->abort();
  };
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, budget, overBudget] {
    bool known = false;
    const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > budget) overBudget();
  });
  QObject::connect(r, &QNetworkReply::readyRead, r, [r, budget, overBudget, &body, &tooLarge] {
    if (tooLarge) return;
    body += r->readAll();
    if (body.size() > budget) overBudget();
  });
  co_await r;
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  if (tooLarge) throw std::runtime_error("the file is larger than " + std::to_string(budget) + " bytes");
  const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Qt's error text names the address, signature and all: the log gets the error's number only.
  if (r->error() != QNetworkReply::NoError && status != 200)
    throw std::runtime_error("network error " + std::to_string(int(r->error())) + ", status " + std::to_string(status));
  if (status != 200) throw std::runtime_error("status " + std::to_string(status));
  body += r->readAll();
  if (body.size() > budget) throw std::runtime_error("the file is larger than " + std::to_string(budget) + " bytes");
  co_return body;
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> signatureBytes(ObjectFileStore* store, std::optional<QString> url,
                                                      std::chrono::milliseconds limit, std::optional<QString> path,
                                                      qint64 budget) {
  // Only a file inside the app's folders is read: a path is a device-local
  // column, but never trusted to point elsewhere.
  if (path && !path->isEmpty() && QFileInfo::exists(*path) && AppFileFolders::contains(*path)) {
    QFile file(*path);
    if (file.open(QIODevice::ReadOnly)) co_return file.readAll();
    AppLogger::info(kStoredFilesTag, QStringLiteral("local read failed: ") + file.errorString());
  }
  if (!url || url->trimmed().isEmpty() || !store) co_return std::nullopt;
  try {
    const QString reference = *url;
    const auto signedUrl = co_await withinLimit<std::optional<QString>>(
        [store, reference]() { return store->signedDownloadUrl(reference); }, limit);
    if (!signedUrl) throw std::runtime_error("no signed address in time");
    if (!*signedUrl || (*signedUrl)->isEmpty()) co_return std::nullopt;
    const QString address = **signedUrl;
    auto bytes = co_await withinLimit<QByteArray>(
        [address, limit, budget]() { return download(address, limit, budget); }, limit);
    if (!bytes) throw std::runtime_error("timed out");
    if (bytes->isEmpty()) co_return std::nullopt;
    co_return *bytes;
  } catch (const std::exception& e) {
    AppLogger::info(kStoredFilesTag, QStringLiteral("cloud read failed: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

}  // namespace qiv
