#pragma once

#include "domain/alerts/alert_rules.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace qiv {

class Connection;

// The alert engine's readers of the tables it watches itself: each reads
// afresh, on the database thread, with the one `now` of a pass, for one
// clinic. Days are the clinic's days on the clinic's clock. None writes.
class AlertFactReaders {
 public:
  // The tables whose changes these readers depend on.
  static QStringList watchedTables();

  // Cancelled visits from an hour ago to fifteen days ahead (the rule narrows them).
  static std::vector<CancelledVisitInput> cancelledVisits(Connection& c, const QString& clinicId, const DateTime& now);
  // Booked, not cancelled visits on the cancelled visits' chairs within their span.
  // The live visits of the next two weeks in a chair, not cancelled nor missed, for the double-booking check.
  static std::vector<ChairVisitInput> chairVisits(Connection& c, const QString& clinicId, const DateTime& now);
  static std::vector<BookedSlotInput> bookedSlots(Connection& c, const QString& clinicId,
                                                  const std::vector<CancelledVisitInput>& cancelled);
  // Waiting urgent requests, of no patient or of a patient in the working set.
  static std::vector<UrgentRequestInput> urgentRequests(Connection& c, const QString& clinicId);
  // Visits of the next working day not confirmed, declined or cancelled.
  static std::vector<UnconfirmedVisitInput> unconfirmedTomorrow(Connection& c, const QString& clinicId,
                                                                const DateTime& now, const WorksOn& worksOn);
  // Today's unfinished visits of patients with medical warnings, by start.
  static std::vector<MedicalAlertInput> medicalAlertsToday(Connection& c, const QString& clinicId, const DateTime& now);
  // Each ticket's newest message of the last seven days.
  static std::vector<SupportReplyInput> supportReplies(Connection& c, const QString& clinicId, const DateTime& now);
  // The readers the owners of the ledger, stock and lab cases fill their
  // seams with, and the tables each depends on.
  // Each live, non-demo patient's debts older than `days` whole days, in ten-thousandths.
  static std::vector<OverdueBalanceInput> overdueBalances(Connection& c, const DateTime& now, int days);
  static QStringList overdueBalanceTables();
  // Every live stock item of the clinic (the rule decides which are low).
  static std::vector<LowStockInput> lowStock(Connection& c, const QString& clinicId);
  static QStringList lowStockTables();
  // Cases still at the lab, of no patient or of a patient in the working set,
  // whose patient has a visit ahead, with that visit's start.
  static std::vector<LabCaseDueInput> labCasesDue(Connection& c, const QString& clinicId, const DateTime& now);
  static QStringList labCaseTables();

  // Today's interviews of tier today or emergency whose alert nobody has
  // seen yet, with the reason their urgency events give.
  static std::vector<InterviewUrgentInput> urgentInterviews(Connection& c, const QString& clinicId,
                                                            const DateTime& now);
  // The problems patients reported today at the kiosk or over their link.
  static std::vector<InterviewProblemInput> interviewProblems(Connection& c, const QString& clinicId,
                                                              const DateTime& now);
  static QStringList interviewTables();

  // Names of patients of any clinic, deleted or not; none asked, no query.
  static QHash<QString, QString> patientNames(Connection& c, const QSet<QString>& ids);
};

}  // namespace qiv
