#include "backend/storage_client.h"

#include "core/errors/backend_errors.h"
#include "core/utils/json.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// The storage's own error code ("AccessDenied", "NoSuchKey"), from either
// answer form it uses; never the rest of the body.
QString storageErrorCode(const QString& body) {
  if (const auto json = tryParseJson(body); json && json->is_object())
    return codeForLog(jsonString(*json, "error", jsonString(*json, "code")));
  static const QRegularExpression xmlCode(QStringLiteral("<Code>([^<]*)</Code>"));
  return codeForLog(xmlCode.match(body).captured(1));
}

QString transferText(int status, const QString& body) {
  // The storage has no room left: said plainly, it is what the user can act on.
  if (status == 507) return QStringLiteral("StorageTransferException(status: 507, error: storage full)");
  const QString code = storageErrorCode(body);
  if (code.isEmpty()) return QStringLiteral("StorageTransferException(status: %1)").arg(status);
  return QStringLiteral("StorageTransferException(status: %1, error: %2)").arg(QString::number(status), code);
}

}  // namespace

StorageTransferException::StorageTransferException(int status, const QString& body)
    : AppException(transferText(status, body)), status_(status), code_(storageErrorCode(body)) {}

namespace {

HttpRequest uploadRequest(const QUrl& uploadUrl, const QString& contentType, std::chrono::milliseconds timeout,
                          const QPointer<AbortSignal>& abort) {
  HttpRequest request;
  request.method = "PUT";
  request.url = uploadUrl;
  request.headers.append(Header{"Content-Type", contentType.toUtf8()});
  request.timeout = timeout;
  request.abort = abort;
  request.operation = QStringLiteral("upload");
  return request;
}

}  // namespace

QCoro::Task<> StorageClient::putSigned(QUrl uploadUrl, QByteArray bytes, QString contentType,
                                       std::chrono::milliseconds timeout, QPointer<AbortSignal> abort) {
  HttpRequest request = uploadRequest(uploadUrl, contentType, timeout, abort);
  request.body = std::move(bytes);
  const HttpResponse response = co_await transport_->send(std::move(request));
  if (!response.ok()) throw StorageTransferException(response.status, QString::fromUtf8(response.body));
}

QCoro::Task<> StorageClient::putSigned(QUrl uploadUrl, std::shared_ptr<QIODevice> body, QString contentType,
                                       std::chrono::milliseconds timeout, QPointer<AbortSignal> abort) {
  HttpRequest request = uploadRequest(uploadUrl, contentType, timeout, abort);
  request.bodyDevice = std::move(body);
  const HttpResponse response = co_await transport_->send(std::move(request));
  if (!response.ok()) throw StorageTransferException(response.status, QString::fromUtf8(response.body));
}

QCoro::Task<QByteArray> StorageClient::download(QUrl url, std::chrono::milliseconds timeout,
                                                QPointer<AbortSignal> abort, qint64 budget) {
  HttpRequest request;
  request.url = url;
  request.timeout = timeout;
  request.abort = abort;
  request.operation = QStringLiteral("download");
  // A stored file (a radiograph series, a scanned record) is as large as the
  // caller allows; the transport's own budget is for the backend's answers.
  request.answerBudget = budget;
  HttpResponse response = co_await transport_->send(std::move(request));
  if (!response.ok()) throw StorageTransferException(response.status, QString::fromUtf8(response.body));
  co_return std::move(response.body);
}

}  // namespace qiv
