#pragma once

#include "core/errors/app_exception.h"

namespace qiv {

// A service that a feature not in this build provides was asked for its
// figures. Callers show "not available" in their place, never a zero.
class NotAvailableYetException : public AppException {
 public:
  explicit NotAvailableYetException(const QString& service)
      : AppException(service + QStringLiteral(" is not available yet")) {}
};

}  // namespace qiv
