#pragma once

// Which alerts should be open at a given moment: pure functions of facts the
// alert engine reads from the local tables. The same facts and `now` give the
// same drafts, so a pass over an unchanged clinic writes nothing.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/alerts/alert_catalog.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

// One alert the rules want open.
struct AlertDraft {
  AlertKind kind = AlertKind::lowStock;
  // One open alert per key; a new alert's id is the clinic id, ":" and the key.
  QString dedupeKey;
  std::optional<QString> entityId;
  std::optional<QString> patientId;
  QString label;
  Json args = Json::object();  // flat: texts, integers, numbers, booleans

  // Whether a stored alert with these args and label needs rewriting. Values
  // compare as JSON does: 20 equals 20.0.
  bool differsFrom(const Json& storedArgs, const QString& storedLabel) const;

  friend bool operator==(const AlertDraft&, const AlertDraft&) = default;
};

struct LowStockInput {
  QString itemId;
  QString name;
  qint64 quantity = 0;
  qint64 reorderLevel = 0;
  QString unit;
};

struct CancelledVisitInput {
  QString appointmentId;
  DateTime startTime;
  QString patientId;
  QString patientName;
  DateTime endTime;
  QString operatoryId;
};

// A booked, not cancelled visit on a chair.
struct BookedSlotInput {
  QString operatoryId;
  DateTime startTime;
  DateTime endTime;
};

// A live visit still to come, in a chair (not cancelled, not missed).
struct ChairVisitInput {
  QString appointmentId;
  QString operatoryId;
  DateTime startTime;
  DateTime endTime;
  QString patientName;
  QStringList clashesAccepted = {};  // the visits it was booked over on purpose
};

struct UrgentRequestInput {
  QString requestId;
  DateTime createdAt;  // waiting since
  std::optional<QString> patientId;
  QString name;  // the patient's, else the request's contact name
  QString reason;
};

struct LabCaseDueInput {
  QString labCaseId;
  DateTime expectedReturnDate;
  DateTime nextVisitStart;
  std::optional<QString> patientId;
  QString patientName;
  QString labName;
};

struct UnconfirmedVisitInput {
  DateTime startTime;
};

struct MedicalFlagInput {
  QString label;
  QString severity;  // "critical", "warning", "info" or anything else
  bool isCritical() const { return severity == u"critical"; }
};

struct MedicalAlertInput {
  QString patientId;
  DateTime startTime;  // of the patient's visit
  QString patientName;
  std::vector<MedicalFlagInput> flags;
};

struct InterviewUrgentInput {
  QString interviewId;
  QString patientId;
  DateTime startedAt;
  bool emergency = false;  // else "today"
  QString patientName;
  std::optional<QString> providerId;
  // The urgency reason's scalars ("rules", "assistant", "why"); none when the
  // interview has no reason of its tier.
  std::optional<Json> reason;
};

struct InterviewProblemInput {
  QString interviewId;
  QString patientId;
  QString turnId;
  QString category;
  DateTime reportedAt;
  QString patientName;
  std::optional<QString> providerId;
};

// One unsigned prescription draft left by a member whose access ended.
struct OrphanedRxInput {
  QStringList providerIds;
};

struct FollowUpAlertInput {
  QString followUpId;
  bool overdue = false;  // in the worklist's overdue section now
  bool problem = false;  // priority 2 or more
  std::optional<QString> patientId;
  QString patientName;
  std::optional<QString> providerId;
};

struct SupportReplyInput {
  QString ticketId;
  QString messageId;  // the ticket's latest message
  bool fromTeam = false;
  DateTime sentAt;
  std::optional<qint64> ticketNumber;
  QString ticketTitle;
};

// A patient's overdue receivables: the open amounts older than the overdue
// age, summed exactly, in ten-thousandths of the currency unit.
struct OverdueBalanceInput {
  QString patientId;
  qint64 amountTenThousandths = 0;
};

