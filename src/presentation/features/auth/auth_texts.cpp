/*
 * Turns error values and password problems into the sentence a page shows, in Persian or English.
 * The functions hold no state: the caller passes the language as a flag, which authIsFa can read
 * from a widget, and gets back a finished string. The error texts share one shape, a switch whose
 * cases return and whose unknown value falls through to a general line. A weak password takes the
 * same path in all of them, through passwordRefusalText to passwordProblemText, and the check made
 * on a typed password ends in passwordProblemText too, so one problem reads the same wherever it
 * is found.
 */
#include "presentation/features/auth/auth_texts.h"

#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/auth/voze_sign_up_rules.h"

#include <QWidget>
#include <algorithm>

namespace qiv {

// Goes by the widget's locale, which Qt hands down from parent to child unless one is set on the
// widget itself. A null widget counts as English.
bool authIsFa(const QWidget* widget) { return widget && widget->locale().language() == QLocale::Persian; }

QString uiDigits(bool fa, const QString& text) { return fa ? faDigits(text) : text; }

// The host is read for connectionFailed alone and the password problem for weakPassword alone;
// with other kinds they are ignored, so a caller may pass them along regardless. The switch has no
// default, which lets a compiler warn when a new kind has no text here.
QString authErrorText(bool fa, AuthFlowErrorKind kind, const std::optional<QString>& host,
                      std::optional<VozePasswordProblem> passwordProblem) {
  using K = AuthFlowErrorKind;
  // Picks the language and decodes the literal as UTF-8, which the Persian text and the curly
  // quotes in the English need.
  const auto t = [fa](const char* en, const char* pe) { return fa ? QString::fromUtf8(pe) : QString::fromUtf8(en); };
  switch (kind) {
    case K::emailAlreadyRegistered:
      return t("This email already has an account. Sign in instead, or use “Forgot password”.",
               "این ایمیل قبلاً حساب کاربری دارد. وارد شوید یا از «فراموشی رمز عبور» استفاده کنید.");
    case K::connectionFailed:
      // With a known host the sentence names it; without one it speaks of the server, so that no
      // empty gap is left in the text.
      if (host)
        return fa ? QStringLiteral("اتصال به %1 برقرار نشد. اینترنت را بررسی کنید و دوباره تلاش کنید.").arg(*host)
                  : QStringLiteral("Could not connect to %1. Check your internet connection and try again.").arg(*host);
      return t("Could not connect to the server. Check your internet connection and try again.",
               "اتصال به سرور برقرار نشد. اینترنت را بررسی کنید و دوباره تلاش کنید.");
    case K::timedOut:
      return t("No answer from the server. Check your connection and try again.",
               "پاسخی از سرور نرسید. اینترنت را بررسی کنید و دوباره تلاش کنید.");
    // Kept apart from timedOut because the change may have gone through: the advice is to sign in
    // with the new password first, not simply to send the request again.
    case K::resetOutcomeUnknown:
      return t(
          "No answer from the server, and your password may already be changed. Try signing in with the new one first.",
          "پاسخی از سرور نرسید و شاید گذرواژه عوض شده باشد. اول با گذرواژهٔ تازه وارد شوید.");
    case K::invalidCredentials: return t("Wrong username or password.", "نام کاربری یا گذرواژه درست نیست.");
    // Opens with the same words as the plain refusal and adds the hint that the username is
    // wanted, not the mobile number.
    case K::invalidCredentialsMobile:
      return t(
          "Wrong username or password. Sign in with the username you chose at sign-up, not your mobile number.",
          "نام کاربری یا گذرواژه درست نیست. با نام کاربری‌ای که هنگام ثبت‌نام انتخاب کردید وارد "
          "شوید، "
          "نه "
          "شمارهٔ موبایل.");
    case K::emailNotConfirmed:
      return t("This email isn't confirmed yet. Enter the code we emailed you, or send a new one.",
               "این ایمیل هنوز تأیید نشده است. کدی را که برایتان ایمیل کردیم وارد کنید یا کد تازه بخواهید.");
    case K::invalidCode:
      return t("That code is wrong or has expired. Check it, or send a new one.",
               "این کد درست نیست یا منقضی شده است. آن را بررسی کنید یا کد تازه بخواهید.");
    case K::invalidRecoveryCode:
      return t("That username or recovery code isn't right. Each recovery code works only once.",
               "نام کاربری یا کد بازیابی درست نیست. هر کد بازیابی فقط یک بار کار "
               "می‌کند.");
    // The server's refusal too, of a password it knows is its owner's own name.
    case K::weakPassword: return passwordRefusalText(fa, passwordProblem);
    case K::samePassword:
      return t("Choose a password different from your current one.",
               "گذرواژه‌ای غیر از گذرواژهٔ فعلی انتخاب کنید.");
    // Unlike samePassword, which asks for another one, this sends the user back to sign in, since
    // the password they typed already works.
    case K::resetSamePassword:
      return t("That is already your password. Go back and sign in with it.",
               "این همان گذرواژهٔ فعلی شماست. برگردید و با همین گذرواژه وارد شوید.");
    case K::authenticatorRequired:
      return t(
          "This account signs in with an authenticator app, so its password can't be changed here. Use “Forgot "
          "password?” in Qiv Admin.",
          "این حساب با برنامهٔ احراز هویت وارد می‌شود، پس گذرواژه‌اش اینجا عوض نمی‌شود. در «مدیریت قیو» "
          "از "
          "«رمز "
          "عبور را فراموش کرده‌اید؟» استفاده کنید.");
    // The minute is fixed wording, as this function takes no wait; signInHeldText is the one that
    // words a known number of seconds.
    case K::rateLimited:
      return t(
          "Too many tries. Wait a minute, then try again.",
          "تلاش‌ها بیش از حد شد. یک دقیقه صبر کنید و دوباره تلاش کنید.");
    case K::missingFields:
      return t("Please fill in every field.", "لطفاً همهٔ خانه‌ها را پر کنید.");
    case K::missingUsername: return t("Please enter your username.", "لطفاً نام کاربری خود را وارد کنید.");
    case K::missingRecoveryCode: return t("Please enter a recovery code.", "لطفاً یک کد بازیابی وارد کنید.");
    case K::missingCode: return t("Enter verification code", "کد تأیید را وارد کنید");
    case K::invalidEmail: return t("Enter a valid email address", "یک ایمیل معتبر وارد کنید");
    case K::memberOff:
      return t(
          "Your access to this clinic was turned off by the clinic's owner or a manager. Ask them to turn it "
          "back on, then sign in.",
          "دسترسی‌تان به این مطب را مالک یا مدیر مطب غیرفعال کرده است. از آن‌ها بخواهید دوباره فعالش "
          "کنند و سپس وارد شوید.");
    case K::unexpected: break;
  }
  // Reached by unexpected, and by a value the switch doesn't list, so the caller gets a sentence
  // to show in those cases too.
  return t("Something went wrong. Try again.", "مشکلی پیش آمد. دوباره تلاش کنید.");
}

// Under a minute the wait is told in seconds, from there on in whole minutes, rounded up. So 45
// gives "45 seconds", 60 passes 1 minute on, and 61 and 90 both pass 2, as (90 + 59) / 60 is 2 in
// whole numbers.
QString waitLengthText(bool fa, int seconds) {
  if (seconds < 60) {
    // Zero and negative waits are raised to 1, so the text never says "0 seconds"; the singular
    // test below uses <= 1 to agree with that. The Persian noun stays the same for every number.
    const QString n = uiDigits(fa, QString::number(std::max(seconds, 1)));
    if (fa) return n + QStringLiteral(" ثانیه");
    return n + (seconds <= 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
  }
  // Rounded up: never a moment the server still holds.
  return durationLabel(fa, (seconds + 59) / 60);
}

// Joins two halves: when to try again, and the ways to get in without waiting. With 45 seconds the
// English opens "Too many tries at this account. Try again in 45 seconds." and the password reset
// follows.
QString signInHeldText(bool fa, std::optional<int> waitSeconds) {
  // Written to follow the first half directly: the Persian goes on after a comma, the English
  // starts a new sentence. The first halves end in a space, which the join relies on.
  const QString roads =
      fa ? QStringLiteral(
               "یا همین حالا از «گذرواژه را فراموش کرده‌اید؟» گذرواژه را با کد پیامکی یا "
               "کد بازیابی بازنشانی کنید.")
         : QStringLiteral("Or reset your password now with an SMS code or a recovery code, under “Forgot password?”.");
  // Only a missing wait gives the vague "a little later". A wait of 0 is a known one and comes out
  // as "1 second".
  if (!waitSeconds)
    return fa ? QStringLiteral(
                    "تلاش‌ها برای این حساب بیش از حد شد. کمی بعد دوباره تلاش کنید، ") +
                    roads
              : QStringLiteral("Too many tries at this account. Try again a little later. ") + roads;
  const QString wait = waitLengthText(fa, *waitSeconds);
  return fa ? QStringLiteral(
                  "تلاش‌ها برای این حساب بیش از حد شد. %1 دیگر دوباره تلاش کنید، ")
                      .arg(wait) +
                  roads
            : QStringLiteral("Too many tries at this account. Try again in %1. ").arg(wait) + roads;
}

// Built like authErrorText: the password problem matters for weakPassword alone, and unknown drops
// to the general line at the end.
QString smsCodeErrorText(bool fa, SmsCodeError error, std::optional<VozePasswordProblem> passwordProblem) {
  using E = SmsCodeError;
  const auto t = [fa](const char* en, const char* pe) { return fa ? QString::fromUtf8(pe) : QString::fromUtf8(en); };
  switch (error) {
    case E::off:
      return t("SMS isn't available right now. Try again later.",
               "پیامک الان در دسترس نیست. کمی بعد دوباره تلاش کنید.");
    // This and the next two cases all ask for patience, for different reasons: a code sent a
    // moment ago, too many codes asked for, and too many tries from the connection. Only the first
    // names a time, a minute.
    case E::wait:
      return t("A code was just sent. Wait a minute before asking for another.",
               "همین الان کدی فرستاده شد. یک دقیقه صبر کنید و بعد کد تازه بخواهید.");
    case E::limit:
      return t("Too many codes were asked for. Try again later.", "کد زیادی درخواست شده است. بعداً دوباره تلاش کنید.");
    case E::tryLimit:
      return t("Too many tries from this connection. Try again later.",
               "از این اتصال بیش از حد تلاش شده است. بعداً دوباره تلاش کنید.");
    case E::mobileUsed:
      return t("This mobile number already has an account. Sign in, or set a new password with a recovery code.",
               "این شمارهٔ موبایل قبلاً حساب دارد. وارد شوید یا با کد بازیابی گذرواژهٔ تازه بگذارید.");
    case E::invalidMobile: return t("Enter an Iranian mobile number (09…).", "یک شمارهٔ موبایل ایرانی وارد کنید (۰۹…).");
    case E::wrongCode: return t("That code isn't right.", "این کد درست نیست.");
    case E::expiredCode: return t("That code has expired. Send a new one.", "این کد منقضی شده است. کد تازه بخواهید.");
    case E::usedCode:
      return t("That code was already used. Send a new one.", "این کد قبلاً استفاده شده است. کد تازه بخواهید.");
    // Differs from tryLimit in what helps: here a new code is the way on, there the user is told
    // to wait.
    case E::tooManyTries: return t("Too many wrong tries. Send a new code.", "دفعات اشتباه زیاد شد. کد تازه بخواهید.");
    case E::noCode: return t("Ask for a code first.", "اول کد را درخواست کنید.");
    case E::usernameNeeded: return t("Enter your account's username too.", "نام کاربری حسابتان را هم وارد کنید.");
    case E::usernameWrong:
      return t("That username doesn't match this mobile number.", "این نام کاربری با این شمارهٔ موبایل جور نیست.");
    case E::weakPassword: return passwordRefusalText(fa, passwordProblem);
    case E::sendFailed:
      return t("The SMS couldn't be sent. Try again in a moment.", "پیامک فرستاده نشد. کمی بعد دوباره تلاش کنید.");
    case E::connectionFailed:
      return t("Couldn't reach the server. Check your connection (or VPN) and try again.",
               "به سرور وصل نشد. اینترنت (یا VPN) را بررسی کنید و دوباره تلاش کنید.");
    case E::unknown: break;
  }
  return t("Something went wrong. Try again.", "مشکلی پیش آمد. دوباره تلاش کنید.");
}

// Follows the same pattern as the other error texts, but its closing line speaks of the sign-up,
// so that an unknown failure still tells the user what didn't go through.
QString vozeSignUpErrorText(bool fa, VozeSignUpError error, std::optional<VozePasswordProblem> passwordProblem) {
  using E = VozeSignUpError;
  const auto t = [fa](const char* en, const char* pe) { return fa ? QString::fromUtf8(pe) : QString::fromUtf8(en); };
  // Numbers put into a sentence go through here, so that Persian text gets Persian digits: n(120)
  // is "120" in English and "۱۲۰" in Persian.
  const auto n = [fa](int v) { return uiDigits(fa, QString::number(v)); };
  switch (error) {
    case E::usernameTaken:
      return t("That username is taken. Choose another.", "این نام کاربری گرفته شده است؛ نام دیگری انتخاب کنید.");
    case E::mobileUsed:
      return t("This mobile number already has an account. Sign in, or set a new password with a recovery code.",
               "این شمارهٔ موبایل قبلاً حساب دارد. وارد شوید یا با کد بازیابی گذرواژهٔ تازه بگذارید.");
    case E::tooMany:
      return t(
          "Too many sign-ups from this connection. Try again tomorrow, or contact us.",
          "از این اتصال ثبت‌نام زیادی انجام شده است. فردا دوباره امتحان کنید یا با "
          "ما "
          "تماس "
          "بگیرید.");
    case E::closed:
      return t("Sign-up is paused right now. Contact us to get an account.",
               "ثبت‌نام فعلاً متوقف است. برای دریافت حساب با ما تماس "
               "بگیرید.");
    case E::mobileUnverified:
      return t("Confirm your mobile with the SMS code first.", "اول شمارهٔ موبایل را با کد پیامکی تأیید کنید.");
    // The limits are part of the wording, so a change to the username rule means editing both
    // strings by hand.
    case E::invalidUsername:
      return t("3 to 40 characters: a–z, 0–9, dot, dash or underscore.",
               "۳ تا ۴۰ نویسه: حروف a تا z، رقم، نقطه، خط تیره یا زیرخط.");
    // One text serves the person's name and the clinic's, so it asks the user to check both. The
    // limits are numbers in this call, shared by the two languages: 2 to 120 characters.
    case E::invalidName:
      return fa ? QStringLiteral("نام خودتان و نام مطب را بررسی کنید: هر کدام %1 تا %2 نویسه.").arg(n(2), n(120))
                : QStringLiteral("Check your name and the clinic's name: %1 to %2 characters each.").arg(n(2), n(120));
    case E::inviteInvalid:
      return t("That code isn't valid or has expired — ask for a new one.",
               "این کد معتبر نیست یا منقضی شده؛ کد تازه‌ای بگیرید.");
    // Apart from inviteInvalid because a new code isn't the remedy here: the user is told to wait
    // an hour or to check the code with its sender.
    case E::inviteTooManyAttempts:
      return t("Too many wrong codes. Wait an hour and try again, or check the code with the person who sent it.",
               "تعداد کدهای نادرست زیاد شد. یک ساعت دیگر دوباره تلاش کنید، یا کد را با فرستندهٔ آن بررسی کنید.");
    case E::weakPassword: return passwordRefusalText(fa, passwordProblem);
    case E::invalidMobile: return t("Enter an Iranian mobile number (09…).", "یک شمارهٔ موبایل ایرانی وارد کنید (۰۹…).");
    case E::invalidInput: return t("Check the fields and try again.", "فیلدها را بررسی کنید و دوباره امتحان کنید.");
    case E::connectionFailed:
      return t("Couldn't reach Qiv. Check your connection and try again.",
               "اتصال به قیو برقرار نشد. اینترنت را بررسی کنید و دوباره امتحان کنید.");
    // States outright that no account exists, which connectionFailed leaves open, so this value
    // fits only where that is known.
    case E::notCreated:
      return t("Your account wasn't created: the connection dropped. Try again.",
               "حساب شما ساخته نشد؛ اتصال قطع شد. دوباره امتحان کنید.");
    case E::unknown: break;
  }
  return t("Sign-up didn't go through. Try again.",
           "ثبت‌نام انجام نشد. دوباره امتحان کنید.");
}

// The number stands between the Unicode marks for a left-to-right isolate (U+2066) and its end
// (U+2069). Without them, right-to-left text would show the space-separated groups in reverse
// order, with 6789 first from the left. The two marks belong together: an isolate left open would
// run on to the end of the paragraph.
QString vozeMobileHint(bool fa) {
  return (fa ? QStringLiteral("مثلاً ") : QStringLiteral("e.g. ")) + QChar(0x2066) +
         uiDigits(fa, QStringLiteral("0912 345 6789")) + QChar(0x2069);
}

QString passwordProblemText(bool fa, VozePasswordProblem problem) {
  const auto t = [fa](const char* en, const char* pe) { return fa ? QString::fromUtf8(pe) : QString::fromUtf8(en); };
  // A name of the account is said by its name, so that the one refused knows what to stay away from.
  const auto tooClose = [fa](const QString& en, const QString& pe) {
    // Takes the name's phrase in both languages and uses the one that fits. For clinicName the
    // English reads "That password is too close to the clinic's name. Choose one nobody at the
    // clinic would guess."
    return fa ? QStringLiteral(
                    "این گذرواژه به %1 خیلی نزدیک است. گذرواژه‌ای انتخاب کنید که کسی در مطب حدس نزند.")
                    .arg(pe)
              : QStringLiteral("That password is too close to %1. Choose one nobody at the clinic would guess.")
                    .arg(en);
  };
  switch (problem) {
    // The length comes from the constant, so the text follows when the rule changes. arg would
    // write Latin digits for a plain number, hence the conversion to Persian digits before it is
    // put in.
    case VozePasswordProblem::tooShort:
      return fa ? QStringLiteral("دست‌کم %1 نویسه.")
                      .arg(uiDigits(true, QString::number(kMinPasswordLength)))
                : QStringLiteral("At least %1 characters.").arg(kMinPasswordLength);
    case VozePasswordProblem::tooLong:
      return t("That password is too long. Choose a shorter one.",
               "این گذرواژه خیلی بلند است. کوتاه‌تری انتخاب کنید.");
    case VozePasswordProblem::easyToGuess:
      return t(
          "That password is easy to guess. Use a few words, or mix letters and digits.",
          "این گذرواژه را آسان می‌شود حدس زد. چند واژه یا آمیزه‌ای از حرف و رقم بنویسید.");
    case VozePasswordProblem::clinicName:
      return tooClose(QStringLiteral("the clinic's name"), QStringLiteral("نام مطب"));
    case VozePasswordProblem::personName: return tooClose(QStringLiteral("your name"), QStringLiteral("نام شما"));
    case VozePasswordProblem::username:
      return tooClose(QStringLiteral("your user name"), QStringLiteral("نام کاربری شما"));
    case VozePasswordProblem::mobile:
      return tooClose(QStringLiteral("your mobile number"), QStringLiteral("شمارهٔ موبایل شما"));
  }
  // A problem without a case of its own ends here as an empty string, which newPasswordProblemText
  // also returns for an accepted password. A new problem therefore needs its text added above.
  return {};
}

// Gives the exact reason when there is one and otherwise spells out what a password must satisfy,
// so a refusal without a reason still tells the user what to change.
QString passwordRefusalText(bool fa, std::optional<VozePasswordProblem> problem) {
  if (problem) return passwordProblemText(fa, *problem);
  // A refusal that names no reason: the whole rule, as the server applies it.
  return fa ? QStringLiteral(
                  "گذرواژهٔ دیگری انتخاب کنید: دست‌کم %1 نویسه، نه آسان برای حدس زدن، و نه نام مطب، نام "
                  "شما، نام کاربری یا شمارهٔ موبایل.")
                  .arg(uiDigits(true, QString::number(kMinPasswordLength)))
            : QStringLiteral(
                  "Choose another password: at least %1 characters, not easy to guess, and not the clinic's "
                  "name, your name, user name or mobile.")
                  .arg(kMinPasswordLength);
}

// Checks a password against the rules and the owner's own names before it is sent. An empty result
// means no problem was found, so a caller can show the string as it is and take emptiness as a
// pass. The server may still refuse the password; that answer is worded by passwordRefusalText.
QString newPasswordProblemText(bool fa, const QString& password, const VozePasswordOwner& owner) {
  const auto problem = vozePasswordProblem(password, owner);
  return problem ? passwordProblemText(fa, *problem) : QString();
}

// Supplies the wording alone; comparing the two entries is up to the caller.
QString passwordsDifferText(bool fa) {
  return fa ? QStringLiteral("گذرواژه‌ها یکسان نیستند") : QStringLiteral("Passwords don't match");
}

}  // namespace qiv
