#pragma once

#include <QString>
#include <exception>

namespace qiv {

// Logs a failed backend read: a certificate failure as a warning, anything
// else (usually being offline) as an info line. Never throws.
void logFetchFailure(const QString& tag, const QString& message, const std::exception_ptr& error);

}  // namespace qiv
