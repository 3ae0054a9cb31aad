#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/follow_ups/follow_up_reconciliation.h"
#include "domain/follow_ups/follow_up_vocabulary.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// A visit as the follow-up rules read it; `status` is already folded to a
// visit status code (the legacy column decides while the code says "scheduled").
struct FuVisit {
  QString id;
  QString patientId;
  DateTime start;
  QString status;
  std::optional<QString> confirmationStatus;
  std::optional<QString> planId;
  std::optional<int> visitNumber;
  std::optional<QString> providerId;
};

// A stored open or waiting automatic follow-up, its id without the clinic prefix.
struct FuStoredCase {
  QString id;
  FollowUpKind kind = FollowUpKind::treatment;
  QString status;
  std::optional<QString> patientId;
  std::optional<QString> sourceId;
  Json reason = Json::object();
};

namespace FollowUpRules {

// One open follow-up per clinic day of the last 14 (yesterday included, today
// not) with visits left without a final status, due the day after, counting
// them; every visit counts, whoever the patient.
QList<FollowUpDraft> unclosedDrafts(const QList<FuVisit>& visits, const DateTime& now);
// A stored day no rule raises any more: done once its visits are closed,
// expired once the day has left the 14 days looked at.
std::optional<FollowUpDraft> resolveUnclosedOrphan(const FuStoredCase& stored, const DateTime& now);

}  // namespace FollowUpRules
}  // namespace qiv
