#include "domain/team/member_admin_exception.h"

#include "core/errors/backend_errors.h"
#include "core/utils/json.h"

#include <QSet>

namespace qiv {
namespace {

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

QString detailTextOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump());
}

// A function's error details made readable: a JSON object sent as text is read as one.
Json decoded(const Json& details) {
  if (details.is_string()) {
    const QString text = QString::fromStdString(details.get<std::string>());
    if (text.trimmed().startsWith(u'{')) return tryParseJson(text).value_or(details);
  }
  return details;
}

MemberAdminException fromReason(const QString& reason) {
  const QString trimmed = reason.trimmed();
  return MemberAdminException(MemberAdminCode::normalize(trimmed),
                              trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

}  // namespace

bool MemberAdminCode::isServerRefusal(const QString& code) { return serverRefusals().contains(code); }

QString MemberAdminCode::normalize(const QString& text) {
  const QString t = text.trimmed();
  if (t == u"forbidden_owner_only") return QStringLiteral("owner_only");
  if (t == u"device_not_found") return QStringLiteral("not_found");
  if (isServerRefusal(t) || t == u"unauthorized" || t == u"server_error" || t == u"offline" || t == u"timeout")
    return t;
  return QStringLiteral("error");
}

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

std::optional<ExpectedFailure> MemberAdminException::expectedFailure() const {
  if (code_ == u"offline") return ExpectedFailure::offline;
  if (code_ == u"timeout") return ExpectedFailure::timedOut;
  if (code_ == u"unauthorized" || MemberAdminCode::isServerRefusal(code_)) return ExpectedFailure::refused;
  return std::nullopt;
}

MemberAdminException teamAdminErrorOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const MemberAdminException& e) {
    return e;
  } catch (const TimeoutException&) {
    return MemberAdminException(QStringLiteral("timeout"));
  } catch (const FunctionCallException& e) {
    if (e.status() == 0)
      return MemberAdminException(e.transportTimedOut() ? QStringLiteral("timeout") : QStringLiteral("offline"));
    if (e.status() == 401) return MemberAdminException(QStringLiteral("unauthorized"));
    const Json details = decoded(e.body());
    QString reason;
    if (details.is_object() && details.contains("error")) reason = detailTextOf(details.at("error")).trimmed();
    return MemberAdminException(MemberAdminCode::normalize(reason),
                                reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
  } catch (const RestApiException& e) {
    return fromReason(e.message());
  } catch (const NetworkException& e) {
    return MemberAdminException(e.kind() == NetworkException::Kind::aborted ? QStringLiteral("timeout")
                                                                            : QStringLiteral("offline"));
  } catch (const AuthApiException& e) {
    if (e.isRetryableFetch()) return MemberAdminException(QStringLiteral("offline"));
    return MemberAdminException(QStringLiteral("error"), QStringLiteral("AuthApiException"));
  } catch (const std::exception& e) {
    return MemberAdminException(QStringLiteral("error"), errorTypeName(e));
  } catch (...) {
    return MemberAdminException(QStringLiteral("error"), QStringLiteral("unknown"));
  }
}

}  // namespace qiv
