#pragma once

// The rules of the operations service over values already read: pure, no
// storage, so each can be tested by tables of cases.

#include "core/utils/date_time.h"
#include "data/analytics/operations_rows.h"
#include "data/local/result_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// One appointment as the patient rules read it, with what the rules ask of
// its codes worked out when it is made (of()).
// The clinic's current date as rules over many patients read it: its first
// instant and the next date's, worked out once.
struct ClinicToday {
  DateTime start;
  DateTime nextStart;
  static ClinicToday at(const DateTime& now);
};

struct VisitFacts {
  DateTime start;
  QString status;          // the `status` column
  QString visitStatus;     // the `visit_status` column
  QString confirmation;    // the `confirmation_status` column
  QString state;           // the visit status code, or the status column's while the code says "scheduled"
  bool completed = false;  // the status column counts as completed
  bool terminal = false;   // the status column is finished (completed, checked out, missed, cancelled)

  static VisitFacts of(const DateTime& start, const QString& status, const QString& visitStatus,
                       const QString& confirmation);
};

}  // namespace qiv

// Moved in memory as a whole when a list of them grows (texts and instants
// are), instead of one by one.
Q_DECLARE_TYPEINFO(qiv::VisitFacts, Q_RELOCATABLE_TYPE);

namespace qiv {

// Makes the visit facts of many rows: rows with the same three codes share
// their texts and what was worked out of them, so a read of every visit
// makes no new text per row.
class VisitFactsReader {
 public:
  // The columns start (stored seconds), status, visit status and confirmation, from `first` on.
  VisitFacts at(const ResultRow& row, int first);

 private:
  struct Seen {
    QByteArray status, visitStatus, confirmation;
    VisitFacts facts;
  };
  // Past this many kinds, rows are worked out one by one.
  static constexpr size_t kMaxKinds = 256;
  std::vector<Seen> seen_;
};

struct LastVisitAndRecall {
  DateTime lastVisit;
  DateTime recallDue;
  friend bool operator==(const LastVisitAndRecall&, const LastVisitAndRecall&) = default;
};

// What the recall rule reads of a patient's visits, gathered one visit at a
// time: a read of every visit keeps this per patient instead of each
// patient's list.
struct RecallVisits {
  bool stillComing = false;
  std::optional<DateTime> lastCompleted;
  // The visit, on the clinic day that starts at `dayStart`.
  void add(const VisitFacts& visit, const DateTime& dayStart);
};

struct OperationsRules {
  // The first name and last name joined by one space, trimmed.
  static QString displayName(const QString& firstName, const QString& lastName);
  // The start of the clinic's current date.
  static DateTime clinicTodayStart(const DateTime& now);
  // The visit status code, or the status column while the code says "scheduled".
  static QString visitState(const VisitFacts& visit);
  // Still ahead on the clinic day that starts at `dayStart` and expected.
  static bool stillComing(const VisitFacts& visit, const DateTime& dayStart);
  // From today on and not finished by its status column (visit status and confirmation not read).
  static bool isUpcoming(const VisitFacts& visit, const DateTime& dayStart);
  // A plan status naming acceptance or progress ("Accepted", "In-Progress").
  static bool planUnderway(const QString& planStatus);
  // A pending recall reminder dated no earlier than 14 days before the due time.
  static bool chasing(const QList<DateTime>& reminderDueDates, const DateTime& recallDue);

  // The recall rule for one patient: none for a patient who is not active
  // (inactive only when asked), who has a visit still coming or who never
  // completed a visit; otherwise the last completed visit and the recall due
  // time, when that is due at `now`.
  static std::optional<LastVisitAndRecall> recallDueFor(const QList<VisitFacts>& appointments, int intervalMonths,
                                                        const DateTime& now, const QString& patientStatus,
                                                        const QList<int>& workingDays, bool includeInactive = false);
  // The same with the clinic's current date given, for a read that asks it
  // of every patient: its bounds are worked out once.
  static std::optional<LastVisitAndRecall> recallDueFor(const QList<VisitFacts>& appointments, int intervalMonths,
                                                        const ClinicToday& today, const QString& patientStatus,
                                                        const QList<int>& workingDays, bool includeInactive = false);
  // The same from the patient's visits gathered (with today's start).
  static std::optional<LastVisitAndRecall> recallDueFor(const RecallVisits& visits, int intervalMonths,
                                                        const ClinicToday& today, const QString& patientStatus,
                                                        const QList<int>& workingDays, bool includeInactive = false);

  // Reminders due from `now` to the end of the clinic day, and those already overdue.
  static ReminderCounts reminderCounts(const QList<DateTime>& dueDates, const DateTime& now);

  // The kind name of an appointment's type code over the clinic's stored kinds by code.
  static QString kindOf(const std::optional<QString>& typeCode, const QHash<QString, QString>& storedKinds);

  // Urgent first; then by preferred date, those without one last. Stable.
  static void sortWaitlist(QList<WaitlistEntry>& entries, bool urgentFirst);

  // Whether an appointment still counts as coming on the calendar date `day`.
  static bool insuranceStillComing(const std::optional<QString>& confirmationStatus,
                                   const std::optional<QString>& status, const DateTime& startTime, const DateTime& day,
                                   const std::optional<QString>& visitStatus);
  // The household lines of expiring coverages, by coverage id; only non-empty ones.
  static QHash<QString, QStringList> expiringFamilyMembersComing(const QList<ExpiringCoverage>& coverages);
};

}  // namespace qiv
