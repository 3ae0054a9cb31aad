/*
 * Recognises strengths in medication text, converts masses to milligrams and writes units in
 * Persian for display. rxReadable first brings both languages to one spelling, so the patterns in
 * parseRxStrength need Latin digits and lower-case units alone. rxStrengthOf and rxDoseOf use that
 * parser to decide whether a line's dosage text is a strength or an amount to take.
 */
#include "domain/prescriptions/rx_strength.h"

#include "core/utils/digits.h"

#include <QRegularExpression>

namespace qiv {

namespace {

QRegularExpression compiledStrength(const QString& pattern) {
  QRegularExpression re(pattern);
  re.optimize();
  return re;
}

// Factor to milligrams: 500 mcg gives 0.5 and 2 g gives 2000. Any other unit is taken as
// milligrams.
double unitFactor(const QString& unit) {
  if (unit == u"mcg") return 0.001;
  if (unit == u"g") return 1000;
  return 1;
}

}  // namespace

QString rxReadable(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Both sets of Arabic-script digits become 0-9. The decimal separator becomes a full stop, the
    // thousands separator is dropped, and the zero-width non-joiner becomes a space so that \s*
    // can bridge the two halves of a unit.
    if (u >= 0x06F0 && u <= 0x06F9) out += QChar(u'0' + (u - 0x06F0));
    else if (u >= 0x0660 && u <= 0x0669) out += QChar(u'0' + (u - 0x0660));
    else if (u == 0x066B) out += u'.';
    else if (u == 0x066C) continue;
    else if (u == 0x200C) out += u' ';
    else out += c;
  }
  out = out.toLower();
  // Compound units are replaced before the bare words for kilo and gram below. The word for gram
  // is also the end of the one for milligram, and replacing it first would leave half a unit
  // behind.
  static const QList<std::pair<QRegularExpression, QString>> patterns{
      {compiledStrength(QStringLiteral("میلی\\s*گرم")), QStringLiteral("mg")},
      {compiledStrength(QStringLiteral("میکرو\\s*گرم")), QStringLiteral("mcg")},
      {compiledStrength(QStringLiteral("میلی\\s*لیتر")), QStringLiteral("ml")},
      {compiledStrength(QStringLiteral("سی\\s*سی")), QStringLiteral("ml")},
      {compiledStrength(QStringLiteral("\\bcc\\b")), QStringLiteral("ml")},
      {compiledStrength(QStringLiteral("کیلو\\s*گرم")), QStringLiteral("kg")},
  };
  for (const auto& [re, replacement] : patterns) out.replace(re, replacement);
  out.replace(QStringLiteral("کیلو"), QStringLiteral("kg"));
  out.replace(QStringLiteral("گرم"), QStringLiteral("g"));
  out.replace(QStringLiteral("واحد"), QStringLiteral("units"));
  out.replace(QStringLiteral("٪"), QStringLiteral("%"));
  out.replace(QStringLiteral("µg"), QStringLiteral("mcg"));
  return out;
}

std::optional<RxStrength> parseRxStrength(const QString& text) {
  static const QRegularExpression perKg = compiledStrength(QStringLiteral("/\\s*kg\\b|\\bper\\s*kg\\b"));
  static const QRegularExpression concentration = compiledStrength(
      QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*(mcg|mg|g|units?|iu)\\s*/\\s*(\\d+(?:\\.\\d+)?)?\\s*ml\\b"));
  static const QRegularExpression mass =
      compiledStrength(QStringLiteral("(\\d+(?:\\.\\d+)?)((?:\\s*/\\s*\\d+(?:\\.\\d+)?)*)\\s*(mcg|mg|g)(?![a-z])"));
  static const QRegularExpression other = compiledStrength(QStringLiteral("\\d\\s*(?:%|ppm\\b|units?\\b|iu\\b)"));

  const QString s = rxReadable(text);
  // Has to come before the mass pattern, which would read "10 mg/kg" as a plain 10 mg.
  if (perKg.match(s).hasMatch()) return RxStrength{RxStrengthKind::perKg, {}, std::nullopt};
  if (const auto m = concentration.match(s); m.hasMatch()) {
    // "250 mg/5 ml" gives 250 with perMl 5; "5 mg/ml" has no volume number and keeps perMl at 1.
    // Units and iu have no milligram value, so the list stays empty.
    RxStrength r{RxStrengthKind::concentration, {}, 1.0};
    const QString unit = m.captured(2);
    if (unit == u"mcg" || unit == u"mg" || unit == u"g") r.mgValues = {m.captured(1).toDouble() * unitFactor(unit)};
    if (m.hasCaptured(3) && !m.captured(3).isEmpty()) r.perMl = m.captured(3).toDouble();
    return r;
  }
  if (const auto m = mass.match(s); m.hasMatch()) {
    const double factor = unitFactor(m.captured(3));
    // The unit at the end applies to every part: "500/125 mg" gives 500 and 125. Splitting at the
    // slashes yields an empty first piece, which is skipped.
    RxStrength r{RxStrengthKind::mass, {m.captured(1).toDouble() * factor}, std::nullopt};
    for (const QString& part : m.captured(2).split(u'/')) {
      const QString number = part.trimmed();
      if (!number.isEmpty()) r.mgValues.append(number.toDouble() * factor);
    }
    return r;
  }
  if (other.match(s).hasMatch()) return RxStrength{RxStrengthKind::other, {}, std::nullopt};
  return std::nullopt;
}

bool looksLikeStrength(const QString& text) { return parseRxStrength(text).has_value(); }

// The patterns look for a digit, space or slash before the unit, so letters within a word are left
// alone.
QString localizeStrength(const QString& text, bool fa) {
  if (!fa) return text;
  static const QList<std::pair<QRegularExpression, QString>> units{
      {compiledStrength(QStringLiteral("(?<=[0-9 /])mg\\b")), QStringLiteral("میلی‌گرم")},
      {compiledStrength(QStringLiteral("(?<=[0-9 /])ml\\b")), QStringLiteral("میلی‌لیتر")},
      {compiledStrength(QStringLiteral("(?<=[0-9 /])mcg\\b")), QStringLiteral("میکروگرم")},
      {compiledStrength(QStringLiteral("(?<=[0-9 /])g\\b")), QStringLiteral("گرم")},
      {compiledStrength(QStringLiteral("(?<=[0-9 /])%\\b")), QStringLiteral("٪")},
  };
  QString out = text;
  for (const auto& [re, word] : units) out.replace(re, word);
  // No word boundary follows a percent sign at the end of the text, so the pattern above misses it
  // there.
  if (out.endsWith(u'%')) out.replace(out.size() - 1, 1, QStringLiteral("٪"));
  // Digits are converted after the units because the patterns above look for 0-9.
  out = faDigits(out);
  out.replace(u'.', QChar(0x066B));
  return out;
}

// The dosage text serves as strength or as dose, never both: "500 mg" is returned here, while "1
// tablet" is left to rxDoseOf.
QString rxStrengthOf(const Medication& m) {
  const QString dosage = m.dosage.trimmed();
  return looksLikeStrength(dosage) ? dosage : QString();
}

// A filled dose field wins; the dosage text is the fallback when it does not read as a strength.
QString rxDoseOf(const Medication& m) {
  const QString dose = m.dose.trimmed();
  if (!dose.isEmpty()) return dose;
  const QString dosage = m.dosage.trimmed();
  return !dosage.isEmpty() && !looksLikeStrength(dosage) ? dosage : QString();
}

}  // namespace qiv
