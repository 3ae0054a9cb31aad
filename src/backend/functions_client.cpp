#include "backend/functions_client.h"

#include "core/errors/backend_errors.h"

#include <QUuid>

namespace qiv {

FunctionOptions FunctionOptions::once() {
  FunctionOptions options;
  options.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return options;
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, Json body, FunctionOptions options) {
  HttpRequest request;
  request.method = "POST";
  request.url = context_.config->endpoint(QStringLiteral("/functions/v1/") + name);
  request.headers = co_await context_.headers();
  for (const auto& extra : options.headers) {
    request.headers.removeIf([&](const auto& h) { return h.first.compare(extra.first, Qt::CaseInsensitive) == 0; });
    request.headers.append(extra);
  }
  if (!options.requestId.isEmpty()) {
    request.headers.removeIf([](const auto& h) { return h.first.compare("Idempotency-Key", Qt::CaseInsensitive) == 0; });
    request.headers.append({QByteArrayLiteral("Idempotency-Key"), options.requestId.toUtf8()});
  }
  request.body = toJsonText(body).toUtf8();
  request.timeout = options.call.timeout.count() > 0 ? options.call.timeout : context_.config->functionTimeout;
  request.abort = options.call.abort;
  request.operation = QStringLiteral("function ") + name;

  HttpResponse response;
  try {
    response = co_await context_.transport->send(std::move(request));
  } catch (const TimeoutException& e) {
    throw FunctionCallException(0, Json(e.text()), true);
  } catch (const NetworkException& e) {
    if (e.kind() == NetworkException::Kind::tlsHandshake) throw;  // a certificate failure stays visible
    throw FunctionCallException(0, Json(e.text()), e.kind() == NetworkException::Kind::aborted);
  }
  FunctionResponse result;
  result.status = response.status;
  const QString text = QString::fromUtf8(response.body);
  if (auto json = tryParseJson(text)) result.data = std::move(*json);
  else if (!text.isEmpty()) result.data = text;
  if (!response.ok()) throw FunctionCallException(result.status, result.data);
  co_return result;
}

}  // namespace qiv
