#pragma once

#include "domain/entities/alert.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace qiv {

// What a desktop announcement of an alert is remembered by: the id and the
// raise time in whole seconds. The engine keeps the raise time while an
// alert returns within 30 minutes and sets a new one later, so the key
// changes exactly when an alert counts as new again.
QString alertAnnouncementKey(const Alert& alert);

// The alerts to announce, in the alert center's order: open, of a kind that
// may notify and whose switch is on, not known already and not read by the
// member in their current raising.
QList<Alert> alertsToNotify(const QSet<QString>& knownIds, const std::function<bool(AlertKind)>& kindOn,
                            const QSet<QString>& readIds, const QList<Alert>& alerts);

// The kinds that may be announced, in catalog order.
QList<AlertKind> notifiableAlertKinds();

}  // namespace qiv
