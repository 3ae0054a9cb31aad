#include "domain/auth/voze_sign_up_rules.h"

#include "core/utils/digits.h"
#include "domain/auth/persian_password_guesses.h"

#include <QRegularExpression>
#include <cmath>
#include <mutex>

#include <pwquality.h>

namespace qiv {
namespace {

const char kLegalOrigin[] = "https://qivdesk.app";

QString errorCodeOf(const Json& details) {
  if (!details.is_object()) return {};
  const auto it = details.find("error");
  if (it == details.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

std::optional<QString> normalizeVozeMobile(const std::optional<QString>& text) {
  // Compiled once: built on each call, the pattern's compile was most of a
  // number's normalizing, and an import normalizes every phone of its file.
  static const QRegularExpression separators(QStringLiteral("[\\s\\-().]"));
  QString cleaned = storedPhone(text).value_or(QString());
  cleaned.remove(separators);
  static const QRegularExpression shape(QStringLiteral("^(?:(?:\\+98|0098|98)0?|0)?(9\\d{9})$"));
  const auto m = shape.match(cleaned);
  if (!m.hasMatch()) return std::nullopt;
  return QLatin1Char('0') + m.captured(1);
}

QString vozeMobileOrTyped(const QString& text) { return normalizeVozeMobile(text).value_or(text.trimmed()); }

QString normalizeVozeUsername(const QString& text) { return text.trimmed().toLower(); }

bool validVozeUsername(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^[a-z0-9._-]{3,40}$"));
  return shape.match(normalizeVozeUsername(text)).hasMatch();
}

namespace {

// The least score of libpwquality's that the rule takes: below it are a
// word with its digits counted up ("iran1234") and a common password with
// its letters swapped for look-alikes ("P@ssw0rd"), which the library's
// dictionary check lets through.
constexpr int kLeastPasswordScore = 40;

// libpwquality's score of a password, with cracklib's dictionary (common and
// dictionary words, their reversals and usual changes, keyboard runs,
// repeats, straight runs): below 0 when one of its checks refuses it.
int qualityScore(const QString& text) {
  // cracklib reads its dictionary through shared state: one check at a time.
  static std::mutex checking;
  const std::lock_guard lock(checking);
  static pwquality_settings_t* const settings = [] {
    pwquality_settings_t* s = pwquality_default_settings();
    // The library counts bytes, and scores a password by how far it goes
    // past this length: the rule's own length in characters, checked before,
    // is at least as many bytes. No classes of characters are asked for. The
    // system's pwquality.conf is not read, so the rule is the same on every machine.
    pwquality_set_int_value(s, PWQ_SETTING_MIN_LENGTH, kMinPasswordLength);
    return s;
  }();
  void* detail = nullptr;
  const QByteArray bytes = text.toUtf8();
  return pwquality_check(settings, bytes.constData(), nullptr, nullptr, &detail);
}

// Whether a guesser tries the password early, as libpwquality judges it.
bool guessable(const QString& folded) { return qualityScore(folded) < kLeastPasswordScore; }

// Whether the keys of a text typed with the Persian layout on are an English
// word or run as the library's checks refuse one ("حشسسصخقی" is "password",
// "ضصثقفغعه" the top row); not by its score, which counts bytes: the keys are
// half the bytes of the Persian letters, and would score below the Persian
// words the rule takes. The keys of the commonest Persian pairs of letters
// are neighbours in ASCII ("ال" is "hg", "نت" "kj"), which cracklib counts
// as the steps of a run ("abcd") and refuses past three and a tenth of the
// length: it would refuse passphrases of common Persian words. Keys with
// more than three such steps are no word or row of keys, and go unchecked.
bool keysRefused(const QString& keys) {
  const QByteArray bytes = keys.toUtf8().toLower();
  int steps = 0;
  for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i + 1] == bytes[i] + 1 || bytes[i + 1] == bytes[i] - 1) ++steps;
  return steps <= 3 && qualityScore(keys) < 0;
}

// A name as a guesser types it: letters and digits only (no spaces, marks,
// joiners or punctuation), case folded, Latin digits, the Arabic forms of
// yeh and kaf as the Persian ones.
QString guessForm(const QString& text) {
  QString out;
  for (const QChar c : latinDigits(text).toCaseFolded()) {
    if (!c.isLetterOrNumber()) continue;
    if (c == QChar(0x064A) || c == QChar(0x0649)) out.append(QChar(0x06CC));
    else if (c == QChar(0x0643)) out.append(QChar(0x06A9));
    else out.append(c);
  }
  return out;
}

// The most digits a guesser adds to a name ("2024", "1403", "123456").
constexpr qsizetype kDigitsBesideAName = 6;

// The names of one of the owner's texts a guesser tries: the text whole,
// and each word of three or more letters in it.
QStringList namesIn(const QString& text) {
  static const QRegularExpression between(QStringLiteral("[\\s\\p{P}\\p{S}\\x{200C}\\x{200D}]+"));
  QStringList names;
  const QString whole = guessForm(text);
  if (whole.size() >= 3) names.append(whole);
  for (const QString& word : text.split(between, Qt::SkipEmptyParts))
    if (const QString folded = guessForm(word); folded.size() >= 3 && !folded.front().isDigit()) names.append(folded);
  return names;
}

// The text without the digits at its two ends.
QString withoutEndDigits(const QString& text) {
  qsizetype from = 0, to = text.size();
  while (from < to && text[from].isDigit()) ++from;
  while (to > from && text[to - 1].isDigit()) --to;
  return text.mid(from, to - from);
}

// The forms a guesser meets a password in, each as a guesser types it: as
// typed, and as its keys give it with the other keyboard layout on (a
// Persian word typed with the US layout on, an English one with the Persian).
QStringList guessForms(const QString& password) {
  QStringList forms;
  for (const QString& text : {password, onPersianKeys(password), onUsKeys(password)})
    if (const QString form = guessForm(text); !forms.contains(form)) forms.append(form);
  return forms;
}

// How a password's letters meet a name's: the same, or a Persian name
// written in Latin letters ("kazemi" for "کاظمی").
enum class NameMatch { same, inLatin };

// Whether one of the password's forms is one of the names, alone or with a
// few digits before or after it.
bool isOneOf(const QStringList& forms, const QStringList& names, NameMatch match) {
  for (const QString& typed : forms) {
    const QString core = withoutEndDigits(typed);
    if (core.isEmpty()) continue;
    // A name that ends in digits of its own ("sara84") is met with those and a few more.
    for (const QString& name : names) {
      const QString nameCore = withoutEndDigits(name);
      const bool met = match == NameMatch::same ? core == nameCore : spellsInLatin(core, nameCore);
      if (met && typed.size() - core.size() <= kDigitsBesideAName + (name.size() - nameCore.size())) return true;
    }
  }
  return false;
}

bool isOneOf(const QStringList& forms, const QStringList& names) {
  return isOneOf(forms, names, NameMatch::same) || isOneOf(forms, names, NameMatch::inLatin);
}

// Which of the owner's names or the mobile the password is, if any.
std::optional<VozePasswordProblem> ownersOwn(const QStringList& forms, const VozePasswordOwner& owner) {
  const QString& typed = forms.front();
  using P = VozePasswordProblem;
  // A name as it is written is told before another written in Latin
  // letters: "sara.ahmadi" is the user name, though "سارا احمدی" too.
  for (const NameMatch match : {NameMatch::same, NameMatch::inLatin})
    for (const auto& [text, problem] :
         {std::pair{&owner.clinicName, P::clinicName}, std::pair{&owner.personName, P::personName},
          std::pair{&owner.username, P::username}})
      if (isOneOf(forms, namesIn(*text), match)) return problem;
  // The mobile's ten digits after its leading 0, in any of its written forms
  // (0912…, +98912…, 0098912…), with a few digits beside them.
  if (const auto mobile = normalizeVozeMobile(owner.mobile)) {
    const QString digits = mobile->mid(1);
    const qsizetype at = typed.indexOf(digits);
    if (at >= 0) {
      QString rest = typed;
      rest.remove(at, digits.size());
      bool allDigits = true;
      for (const QChar c : rest) allDigits = allDigits && c.isDigit();
      if (allDigits && rest.size() <= kDigitsBesideAName) return P::mobile;
    }
  }
  return std::nullopt;
}

constexpr std::pair<VozePasswordProblem, const char*> kPasswordProblemCodes[] = {
    {VozePasswordProblem::tooShort, "too_short"},
    {VozePasswordProblem::tooLong, "too_long"},
    {VozePasswordProblem::easyToGuess, "easy_to_guess"},
    {VozePasswordProblem::clinicName, "clinic_name"},
    {VozePasswordProblem::personName, "person_name"},
    {VozePasswordProblem::username, "username"},
    {VozePasswordProblem::mobile, "mobile"},
};

}  // namespace

std::optional<VozePasswordProblem> vozePasswordProblem(const QString& password, const VozePasswordOwner& owner) {
  if (password.size() < kMinPasswordLength) return VozePasswordProblem::tooShort;
  if (password.toUtf8().size() > kMaxPasswordBytes) return VozePasswordProblem::tooLong;
  const QStringList forms = guessForms(password);
  if (const auto own = ownersOwn(forms, owner)) return own;
  if (isOneOf(forms, persianFirstGuesses())) return VozePasswordProblem::easyToGuess;
  // Persian digits are the same keys to a guesser: "۱۲۳۴۵۶۷۸" is "12345678".
  const QString typed = latinDigits(password);
  if (guessable(typed)) return VozePasswordProblem::easyToGuess;
  if (const QString keys = onUsKeys(typed); keys != typed && keysRefused(keys)) return VozePasswordProblem::easyToGuess;
  return std::nullopt;
}

QString vozePasswordProblemCode(VozePasswordProblem problem) {
  for (const auto& [p, code] : kPasswordProblemCodes)
    if (p == problem) return QString::fromLatin1(code);
  return {};
}

std::optional<VozePasswordProblem> vozePasswordProblemOf(const Json& details) {
  if (!details.is_object()) return std::nullopt;
  const auto it = details.find("reason");
  if (it == details.end() || !it->is_string()) return std::nullopt;
  const std::string reason = it->get<std::string>();
  for (const auto& [p, code] : kPasswordProblemCodes)
    if (reason == code) return p;
  return std::nullopt;
}

std::optional<VozeNameProblem> vozeNameProblem(const QString& text) {
  const qsizetype n = text.trimmed().size();
  if (n < 2) return VozeNameProblem::tooShort;
  if (n > 120) return VozeNameProblem::tooLong;
  return std::nullopt;
}

VozeSignUpError vozeSignUpErrorOf(int status, const Json& details) {
  using E = VozeSignUpError;
  const QString code = errorCodeOf(details);
  if (code == u"username_taken") return E::usernameTaken;
  if (code == u"mobile_used") return E::mobileUsed;
  if (code == u"ip_24h" || code == u"ip_7d") return E::tooMany;
  if (code == u"signup_closed") return E::closed;
  if (code == u"mobile_unverified" || code == u"ticket_invalid") return E::mobileUnverified;
  if (code == u"invalid_username") return E::invalidUsername;
  if (code == u"weak_password") return E::weakPassword;
  if (code == u"invalid_name" || code == u"invalid_clinic_name") return E::invalidName;
  if (code == u"invalid_mobile") return E::invalidMobile;
  if (code == u"invalid_input") return E::invalidInput;
  if (code == u"invalid_or_expired") return E::inviteInvalid;
  if (code == u"too_many_attempts") return E::inviteTooManyAttempts;
  if (code == u"server_error") return E::unknown;
  if (status == 429) return E::tooMany;
  if (status == 409) return E::usernameTaken;
  return E::unknown;
}

Json vozeSignUpBody(const VozeSignUp& s) {
  Json body = Json::object();
  if (s.inviteCode) {
    body["invite_signup"] = true;
    body["invite_code"] = *s.inviteCode;
  } else {
    body["self_signup"] = true;
  }
  body["username"] = normalizeVozeUsername(s.username);
  body["password"] = s.password;
  body["display_name"] = s.displayName.trimmed();
  if (!s.inviteCode) body["name"] = s.clinicName.trimmed();
  body["contact_phone"] = vozeMobileOrTyped(s.contactPhone);
  if (!s.inviteCode) body["platform"] = "windows";
  if (s.mobileTicket) body["mobile_ticket"] = *s.mobileTicket;
  return body;
}

QString vozeLegalUrl(const QString& page, const QString& languageCode) {
  return QString::fromLatin1(kLegalOrigin) + QLatin1Char('/') +
         (languageCode == u"fa" ? QStringLiteral("fa") : QStringLiteral("en")) + QLatin1Char('/') +
         (page == u"privacy" ? QStringLiteral("privacy") : QStringLiteral("terms")) + QLatin1Char('/');
}

SmsCodeError smsCodeErrorOf(int status, const Json& details) {
  using E = SmsCodeError;
  const QString code = errorCodeOf(details);
  if (code == u"sms_off") return E::off;
  if (code == u"wait") return E::wait;
  if (code == u"number_limit" || code == u"ip_limit") return E::limit;
  if (code == u"try_limit") return E::tryLimit;
  if (code == u"mobile_used") return E::mobileUsed;
  if (code == u"invalid_mobile") return E::invalidMobile;
  if (code == u"code_wrong") return E::wrongCode;
  if (code == u"code_expired") return E::expiredCode;
  if (code == u"code_used") return E::usedCode;
  if (code == u"code_too_many") return E::tooManyTries;
  if (code == u"code_none") return E::noCode;
  if (code == u"username_required" || code == u"username_needed") return E::usernameNeeded;
  if (code == u"username_wrong" || code == u"username_mismatch") return E::usernameWrong;
  if (code == u"weak_password") return E::weakPassword;
  if (code == u"sms_failed") return E::sendFailed;
  if (code == u"code_busy" || code == u"server_error" || code == u"reset_failed") return E::unknown;
  if (status == 429) return E::limit;
  return E::unknown;
}

std::optional<int> smsRetryAfterOf(const Json& details) {
  if (!details.is_object()) return std::nullopt;
  const auto it = details.find("retry_after_sec");
  if (it == details.end() || !it->is_number()) return std::nullopt;
  const double seconds = it->get<double>();
  if (!(seconds > 0)) return std::nullopt;
  return static_cast<int>(std::ceil(seconds));
}

std::optional<QString> smsCodeDigits(const QString& text) {
  const QString cleaned = latinDigits(withoutInvisibleMarks(text));
  static const QRegularExpression typed(QStringLiteral("^[0-9\\s-]*$"));
  if (typed.match(cleaned).hasMatch()) {
    QString digits = cleaned;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (digits.size() == 6) return digits;
    return std::nullopt;
  }
  static const QRegularExpression runs(QStringLiteral("[0-9]+"));
  QStringList sixes;
  for (auto it = runs.globalMatch(cleaned); it.hasNext();) {
    const QString run = it.next().captured(0);
    if (run.size() == 6) sixes.append(run);
  }
  if (sixes.size() == 1) return sixes.first();
  return std::nullopt;
}

}  // namespace qiv
