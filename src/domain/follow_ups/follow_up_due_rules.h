#pragma once

// What the follow-up engine decides about its open tasks for the member who
// looks at them: which are visible and due now, which are meant for the
// member, and which patients have one. Provided by the follow-up engine;
// until it is registered, figures that need it are not available.

#include "core/utils/date_time.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/follow_up.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

// Who is looking: the dentist scope, the role and the user.
struct FollowUpViewer {
  std::function<bool(const std::optional<QString>& providerId)> scopeAllows;
  bool isScoped = false;
  UserRole role = UserRole::none;
  QString userId;
};

class FollowUpDueRules {
 public:
  virtual ~FollowUpDueRules() = default;
  virtual int followUpsDue(const QList<FollowUp>& list, const DateTime& now, const FollowUpViewer& viewer) const = 0;
  virtual int followUpsDueForMember(const QList<FollowUp>& list, const DateTime& now,
                                    const FollowUpViewer& viewer) const = 0;
  virtual QSet<QString> patientsWithFollowUps(const QList<FollowUp>& list, const FollowUpViewer& viewer) const = 0;
};

}  // namespace qiv
