/*
 * Builds the sign-up exceptions, whose message holds the error's name, and decides whether a held
 * ticket still serves a typed number.
 */
#include "domain/auth/sign_up_services.h"

#include "domain/auth/voze_sign_up_rules.h"

namespace qiv {

SmsCodeException::SmsCodeException(SmsCodeError error, std::optional<int> retryAfter,
                                   std::optional<VozePasswordProblem> passwordProblem)
    : AppException(QStringLiteral("SmsCodeException(") + enumName(error) + QLatin1Char(')')),
      error_(error),
      retryAfter_(retryAfter),
      passwordProblem_(passwordProblem) {}

VozeSignUpException::VozeSignUpException(VozeSignUpError error, std::optional<VozePasswordProblem> passwordProblem)
    : AppException(QStringLiteral("VozeSignUpException(") + enumName(error) + QLatin1Char(')')),
      error_(error),
      passwordProblem_(passwordProblem) {}

std::optional<QString> HeldMobileTicket::forMobile(const QString& typedMobile, const DateTime& now) const {
  const auto normalized = normalizeVozeMobile(typedMobile);
  // Only the typed side is normalized, so mobile must already be held in the 09… form:
  // "+989121234567" meets "09121234567".
  if (!normalized || *normalized != mobile) return std::nullopt;
  const qint64 age = now.difference(heldAt).count();
  // In microseconds: 1679 s passes, exactly 1680 s doesn't. A negative age, from a clock set back,
  // is refused too.
  if (age < 0 || age >= qint64(1680) * 1000000) return std::nullopt;
  return ticket;
}

}  // namespace qiv
