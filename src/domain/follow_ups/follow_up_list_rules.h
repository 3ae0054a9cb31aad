#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/reminder.h"
#include "domain/follow_ups/follow_up_due_rules.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QDate;

namespace qiv {

// Worklist sections, in the order the worklist shows them.
enum class FollowUpSection { overdue, today, upcoming, waiting, done };
enum class FollowUpOwner { all, mine, myRole, unassigned };
enum class CallOutcome {
  reached,
  noAnswer,
  leftMessage,
  callBack,
  bookedElsewhere,
  declined,
  notNeeded,
  wrongNumber,
  fine,
  problem
};

// The codes stored in the communication log's `outcome`; other texts are no
// call outcome (tryFromCode: codes match exactly).
template <>
struct EnumCodes<CallOutcome> {
  using E = CallOutcome;
  static constexpr std::string_view type = "CallOutcome";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(reached, "reached"),
                                             QIV_CODE(noAnswer, "no_answer"),
                                             QIV_CODE(leftMessage, "left_message"),
                                             QIV_CODE(callBack, "call_back"),
                                             QIV_CODE(bookedElsewhere, "booked_elsewhere"),
                                             QIV_CODE(declined, "declined"),
                                             QIV_CODE(notNeeded, "not_needed"),
                                             QIV_CODE(wrongNumber, "wrong_number"),
                                             QIV_CODE(fine, "fine"),
                                             QIV_CODE(problem, "problem")};
};

struct FollowUpContacts {
  int count = 0;  // outgoing contacts of the current cycle
  std::optional<CommunicationEntry> last;
};

struct CallEffect {
  std::optional<QString> status;  // "done" or "closed"
  std::optional<QString> closedReason;
  bool snooze = false;
  bool urgent = false;
  friend bool operator==(const CallEffect&, const CallEffect&) = default;
};

using ProviderScope = std::function<bool(const std::optional<QString>& providerId)>;

// How stored follow-ups appear to staff. "Today" is always the clinic's day
// of `now`.
namespace FollowUpListRules {

bool visible(const FollowUp& followUp, const ProviderScope& scopeAllows, bool scoped);
// The snooze when it lies after the anchor day, else the anchor day.
DateTime effectiveDueDay(const FollowUp& followUp);
int upcomingDaysFor(const QString& kindCode);
std::optional<FollowUpSection> sectionOf(const FollowUp& followUp, const DateTime& now);
// The same for the clinic's day `today`, worked out once for a whole list.
std::optional<FollowUpSection> sectionOn(const FollowUp& followUp, const QDate& today);
bool isDueNow(const FollowUp& followUp, const DateTime& now);
// The role that handles a follow-up nobody is assigned to.
UserRole handlerRoleOf(const FollowUp& followUp);
bool isForMember(const FollowUp& followUp, const DateTime& now, UserRole role, const std::optional<QString>& userId);
int followUpsDue(const QList<FollowUp>& list, const DateTime& now, const ProviderScope& scopeAllows, bool scoped);
int followUpsDueForMember(const QList<FollowUp>& list, const DateTime& now, UserRole role,
                          const ProviderScope& scopeAllows, bool scoped, const std::optional<QString>& userId);
QSet<QString> patientsWithFollowUps(const QList<FollowUp>& list, const ProviderScope& scopeAllows, bool scoped);
// Higher priority, then the earlier due day, then the smaller id first.
int compareFollowUps(const FollowUp& a, const FollowUp& b);
int daysOverdue(const FollowUp& followUp, const DateTime& now);
FollowUpContacts contactsOf(const FollowUp& followUp, const QList<CommunicationEntry>& entries);
CallEffect callEffect(CallOutcome outcome, const QString& kindCode);

}  // namespace FollowUpListRules

// The due figures of the home and the today board, over these rules.
class ListFollowUpDueRules final : public FollowUpDueRules {
 public:
  int followUpsDue(const QList<FollowUp>& list, const DateTime& now, const FollowUpViewer& viewer) const override;
  int followUpsDueForMember(const QList<FollowUp>& list, const DateTime& now,
                            const FollowUpViewer& viewer) const override;
  QSet<QString> patientsWithFollowUps(const QList<FollowUp>& list, const FollowUpViewer& viewer) const override;
};

}  // namespace qiv
