/*
 * Turns free-text dose, frequency and duration into numbers and multiplies them into a quantity to
 * dispense. Frequency and duration are first compared with the preset labels, whose codes map to
 * fixed numbers. Other text goes through rxReadable, which brings digits and units to one
 * lower-case spelling, and is then tried against patterns, with number words and set phrases last.
 * Each reader answers none when nothing matches, and rxSuggestedQuantity then gives an empty
 * string.
 */
#include "domain/prescriptions/rx_sig.h"

#include "core/utils/digits.h"
#include "domain/prescriptions/drug_catalog.h"
#include "domain/prescriptions/rx_strength.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace qiv {

namespace {

// Callers keep the result in a function-local static, so a pattern is compiled once and shared by
// later calls.
QRegularExpression compiledSig(const QString& pattern) {
  QRegularExpression re(pattern);
  re.optimize();
  return re;
}

// The whole list is searched in one language before the other is tried, so a text that is a label
// of two presets resolves in the language `fa` names. Both sides are lower-cased for the
// comparison.
std::optional<QString> codeForLabel(const QList<SigPreset>& presets, const QString& label, bool fa) {
  const QString wanted = label.trimmed().toLower();
  if (wanted.isEmpty()) return std::nullopt;
  for (const bool language : {fa, !fa})
    for (const SigPreset& p : presets)
      if (p.label(language).toLower() == wanted) return p.code;
  return std::nullopt;
}

// A preset label in either language, matched exactly after trimming.
const SigPreset* presetLabelled(const QList<SigPreset>& presets, const QString& text) {
  const QString trimmed = text.trimmed();
  for (const SigPreset& p : presets)
    if (p.labelEn == trimmed || p.labelFa == trimmed) return &p;
  return nullptr;
}

// Testing a-z is enough for Latin letters because the text comes from rxReadable, which
// lower-cases it.
bool isLatinOrArabicLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= 0x0600 && u <= 0x06FF);
}

// Finds a number word that stands alone, with no letter touching it on either side. When an
// occurrence is part of a longer word the search moves on: in "bone pain, one tablet" the "one"
// inside "bone" is passed over and the second gives 1. If several words stand in the text, the
// order of the table decides, not their position.
std::optional<double> standingDoseWord(const QString& text) {
  static const std::pair<const char*, double> words[] = {{"half", 0.5}, {"one", 1},   {"two", 2}, {"three", 3},
                                                         {"four", 4},   {"نیم", 0.5}, {"یک", 1},  {"دو", 2},
                                                         {"سه", 3},     {"چهار", 4}};
  for (const auto& [word, value] : words) {
    const QString w = QString::fromUtf8(word);
    for (qsizetype at = text.indexOf(w); at >= 0; at = text.indexOf(w, at + 1)) {
      const qsizetype end = at + w.size();
      if ((at == 0 || !isLatinOrArabicLetter(text[at - 1])) &&
          (end >= text.size() || !isLatinOrArabicLetter(text[end])))
        return value;
    }
  }
  return std::nullopt;
}

// Works like standingDoseWord, with ASCII letters as the boundary. The boundary matters for the
// short codes: in "with food, bid" the "od" that ends "food" is rejected because a letter precedes
// it, and "bid" gives 2.
std::optional<int> standingFrequencyPhrase(const QString& text) {
  static const std::pair<const char*, int> phrases[] = {{"once daily", 1},
                                                        {"once a day", 1},
                                                        {"od", 1},
                                                        {"qd", 1},
                                                        {"at bedtime", 1},
                                                        {"nocte", 1},
                                                        {"twice daily", 2},
                                                        {"twice a day", 2},
                                                        {"bd", 2},
                                                        {"bid", 2},
                                                        {"three times daily", 3},
                                                        {"three times a day", 3},
                                                        {"tds", 3},
                                                        {"tid", 3},
                                                        {"four times daily", 4},
                                                        {"four times a day", 4},
                                                        {"qds", 4},
                                                        {"qid", 4}};
  const auto isAsciiLetter = [](QChar c) { return c.unicode() >= u'a' && c.unicode() <= u'z'; };
  for (const auto& [phrase, value] : phrases) {
    const QString p = QString::fromLatin1(phrase);
    for (qsizetype at = text.indexOf(p); at >= 0; at = text.indexOf(p, at + 1)) {
      const qsizetype end = at + p.size();
      if ((at == 0 || !isAsciiLetter(text[at - 1])) && (end >= text.size() || !isAsciiLetter(text[end]))) return value;
    }
  }
  return std::nullopt;
}

