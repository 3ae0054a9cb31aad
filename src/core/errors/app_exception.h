#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace qiv {

// The kinds of failure that are part of normal work and are logged as warnings
// instead of being reported.
enum class ExpectedFailure { offline, timedOut, serverBusy, refused, badInput, cancelled };

QString expectedFailureName(ExpectedFailure kind);

// Implemented by exceptions that know whether they are an expected failure.
// Nothing means: report it.
class KnownFailure {
 public:
  virtual ~KnownFailure() = default;
  virtual std::optional<ExpectedFailure> expectedFailure() const = 0;
};

// Base of the program's exceptions. The text is what classifiers read and
// what is kept with a failed change; the log text is what the log, and
// through it crash reports, get: the same unless the text may quote records.
class AppException : public std::exception {
 public:
  explicit AppException(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
  AppException(QString text, QString logText)
      : text_(std::move(text)), logText_(std::move(logText)), utf8_(text_.toUtf8()) {}
  const char* what() const noexcept override { return utf8_.constData(); }
  const QString& text() const { return text_; }
  const QString& logText() const { return logText_.isNull() ? text_ : logText_; }

 private:
  QString text_;
  QString logText_;
  QByteArray utf8_;
};

// The text of any error, as classifiers read it and failed changes keep it.
QString errorText(const std::exception& error);
// The text of any error as it may go into the log: codes, tables and
// columns, never values a server quoted back.
QString errorLogText(const std::exception& error);
// The same for a caught error of any kind ("unknown error" for one that is no
// std::exception).
QString errorLogText(const std::exception_ptr& error);
// The error's run-time type, without namespaces ("RestApiException").
QString errorTypeName(const std::exception& error);

}  // namespace qiv
