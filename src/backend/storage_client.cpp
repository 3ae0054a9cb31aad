#include "backend/storage_client.h"

namespace qiv {

StorageTransferException::StorageTransferException(int status, const QString& body)
    : AppException(QStringLiteral("StorageTransferException(status: %1, body: %2)").arg(status).arg(body.left(300))),
      status_(status) {}

QCoro::Task<> StorageClient::putSigned(QUrl uploadUrl, QByteArray bytes, QString contentType,
                                       std::chrono::milliseconds timeout, QPointer<AbortSignal> abort) {
  HttpRequest request;
  request.method = "PUT";
  request.url = uploadUrl;
  request.headers.append(Header{"Content-Type", contentType.toUtf8()});
  request.body = std::move(bytes);
  request.timeout = timeout;
  request.abort = abort;
  request.operation = QStringLiteral("upload");
  const HttpResponse response = co_await transport_->send(std::move(request));
  if (!response.ok()) throw StorageTransferException(response.status, QString::fromUtf8(response.body));
}

QCoro::Task<QByteArray> StorageClient::download(QUrl url, std::chrono::milliseconds timeout,
                                                QPointer<AbortSignal> abort) {
  HttpRequest request;
  request.url = url;
  request.timeout = timeout;
  request.abort = abort;
  request.operation = QStringLiteral("download");
  HttpResponse response = co_await transport_->send(std::move(request));
  if (!response.ok()) throw StorageTransferException(response.status, QString::fromUtf8(response.body));
  co_return std::move(response.body);
}

}  // namespace qiv
