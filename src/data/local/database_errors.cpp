#include "data/local/database_errors.h"

#include <QStringList>

namespace qiv {
namespace {

QString textOf(const std::exception_ptr& cause) {
  try {
    if (cause) std::rethrow_exception(cause);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
  return {};
}

QString reportText(const QString& change, const ValidationReport& report) {
  QString text = QStringLiteral("InvalidDataException: invalid data for ") + change;
  for (const auto& f : report) text += u'\n' + f.field + QStringLiteral(": ") + f.failure;
  return text;
}

QString reportLogText(const QString& table, const ValidationReport& report) {
  QStringList failures;
  for (const auto& f : report) failures.append(f.field + QStringLiteral(": ") + f.failure);
  return QStringLiteral("InvalidDataException: invalid data for %1 (%2)")
      .arg(table.isEmpty() ? QStringLiteral("a table") : table, failures.join(QStringLiteral("; ")));
}

}  // namespace

MissingCipherKeyException::MissingCipherKeyException()
    : AppException(QStringLiteral(
          "MissingCipherKeyException: the secure store has no database cipher key, but an encrypted database "
          "exists \u2014 refusing to mint a new key over it")) {}

DatabaseUnavailableException::DatabaseUnavailableException(std::exception_ptr cause)
    : AppException(QStringLiteral("DatabaseUnavailableException: ") + textOf(cause)), cause_(std::move(cause)) {}

QString DatabaseUnavailableException::causeText() const { return textOf(cause_); }

InvalidDataException::InvalidDataException(const QString& change, ValidationReport report, const QString& table)
    : AppException(reportText(change, report), reportLogText(table, report)), report_(std::move(report)) {}

}  // namespace qiv
