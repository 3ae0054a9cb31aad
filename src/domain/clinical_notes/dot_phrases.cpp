/*
 * Expands short typed tokens such as ".exam" into full note text. The built-in phrases are laid
 * down first and the clinic's macros are merged over them under normalised tokens. The resulting
 * map is handed to expand, which builds one pattern from its tokens and rewrites the text in a
 * single pass. The phrase map is a plain list searched linearly, so insertion order survives the
 * merge.
 */
#include "domain/clinical_notes/dot_phrases.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {

// The linear search keeps tokens unique, and a replaced phrase holds its old position. Matching is
// exact, so callers settle the case of a token first.
void PhraseMap::set(const QString& token, const QString& text) {
  for (auto& entry : entries_) {
    if (entry.first == token) {
      entry.second = text;
      return;
    }
  }
  entries_.append({token, text});
}

// An unknown token gives an empty string, the same as a token stored with empty text; contains
// tells the two apart.
QString PhraseMap::value(const QString& token) const {
  for (const auto& entry : entries_)
    if (entry.first == token) return entry.second;
  return {};
}

bool PhraseMap::contains(const QString& token) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == token; });
}

QString normalizeDotPhraseToken(const QString& raw) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression leadingDots(QStringLiteral("^\\.+"));
  QString token = raw.trimmed().toLower();
  // White space goes before the dots: ". .BW" becomes "..bw" and then ".bw". In the other order
  // the inner dot would survive and the result would be "..bw".
  token.remove(spaces);
  if (token.isEmpty()) return {};
  token.remove(leadingDots);
  if (token.isEmpty()) return {};
  return QLatin1Char('.') + token;
}

PhraseMap builtInDotPhrases(bool fa) {
  PhraseMap map;
  const auto add = [&](const char* token, const char16_t* en, const char16_t* persian) {
    map.set(QString::fromLatin1(token), QString::fromUtf16(fa ? persian : en));
  };
  add(".exam", u"Comprehensive oral examination completed; findings charted.",
      u"معاینهٔ کامل دهان و دندان انجام شد؛ یافته‌ها ثبت شد.");
  add(".bw", u"Bitewing radiographs taken and reviewed.",
      u"رادیوگرافی بایت‌وینگ گرفته و بررسی شد.");
  add(".pano", u"Panoramic radiograph taken and reviewed.", u"رادیوگرافی پانورامیک گرفته و بررسی شد.");
  add(".prophy", u"Adult prophylaxis (scaling and polishing) completed; oral hygiene instructions given.",
      u"جرم‌گیری و پولیش بزرگسال به‌طور کامل انجام شد؛ آموزش بهداشت دهان و دندان ارائه شد.");
  add(".postop", u"Post-operative instructions given verbally and in writing; patient tolerated the procedure well.",
      u"دستورهای پس از درمان به‌صورت شفاهی و کتبی ارائه شد؛ بیمار درمان را به‌خوبی تحمل کرد.");
  return map;
}

PhraseMap mergeDotPhraseMacros(const PhraseMap& defaults, const QList<DotPhraseMacro>& macros) {
  PhraseMap map = defaults;
  for (const DotPhraseMacro& macro : macros) {
    const QString token = normalizeDotPhraseToken(macro.token);
    if (token.isEmpty() || macro.expansion.trimmed().isEmpty()) continue;
    // Later macros overwrite earlier ones here, which is what makes the end of the list win. The
    // expansion is stored as written; trimming served only to test for blank text.
    map.set(token, macro.expansion);
  }
  return map;
}

QString DotPhrases::expand(const QString& text, const PhraseMap& phrases) {
  if (text.isEmpty()) return text;
  // Keys are lowered so that a match in any case can be looked up. Tokens that differ only in case
  // collapse into one, and the last text wins. An empty token is left out because it would match
  // between characters and insert its text there.
  PhraseMap lower;
  for (const auto& [token, expansion] : phrases.entries())
    if (!token.isEmpty()) lower.set(token.toLower(), expansion);
  if (lower.size() == 0) return text;

  QStringList keys;
  for (const auto& entry : lower.entries()) keys.append(entry.first);
  // The pattern takes the first alternative that fits, so longer tokens must come first. With ".a"
  // and ".a-b", the text ".a-b" would otherwise match ".a", since "-" does not count as part of a
  // word.
  std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QStringList alternatives;
  // Escaping makes the leading dot literal; unescaped it would match any character.
  for (const QString& key : keys) alternatives.append(QRegularExpression::escape(key));
  // Letters, marks, digits, "_" and the zero-width non-joiner glue a token to a word.
  const QString word = QStringLiteral("\\p{L}\\p{M}\\p{N}_\\x{200C}");
  // A dot blocks a match only in front of the token. "Done .exam." expands and keeps its full
  // stop, while "..exam" and "x.exam" stay as typed.
  const QRegularExpression pattern(
      QStringLiteral("(?<![") + word + QStringLiteral(".])(?:") + alternatives.join(u'|') + QStringLiteral(")(?![") +
          word + QStringLiteral("])"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);

  QString out;
  qsizetype last = 0;
  auto it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    const QString matched = m.captured();
    const QString key = matched.toLower();
    // Case-insensitive matching can pair characters that toLower does not map to the key. Such a
    // match is kept as typed rather than replaced by nothing.
    out += lower.contains(key) ? lower.value(key) : matched;
    last = m.capturedEnd();
  }
  // Copies what follows the last match, or the whole text when there was none.
  out += QStringView(text).mid(last);
  return out;
}

}  // namespace qiv
