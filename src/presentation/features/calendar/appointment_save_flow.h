#pragma once

#include "domain/appointments/booking_rules.h"
#include "presentation/features/calendar/appointment_form_bloc.h"

#include <QCoro/QCoroTask>
#include <QTime>
#include <functional>
#include <optional>
#include <utility>

namespace qiv {

// The appointment form's values when save is pressed.
struct AppointmentFormSnapshot {
  std::optional<Appointment> existing;
  std::optional<QString> patientId;
  DateTime date;  // the clinic day (local midnight)
  QTime startTime{9, 0};
  QTime endTime{10, 0};
  // The length the end was placed by (a length chip, the custom length, a
  // type, the start moved); 0 when an end typed before the start set none.
  int lengthMinutes = 60;
  QString operatoryId;
  std::optional<QString> providerId;
  QString status = QStringLiteral("scheduled");  // a visit status code
  std::optional<QString> typeCode;
  QString notes;
  // The cadence of a series: none for one visit (and always for an edit).
  std::optional<QString> frequency;
  int interval = 1;
  int count = 1;
  std::optional<QString> planId;
  std::optional<int> visitNumber;
  bool fa = false;
};

// What the save flow asks of its page; the dialogs are the page's.
struct AppointmentSaveServices {
  std::function<DateTime()> now;  // the page clock, an instant
  BookingRules::VisitsLoader loadVisits;
  BookingRules::WorkingDayTest worksOn;
  // The clinic's opening and closing hours; none: any hour is open.
  std::function<std::pair<int, int>()> openHours;
  std::function<bool()> canWrite;
  // Checked after every wait: a closed page writes nothing.
  std::function<bool()> stillShown;
  std::function<bool()> sendReminder;
  std::function<QCoro::Task<bool>(DateTime start)> confirmPast;
  std::function<QCoro::Task<bool>(QList<BookingDateIssue> issues)> confirmIssues;
  std::function<QCoro::Task<bool>(AppointmentClash clash)> confirmDouble;
  std::function<void(const QString& message, bool error)> notice;
};

// The checks between pressing save and the save request: the patient, the
// order of the times, a start in the past, clashes and closed days.
class AppointmentSaveFlow {
 public:
  // The instant of a clinic day's wall time.
  static DateTime combine(const DateTime& day, const QTime& time);
  // The start and end the form's day and times name: an edit whose times are
  // as the editor opened them keeps the visit's own instants.
  static std::pair<DateTime, DateTime> visitTimes(const AppointmentFormSnapshot& form);
  // Whether the form's visit may end on the day after it starts: only a
  // visit that already did, moved or made longer.
  static bool mayEndNextDay(const std::optional<Appointment>& existing);
  // Why a length that runs past midnight is refused.
  static QString pastMidnightReason(bool fa, const QTime& start, int minutes);
  // The visit's start, or every start of the series.
  static QList<DateTime> occurrenceStarts(const AppointmentFormSnapshot& form);
  static QString roleNotice(bool fa);

  // The request to hand to the state holder, or none when a check stopped
  // the save (its message, if any, was shown).
  static QCoro::Task<std::optional<SaveAppointment>> checkThenSave(AppointmentFormSnapshot form,
                                                                   AppointmentSaveServices services);
};

}  // namespace qiv
