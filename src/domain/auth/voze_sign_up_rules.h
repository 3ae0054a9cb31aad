#pragma once

#include "core/utils/json.h"
#include "domain/entities/sign_up.h"

#include <QString>
#include <optional>

namespace qiv {

// Why a new password is refused: its length, a guesser's first tries, or
// one of the owner's own names (VozePasswordOwner's, in its order).
enum class VozePasswordProblem { tooShort, tooLong, easyToGuess, clinicName, personName, username, mobile };
enum class VozeNameProblem { tooShort, tooLong };

// The shortest password a new password may be, and its longest UTF-8 form
// (the backend's password hash reads no further).
inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxPasswordBytes = 72;

// "09123456789" for an Iranian mobile number typed in any usual form
// (+98, 0098, 98, with or without a 0, blanks, dashes, brackets, dots,
// Persian digits, invisible marks); nothing for anything else.
std::optional<QString> normalizeVozeMobile(const std::optional<QString>& text);
// The normalized mobile, or the trimmed text when it does not normalize.
QString vozeMobileOrTyped(const QString& text);
QString normalizeVozeUsername(const QString& text);
bool validVozeUsername(const QString& text);
// What anyone at the clinic's desk knows of the account a password is for:
// the first guesses tried there. Any may be empty.
struct VozePasswordOwner {
  QString clinicName, personName, username, mobile;
};
// The rule of every new password, the app's and the backend's: 8 characters
// (UTF-16) up to 72 bytes, and not one a guesser tries first, as libpwquality
// with cracklib's dictionary judges it (common and dictionary words, keyboard
// runs, repeats, straight runs, a word with a run of digits), nor its Persian
// counterparts (the words for "password", the commonest city and given names,
// in Persian or Latin letters), nor the clinic's name, the person's name, the
// user name or the mobile (a word of one of those names too, a Persian name
// in Latin letters too), as typed or with a few digits before or after, in
// any case, spacing, punctuation or digit set, and typed with either keyboard
// layout on (persian_password_guesses.h).
// An owner's name is told before a guesser's list: "too close to your name"
// says more than "easy to guess".
std::optional<VozePasswordProblem> vozePasswordProblem(const QString& password, const VozePasswordOwner& owner = {});
// The reason a refusal of "weak_password" names on the wire ("too_short",
// "clinic_name", ...), and back from a refusal's details ("reason"); a
// refusal without a known reason has none.
QString vozePasswordProblemCode(VozePasswordProblem problem);
std::optional<VozePasswordProblem> vozePasswordProblemOf(const Json& details);
std::optional<VozeNameProblem> vozeNameProblem(const QString& text);

// The kind of a refusal of "create-clinic".
VozeSignUpError vozeSignUpErrorOf(int status, const Json& details);
// The body of a "create-clinic" request, keys in their fixed order.
Json vozeSignUpBody(const VozeSignUp& signUp);
// The address of the terms or privacy page in the language of the interface.
QString vozeLegalUrl(const QString& page, const QString& languageCode);

// The kind of a refusal of "sms-otp" and its wait in whole seconds.
SmsCodeError smsCodeErrorOf(int status, const Json& details);
std::optional<int> smsRetryAfterOf(const Json& details);
// The 6-digit code in typed or pasted text (a whole SMS works when it holds
// exactly one group of six digits); nothing otherwise.
std::optional<QString> smsCodeDigits(const QString& text);

}  // namespace qiv
