#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

using CrashTags = QList<QPair<QString, QString>>;

// A breadcrumb of a crash report: a recent log or navigation line.
struct CrashBreadcrumb {
  QString category;
  std::optional<QString> message;
  // "info" or "warning".
  QString level = QStringLiteral("info");
  QDateTime timestamp;  // UTC
  std::optional<Json> data;
  friend bool operator==(const CrashBreadcrumb&, const CrashBreadcrumb&) = default;
};

struct CrashException {
  QString type;
  QString value;
  friend bool operator==(const CrashException&, const CrashException&) = default;
};

// One event as the crash client is about to send it, before the last-chance
// filter runs.
struct CrashEvent {
  QString eventId;
  QDateTime timestamp;  // UTC
  QString level = QStringLiteral("error");
  std::optional<Json> user;
  // The formatted text of a message event; a template and its parameters, when
  // a caller gave them, are kept apart and never sent.
  std::optional<QString> message;
  std::optional<QString> messageTemplate;
  QStringList messageParams;
  QList<CrashException> exceptions;
  QList<CrashBreadcrumb> breadcrumbs;
  std::optional<QString> transaction;
  CrashTags tags;
  // Named contexts: "log" holds the log line's message (and stack text).
  Json contexts = Json::object();
  std::optional<Json> request;
  std::optional<QStringList> fingerprint;
  QString release, dist, environment;
};

// The options the crash client starts with.
struct CrashClientOptions {
  QString dsn;
  QString release;  // empty: none
  QString dist;     // empty: none
  QString environment = QStringLiteral("production");
  bool debug = false;
  // Packages of the app itself that are left out of events.
  QStringList inAppExclude;
  bool autoSessionTracking = true;
  int maxBreadcrumbs = 60;
  std::function<CrashEvent(CrashEvent)> beforeSend;
  std::function<std::optional<CrashBreadcrumb>(std::optional<CrashBreadcrumb>)> beforeBreadcrumb;
};

// The crash client as the reporter sees it. Capture calls hand the event over
// and return at once; their failures never reach the caller.
class CrashSdk {
 public:
  virtual ~CrashSdk() = default;
  // Fails when the options cannot start a client (a malformed DSN).
  virtual QCoro::Task<> init(CrashClientOptions options) = 0;
  virtual QCoro::Task<> close() = 0;
  virtual void addBreadcrumb(CrashBreadcrumb crumb) = 0;
  // A message event with the scope tag "log_tag" = tag.
  virtual void captureMessage(const QString& text, const QString& tag) = 0;
  // An error event with the scope tag "log_tag" = tag and the context "log"
  // = {"message": message}.
  virtual void captureException(const CrashException& error, const QString& stack, const QString& message,
                                const QString& tag) = 0;
  // Sets every entry as a tag of the current scope.
  virtual QCoro::Task<> setTags(CrashTags tags) = 0;
};

}  // namespace qiv
