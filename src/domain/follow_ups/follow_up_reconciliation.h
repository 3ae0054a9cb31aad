#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/follow_ups/follow_up_vocabulary.h"
#include "domain/follow_ups/follow_up_write.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

// One automatic follow-up as the rules want it now, or a closing verdict for
// a stored one no rule produces any more.
struct FollowUpDraft {
  QString id;  // without the clinic prefix
  FollowUpKind kind = FollowUpKind::treatment;
  QString status = QStringLiteral("open");
  DateTime anchor;
  std::optional<QString> patientId;
  std::optional<QString> sourceId;
  std::optional<QString> providerId;
  std::optional<QString> closedReason;
  int priority = 0;
  Json reason = Json::object();
  std::optional<QString> handlerRole;
};

// The version of the rules this build writes; rows of a later one are left alone.
inline constexpr int kFollowUpRulesVersion = 2;

// The writes that make the stored follow-ups match the drafts, in draft
// order, without undoing staff's work: a finished row is never touched, a
// priority never lowered, a provider never cleared, and an anchor moves only
// when a waiting follow-up opens again.
std::vector<FollowUpWrite> reconcileFollowUps(const QString& clinicId, const QList<FollowUpDraft>& drafts,
                                              const DateTime& now, const QList<FollowUp>& stored);

// The closing, reopening and status fields once a write lands on a row: the
// first finish wins, and a close or reopening stands only when it is later
// than the other.
struct FollowUpTerminalFields {
  std::optional<DateTime> closedAt;
  std::optional<QString> closedReason;
  std::optional<DateTime> reopenedAt;
  QString status;
  friend bool operator==(const FollowUpTerminalFields&, const FollowUpTerminalFields&) = default;
};
FollowUpTerminalFields followUpAfterWrite(const FollowUpTerminalFields& current,
                                          const FollowUpTerminalFields& incoming);

// The whole second of `t`, or a second after the whole second of `after`
// when that is later: a close always follows the last reopening, and back.
DateTime followUpStampAfter(const DateTime& t, const std::optional<DateTime>& after);

}  // namespace qiv
