#pragma once

// A model service on 127.0.0.1 that answers the generateContent protocol as
// a test scripts it, one reply per request in order: a JSON answer, JSON in
// prose or in a fence, an answer cut at the token limit, a refusal on safety
// grounds, a failure status (429, 503, …), a blank answer, raw bytes, each
// after a delay when asked (past the backend's limit, say). It records every
// request it got. The local backend is pointed at it with config().
//
//   FakeModelService model;
//   ASSERT_TRUE(model.start());
//   model.push(FakeModelReply::fenced(Json{{"findings", "ulcer"}}));
//   backend.setModelService(model.config());

#include "core/utils/json.h"
#include "local_backend/standin_model_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

namespace qiv::local_backend {
class StandInHttpServer;
}

namespace qiv::test {

struct FakeModelReply {
  int status = 200;
  QByteArray body;
  int delayMs = 0;
  bool never = false;  // keeps the connection and never answers

  // The text as the model's whole answer.
  static FakeModelReply text(const QString& text);
  static FakeModelReply json(const Json& object);
  static FakeModelReply prose(const Json& object);   // "Here is my assessment: {…} I hope this helps."
  static FakeModelReply fenced(const Json& object);  // a ```json fence inside prose
  // The first `keepChars` characters of the object's text, stopped at the token limit.
  static FakeModelReply cutAtMaxTokens(const Json& object, int keepChars);
  static FakeModelReply blocked();
  static FakeModelReply blank();
  // A failure as the service words one: {"error": {"code", "message", "status"}}.
  static FakeModelReply failure(int status, const QString& message, const QString& statusName);
  static FakeModelReply raw(int status, QByteArray body);
  // No answer at all: whoever waits, waits for its own limit.
  static FakeModelReply silent();
  FakeModelReply after(int ms) const {
    FakeModelReply r = *this;
    r.delayMs = ms;
    return r;
  }
};

struct FakeModelRequest {
  QString path;   // "/v1beta/models/<model>:generateContent"
  QString model;  // from the path
  QByteArray key;
  Json body;
  // The prompt and the images' types, read off the body.
  QString prompt() const;
  QStringList imageTypes() const;
};

class FakeModelService {
 public:
  FakeModelService();
  ~FakeModelService();
  FakeModelService(const FakeModelService&) = delete;
  FakeModelService& operator=(const FakeModelService&) = delete;

  bool start();
  void stop();
  QUrl address() const;
  // The key it takes; any other is refused as the service refuses a key.
  QString key() const { return key_; }
  // A backend's settings to reach it (its limit given).
  local_backend::ModelServiceConfig config(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  void push(FakeModelReply reply) { script_.append(std::move(reply)); }
  // With nothing scripted it answers 500.
  int pending() const { return int(script_.size()); }
  const QList<FakeModelRequest>& requests() const { return requests_; }

 private:
  std::unique_ptr<local_backend::StandInHttpServer> server_;
  QString key_;
  QList<FakeModelReply> script_;
  QList<FakeModelRequest> requests_;
};

}  // namespace qiv::test