// The number, or the larger end of a range.
double upperOf(const QRegularExpressionMatch& m) {
  const double first = m.captured(1).toDouble();
  return m.hasCaptured(2) && !m.captured(2).isEmpty() ? std::max(first, m.captured(2).toDouble()) : first;
}

}  // namespace

std::optional<QString> sigCodeForLabel(const QString& label, bool fa) { return codeForLabel(sigPresets(), label, fa); }

std::optional<QString> durationCodeForLabel(const QString& label, bool fa) {
  return codeForLabel(durationPresets(), label, fa);
}

// The lookup is exact, so the code must be in lower case. The hourly codes hold 24 divided by
// their interval, for example 6 for "q4h".
std::optional<int> sigDosesPerDay(const QString& code) {
  static const QHash<QString, int> perDay{
      {QStringLiteral("od"), 1},   {QStringLiteral("bd"), 2},   {QStringLiteral("tds"), 3},
      {QStringLiteral("qds"), 4},  {QStringLiteral("q4h"), 6},  {QStringLiteral("q6h"), 4},
      {QStringLiteral("q8h"), 3},  {QStringLiteral("q12h"), 2}, {QStringLiteral("nocte"), 1},
      {QStringLiteral("stat"), 1}, {QStringLiteral("preop"), 1}};
  const auto it = perDay.find(code);
  return it == perDay.end() ? std::nullopt : std::optional(*it);
}

// A month counts 30 days here as in rxCourseDays, so a preset label and typed text give the same
// course.
std::optional<int> durationDays(const QString& code) {
  static const QHash<QString, int> days{
      {QStringLiteral("d3"), 3},   {QStringLiteral("d5"), 5},  {QStringLiteral("d7"), 7},  {QStringLiteral("d10"), 10},
      {QStringLiteral("d14"), 14}, {QStringLiteral("m1"), 30}, {QStringLiteral("once"), 1}};
  const auto it = days.find(code);
  return it == days.end() ? std::nullopt : std::optional(*it);
}

std::optional<RxDoseAmount> parseRxDose(const QString& text) {
  static const QRegularExpression ml =
      compiledSig(QStringLiteral("(\\d+(?:\\.\\d+)?)(?:\\s*[-–]\\s*(\\d+(?:\\.\\d+)?))?\\s*ml\\b"));
  static const QRegularExpression count =
      compiledSig(QStringLiteral("(\\d+(?:\\.\\d+)?)(?:\\s*[-–]\\s*(\\d+(?:\\.\\d+)?))?"));
  const QString s = rxReadable(text).trimmed();
  if (s.isEmpty()) return std::nullopt;
  // Millilitres are tried first, since the count pattern below would read "5 ml" as five units.
  if (const auto m = ml.match(s); m.hasMatch()) return RxDoseAmount{std::nullopt, upperOf(m)};
  // A mass is the strength, not a count of units.
  if (const auto strength = parseRxStrength(s); strength && strength->kind == RxStrengthKind::mass) return std::nullopt;
  // A digit anywhere in the text matches here, so number words are reached only by text without
  // digits. "1-2 tablets" gives 2.
  if (const auto m = count.match(s); m.hasMatch()) return RxDoseAmount{upperOf(m), std::nullopt};
  if (const auto word = standingDoseWord(s)) return RxDoseAmount{word, std::nullopt};
  return std::nullopt;
}

