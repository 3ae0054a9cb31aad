#pragma once

// Small rules about visits that every screen, worklist, report and booking
// check shares, so each asks the same question the same way. Pure: they take
// values and a moment and read no storage.

#include "domain/entities/appointment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// The state of a visit from its two status columns: the code, or the older
// display word while the code still says "scheduled".
QString visitStateOf(const std::optional<QString>& status, const std::optional<QString>& visitStatus);
// Whether the visit counts as begun at `at`: never when cancelled or missed,
// always once the patient arrived, otherwise from its start on.
bool visitBegun(const DateTime& at, const DateTime& start, const QString& state);
// Whether the visit still lies ahead and is expected: not started, not
// finished, and not declined by the patient.
bool visitStillComing(const std::optional<QString>& confirmation, const DateTime& start, const DateTime& now,
                      const QString& state);

struct VisitSummary {
  std::optional<Appointment> lastVisit;
  std::optional<Appointment> nextVisit;
};

struct PatientVisits {
  // The last finished visit up to today's clinic day and the next one still
  // open after `now`; of equal starts the earlier in the list wins.
  static VisitSummary summarize(const QList<Appointment>& visits, const DateTime& now);
};

// The visit a proposed booking runs into.
struct AppointmentClash {
  Appointment appointment;
  bool byProvider = false;   // the same provider (not the same chair)
  bool samePatient = false;  // another visit of the same patient
};

// The span a visit holds its chair, provider and patient for.
struct HeldSpan {
  DateTime start;
  DateTime end;
};

struct AppointmentConflict {
  static QString visitState(const Appointment& a) { return visitStateOf(a.status, a.visitStatus); }
  // The visits holding the chair `operatoryId` over [start, end), the visit
  // `id` left out: what a visit booked there anyway is booked over.
  static QStringList chairHolders(const QList<Appointment>& visits, const DateTime& start, const DateTime& end,
                                  const QString& id, const QString& operatoryId, const DateTime& now);
  // The stored form of the visits a booking was made over on purpose (none: no clash was accepted).
  static std::optional<QString> acceptedText(QStringList ids);
  // Cancelled and missed visits hold nothing; a finished visit frees the rest of its booked time.
  static std::optional<HeldSpan> heldSpan(const Appointment& a, const DateTime& now);
  static bool holdsChair(const Appointment& a, const DateTime& now) { return heldSpan(a, now).has_value(); }
  // The same patient outranks everything and ends the walk; the same chair
  // outranks the same provider; within each kind the first in the list wins.
  // The visit being moved (`id`) never clashes with itself; ends that touch do not clash.
  static std::optional<AppointmentClash> firstClash(const QList<Appointment>& visits, const DateTime& start,
                                                    const DateTime& end, const QString& id, const QString& operatoryId,
                                                    const std::optional<QString>& providerId = std::nullopt,
                                                    const std::optional<QString>& patientId = std::nullopt,
                                                    const std::optional<DateTime>& now = std::nullopt);
  // What can still be booked of a free slot: a slot already begun starts at the
  // next quarter hour of the clinic's clock and must keep 15 minutes.
  static std::optional<HeldSpan> remainingSlot(const DateTime& now, const DateTime& end, const DateTime& start);
};

// Minutes after midnight of the clinic day.
struct Shift {
  int startMin = 0;
  int endMin = 0;
  friend bool operator==(const Shift&, const Shift&) = default;
};

// The break of a clinic day when it lies inside the opening hours and lasts.
std::optional<Shift> dayBreakSpan(int dayStartHour, int dayEndHour, int breakStartHour, int breakEndHour);
// The working shifts of a clinic day: one, or two around the break.
std::vector<Shift> dayShifts(int dayStartHour, int dayEndHour, int breakStartHour, int breakEndHour);

enum class VisitTallyOutcome { completed, noShow, cancelled, inProgress, scheduled };
// Like visitStateOf, but a visit status of "confirmed" also falls back to the display word.
VisitTallyOutcome visitTallyOutcomeOf(const std::optional<QString>& status, const std::optional<QString>& visitStatus);

// How many visits share one status, one visit status and one answer to whether they began before the report.
struct VisitTallyRow {
  qint64 count = 0;
  bool past = false;
  QString status;
  QString visitStatus;
};

struct VisitTally {
  qint64 completed = 0;
  qint64 noShow = 0;
  qint64 cancelled = 0;
  qint64 inProgress = 0;
  qint64 scheduled = 0;
  qint64 pastOpen = 0;  // still scheduled or in progress, though their start has passed

  // Cancelled visits are not visits.
  qint64 visits() const { return completed + noShow + inProgress + scheduled; }
  double noShowRate() const;
  friend bool operator==(const VisitTally&, const VisitTally&) = default;
};

VisitTally tallyVisits(const std::vector<VisitTallyRow>& rows);

}  // namespace qiv
