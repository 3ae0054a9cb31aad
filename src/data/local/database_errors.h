#pragma once

#include "core/errors/app_exception.h"

#include <QList>
#include <exception>

namespace qiv {

// A statement the store refused; the text is SQLite's message with its result code.
// Parameter values are never part of it.
class SqliteException : public AppException {
 public:
  SqliteException(int code, const QString& message)
      : AppException(QStringLiteral("SqliteException(%1): %2").arg(code).arg(message)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A unit the store did not run because it was closed: the app is quitting,
// and the work that asked for it was cut short rather than failed.
class DatabaseClosedException : public AppException, public KnownFailure {
 public:
  DatabaseClosedException() : AppException(QStringLiteral("The local database is closed")) {}
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::cancelled; }
};

// The database file has no key in secure storage although the file exists.
class MissingCipherKeyException : public AppException {
 public:
  // `store`: which secret store was asked, as SecureStorage::describe says it.
  explicit MissingCipherKeyException(QString store = {});
  const QString& store() const { return store_; }

 private:
  QString store_;
};

// The local store could not be opened; holds the error that stopped it.
class DatabaseUnavailableException : public AppException {
 public:
  explicit DatabaseUnavailableException(std::exception_ptr cause);
  const std::exception_ptr& cause() const { return cause_; }
  // The text of the cause, as this exception's text shows it.
  QString causeText() const;
  // The cause when it is of the given type (the exception object lives as long as this one).
  template <typename E>
  const E* causeAs() const {
    try {
      if (cause_) std::rethrow_exception(cause_);
    } catch (const E& e) {
      return &e;
    } catch (...) {
    }
    return nullptr;
  }

 private:
  std::exception_ptr cause_;
};

struct ValidationFailure {
  QString field;
  QString failure;
  friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};
using ValidationReport = QList<ValidationFailure>;

// A write refused before any statement ran. Its text names the table, the
// fields and their verdicts only: the values of a row are a patient's data and
// stay out of messages and the log alike.
class InvalidDataException : public AppException {
 public:
  InvalidDataException(const QString& table, ValidationReport report);
  const ValidationReport& report() const { return report_; }

 private:
  ValidationReport report_;
};

// A pulled row holds a value its column cannot take (a text where a number
// belongs, an instant that does not read). Names the table and column only.
class WireValueException : public AppException {
 public:
  WireValueException(const QString& table, const QString& column)
      : AppException(QStringLiteral("WireValueException: %1.%2 cannot read the value it was sent").arg(table, column)),
        table_(table),
        column_(column) {}
  const QString& table() const { return table_; }
  const QString& column() const { return column_; }

 private:
  QString table_, column_;
};

// A job begun under the previous owner of the local data tried to write.
class LocalDataChangedException : public AppException {
 public:
  LocalDataChangedException()
      : AppException(QStringLiteral(
            "LocalDataChangedException: the local data changed hands while this job ran; its write was refused")) {}
};

class FollowUpWriteRefused : public AppException {
 public:
  FollowUpWriteRefused() : AppException(QStringLiteral("FollowUpWriteRefused")) {}
};

}  // namespace qiv
