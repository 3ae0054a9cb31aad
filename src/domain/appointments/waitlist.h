#pragma once

// Whom to offer a freed slot first among the waiting requests, whether an
// online request can be contacted at all, the day a request asked for, and
// how a visit's cancellation moves the requests booked into it.

#include "domain/entities/appointment.h"

#include <QList>
#include <optional>
#include <utility>

namespace qiv {

enum class WaitlistMatchReason {
  urgent,
  windowMatches,
  windowAny,
  windowMismatch,
  sameDay,
  earlierThanRequested,
  noContact,
  longestWaiting
};

struct WaitlistMatch {
  AppointmentRequest request;
  int score = 0;
  QList<WaitlistMatchReason> reasons;
  bool windowFits = false;  // in the asked-for time of day, or any time will do
  bool reachable = false;
};

// "morning" before noon, "afternoon" to 16:59, "evening" from 17:00 (clinic wall time).
QString windowOfTime(const DateTime& wallTime);
// The waiting requests scored for a slot: reachable and fitting first, then by
// score, the longest waiting and the id; the longest waiting of two or more
// reachable fitting ones is marked.
QList<WaitlistMatch> matchWaitlistToSlot(const QList<AppointmentRequest>& requests, const DateTime& slotStart);

// Staff requests and requests of a patient are reachable; a public one only through usable contact info.
bool requestIsReachable(const AppointmentRequest& request);
// An e-mail address anywhere in the text, or a phone number that could be dialled. Only the first 256
// characters are read: the text comes from the public booking page.
bool contactIsUsable(const QString& contact);
// At least 7 digits; an Iranian mobile number, in whatever form, exactly 11 in its national form.
bool phoneRunIsUsable(const QString& run);

// The day a stored preferred date names: its UTC date when stored as UTC midnight, else its local date.
DateTime requestedDay(const DateTime& preferredDate);
// The day to book a request on: its day, or the clinic's today when that has passed.
std::optional<DateTime> bookingDayFor(const std::optional<DateTime>& preferredDate, const DateTime& now);

// How a change of a visit's status moves the requests booked into it: (from, to), or none.
std::optional<std::pair<QString, QString>> linkedRequestMove(const std::optional<QString>& before,
                                                             const QString& after);

}  // namespace qiv
