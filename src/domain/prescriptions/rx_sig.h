#pragma once

// Reading the dose, the frequency and the course of a medication line out of
// free text in either language, and the quantity to dispense they imply.

#include <QString>
#include <optional>

namespace qiv {

// One intake: a count of units ("1-2 tablets" counts 2) or millilitres.
struct RxDoseAmount {
  std::optional<double> count;
  std::optional<double> ml;

  friend bool operator==(const RxDoseAmount&, const RxDoseAmount&) = default;
};

// The preset code whose label the text is (trimmed, ignoring case), looked up
// in the language `fa` names first and then in the other; none otherwise.
std::optional<QString> sigCodeForLabel(const QString& label, bool fa);
std::optional<QString> durationCodeForLabel(const QString& label, bool fa);
// Doses a day of a frequency code ("prn": none), days of a duration code
// ("prn", "finish": none); none for an unknown code.
std::optional<int> sigDosesPerDay(const QString& code);
std::optional<int> durationDays(const QString& code);

// "1-2 tablets", "۲ قرص", "5 ml", "نیم قرص"; none for a mass ("500 mg") or
// text without an amount.
std::optional<RxDoseAmount> parseRxDose(const QString& text);
// A preset label, "every 8 hrs", "2 x daily", "BID", "روزی ۳ بار"; none for
// "as needed" and what cannot be read.
std::optional<int> rxDosesPerDay(const QString& frequency);
// A preset label, "7 days", "2 weeks", "1 month", "۱۰ روز"; none for courses
// without an end and what cannot be read.
std::optional<int> rxCourseDays(const QString& duration);
// Units for the whole course, rounded up, in the language's digits; "" when
// the dose has no count or the frequency or course cannot be read.
QString rxSuggestedQuantity(const QString& dose, const QString& frequency, const QString& duration, bool fa);

}  // namespace qiv
