#pragma once

#include "core/utils/date_time.h"

#include <QDate>

namespace qiv {

// The calendar day of an instant, in UTC or local time as the value is read.
QDate calendarDate(const DateTime& instant);

}  // namespace qiv
