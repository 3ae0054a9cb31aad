#pragma once

// The questions asked before a booking is written: a start in the past, the
// dates that clash or fall on a closed day, and a single double booking.
// Each opens over the context's window, is awaited through its signal and
// answers false when dismissed.

#include "domain/appointments/booking_rules.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTime>
#include <functional>

class QWidget;

namespace qiv {

// The text naming what a clash books twice: the provider's name or the chair.
using ClashResourceNamer = std::function<QString(const AppointmentClash&)>;

// The other visit's patient by name, or its patient id when no record is joined.
QString bookingClashWho(const AppointmentClash& clash);
// The wall time of an instant in the toolkit's short format, with the language's digits.
QString bookingTimeText(const DateTime& instant, bool fa);
// A clinic time of day in the same format.
QString bookingTimeOfDayText(const QTime& time, bool fa);

// The lines one problem date gives in the dates dialog.
QStringList bookingIssueLines(bool fa, const BookingDateIssue& issue, const ClashResourceNamer& resource);
// The opening sentence of the dates dialog for `count` issues.
QString bookingIssuesLead(bool fa, int count);
QString pastBookingText(bool fa, const DateTime& start);
QString doubleBookingText(bool fa, const AppointmentClash& clash, const ClashResourceNamer& resource);

QCoro::Task<bool> confirmPastBooking(QWidget* context, DateTime start);
QCoro::Task<bool> confirmBookingIssues(QWidget* context, QList<BookingDateIssue> issues, ClashResourceNamer resource);
QCoro::Task<bool> confirmDoubleBooking(QWidget* context, AppointmentClash clash, ClashResourceNamer resource);
// A question of the schedule's screens with Cancel and a confirming button
// ("cancel" and "confirm"); true only when confirmed, a dismissal is no.
QCoro::Task<bool> confirmScheduleQuestion(QWidget* context, QString dialogName, QString title, QString text,
                                          QString yes);

}  // namespace qiv