// Tries a preset label, then an interval in hours, then a number of times a day, then the set
// phrases; the first that matches decides.
std::optional<int> rxDosesPerDay(const QString& frequency) {
  static const QRegularExpression everyHours =
      compiledSig(QStringLiteral("(?:every|q)\\s*(\\d+)\\s*(?:h|hr|hrs|hour|hours)\\b|هر\\s*(\\d+)\\s*ساعت"));
  static const QRegularExpression timesADay = compiledSig(QStringLiteral(
      "(\\d+)\\s*(?:x|times)\\s*(?:a|per|/)?\\s*(?:day|daily)\\b|روزی\\s*(\\d+)\\s*(?:بار|عدد|نوبت)|(\\d+)\\s*بار\\s*در\\s*روز"));
  // A preset label settles the answer even when its code has no daily number: the result is then
  // none, and the patterns are not tried.
  if (const SigPreset* p = presetLabelled(sigPresets(), frequency)) return sigDosesPerDay(p->code);
  const QString s = rxReadable(frequency).trimmed();
  if (s.isEmpty()) return std::nullopt;
  if (const auto m = everyHours.match(s); m.hasMatch()) {
    const int hours = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt();
    // An interval beyond 24 hours is less than one dose a day, which a whole number cannot
    // express. Zero is refused here too, before it becomes the divisor below.
    if (hours < 1 || hours > 24) return std::nullopt;
    // Integer division rounded up: every 8 hours gives 31 / 8 = 3, and every 5 hours gives 28 / 5
    // = 5.
    return (24 + hours - 1) / hours;
  }
  if (const auto m = timesADay.match(s); m.hasMatch()) {
    // Each alternative of the pattern has its own group, so the one that is not empty holds the
    // number.
    for (int group = 1; group <= 3; ++group)
      if (!m.captured(group).isEmpty()) return m.captured(group).toInt();
  }
  return standingFrequencyPhrase(s);
}

// The unit that matched is known from its group: 2 for days, 3 for weeks, 4 for months. "2 weeks"
// gives 14 and "1 month" gives 30; days fall through to the plain number.
std::optional<int> rxCourseDays(const QString& duration) {
  static const QRegularExpression course =
      compiledSig(QStringLiteral("(\\d+)\\s*(?:(days?|d\\b|روز)|(weeks?|wks?\\b|هفته)|(months?|ماه))"));
  if (const SigPreset* p = presetLabelled(durationPresets(), duration)) return durationDays(p->code);
  const auto m = course.match(rxReadable(duration));
  if (!m.hasMatch()) return std::nullopt;
  const int n = m.captured(1).toInt();
  if (!m.captured(3).isEmpty()) return n * 7;
  if (!m.captured(4).isEmpty()) return n * 30;
  return n;
}

// Multiplies units per intake, intakes a day and days: "1-2 tablets" three times a day for 5 days
// gives 2 * 3 * 5 = 30. A dose in millilitres has no count and so gives an empty string.
QString rxSuggestedQuantity(const QString& dose, const QString& frequency, const QString& duration, bool fa) {
  const auto amount = parseRxDose(dose);
  const auto perDay = rxDosesPerDay(frequency);
  const auto days = rxCourseDays(duration);
  if (!amount || !amount->count || !perDay || !days) return {};
  // Half a tablet once a day for 5 days is 2.5 and becomes 3. The small subtraction keeps a
  // floating-point excess over a whole number from adding a unit.
  const double total = std::ceil(*amount->count * *perDay * *days - 1e-9);
  // A zero in the dose, frequency or course suggests nothing rather than "0".
  if (total <= 0) return {};
  const QString text = QString::number(qint64(total));
  return fa ? faDigits(text) : text;
}

}  // namespace qiv
