#pragma once

#include "core/utils/date_time.h"
#include "domain/follow_ups/follow_up_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace qiv {

class Database;
class FollowUpRepository;

// The clinic's visits since `since`, their status folded as the rules read
// it: the visit code, or the older display word while the code says
// "scheduled".
QCoro::Task<QList<FuVisit>> readFollowUpVisits(Database& db, QString clinicId, DateTime since);

// One engine pass over the kinds this build raises (visits of a past day left
// open): drafts, the stored rows they touch, their reconciliation and writes.
// Stored follow-ups of other kinds are neither read nor changed.
QCoro::Task<> runFollowUpPass(Database& db, FollowUpRepository& repository, QString clinicId, DateTime now);

}  // namespace qiv
