#pragma once

// The texts of the waitlist's cards and of the request editor. Online requests
// come from the clinic's public booking page: their names, contacts and
// reasons are outside text, shown plain, without the sender's bidi controls,
// isolated inside the sentence around them.

#include "domain/appointments/waitlist.h"
#include "domain/entities/appointment.h"

#include <QString>
#include <optional>

namespace qiv {

// Outside text is cut to this many characters before anything reads it.
inline constexpr int kOutsideTextLimit = 256;

// An optional plus sign, then digits, blanks, hyphens, parentheses and dots,
// with at least one digit (Persian and Arabic-Indic digits count).
bool looksLikePhone(const QString& text);
// The contact of a request as shown: a phone number in the clinic's form,
// isolated left to right; other text isolated first-strong (bare when
// `isolate` is false); "" when nothing is left without bidi controls.
QString contactText(const QString& text, bool isolate = true);

// "Any time" for every value but the three times of day.
QString windowLabel(const QString& window, bool fa);
// Why a match suits the slot, in one short text; none for an unreachable match.
std::optional<QString> matchReasonText(const WaitlistMatch& match, bool fa);

// The card's title: the patient's name, else the isolated contact name, else "Unknown patient".
QString requestTitle(const AppointmentRequest& request, bool fa);
// The patient's or contact's name without bidi controls; may be empty.
QString requestPlainName(const AppointmentRequest& request);
// The request named in the delete dialog: the isolated name and the isolated reason.
QString requestLabel(const AppointmentRequest& request, bool fa);
// The card's subtitle parts joined; `match` only in fill mode.
QString requestSubtitle(const AppointmentRequest& request, const WaitlistMatch* match, bool fa);
// The notes a booking made from the request carries: its reason, and for an
// online request who asked and how to reach them; none when all are blank.
std::optional<QString> waitlistBookingNotes(const AppointmentRequest& request, bool fa);

QString unknownPatientText(bool fa);
QString requestGoneText(bool fa);
QString requestNotWaitingText(bool fa);
QString requestNotUndoneText(bool fa);

}  // namespace qiv
