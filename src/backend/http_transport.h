#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QSslConfiguration;
class QSslError;

namespace qiv {

class NetworkException;
struct OutgoingConnection;

// Lets a caller give up on a request it started. Firing it aborts the request;
// the call then fails with an aborted-request NetworkException.
class AbortSignal : public QObject {
  Q_OBJECT
 public:
  void abort();
  bool isAborted() const { return aborted_; }

 Q_SIGNALS:
  void aborted();

 private:
  bool aborted_ = false;
};

using Header = QPair<QByteArray, QByteArray>;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // A body read while it is sent (a file of any size), from its current
  // position to its end; when set, `body` is not used.
  std::shared_ptr<QIODevice> bodyDevice;
  // Zero or less: no limit of our own.
  std::chrono::milliseconds timeout{0};
  QPointer<AbortSignal> abort;
  // Names the operation in a timeout's text ("GET /rest/v1/patients").
  QString operation;
  // The most bytes the answer's body may have: none takes the transport's
  // budget, zero or less is no budget (a stored file of any size).
  std::optional<qint64> answerBudget;
  // Called once, on the event loop, when the whole request has been handed
  // to the connection; never for a request that fails before. The
  // connection's thread takes a body from the sending thread piece by piece,
  // so work that would keep this thread busy waits for it.
  std::function<void()> sent;
};

struct HttpResponse {
  int status = 0;
  QByteArray reason;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  QByteArray header(const QByteArray& name) const;  // case-insensitive, empty when absent
  bool ok() const { return status >= 200 && status < 300; }
};

// The one HTTP road of the backend client. Sends one request, never retries,
// and maps every failure of the transport once: TimeoutException when the
// caller's limit passed, NetworkException otherwise. Any HTTP status is an
// answer, not a failure. An answer whose body outgrows its budget is cut off
// and fails as a NetworkException saying "Answer too large".
class HttpTransport {
 public:
  // The budget of an answer that names none: far above any page of rows or
  // any function's answer, far below what would strain the app's memory.
  static constexpr qint64 kAnswerBudget = 32 * 1024 * 1024;

  HttpTransport();
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  QCoro::Task<HttpResponse> send(HttpRequest request);
  // Whether the failure is an answer that outgrew its budget.
  static bool isAnswerTooLarge(const NetworkException& error);
  QNetworkAccessManager* manager() const { return manager_.get(); }
  // The TLS settings of every request (trusted roots and the like); the
  // platform's defaults until set.
  void setSslConfiguration(const QSslConfiguration& configuration);
  // The budget of answers whose request names none.
  void setAnswerBudget(qint64 bytes) { answerBudget_ = bytes; }
  qint64 answerBudget() const { return answerBudget_; }
  // Requests sent and not answered or failed yet.
  int requestsInFlight() const { return *inFlight_; }

 private:
  QCoro::Task<HttpResponse> sendOnce(HttpRequest request, OutgoingConnection connection,
                                     std::optional<QSslConfiguration> ssl);

  std::optional<QSslConfiguration> ssl() const;

  std::unique_ptr<QNetworkAccessManager> manager_;
  // Held apart: the header stays free of the TLS headers most of its includers never use.
  std::unique_ptr<QSslConfiguration> ssl_;
  qint64 answerBudget_ = kAnswerBudget;
  std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

// The reason of a failed certificate check in the words the app's classifiers
// look for ("CERTIFICATE_VERIFY_FAILED: certificate has expired", ...).
QString certificateFailureText(const QList<QSslError>& errors);

}  // namespace qiv
