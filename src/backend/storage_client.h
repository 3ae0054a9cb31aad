#pragma once

#include "backend/http_transport.h"
#include "core/errors/app_exception.h"

#include <QCoro/QCoroTask>

namespace qiv {

// A transfer to or from a signed storage address that the server answered
// with a status outside 2xx.
class StorageTransferException : public AppException {
 public:
  StorageTransferException(int status, const QString& body);
  // The same failure told in the caller's own words.
  StorageTransferException(const StorageTransferException& failure, const QString& text)
      : AppException(text), status_(failure.status_), code_(failure.code_) {}
  int status() const { return status_; }
  bool storageFull() const { return status_ == 507; }
  // The storage's own error code ("AccessDenied"), read from the body; empty when it gave none.
  const QString& code() const { return code_; }

 private:
  int status_;
  QString code_;
};

// Moves file bytes to and from signed addresses that a server function
// handed out. The address itself is the permission: no key is sent along.
class StorageClient {
 public:
  explicit StorageClient(HttpTransport* transport) : transport_(transport) {}

  QCoro::Task<> putSigned(QUrl uploadUrl, QByteArray bytes, QString contentType, std::chrono::milliseconds timeout,
                          QPointer<AbortSignal> abort = {});
  // The same for an open file (or other device), streamed from its current
  // position, so that a scan of gigabytes is never held in memory.
  QCoro::Task<> putSigned(QUrl uploadUrl, std::shared_ptr<QIODevice> body, QString contentType,
                          std::chrono::milliseconds timeout, QPointer<AbortSignal> abort = {});
  // At most `budget` bytes (zero or less: any size); a larger answer is cut
  // off and fails as a NetworkException.
  QCoro::Task<QByteArray> download(QUrl url, std::chrono::milliseconds timeout, QPointer<AbortSignal> abort = {},
                                   qint64 budget = 0);

 private:
  HttpTransport* transport_;
};

}  // namespace qiv
