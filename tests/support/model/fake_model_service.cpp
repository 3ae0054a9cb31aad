/*
 * Builds scripted model answers and plays them back over a local HTTP server. The reply builders
 * wrap a text or object in the protocol's JSON, and push() queues the result. The handler
 * installed by start() records each request, checks its key, and only then takes the front of the
 * queue. prompt() and imageTypes() read the recorded bodies afterwards.
 */
#include "support/model/fake_model_service.h"

#include "local_backend/standin_http.h"

#include <QUuid>

namespace qiv::test {

namespace {

// The whole text sits in one part of one candidate. finishReason tells a complete answer (STOP)
// from a cut one (MAX_TOKENS), the text itself carrying no such mark.
QByteArray answerBody(const QString& text, const char* finishReason) {
  Json candidate = {{"content", {{"role", "model"}, {"parts", Json::array({{{"text", text.toStdString()}}})}}},
                    {"finishReason", finishReason}};
  return toJsonText(Json{{"candidates", Json::array({candidate})}}).toUtf8();
}

}  // namespace

FakeModelReply FakeModelReply::text(const QString& text) { return {200, answerBody(text, "STOP"), 0, false}; }
FakeModelReply FakeModelReply::json(const Json& object) { return text(toJsonText(object)); }
FakeModelReply FakeModelReply::prose(const Json& object) {
  return text(QStringLiteral("Here is my assessment: ") + toJsonText(object) + QStringLiteral(" I hope this helps."));
}
FakeModelReply FakeModelReply::fenced(const Json& object) {
  return text(QStringLiteral("Sure.\n```json\n") + toJsonText(object) + QStringLiteral("\n```\nAnything else?"));
}
// The cut falls on the serialized text, so it can land inside a key or a string: {"a":1} kept to 4
// characters ends after the key's closing quote. A keepChars past the end keeps the whole object
// but still reports MAX_TOKENS.
FakeModelReply FakeModelReply::cutAtMaxTokens(const Json& object, int keepChars) {
  return {200, answerBody(toJsonText(object).left(keepChars), "MAX_TOKENS"), 0, false};
}
// The status is 200 and there is no candidates array, so a caller learns of the refusal only from
// the body.
FakeModelReply FakeModelReply::blocked() {
  return {200, QByteArrayLiteral(R"({"promptFeedback":{"blockReason":"SAFETY"}})"), 0, false};
}
FakeModelReply FakeModelReply::blank() { return text(QString()); }
FakeModelReply FakeModelReply::failure(int status, const QString& message, const QString& statusName) {
  return {
      status,
      toJsonText(
          Json{{"error", {{"code", status}, {"message", message.toStdString()}, {"status", statusName.toStdString()}}}})
          .toUtf8(),
      0, false};
}
FakeModelReply FakeModelReply::raw(int status, QByteArray body) { return {status, std::move(body), 0, false}; }
FakeModelReply FakeModelReply::silent() {
  FakeModelReply r;
  r.never = true;
  return r;
}

// Texts are joined in body order with no separator, across contents and parts; image parts are
// passed over. A body without contents gives an empty string.
QString FakeModelRequest::prompt() const {
  QString out;
  for (const Json& content : body.value("contents", Json::array()))
    for (const Json& part : content.value("parts", Json::array()))
      if (part.contains("text")) out += jsonString(part, "text");
  return out;
}

QStringList FakeModelRequest::imageTypes() const {
  QStringList out;
  for (const Json& content : body.value("contents", Json::array()))
    for (const Json& part : content.value("parts", Json::array()))
      if (part.contains("inline_data")) out.append(jsonString(part["inline_data"], "mime_type"));
  return out;
}

FakeModelService::FakeModelService() : key_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// Defined here because unique_ptr needs the complete server type to delete it; the header only
// declares that type. A stop() called earlier by the test does no harm, as server_ is then null.
FakeModelService::~FakeModelService() { stop(); }

bool FakeModelService::start() {
  server_ = std::make_unique<local_backend::StandInHttpServer>(
      [this](const local_backend::StandInRequest& request, std::function<void(local_backend::StandInResponse)> reply) {
        FakeModelRequest seen;
        seen.path = request.path;
        const qsizetype models = seen.path.indexOf(QLatin1String("/models/"));
        // 8 is the length of "/models/". In "/v1beta/models/m1:generateContent" it is found at 7,
        // the rest from 15 is "m1:generateContent", and the part before the colon is "m1".
        if (models >= 0) seen.model = seen.path.mid(models + 8).section(u':', 0, 0);
        seen.key = request.header("x-goog-api-key");
        seen.body = jsonObjectOrEmpty(QString::fromUtf8(request.body));
        requests_.append(seen);
        local_backend::StandInResponse response;
        response.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        // The key is checked before the script is touched, so a refused request shows up in
        // requests() but leaves pending() as it was.
        if (seen.key != key_.toUtf8()) {
          response.status = 400;
          response.body =
              FakeModelReply::failure(400, QStringLiteral("API key not valid. Please pass a valid API key."),
                                      QStringLiteral("INVALID_ARGUMENT"))
                  .body;
        } else if (script_.isEmpty()) {
          response.status = 500;
          response.body = QByteArrayLiteral(R"({"error":{"code":500,"message":"no reply scripted"}})");
        } else {
          const FakeModelReply next = script_.takeFirst();
          response.status = next.status;
          response.body = next.body;
          response.delayMs = next.delayMs;
          response.noReply = next.never;
        }
        reply(std::move(response));
      });
  local_backend::StandInLimits limits;
  limits.bodyBytes = 64LL * 1024 * 1024;
  server_->setLimits(limits);
  // Port 0 lets the system pick a free port, which address() then reads from the server. Take
  // config() after start(), or its address carries port 0.
  return server_->listen(0);
}

void FakeModelService::stop() {
  if (server_) server_->close();
  server_.reset();
}

QUrl FakeModelService::address() const {
  return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(server_ ? server_->port() : 0));
}

local_backend::ModelServiceConfig FakeModelService::config(std::chrono::milliseconds timeout) const {
  local_backend::ModelServiceConfig config;
  config.address = address();
  config.key = key_;
  config.timeout = timeout;
  return config;
}

}  // namespace qiv::test
