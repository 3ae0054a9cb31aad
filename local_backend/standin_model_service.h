#pragma once

// The model service the operator of this backend sets up, and the one
// adapter every model-backed function calls it through: a prompt with its
// images and parameters sent by the generateContent protocol, the answer
// read as outside bytes (a size cap before it is parsed, nesting bounded),
// every outcome told apart, a cut-off answer reported as such.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QProcessEnvironment;

namespace qiv::local_backend {

struct ModelServiceConfig {
  // The service's base address ("https://…"; plain http only on this machine's loopback).
  QUrl address;
  QString key;
  // The model asked for when a request names none, and the others a request may name.
  QString model = QStringLiteral("gemini-3.5-flash");
  QStringList models;
  // Longer than this the service is not waited for; shorter than the app's
  // own 75 s, so the app hears the backend's time-out.
  std::chrono::milliseconds timeout{60000};
  // The most bytes an answer may have; past it the answer is dropped unread.
  qint64 answerBytes = 4 * 1024 * 1024;

  bool allowsModel(const QString& name) const { return name == model || models.contains(name); }

  // From the environment (QIV_MODEL_SERVICE_URL, _KEY, _MODEL, _MODELS,
  // _TIMEOUT_MS), else from "model_service.json" in the data folder
  // ({"url", "key", "model", "models", "timeout_ms"}). None when no address is
  // given (AI is off); a problem with what was given is written to `problem`.
  static std::optional<ModelServiceConfig> load(const QProcessEnvironment& environment, const QString& dataDir,
                                                QString* problem);
  // Whether the address may carry the key: https, or http to this machine.
  bool addressSafe() const;
};

struct ModelImage {
  QByteArray bytes;
  QString mimeType;
};

struct ModelRequest {
  QString prompt;
  QList<ModelImage> images;
  QString model;  // empty: the service's default
  std::optional<double> temperature;
  std::optional<QString> responseMimeType;
  std::optional<int> maxOutputTokens;
};

struct ModelResult {
  enum class Outcome {
    answered,      // the whole answer (its text may be empty)
    cutOff,        // stopped at the token limit: `text` is the part that came
    blocked,       // the service refused the prompt or the answer on safety grounds
    rateLimited,   // 429
    busy,          // 5xx, or an answer that could not be read
    timedOut,      // no whole answer within the timeout
    unreachable,   // no connection to the service
    keyRefused,    // the key was refused
    modelMissing,  // the service has no such model
    rejected,      // the service refused the request itself (4xx)
  };
  Outcome outcome = Outcome::busy;
  QString text;
  int status = 0;  // the service's HTTP status; 0: none came
};

class ModelService : public QObject {
  Q_OBJECT
 public:
  explicit ModelService(ModelServiceConfig config, QObject* parent = nullptr);
  ~ModelService() override;
  const ModelServiceConfig& config() const { return config_; }

  // Calls `done` once, on the event loop, unless this service goes first.
  void generate(const ModelRequest& request, std::function<void(ModelResult)> done);

  // The body sent for a request (tests read it).
  static QByteArray requestBody(const ModelRequest& request);
  // The outcome of a whole answer of the service.
  static ModelResult readAnswer(int status, const QByteArray& body);

 private:
  ModelServiceConfig config_;
  QNetworkAccessManager* network_;
};

}  // namespace qiv::local_backend
