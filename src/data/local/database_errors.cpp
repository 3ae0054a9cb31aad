/*
 * Builds the texts of the store's exceptions before AppException receives them. A held exception
 * is turned into text by one helper, used both for the message of a failed open and for
 * causeText(), so the two agree.
 */
#include "data/local/database_errors.h"

#include <QStringList>

namespace qiv {
namespace {

// An exception_ptr can be read only by rethrowing it; a null one throws nothing and falls through
// to the empty string.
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

// "Sorry, notes cannot be used for that because:" and one line per field and verdict.
QString reportText(const QString& table, const ValidationReport& report) {
  QString text = QStringLiteral("Sorry, %1 cannot be used for that because: ")
                     .arg(table.isEmpty() ? QStringLiteral("a change") : table);
  for (const auto& f : report) text += QStringLiteral("\n\u2022 ") + f.field + QStringLiteral(": ") + f.failure;
  return text;
}

}  // namespace

MissingCipherKeyException::MissingCipherKeyException(QString store)
    : AppException(QStringLiteral("MissingCipherKeyException: the secure store has no database cipher key, but an "
                                  "encrypted database exists \u2014 refusing to mint a new key over it") +
                   (store.isEmpty() ? QString() : QStringLiteral(" (asked: ") + store + u')')),
      store_(std::move(store)) {}

// The base is initialised before cause_, so textOf reads the parameter before it is moved from.
DatabaseUnavailableException::DatabaseUnavailableException(std::exception_ptr cause)
    : AppException(QStringLiteral("DatabaseUnavailableException: ") + textOf(cause)), cause_(std::move(cause)) {}

QString DatabaseUnavailableException::causeText() const { return textOf(cause_); }

InvalidDataException::InvalidDataException(const QString& table, ValidationReport report)
    : AppException(reportText(table, report)), report_(std::move(report)) {}

}  // namespace qiv
