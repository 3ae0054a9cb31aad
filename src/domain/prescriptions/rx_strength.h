#pragma once

// Reading strengths and doses out of the free text of a medication line, in
// either language, and printing a strength in Persian.

#include "domain/entities/prescription.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

enum class RxStrengthKind { mass, concentration, perKg, other };

struct RxStrength {
  RxStrengthKind kind = RxStrengthKind::other;
  // Milligrams (several for a combination such as "300/20 mg"); empty for
  // per-kg and other strengths and for concentrations in units.
  QList<double> mgValues;
  // Concentrations: the millilitres the amount is given per.
  std::optional<double> perMl;

  friend bool operator==(const RxStrength&, const RxStrength&) = default;
};

// The text as the rules match it: Latin digits and decimal point, lower case,
// Persian unit words turned into their Latin abbreviations.
QString rxReadable(const QString& text);

// "500 mg", "250 mg/5 ml", "50 mg/kg", "0.2%", "۵۰۰ میلی‌گرم"; nothing for
// text that names no strength ("1 tablet").
std::optional<RxStrength> parseRxStrength(const QString& text);
bool looksLikeStrength(const QString& text);

// A strength as printed in the language: Persian unit words, digits and
// decimal sign when fa; unchanged otherwise.
QString localizeStrength(const QString& text, bool fa);

// The line's "dosage" trimmed when it is a strength, else "".
QString rxStrengthOf(const Medication& m);
// The line's "dose" trimmed; failing that a "dosage" that is not a strength
// (older lines kept the dose there); else "".
QString rxDoseOf(const Medication& m);

}  // namespace qiv
