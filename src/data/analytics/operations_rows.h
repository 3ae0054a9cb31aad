#pragma once

// The value rows the operations service answers with: the front desk's
// worklists, the patient worklists and the today board. Plain values, already
// sorted by the service; each read builds new ones.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/entities/appointment.h"
#include "domain/entities/inventory_item.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient.h"
#include "domain/insurance/coverage_badge.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// A lab case still out at the lab, late or due back within the week.
struct LabCaseDue {
  LabCase labCase;
  QString patientName;  // empty when the patient is not known

  friend bool operator==(const LabCaseDue&, const LabCaseDue&) = default;
};

// A visit of the next days whose patient has not confirmed.
struct UnconfirmedAppointment {
  QString appointmentId;
  QString patientId;
  QString patientName;
  DateTime startTime;
  QString confirmation;  // "unconfirmed", "sent", "left_message" or "declined"
  std::optional<QString> phone;

  friend bool operator==(const UnconfirmedAppointment&, const UnconfirmedAppointment&) = default;
};

// A finished visit the signed-in member should still wrap up and sign.
struct WrapupDue {
  QString appointmentId;
  QString patientId;
  QString patientName;
  DateTime startTime;

  friend bool operator==(const WrapupDue&, const WrapupDue&) = default;
};

// A request waiting for a visit (the waitlist), or a lead from the public
// booking page.
struct WaitlistEntry {
  QString requestId;
  QString patientId;  // empty when the request is not tied to a patient
  QString contactName;
  std::optional<QString> contactInfo;
  QString displayName;
  QString reason;
  std::optional<DateTime> preferredDate;  // a calendar day
  bool urgent = false;
  bool fromPublic = false;

  friend bool operator==(const WaitlistEntry&, const WaitlistEntry&) = default;
};

// A coverage that has run out or runs out within 30 days.
struct ExpiringCoverage {
  PatientCoverage coverage;
  QString patientName;
  bool expired = false;
  QStringList membersComing;  // household members it reaches with a visit coming

  friend bool operator==(const ExpiringCoverage&, const ExpiringCoverage&) = default;
};

// A patient due for a recall visit.
struct RecallCandidate {
  QString patientId;
  QString name;
  DateTime lastVisit;
  DateTime recallDue;
  bool chasing = false;  // a pending recall reminder already covers it

  // Whole days from the due time to `at`, the fraction dropped toward zero;
  // negative while the recall lies ahead.
  qint64 overdueDays(const DateTime& at) const;

  friend bool operator==(const RecallCandidate&, const RecallCandidate&) = default;
};

// Planned treatment of one patient that nobody booked a visit for.
struct TreatmentBacklog {
  QString patientId;
  QString name;
  Money value;          // unscheduled lines not declined
  Money acceptedValue;  // of those, the accepted ones
  int acceptedPlans = 0;

  friend bool operator==(const TreatmentBacklog&, const TreatmentBacklog&) = default;
};

// A patient who missed a visit lately and has not been seen or booked since.
struct NoShowCandidate {
  QString patientId;
  QString name;  // empty when the patient has no live row
  DateTime missedDate;

  friend bool operator==(const NoShowCandidate&, const NoShowCandidate&) = default;
};

// What a patient owes, or owes past due.
struct BalanceDue {
  QString patientId;
  QString name;
  Money amount;

  friend bool operator==(const BalanceDue&, const BalanceDue&) = default;
};

// The follow-ups the signed-in member may see that are due now.
struct FollowUpFigures {
  int due = 0;
  int forMe = 0;
  QSet<QString> patients;  // with an open or waiting follow-up

  friend bool operator==(const FollowUpFigures&, const FollowUpFigures&) = default;
};

// Pending reminders: due from now to the end of the clinic day, and overdue.
struct ReminderCounts {
  int dueToday = 0;
  int overdue = 0;

  friend bool operator==(const ReminderCounts&, const ReminderCounts&) = default;
};

// One appointment of the clinic day.
struct TodayAppointment {
  QString id;
  QString patientId;
  QString patientName;  // the patient id when the patient is not known
  std::optional<QString> operatoryId;
  QString status;  // the columns as stored
  DateTime startTime;
  std::optional<QString> visitStatus;
  std::optional<QString> confirmationStatus;
  std::optional<DateTime> arrivedAt;
  std::optional<QString> providerName;
  std::optional<QString> seriesId;
  std::optional<AppointmentType> type;

  friend bool operator==(const TodayAppointment&, const TodayAppointment&) = default;
};

// A snapshot of the clinic day: its appointments and the front desk's counters.
struct TodayBoard {
  DateTime dayStart;
  int wrapupsDue = 0;
  // Absent while this build has no follow-up rules: not a zero.
  std::optional<FollowUpFigures> followUps;
  QList<TodayAppointment> appointments;
  QHash<QString, QList<PatientTag>> tagsByPatient;
  QHash<QString, CoverageBadge> coverageBadges;
  int remindersDueToday = 0;
  int overdueReminders = 0;
  int waitingRequests = 0;
  int urgentRequests = 0;
  // The clinic's open alerts of an urgent pre-visit interview of today, and
  // how many of them call for the dentist now (the rest: seen today).
  int urgentInterviews = 0;
  int urgentInterviewsNow = 0;
  int lowStockItems = 0;
  int recallsDue = 0;
  int unconfirmedSoon = 0;
  int declinedSoon = 0;
  int labCasesDue = 0;
  int birthdaysSoon = 0;
  int insuranceExpiring = 0;

  friend bool operator==(const TodayBoard&, const TodayBoard&) = default;
};

}  // namespace qiv
