#pragma once

#include "core/utils/date_time.h"

#include <QString>
#include <optional>

class QDate;

namespace qiv {

class ProcedureCatalog;

// Calendar days as every follow-up rule and screen counts them: a day is the
// local midnight of a calendar date, whatever daylight-saving lies between.
namespace FollowUpCatalog {

// "YYYY-MM-DD", the year padded to four digits: written into ids and reasons.
QString dayKey(const DateTime& day);
// A trimmed text of exactly "DDDD-DD-DD"; a day or month out of range rolls
// over as calendar arithmetic does ("2023-02-29" is the 1st of March).
std::optional<DateTime> parseDayKey(const QString& value);
// Procedures after which the patient is called a few days later: the two
// periodontal surgeries, and anything the catalog files as surgery, implant
// or endodontics; an unknown code needs none.
bool needsCheckIn(const QString& procedureCode, const ProcedureCatalog& catalog);

}  // namespace FollowUpCatalog

// The local midnight of the date's year, month and day.
DateTime dayOf(const DateTime& date);
// The local midnight n calendar days after (before, for a negative n) the day.
DateTime addDays(const DateTime& date, int n);
DateTime dayFromDate(const QDate& date);

}  // namespace qiv
