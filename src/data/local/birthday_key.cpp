#include "data/local/birthday_key.h"

namespace qiv {

int birthdayKeyOf(const QDate& date) {
  const int marchYear = date.month() >= 3 ? date.year() : date.year() - 1;
  return int(QDate(marchYear, 3, 1).daysTo(date));
}

// The day count from a March-based civil calendar: the day within its
// 400-year cycle (the seconds are moved on by twelve hours and by whole
// cycles back to 12,000 years before the common era, so every division below
// is of a positive number, as SQLite's division truncates), then the year
// within that cycle, then the day within that March-based year.
#define QIV_BIRTH_DAY_OF_ERA "((date_of_birth + 440845502400) / 86400 % 146097)"
#define QIV_BIRTH_YEAR_OF_ERA                                                            \
  "((" QIV_BIRTH_DAY_OF_ERA " - " QIV_BIRTH_DAY_OF_ERA " / 1460 + " QIV_BIRTH_DAY_OF_ERA \
  " / 36524 - " QIV_BIRTH_DAY_OF_ERA " / 146096) / 365)"
const char* const kBirthdayKeySql = "(" QIV_BIRTH_DAY_OF_ERA " - (365 * " QIV_BIRTH_YEAR_OF_ERA
                                    " + " QIV_BIRTH_YEAR_OF_ERA " / 4 - " QIV_BIRTH_YEAR_OF_ERA " / 100))";
#undef QIV_BIRTH_YEAR_OF_ERA
#undef QIV_BIRTH_DAY_OF_ERA

}  // namespace qiv
