#pragma once

#include "core/utils/date_time.h"

#include <QDate>
#include <QString>
#include <optional>

namespace qiv {

// Whole years from the date of birth to the clinic's today at `now` (the
// current time when not given); never below 0.
int ageInYears(const DateTime& dateOfBirth, const std::optional<DateTime>& now = std::nullopt);
// The clinic's today 120 years back, same month and day (29 February rolls over to 1 March).
DateTime earliestPlausibleDob();
// The same from a given day (work that took the clinic's day once, such as an
// import planned on a worker).
DateTime earliestPlausibleDob(const DateTime& today);
// Not after the clinic's today and not before earliestPlausibleDob(); both ends included.
bool isPlausibleDob(const DateTime& dateOfBirth);
bool isPlausibleDob(const DateTime& dateOfBirth, const DateTime& today);
// The same on calendar days, for work that checks many dates against one day.
bool isPlausibleDob(const QDate& dateOfBirth, const QDate& today);

// "fa..." is Persian, "en..." English (case, blanks and a region part do not
// count); anything else is no choice.
std::optional<bool> languageChoiceFa(const std::optional<QString>& language);
// The patient's stored choice, else the clinic's default locale, else Persian.
bool patientLanguageFa(const QString& clinicDefaultLocale, const std::optional<QString>& stored);

// The label of a sex code (synonyms in English and Persian accepted) in the
// chosen language; nothing for anything else.
std::optional<QString> patientSexLabel(bool fa, const std::optional<QString>& sex);

// Any character of the Arabic block (U+0600 to U+06FF).
bool hasPersianLetter(QStringView text);

}  // namespace qiv
