#pragma once

#include "core/utils/date_time.h"
#include "domain/alerts/alert_repository.h"
#include "domain/entities/alert.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace qiv {

// What one member is shown of the clinic's open alerts: the visible ones in
// the alert center's order, how many of them are unread in their current
// raising, which are read, which the member is only told of, and whether the
// alerts have arrived at all.
struct AlertView {
  QList<Alert> alerts;
  int unreadCount = 0;
  QSet<QString> readIds;
  bool loaded = false;
  // The shown alerts whose own surface the member may not open: they are
  // told what to do, and go to the kind's told-on surface.
  QSet<QString> toldIds;

  // Equal when nothing a reader shows differs: the counts, the read and told ids and,
  // position by position, each alert's id, raise and resolve times, label and
  // args. A changed entity id alone does not make a new view.
  friend bool operator==(const AlertView& a, const AlertView& b);
};

// Whether a provider id passes the member's dentist scope; none asks
// whether the member has no dentist scope at all.
using AlertScopeTest = std::function<bool(const std::optional<QString>& providerId)>;

// Who the member is, for the alerts bound to a treating provider.
struct AlertMember {
  bool isOwner = false;
  bool isProvider = false;
  std::optional<QString> ownProviderId;
  AlertScopeTest scopeAllows;
};

// Interview alerts: everyone when the alert names no provider, the owner
// always, a provider member only for their own patients, others by scope.
bool interviewAlertReaches(bool isOwner, bool isProvider, const std::optional<QString>& ownProviderId,
                           const std::optional<QString>& alertProviderId, const AlertScopeTest& scopeAllows);
// A problem after treatment: members without a dentist scope, else the
// members whose scope holds the treating provider ("providerId").
bool followUpProblemReaches(const Json& providerId, const AlertScopeTest& scopeAllows);
// Unsigned prescriptions of former staff: members without a dentist scope,
// else those whose scope holds one of the ","-separated "providerIds".
bool orphanedRxAlertReaches(const Json& providerIds, const AlertScopeTest& scopeAllows);
// The member's reach of any alert: the three kinds above by their args,
// every other kind always.
bool alertReachesMember(const Alert& alert, const AlertMember& member);

// A receipt made at `time` counts for the alert's current raising (a grace
// of two minutes before it, for clocks a little apart).
bool receiptCounts(const std::optional<DateTime>& time, const Alert& alert);
// Whether the alert's moment has passed, so it is hidden until the engine
// resolves it. A missing or unreadable time never makes it stale.
bool isAlertStale(const Alert& alert, const DateTime& now);

// The filters of one member's view.
struct AlertVisibility {
  // Whether the member may open a surface (the access rules). An alert shows
  // when its own surface opens, or its kind's told-on surface does.
  std::function<bool(QStringView surfaceId)> canSee;
  // None: every alert reaches the member.
  std::function<bool(const Alert&)> reaches;
};

// Whether a member who may open the surfaces `canSee` allows is shown
// alerts of the kind at all: its own surface, or its told-on one.
bool seesAlertKind(AlertKind kind, const std::function<bool(QStringView surfaceId)>& canSee);

// The member's view of the alerts, with `loaded` set.
AlertView buildAlertView(const QList<Alert>& alerts, const AlertVisibility& visibility, const DateTime& now,
                         const QList<AlertReceipt>& receipts);
// The alerts the member dismissed in their current raising that would
// otherwise be shown, in the alert center's order.
QList<Alert> dismissedAlerts(const QList<Alert>& alerts, const AlertVisibility& visibility, const DateTime& now,
                             const QList<AlertReceipt>& receipts);

}  // namespace qiv
