#pragma once

#include <QDate>

namespace qiv {

// A birthday's place in the year: the days from 1 March (0) up to
// 29 February (365), so that one month and day has one key in every year and
// a stretch of the calendar is a range of keys (two where it crosses the end
// of February). The birthdays ahead are looked up by it through an index
// instead of reading every patient.
int birthdayKeyOf(const QDate& date);

// The same key worked out by the store from a stored date of birth (seconds
// since the epoch of a local midnight): the UTC date of that instant twelve
// hours on, which is the device's own date in zones from twelve hours west
// to twelve hours east of UTC and the day before farther east. Integer
// arithmetic only, so that an index can be built over it; an index and a
// query that use it must spell it exactly as here.
extern const char* const kBirthdayKeySql;

}  // namespace qiv
