/*
 * Takes year, month and day from a single fields() read.
 */
#include "core/utils/calendar_date.h"

namespace qiv {

QDate calendarDate(const DateTime& instant) {
  const DateTime::Fields f = instant.fields();
  return QDate(f.year, f.month, f.day);
}

}  // namespace qiv
