#pragma once

#include "domain/auth/auth_flow_exception.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "domain/entities/sign_up.h"

#include <QString>
#include <optional>

class QWidget;

namespace qiv {

// Whether the widget shows the Persian interface.
bool authIsFa(const QWidget* widget);
inline QString pickText(bool fa, const QString& english, const QString& persian) { return fa ? persian : english; }
// Latin digits become Persian ones in a Persian interface.
QString uiDigits(bool fa, const QString& text);

// A refusal of a new password says why when its reason is known (passwordRefusalText).
QString authErrorText(bool fa, AuthFlowErrorKind kind, const std::optional<QString>& host = std::nullopt,
                      std::optional<VozePasswordProblem> passwordProblem = std::nullopt);
// A sign-in the server holds for now: how long it asked to wait ("Retry-After"),
// and the roads that no guesser's tries hold, the SMS reset and a recovery code.
QString signInHeldText(bool fa, std::optional<int> waitSeconds);
// "45 seconds", "3 min", "2 h 5 min" (rounded up), in the screen's language and digits.
QString waitLengthText(bool fa, int seconds);
QString smsCodeErrorText(bool fa, SmsCodeError error,
                         std::optional<VozePasswordProblem> passwordProblem = std::nullopt);
QString vozeSignUpErrorText(bool fa, VozeSignUpError error,
                            std::optional<VozePasswordProblem> passwordProblem = std::nullopt);
// "e.g. 0912 345 6789", the sample isolated left to right.
QString vozeMobileHint(bool fa);

// Field messages shared by the account forms.
// Why the rule refuses a password: its length (from the rule's own minimum),
// a guesser's first tries, or which of the owner's names it is too close to.
QString passwordProblemText(bool fa, VozePasswordProblem problem);
// A refusal's words: its reason's, or the whole rule when no reason is known.
QString passwordRefusalText(bool fa, std::optional<VozePasswordProblem> problem);
// Empty when the password passes.
QString newPasswordProblemText(bool fa, const QString& password, const VozePasswordOwner& owner = {});
QString passwordsDifferText(bool fa);

}  // namespace qiv
