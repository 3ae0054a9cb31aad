#include "core/monitoring/error_scrubber.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace qiv {
namespace {

using RE = QRegularExpression;

// The app's own Persian words for a password: "گذرواژه" with its ezafe,
// suffix or kind ("گذرواژهٔ موقت", "گذرواژهٔ تازه"), and "رمز عبور", "رمز موقت".
QString faPasswordWord() {
  return QStringLiteral(
      R"((?:گذرواژه(?:\x{0654}|\x{200C}?(?:ی|ها))?(?:\s+(?:موقت|تازه|جدید|فعلی))?|رمز(?:\s+(?:عبور|موقت))?))");
}
// What else stands between a secret's word and its value in a sentence
// that says it "is" the value ("Your temporary password is …", "گذرواژهٔ
// موقت شما … است"), as an alternative of the group of what stands between.
QString isValue() { return QStringLiteral(R"(|\s+(?i:is|was)\s+["']?|\s+شما\s+)"); }

struct Patterns {
  // An address with a scheme and a query string: the query goes, scheme, host
  // and path stay (signed storage links and tokens travel in queries).
  RE urlQuery{QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)\?[^\s#"'<>]*)")};
  RE querySecret{
      QStringLiteral(R"(([?&;](?:api[_-]?key|token|access_token|refresh_token|key|secret|password)=)[^&\s]+)"),
      RE::CaseInsensitiveOption};
  RE bearer{QStringLiteral(R"(\b(Bearer\s+)[A-Za-z0-9_\-.=]{8,})"), RE::CaseInsensitiveOption};
  RE jwt{QStringLiteral(R"(\beyJ[A-Za-z0-9_\-]{6,}\.[A-Za-z0-9_\-]{6,}(?:\.[A-Za-z0-9_\-]+)?)")};
  // A patient's phone link carries its token in the path.
  RE linkToken{QStringLiteral(R"((/interview-link/)[A-Za-z0-9_\-]+)")};
  // A stored hash of a PIN, an exit code or a password: what an offline
  // search starts from.
  RE storedHash{
      QStringLiteral(R"((?:pbkdf2-sha256\$\d+|\$argon2(?:id|i|d)\$[^\s$]*(?:\$[^\s$]*)?)\$[^\s$"',;]+\$[^\s"',;]+)")};
  RE email{QStringLiteral(R"(([A-Za-z0-9._%+\-]{1,2})[A-Za-z0-9._%+\-]*(@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}))")};
  // A home folder where a path begins (a folder named "home" deeper in a
  // path holds no user's name).
  RE unixHome{QStringLiteral(R"((^|[\s"'(=:,]|file://)(/(?:Users|home)/)[^/\s\\]+)")};
  RE windowsUser{QStringLiteral(R"(([A-Za-z]:\\Users\\)[^\\]+)"), RE::CaseInsensitiveOption};
  RE phone{QStringLiteral(R"((?<![A-Za-z0-9._\-/:(])\(?\+?\d[\d\s\-()]{5,}\d\)?(?![A-Za-z0-9._\-/:]))")};
  RE uuid{QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")};
  RE uniqueKey{QStringLiteral(R"(Key \([^()]*\)=\()")};
  // A header-like secret: its whole value to the end of the line (a cookie
  // holds several pairs, an authorization a scheme and its credentials).
  RE headerSecret{
      QStringLiteral(R"(\b((?:set-|proxy-)?(?:cookie|authorization))(["']?\s*[:=]\s*)(?:"[^"]*"|[^\r\n"]*))"),
      RE::CaseInsensitiveOption};
  // key=value, key: value, "key": "value", however the key is spelt around a
  // secret word (api_key, X-Api-Key, apikey, db.password, refresh_token);
  // a unique violation's "duplicate key: Key (column)" names no secret.
  RE keyValueSecret{
      QStringLiteral(
          R"((?<![A-Za-z0-9])((?:[A-Za-z0-9]+[_\-.])*(?:api[_\-]?key|key|passw(?:or)?d|pwd|pass|secret|)"
          R"(token|credentials?|session|auth|pin|otp|exit[_\-\s]?code)s?(?:[_\-.][A-Za-z0-9]+)*)(["']?\s*[:=]\s*))"
          R"((?!Key \()(?:"(?:[^"\\]|\\.)*"|'[^']*'|(?:Bearer|Basic)\s+[^\s,;&}\]]+|[^\s,;&}\]"']+))"),
      RE::CaseInsensitiveOption};
  // The same for a log line, whose own words ("cipher key: created",
  // "session: restored", "auth: signed in") say what happened: a key only
  // with its kind joined to it (api_key, X-Api-Key, private.key), and no
  // session or auth word.
  RE keyValueSecretInLog{
      QStringLiteral(
          R"((?<![A-Za-z0-9])((?:(?:[A-Za-z0-9]+[_\-.])*(?:api[_\-]?key|passw(?:or)?d|pwd|pass|secret|token|)"
          R"(credentials?|pin|otp|exit[_\-\s]?code)|(?:[A-Za-z0-9]+[_\-.])+key)s?(?:[_\-.][A-Za-z0-9]+)*))"
          R"((["']?\s*[:=]\s*)(?:"(?:[^"\\]|\\.)*"|'[^']*'|(?:Bearer|Basic)\s+[^\s,;&}\]]+|[^\s,;&}\]"']+))"),
      RE::CaseInsensitiveOption};
  // A password written bare may hold spaces (a passphrase): its value runs
  // over words to the next key, a separator or the line's end (one masked
  // already is left as it is, and so are the words after it).
  RE passwordSecret{
      QStringLiteral(R"((?<![A-Za-z0-9])((?:[A-Za-z0-9]+[_\-.])*(?:passw(?:or)?d|pwd|pass(?:[_\-\s]?phrase)?|secret)s?)"
                     R"((?:[_\-.][A-Za-z0-9]+)*|)") +
          faPasswordWord() +
          QStringLiteral(R"()(\s*[:=]\s*)(?![\s"'<])[^\r\n,;&}\]"']+?)"
                         R"((?=\s+[A-Za-z0-9_\-.]+["']?\s*[:=]|\s*[,;&}\]"'\r\n]|\s*$))"),
      RE::CaseInsensitiveOption};
  // A one-time code, PIN or exit code after its word, with or without a
  // colon or quotes ("Your code: 522427", {"code":"522427"}, "کد ورود:
  // 522427", "pin 2468", "exit code 246810", "Your verification code is
  // 482913", "کد تأیید شما ۴۸۲۹۱۳ است"): four digits or more, so that a
  // status code stays. A few words may stand between the word and the
  // digits, or anything up to a colon on the same line ("SMS code for
  // <phone> (reset): 482913", the local backend's console line).
  RE codeValue{QStringLiteral(R"((?<![A-Za-z0-9])((?:pass)?code|pin|otp|کد|رمز)s?)"
                              R"(((?:["']?\s*[:=]\s*["']?|\s+(?:is|was|شما|(?:[^\s\d:=]+\s+){0,2}))\s*)\d{4,})"),
               RE::CaseInsensitiveOption};
  RE codeAfterColon{
      QStringLiteral(R"((?<![A-Za-z0-9])((?:pass)?code|pin|otp|کد|رمز)(?![A-Za-z])([^\r\n:]{0,48}:\s*)\d{4,})"),
      RE::CaseInsensitiveOption};
  // A code alone in parentheses, as a message shows it: "(482913)".
  RE parenthesizedCode{QStringLiteral(R"(\((?:\d{6}|\d{4}-\d{4})\))")};
  // An invitation's code and a sign-up's mobile ticket, named.
  RE namedToken{QStringLiteral(R"((?<![A-Za-z0-9])(invit(?:e|ation)[_\-\s]?codes?|(?:mobile[_\-\s]?)?tickets?))"
                               R"((["']?\s*[:=]?\s*["']?)[A-Za-z0-9][A-Za-z0-9\-]{5,})"),
                RE::CaseInsensitiveOption};
  // An invitation's code after its word alone ("invitation K8XAYDBC", "کد
  // دعوت K8XAYDBC"): the code as it is minted, in capitals and digits, so
  // that "invitation accepted" stays.
  RE invitationCode{
      QStringLiteral(R"((?<![A-Za-z0-9])((?i:invit(?:e|ation)s?(?:[_\-\s]?codes?)?)|دعوت(?:\x{200C}?نامه)?))"
                     R"((\s*[:=]?\s*["']?)") +
      isValue() + QStringLiteral(R"()[0-9A-Z][0-9A-Z\-]{5,}(?![A-Za-z0-9]))")};
  // A password, secret or token after its word with no sign between
  // ("temp_password Xk29LmQp77aa", "device secret <40 characters>", "رمز
  // موقت ..."): only a value shaped as one (eight characters or more, with
  // a digit and a letter, a capital inside a word, or twenty of the URL-safe
  // alphabet), so that "password changed" and "token refreshed" stay.
  RE wordSecret{
      QStringLiteral(R"((?<![A-Za-z0-9])((?i:passw(?:or)?ds?|pwds?|pass[_\-\s]?phrases?|secrets?|tokens?)|)") +
      faPasswordWord() + QStringLiteral(R"()(\s*[:=]?\s*["']?)") + isValue() +
      QStringLiteral(
          R"()(?=[A-Za-z0-9_\-+/=.~]{8,})(?:(?=[A-Za-z0-9_\-+/=.~]*\d)(?=[A-Za-z0-9_\-+/=.~]*[A-Za-z]))"
          R"(|(?=[A-Za-z0-9_\-+/=.~]*[a-z][A-Za-z0-9_\-+/=.~]*[A-Z])|(?=[A-Za-z0-9_\-]{20,}))[A-Za-z0-9_\-+/=.~]+)")};
  // A code after "with" ("verify failed for <mobile> with 482913", "با
  // 482913"): four to eight digits that no English word of a count follows
  // (a Persian sentence puts its verb after them).
  RE codeAfterWith{QStringLiteral(R"((?<![A-Za-z0-9])((?i:with)|با)(\s+)\d{4,8}(?![\d.,])(?!\s*[A-Za-z]))")};
  // A mobile of the country whatever stands around it or between its
  // digits: "09121234567:", "mobile:0912.123.4567", "+98-912-123-4567.".
  RE mobile{QStringLiteral(
      R"((?<![A-Za-z0-9])(?:(?:\+|00)98[\s\-.()]{0,2}(?:0[\s\-.()]{0,2})?|(\()?0)9(?:[\s\-.()]{0,2}\d){9}(?(1)\)?)(?![0-9]))")};
  // A national id after its word ("national id: ...", "کد ملی ..."), and a
  // recovery code (two groups of four digits).
  RE nationalIdNamed{
      QStringLiteral(R"((national[_\-\s]?(?:id|code|number|no)|(?:کد|شماره)\s*ملی)(["']?\s*[:=]?\s*)\d[\d\-]{8,10}\d)"),
      RE::CaseInsensitiveOption};
  RE recoveryCode{QStringLiteral(R"((?<![\d\-])\d{4}-\d{4}(?![\d\-]))")};
  // A recovery code after its word, in its two groups whatever stands
  // between them ("recovery code: 4821 0937", "کد بازیابی شما ۴۸۲۱ ۰۹۳۷ است").
  RE recoveryCodeNamed{QStringLiteral(R"((?<![A-Za-z0-9])((?i:recovery[_\-\s]?codes?)|کد(?:\x{200C}?های)?\s+بازیابی))"
                                      R"((\s*[:=]?\s*["']?)") +
                       isValue() + QStringLiteral(R"()\d{4}(?:[\s\-\x{2013}]{0,3}\d{4})?(?!\d))")};
  // Ten digits, bare or as 3-6-1: a national id when its check digit holds.
  RE tenDigits{QStringLiteral(R"((?<![\d\-A-Za-z])(\d{3})-?(\d{6})-?(\d)(?![\d\-A-Za-z]))")};
  // An Iranian mobile number written without its leading 0, or with the
  // country's code but no "+".
  RE bareMobile{QStringLiteral(R"((?<![A-Za-z0-9._\-/:])(?:98)?9\d{9}(?![A-Za-z0-9._\-/:]))")};
  RE wholeEmail{QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})")};
  // A statement and all that follows it on the line: its literals are rows.
  RE sqlStatement{
      QStringLiteral(R"(\b(?:INSERT\s+(?:OR\s+\w+\s+)?INTO|REPLACE\s+INTO|UPDATE\s+\S+\s+SET|DELETE\s+FROM|)"
                     R"(SELECT\s.*?\bFROM|WITH\s+(?:RECURSIVE\s+)?\w+\s+AS\s*\(|VALUES\s*\().*)"),
      RE::CaseInsensitiveOption};
  // SQLite names the text it stumbled on.
  RE sqlNear{QStringLiteral(R"(\bnear\s+"[^"]*")"), RE::CaseInsensitiveOption};

  Patterns() {
    for (RE* re : {&urlQuery,
                   &querySecret,
                   &bearer,
                   &jwt,
                   &linkToken,
                   &storedHash,
                   &email,
                   &unixHome,
                   &windowsUser,
                   &phone,
                   &uuid,
                   &uniqueKey,
                   &headerSecret,
                   &keyValueSecret,
                   &passwordSecret,
                   &codeValue,
                   &nationalIdNamed,
                   &recoveryCode,
                   &recoveryCodeNamed,
                   &tenDigits,
                   &bareMobile,
                   &wholeEmail,
                   &sqlStatement,
                   &sqlNear,
                   &codeAfterColon,
                   &parenthesizedCode,
                   &namedToken,
                   &keyValueSecretInLog,
                   &invitationCode,
                   &wordSecret,
                   &codeAfterWith,
                   &mobile})
      re->optimize();
  }
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

QString withoutSecrets(QString text) {
  const Patterns& p = patterns();
  text.replace(p.urlQuery, QStringLiteral("\\1"));
  text.replace(p.querySecret, QStringLiteral("\\1<secret>"));
  text.replace(p.bearer, QStringLiteral("\\1<token>"));
  text.replace(p.jwt, QStringLiteral("<token>"));
  text.replace(p.linkToken, QStringLiteral("\\1<token>"));
  text.replace(p.storedHash, QStringLiteral("<secret>"));
  // Every secret named by its key or its word, the same in a log line, a
  // crash report and a support request.
  text.replace(p.headerSecret, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.passwordSecret, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.keyValueSecretInLog, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.namedToken, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.invitationCode, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.wordSecret, QStringLiteral("\\1\\2<secret>"));
  // A recovery code whole, before a code's word takes its first half.
  text.replace(p.recoveryCodeNamed, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.recoveryCode, QStringLiteral("<secret>"));
  text.replace(p.parenthesizedCode, QStringLiteral("(<secret>)"));
  text.replace(p.codeAfterColon, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.codeValue, QStringLiteral("\\1\\2<secret>"));
  // A mobile before the code after "with": the code's word is then the one before it.
  text.replace(p.mobile, QStringLiteral("<phone>"));
  // A mobile without its 0 (as "9121234567" or "989121234567") is the
  // app's own form of a number too: a log line holds it as often as a request.
  text.replace(p.bareMobile, QStringLiteral("<phone>"));
  text.replace(p.codeAfterWith, QStringLiteral("\\1\\2<secret>"));
  return text;
}

// The Iranian national id's check: the first nine digits weighted 10 down
// to 2, their sum's remainder by 11 below 2 is the last digit, else 11
// less it. A count of ten digits passes once in eleven, and goes too.
bool nationalIdHolds(const QString& digits) {
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (digits[i].unicode() - u'0') * (10 - i);
  const int rest = sum % 11;
  return digits[9].unicode() - u'0' == (rest < 2 ? rest : 11 - rest);
}

QString withoutNationalIds(const QString& text) {
  QString out;
  qsizetype from = 0;
  for (auto it = patterns().tenDigits.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (!nationalIdHolds(m.captured(1) + m.captured(2) + m.captured(3))) continue;
    out += QStringView(text).mid(from, m.capturedStart() - from);
    out += QStringLiteral("<id>");
    from = m.capturedEnd();
  }
  if (from == 0) return text;
  out += QStringView(text).mid(from);
  return out;
}

}  // namespace

QString ErrorScrubber::withoutSqlValues(const QString& input) {
  QString text = input;
  static const QString params = QStringLiteral(", parameters: ");
  if (auto i = text.indexOf(params); i >= 0) text = text.left(i + params.size()) + QStringLiteral("<removed>");
  static const QString failingRow = QStringLiteral("Failing row contains (");
  if (auto i = text.indexOf(failingRow); i >= 0) text = text.left(i + failingRow.size()) + QStringLiteral("<removed>)");
  if (auto m = patterns().uniqueKey.match(text); m.hasMatch())
    text = text.left(m.capturedEnd()) + QStringLiteral("<removed>)");
  return text;
}

QString ErrorScrubber::normalizeDigits(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x06F0 && u <= 0x06F9) out += QChar(u'0' + (u - 0x06F0));
    else if (u >= 0x0660 && u <= 0x0669) out += QChar(u'0' + (u - 0x0660));
    else out += c;
  }
  return out;
}

QString ErrorScrubber::maskEmails(const QString& text) {
  QString out = text;
  out.replace(patterns().email, QStringLiteral("\\1***\\2"));
  return out;
}

QString ErrorScrubber::withoutUserFolders(const QString& text) {
  QString out = text;
  // The user's own home, wherever it lies, reads "~".
  const QString home = QDir::cleanPath(QDir::homePath());
  if (home.size() > 1) {
    const auto endsName = [&out](qsizetype at) {
      return at == out.size() || out[at] == u'/' || out[at] == u'\\' || out[at].isSpace() || out[at] == u'"' ||
             out[at] == u'\'' || out[at] == u')';
    };
    for (qsizetype at = out.indexOf(home); at >= 0; at = out.indexOf(home, at + 1))
      if (endsName(at + home.size())) out.replace(at, home.size(), QStringLiteral("~"));
  }
  out.replace(patterns().unixHome, QStringLiteral("\\1\\2<user>"));
  out.replace(patterns().windowsUser, QStringLiteral("\\1<user>"));
  return out;
}

QString ErrorScrubber::scrub(const QString& input) {
  if (input.isEmpty()) return input.isNull() ? QStringLiteral("") : input;
  const Patterns& p = patterns();
  QString text = withoutSecrets(normalizeDigits(withoutSqlValues(input)));
  text = withoutUserFolders(maskEmails(text));
  // A bare run of digits is a count (bytes, milliseconds, rows) unless it
  // begins as a phone number is dialled, with 0; a number written with "+"
  // or broken by spaces, dashes or parentheses is a phone number.
  QString out;
  qsizetype from = 0;
  for (auto it = p.phone.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString found = m.captured();
    // A count in parentheses, "(1048576 bytes)", is as bare as one without.
    QStringView digits(found);
    if (digits.startsWith(u'(')) digits = digits.mid(1);
    if (digits.endsWith(u')')) digits.chop(1);
    const bool bare = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    if (bare && !digits.startsWith(u'0')) continue;
    out += QStringView(text).mid(from, m.capturedStart() - from);
    out += QStringLiteral("<phone>");
    from = m.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}

QString ErrorScrubber::scrubForSupport(const QString& input) {
  if (input.isEmpty()) return input.isNull() ? QStringLiteral("") : input;
  const Patterns& p = patterns();
  QString text = normalizeDigits(input);
  text.replace(p.sqlStatement, QStringLiteral("<sql>"));
  text.replace(p.sqlNear, QStringLiteral("near <removed>"));
  // Secrets go as in every scrub (below); first what only a person outside
  // the clinic must not read: national ids, whole addresses and numbers.
  text.replace(p.nationalIdNamed, QStringLiteral("\\1\\2<id>"));
  text = withoutNationalIds(text);
  text.replace(p.bareMobile, QStringLiteral("<phone>"));
  text.replace(p.wholeEmail, QStringLiteral("<email>"));
  // Every key-value secret, whatever its word.
  text.replace(p.headerSecret, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.passwordSecret, QStringLiteral("\\1\\2<secret>"));
  text.replace(p.keyValueSecret, QStringLiteral("\\1\\2<secret>"));
  return scrub(text);
}

QString ErrorScrubber::withoutIds(const QString& text) {
  QString out = text;
  out.replace(patterns().uuid, QStringLiteral("<id>"));
  return out;
}

QString ErrorScrubber::scrubRoute(const QString& text) {
  if (text.isEmpty()) return text.isNull() ? QStringLiteral("") : text;
  return withoutIds(scrub(text));
}

Json ErrorScrubber::scrubMap(const Json& map) {
  Json out = Json::object();
  if (!map.is_object()) return out;
  for (auto it = map.begin(); it != map.end(); ++it) {
    out[it.key()] = it->is_string() ? Json(scrub(QString::fromStdString(it->get<std::string>()))) : *it;
  }
  return out;
}

}  // namespace qiv