// Everything one pass hands to the rules.
struct AlertFacts {
  DateTime now;
  std::vector<LowStockInput> lowStock;
  std::vector<CancelledVisitInput> cancelled;
  std::vector<BookedSlotInput> booked;
  std::vector<ChairVisitInput> chairVisits;
  std::vector<UrgentRequestInput> urgentRequests;
  std::vector<LabCaseDueInput> labCases;
  std::vector<UnconfirmedVisitInput> unconfirmed;
  std::vector<MedicalAlertInput> medical;
  std::vector<InterviewUrgentInput> urgentInterviews;
  std::vector<InterviewProblemInput> interviewProblems;
  std::vector<OrphanedRxInput> orphanedRx;
  std::vector<FollowUpAlertInput> followUps;
  std::vector<SupportReplyInput> supportReplies;
  std::vector<OverdueBalanceInput> overdue;
  QHash<QString, QString> patientNames;  // of the overdue patients
  int overdueDays = 60;
};

// Whether the clinic works on a weekday (1 = Monday ... 7 = Sunday).
using WorksOn = std::function<bool(int weekday)>;

namespace alert_rules {

// The smallest overdue amount that alerts: 20 currency units, a product
// decision that no setting changes.
inline constexpr qint64 kOverdueThresholdTenThousandths = 20 * 10000;

std::vector<AlertDraft> lowStockAlerts(const std::vector<LowStockInput>& items);
std::vector<AlertDraft> cancelledVisitAlerts(const std::vector<CancelledVisitInput>& cancelled,
                                             const std::vector<BookedSlotInput>& booked, const DateTime& now);
bool slotRefilled(const CancelledVisitInput& cancelled, const std::vector<BookedSlotInput>& booked);
// One alert per two visits of one chair whose times overlap, the same on
// every device (its key names both visits); the later start is its time.
std::vector<AlertDraft> doubleBookedAlerts(const std::vector<ChairVisitInput>& visits, const DateTime& now);
std::vector<AlertDraft> urgentRequestAlerts(const std::vector<UrgentRequestInput>& requests);
std::vector<AlertDraft> labCaseLateAlerts(const std::vector<LabCaseDueInput>& cases, const DateTime& now);
// The first of the next three clinic days the clinic works on (a clinic day:
// local midnight of the clinic's calendar date); none after three misses.
std::optional<DateTime> nextWorkingDay(const DateTime& now, const WorksOn& worksOn);
std::vector<AlertDraft> unconfirmedTomorrowAlerts(const std::vector<UnconfirmedVisitInput>& visits, const DateTime& now,
                                                  const WorksOn& worksOn);
QStringList orderMedicalFlags(const std::vector<MedicalFlagInput>& flags);
std::vector<AlertDraft> medicalAlertTodayAlerts(const std::vector<MedicalAlertInput>& inputs, const DateTime& now);
std::vector<AlertDraft> interviewUrgentAlerts(const std::vector<InterviewUrgentInput>& interviews, const DateTime& now);
std::vector<AlertDraft> interviewProblemAlerts(const std::vector<InterviewProblemInput>& problems, const DateTime& now);
std::vector<AlertDraft> orphanedRxAlerts(const std::vector<OrphanedRxInput>& drafts);
std::vector<AlertDraft> followUpOverdueAlerts(const std::vector<FollowUpAlertInput>& followUps, const DateTime& now);
std::vector<AlertDraft> followUpProblemAlerts(const std::vector<FollowUpAlertInput>& followUps);
std::vector<AlertDraft> supportReplyAlerts(const std::vector<SupportReplyInput>& replies, const DateTime& now);
std::vector<AlertDraft> overdueBalanceAlerts(const std::vector<OverdueBalanceInput>& overdue,
                                             const QHash<QString, QString>& names, int days);

// Every rule's drafts, concatenated in the catalog's order of rules.
std::vector<AlertDraft> buildAlertDrafts(const AlertFacts& facts, const WorksOn& worksOn);

// "2024-03-01": the date's fields, zero-filled.
QString dateKey(const DateTime& day);

}  // namespace alert_rules
}  // namespace qiv
