#pragma once

#include "core/errors/app_exception.h"

#include <QString>
#include <optional>

namespace qiv {

// The refusal codes of the team calls, and the codes the client sets itself
// ("offline", "timeout", "error").
class MemberAdminCode {
 public:
  // The code for a reason text: a known code as it is ("forbidden_owner_only"
  // reads "owner_only", "device_not_found" reads "not_found"), anything else "error".
  static QString normalize(const QString& text);
  // The refusal codes the server sends.
  static bool isServerRefusal(const QString& code);
};

// The one failure of every team call. `detail` holds only the server's own
// reason (or, for "error", the failure's type name): never a body that was sent.
class MemberAdminException : public AppException, public KnownFailure {
 public:
  explicit MemberAdminException(QString code, std::optional<QString> detail = std::nullopt);

  const QString& code() const { return code_; }
  const std::optional<QString>& detail() const { return detail_; }
  bool needsConnection() const { return code_ == u"offline" || code_ == u"timeout"; }
  std::optional<ExpectedFailure> expectedFailure() const override;
  // "MemberAdminException(<code>, <detail>)".
  QString toString() const;

 private:
  QString code_;
  std::optional<QString> detail_;
};

}  // namespace qiv
