#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace qiv {

// The one log of the app: tagged lines and framed error blocks, kept in memory
// for diagnostics and appended to "qiv_logs/app.log" under the support folder.
// SQL values, secrets, e-mail local parts and the user's folder name never
// reach it, nor its crash-report sinks. Each line is one entry: line breaks
// and other control characters in a message (texts a peer chose among them)
// are written as escapes. Past kMaxFileBytes the file becomes "app.log.1"
// (replacing the one before) and a new one begins.
class AppLogger {
 public:
  // The sinks receive the texts as the log holds them, scrubbed; an error
  // block without an error has an empty type and a null error text.
  using ErrorSink = std::function<void(const QString& tag, const QString& message, const QString& errorType,
                                       const QString& errorText, const QString& stackTrace)>;
  using BreadcrumbSink = std::function<void(const QString& tag, const QString& message, bool warning)>;

  static constexpr int kRecentLimit = 3000;
  static constexpr qint64 kMaxFileBytesAtStart = 5 * 1024 * 1024;
  static constexpr qint64 kMaxFileBytes = 5 * 1024 * 1024;

  // Opens the log file once per process; never fails (the log then stays in memory).
  static void init();

  static void info(const QString& tag, const QString& message);
  static void warning(const QString& tag, const QString& message);
  static void lifecycle(const QString& message);
  static void error(const QString& tag, const QString& message, const std::exception* error = nullptr,
                    const QString& stackTrace = {});
  // A caught failure: a one-line warning naming its kind when it is expected,
  // an error block otherwise; work cut short (cancelled: the app quitting) is
  // an info line. `cause`, when given, is classified instead.
  static void failure(const QString& tag, const QString& message, const std::exception& error,
                      const QString& stackTrace = {}, const std::exception* cause = nullptr);
  static void failure(const QString& tag, const QString& message, const std::exception_ptr& error);

  static QStringList recentLines();
  // Empty before a successful init.
  static QString logFilePath();

  static QString withoutSqlValuesInLog(const QString& text);

  static void setErrorSink(ErrorSink sink);
  static void setBreadcrumbSink(BreadcrumbSink sink);

  // Forgets everything, closes the file: lets tests start from a new process's state.
  static void resetForTesting();
};

}  // namespace qiv
