/*
 * Reduces the outcome of a team call to one code and tells callers what kind of failure it stands
 * for. One set of refusal codes serves both normalize and expectedFailure, so a code added to it
 * is kept by the first and reported as refused by the second. The exception stores the code it is
 * given without normalizing it.
 */
#include "domain/team/member_admin_exception.h"

#include <QSet>

namespace qiv {
namespace {

// Built on the first call, which C++ makes thread-safe, then shared by reference. Lookups are
// exact and case-sensitive.
const QSet<QString>& serverRefusals() {
  static const QSet<QString> codes = {QStringLiteral("not_admin"),           QStringLiteral("owner_only"),
                                      QStringLiteral("self_target"),         QStringLiteral("manager_ceiling"),
                                      QStringLiteral("provider_blocks_lab"), QStringLiteral("lab_cannot_be_provider"),
                                      QStringLiteral("no_member"),           QStringLiteral("member_inactive"),
                                      QStringLiteral("lab_target"),          QStringLiteral("provider_taken"),
                                      QStringLiteral("provider_not_found"),  QStringLiteral("doctor_not_linked"),
                                      QStringLiteral("already_member"),      QStringLiteral("reauth_failed"),
                                      QStringLiteral("too_many_attempts"),   QStringLiteral("not_found"),
                                      QStringLiteral("bad_request"),         QStringLiteral("provider_protected")};
  return codes;
}

}  // namespace

bool MemberAdminCode::isServerRefusal(const QString& code) { return serverRefusals().contains(code); }

QString MemberAdminCode::normalize(const QString& text) {
  const QString t = text.trimmed();
  // Neither alias is in the refusal set, so without these two lines both would end as "error".
  if (t == u"forbidden_owner_only") return QStringLiteral("owner_only");
  if (t == u"device_not_found") return QStringLiteral("not_found");
  if (isServerRefusal(t) || t == u"unauthorized" || t == u"server_error" || t == u"offline" || t == u"timeout")
    return t;
  return QStringLiteral("error");
}

// The base is initialized before the members, so code and detail are still whole when its texts
// are built and are moved only afterwards.
MemberAdminException::MemberAdminException(QString code, std::optional<QString> detail)
    : AppException(QStringLiteral("MemberAdminException(") + code + QStringLiteral(", ") +
                       detail.value_or(QStringLiteral("null")) + u')',
                   QStringLiteral("MemberAdminException(") + code + u')'),
      code_(std::move(code)),
      detail_(std::move(detail)) {}

QString MemberAdminException::toString() const {
  return QStringLiteral("MemberAdminException(") + code_ + QStringLiteral(", ") +
         detail_.value_or(QStringLiteral("null")) + u')';
}

// "server_error" and "error" match no case and give none, as does a code that was never
// normalized.
std::optional<ExpectedFailure> MemberAdminException::expectedFailure() const {
  if (code_ == u"offline") return ExpectedFailure::offline;
  if (code_ == u"timeout") return ExpectedFailure::timedOut;
  if (code_ == u"unauthorized" || MemberAdminCode::isServerRefusal(code_)) return ExpectedFailure::refused;
  return std::nullopt;
}

}  // namespace qiv
