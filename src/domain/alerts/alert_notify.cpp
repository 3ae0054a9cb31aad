/*
 * Picks the alerts worth a desktop announcement and builds the key that one is remembered by.
 * Nothing is stored here: the caller brings the known and read ids.
 */
#include "domain/alerts/alert_notify.h"

#include <algorithm>

namespace qiv {

QString alertAnnouncementKey(const Alert& alert) {
  // Milliseconds are cut, not rounded: 5200 and 5900 both give 5.
  return alert.id + u'@' + QString::number(alert.raisedAt.millisecondsSinceEpoch() / 1000);
}

QList<Alert> alertsToNotify(const QSet<QString>& knownIds, const std::function<bool(AlertKind)>& kindOn,
                            const QSet<QString>& readIds, const QList<Alert>& alerts) {
  QList<Alert> out;
  for (const Alert& a : alerts) {
    if (a.resolvedAt || !a.spec().notifiable) continue;
    // Without a switch function nothing is announced.
    if (!kindOn || !kindOn(a.kind)) continue;
    if (knownIds.contains(a.id) || readIds.contains(a.id)) continue;
    out.append(a);
  }
  std::stable_sort(out.begin(), out.end(), &Alert::lessThan);
  return out;
}

QList<AlertKind> notifiableAlertKinds() {
  QList<AlertKind> out;
  for (const AlertSpec& spec : AlertCatalog::entries())
    if (spec.notifiable) out.append(spec.kind);
  return out;
}

}  // namespace qiv
