#include "backend/http_transport.h"

#include "backend/app_tls.h"
#include "core/errors/backend_errors.h"
#include "core/utils/scoped_connection.h"
#include "core/utils/signal_or_gone.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

namespace qiv {

void AbortSignal::abort() {
  if (aborted_) return;
  aborted_ = true;
  Q_EMIT aborted();
}

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

HttpTransport::HttpTransport() : manager_(std::make_unique<QNetworkAccessManager>()) {
  // Redirects are the server's business; an answer is what it says.
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpTransport::~HttpTransport() = default;

void HttpTransport::setSslConfiguration(const QSslConfiguration& configuration) {
  ssl_ = std::make_unique<QSslConfiguration>(configuration);
}

std::optional<QSslConfiguration> HttpTransport::ssl() const {
  return ssl_ ? std::optional<QSslConfiguration>(*ssl_) : std::nullopt;
}

namespace {

// Opens the text of an answer that outgrew its budget.
const QString kAnswerTooLarge = QStringLiteral("Answer too large: ");

NetworkException transportFailure(QNetworkReply::NetworkError error, const QString& text, const QUrl& url) {
  using E = QNetworkReply::NetworkError;
  // The wording of socket failures names the host the way the app's
  // classifiers read it back ("Failed host lookup: 'x'", "address = x").
  const QString host = url.host();
  const QString address =
      QStringLiteral(", address = %1, port = %2").arg(host).arg(url.port(url.scheme() == u"https" ? 443 : 80));
  switch (error) {
    case E::SslHandshakeFailedError: return NetworkException(NetworkException::Kind::tlsHandshake, text);
    case E::HostNotFoundError:
      return NetworkException(NetworkException::Kind::httpSocket, QStringLiteral("Failed host lookup: '%1'").arg(host),
                              text);
    case E::ConnectionRefusedError:
      return NetworkException(NetworkException::Kind::httpSocket, QStringLiteral("Connection refused") + address, text);
    case E::RemoteHostClosedError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
      return NetworkException(NetworkException::Kind::httpSocket, QStringLiteral("Connection failed") + address, text);
    case E::ProtocolFailure:
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError:
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError: return NetworkException(NetworkException::Kind::httpProtocol, text);
    default: return NetworkException(NetworkException::Kind::httpClient, text);
  }
}

}  // namespace

QString certificateFailureText(const QList<QSslError>& errors) {
  QStringList reasons;
  for (const QSslError& error : errors) {
    QString reason;
    switch (error.error()) {
      case QSslError::CertificateExpired: reason = QStringLiteral("certificate has expired"); break;
      case QSslError::HostNameMismatch: reason = QStringLiteral("Hostname mismatch"); break;
      case QSslError::UnableToGetLocalIssuerCertificate:
      case QSslError::UnableToGetIssuerCertificate:
      case QSslError::UnableToVerifyFirstCertificate:
      case QSslError::SelfSignedCertificate:
      case QSslError::SelfSignedCertificateInChain:
      case QSslError::CertificateUntrusted: reason = QStringLiteral("unable to get local issuer certificate"); break;
      case QSslError::NoError: continue;
      default: reason = error.errorString(); break;
    }
    if (!reasons.contains(reason)) reasons.append(reason);
  }
  if (reasons.isEmpty()) return {};
  return QStringLiteral("CERTIFICATE_VERIFY_FAILED: ") + reasons.join(QStringLiteral("; "));
}

bool HttpTransport::isAnswerTooLarge(const NetworkException& error) {
  return error.kind() == NetworkException::Kind::httpProtocol && error.message().startsWith(kAnswerTooLarge);
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request) {
  // Shared: a request resumed after the transport went still counts itself out.
  struct Counted {
    std::shared_ptr<int> count;
    explicit Counted(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~Counted() { --*count; }
  } counted(inFlight_);
  co_await AppHttpOverrides::trustBuilt();
  if (request.abort && request.abort->isAborted())
    throw NetworkException(NetworkException::Kind::aborted, QStringLiteral("Request aborted before it was sent"));
  AppHttpOverrides* tls = AppHttpOverrides::installed();
  if (!tls) co_return co_await sendOnce(request, {QNetworkRequest(request.url), false}, ssl());

  // A certificate failure of the API host opens the backup route; the same
  // request then goes there once. A body read while sent starts over.
  const qint64 bodyStart = request.bodyDevice ? request.bodyDevice->pos() : 0;
  const OutgoingConnection first = tls->connection(request.url, ssl());
  std::exception_ptr failure;
  try {
    co_return co_await sendOnce(request, first, ssl());
  } catch (const NetworkException& e) {
    tls = AppHttpOverrides::installed();
    if (!tls || !tls->openWindowAfter(first, e)) throw;
    failure = std::current_exception();
  }
  if (request.bodyDevice && !request.bodyDevice->seek(bodyStart)) std::rethrow_exception(failure);
  co_return co_await sendOnce(request, tls->connection(request.url, ssl()), ssl());
}

namespace {

// Tells the request's `sent` once the whole body has left this thread. A
// request without a body has nothing to hand over: it is told at once.
QMetaObject::Connection whenSent(QNetworkReply* reply, const HttpRequest& request) {
  if (!request.sent) return {};
  const bool hasBody =
      request.bodyDevice ? request.bodyDevice->size() > request.bodyDevice->pos() : !request.body.isEmpty();
  if (!hasBody) {
    request.sent();
    return {};
  }
  return QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                          [sent = request.sent, told = false](qint64 done, qint64 total) mutable {
                            if (told || total <= 0 || done < total) return;
                            told = true;
                            sent();
                          });
}

}  // namespace

QCoro::Task<HttpResponse> HttpTransport::sendOnce(HttpRequest request, OutgoingConnection connection,
                                                  std::optional<QSslConfiguration> ssl) {
  QNetworkRequest req = connection.request;
  for (const auto& [key, value] : request.headers) req.setRawHeader(key, value);
  if (ssl && !connection.rerouted) req.setSslConfiguration(*ssl);
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

  QNetworkReply* reply = nullptr;
  if (request.bodyDevice) {
    req.setHeader(QNetworkRequest::ContentLengthHeader, request.bodyDevice->size() - request.bodyDevice->pos());
    reply = manager_->sendCustomRequest(req, request.method, request.bodyDevice.get());
  } else if (request.method == "GET") reply = manager_->get(req);
  else if (request.method == "HEAD") reply = manager_->head(req);
  else if (request.method == "DELETE" && request.body.isEmpty()) reply = manager_->deleteResource(req);
  else reply = manager_->sendCustomRequest(req, request.method, request.body);
  // The manager deletes the replies it still has when the transport goes.
  const QPointer<QNetworkReply> alive(reply);
  const struct DeleteLater {
    const QPointer<QNetworkReply>& reply;
    ~DeleteLater() {
      if (reply) reply->deleteLater();
    }
  } owner{alive};

  bool timedOut = false;
  QTimer timer;
  if (request.timeout.count() > 0) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
      timedOut = true;
      reply->abort();
    });
    timer.start(request.timeout);
  }
  // The answer is cut off as soon as it says or shows it is over budget,
  // before the rest of it reaches memory.
  const qint64 budget = request.answerBudget.value_or(answerBudget_);
  bool tooLarge = false;
  ScopedConnection announcedSize;
  ScopedConnection receivedSize;
  if (budget > 0) {
    const auto overBudget = [&tooLarge, reply] {
      if (tooLarge) return;
      tooLarge = true;
      reply->abort();
    };
    announcedSize.connection =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, budget, overBudget] {
          bool known = false;
          const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
          if (known && length > budget) overBudget();
        });
    receivedSize.connection =
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [budget, overBudget](qint64 received, qint64) {
          if (received > budget) overBudget();
        });
  }
  QList<QSslError> sslErrors;
  QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                   [&sslErrors](const QList<QSslError>& errors) { sslErrors.append(errors); });
  QMetaObject::Connection abortConnection;
  if (request.abort) {
    abortConnection = QObject::connect(request.abort.data(), &AbortSignal::aborted, reply, [reply] { reply->abort(); });
  }
  // Ends with this call, whichever way it ends: the reply itself is deleted later.
  const ScopedConnection sentConnection(whenSent(reply, request));

  // A reply deleted with its manager never finishes: the wait ends with it
  // too, so that the caller's flow ends instead of waiting for ever.
  if (!reply->isFinished()) co_await signalOrGone(reply, &QNetworkReply::finished, Qt::DirectConnection);
  const QString operation =
      request.operation.isEmpty() ? QString::fromLatin1(request.method) + u' ' + request.url.path() : request.operation;
  if (!alive)
    throw NetworkException(NetworkException::Kind::aborted, operation + QStringLiteral(" ended with its client"));
  timer.stop();
  QObject::disconnect(abortConnection);
  if (tooLarge)
    throw NetworkException(NetworkException::Kind::httpProtocol,
                           kAnswerTooLarge + QStringLiteral("%1 sent more than %2 bytes").arg(operation).arg(budget));
  if (timedOut) throw TimeoutException(operation);

  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Errors below 200 are of the connection itself (also after a status line
  // arrived and the connection then broke); higher ones come with an answer.
  const int code = static_cast<int>(reply->error());
  if (!statusAttr.isValid() || (code > 0 && code < 200)) {
    if (reply->error() == QNetworkReply::OperationCanceledError)
      throw NetworkException(NetworkException::Kind::aborted, operation + QStringLiteral(" was aborted"));
    if (reply->error() == QNetworkReply::SslHandshakeFailedError)
      throw NetworkException(NetworkException::Kind::tlsHandshake, reply->errorString(),
                             certificateFailureText(sslErrors));
    throw transportFailure(reply->error(), reply->errorString(), request.url);
  }
  HttpResponse response;
  response.status = statusAttr.toInt();
  response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
  response.headers = reply->rawHeaderPairs();
  response.body = reply->readAll();
  // A connection that ends just behind an answer's head (a server that
  // stops its answer) can leave the reply finished without an error, with
  // less of the body than the head announced, none at all when the head
  // and the end came together: a film or a document would be handed on
  // empty or cut. Qt drops the announced length of an answer it
  // decompresses, so a length still announced is the body's own.
  bool announced = false;
  const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
  const bool hasBody =
      request.method != "HEAD" && response.status >= 200 && response.status != 204 && response.status != 304;
  if (hasBody && announced && response.body.size() < length)
    throw transportFailure(QNetworkReply::RemoteHostClosedError,
                           QStringLiteral("%1: the connection ended after %2 of the %3 bytes announced")
                               .arg(operation)
                               .arg(response.body.size())
                               .arg(length),
                           request.url);
  co_return response;
}

}  // namespace qiv
