/*
 * Decides which stored alerts one member sees now, and sorts them into shown, read and dismissed.
 * An alert first passes shownAs, which checks that it is open, visible to the member, not stale
 * and within reach; only then does the member's receipt count. buildAlertView and dismissedAlerts
 * share that filter, so the two lists complement each other for the same input. The `...Reaches`
 * functions hold the per-provider rules that alertReachesMember chooses from by kind.
 */
#include "domain/alerts/alert_view.h"

#include "core/utils/clinic_clock.h"
#include "domain/alerts/alert_catalog.h"

#include <QHash>
#include <algorithm>

namespace qiv {

namespace {

// Key by key, whatever the order the keys were written in (the store keeps
// the writer's order, and two devices may write them differently).
bool sameArgs(const Json& a, const Json& b) {
  // Values that are not both objects have no keys to match and are compared directly.
  if (!a.is_object() || !b.is_object()) return a == b;
  if (a.size() != b.size()) return false;
  for (auto it = a.begin(); it != a.end(); ++it) {
    const auto other = b.find(it.key());
    if (other == b.end() || *other != it.value()) return false;
  }
  return true;
}

bool sameAlertShown(const Alert& a, const Alert& b) {
  return a.id == b.id && a.resolvedAt == b.resolvedAt && a.raisedAt == b.raisedAt && a.label == b.label &&
         sameArgs(a.args, b.args);
}

std::optional<QString> textArg(const Json& args, const char* key) {
  // A missing key and a value of another type are treated alike, so malformed args never reach the
  // string conversion.
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
  return QString::fromStdString(args[key].get<std::string>());
}

std::optional<DateTime> timeArg(const Alert& alert, const char* key) {
  const std::optional<QString> text = textArg(alert.args, key);
  if (!text) return std::nullopt;
  // Text that does not parse also gives none, which isAlertStale takes as not stale.
  return DateTime::tryParse(*text);
}

// The calendar date made of the value's own year, month and day.
DateTime midnightOf(const DateTime& value) {
  const DateTime::Fields f = value.fields();
  return DateTime::local(f.year, f.month, f.day);
}

QString trimmedText(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// `opened` means the member can see the alert's own surface, `told` that they can see only its
// `toldOn` surface.
enum class Shown { no, opened, told };

bool seesSurface(const std::function<bool(QStringView)>& canSee, std::string_view surface) {
  return !surface.empty() && canSee(QString::fromLatin1(surface.data(), qsizetype(surface.size())));
}

// The filter every shown or dismissed alert passes before its receipt is read.
Shown shownAs(const Alert& alert, const AlertVisibility& v, const DateTime& now) {
  if (alert.resolvedAt || !v.canSee) return Shown::no;
  // The alert's own surface is tried first, so a member who sees both gets `opened` and the alert
  // stays out of toldIds.
  const Shown as = seesSurface(v.canSee, alert.spec().surface)  ? Shown::opened
                   : seesSurface(v.canSee, alert.spec().toldOn) ? Shown::told
                                                                : Shown::no;
  if (as == Shown::no || isAlertStale(alert, now)) return Shown::no;
  // An empty `reaches` sets no limit, whereas an empty `canSee` above hides everything.
  if (v.reaches && !v.reaches(alert)) return Shown::no;
  return as;
}

QHash<QString, const AlertReceipt*> receiptsById(const QList<AlertReceipt>& receipts) {
  QHash<QString, const AlertReceipt*> out;
  out.reserve(receipts.size());
  // The map points into `receipts`, so that list must outlive it and stay unchanged. If an alert
  // has two receipts, the later one in the list wins.
  for (const AlertReceipt& r : receipts) out.insert(r.alertId, &r);
  return out;
}

}  // namespace

bool seesAlertKind(AlertKind kind, const std::function<bool(QStringView surfaceId)>& canSee) {
  if (!canSee) return false;
  const AlertSpec& spec = AlertCatalog::of(kind);
  return seesSurface(canSee, spec.surface) || seesSurface(canSee, spec.toldOn);
}

bool operator==(const AlertView& a, const AlertView& b) {
  if (a.loaded != b.loaded || a.unreadCount != b.unreadCount || a.readIds != b.readIds || a.toldIds != b.toldIds)
    return false;
  if (a.alerts.size() != b.alerts.size()) return false;
  // Alerts are compared by position, so the same alerts in another order make the views unequal.
  for (qsizetype i = 0; i < a.alerts.size(); ++i)
    if (!sameAlertShown(a.alerts[i], b.alerts[i])) return false;
  return true;
}

bool interviewAlertReaches(bool isOwner, bool isProvider, const std::optional<QString>& ownProviderId,
                           const std::optional<QString>& alertProviderId, const AlertScopeTest& scopeAllows) {
  const QString p = trimmedText(alertProviderId);
  // An alert without a provider reaches everyone, unlike in followUpProblemReaches, where a
  // missing provider can shut members out.
  if (p.isEmpty() || isOwner) return true;
  const QString own = trimmedText(ownProviderId);
  // A provider with an id of their own gets only their own alerts, and the scope is not asked. One
  // without an id falls through to the scope test.
  if (isProvider && !own.isEmpty()) return own == p;
  return scopeAllows && scopeAllows(p);
}

bool followUpProblemReaches(const Json& providerId, const AlertScopeTest& scopeAllows) {
  if (!scopeAllows) return false;
  // A scope that accepts "no provider" lets the alert through before its provider is looked at, so
  // a missing or malformed id matters only to members whose scope refuses that.
  if (scopeAllows(std::nullopt)) return true;
  if (!providerId.is_string()) return false;
  const QString id = QString::fromStdString(providerId.get<std::string>()).trimmed();
  return !id.isEmpty() && scopeAllows(id);
}

bool orphanedRxAlertReaches(const Json& providerIds, const AlertScopeTest& scopeAllows) {
  if (!scopeAllows) return false;
  if (scopeAllows(std::nullopt)) return true;
  if (!providerIds.is_string()) return false;
  const QString ids = QString::fromStdString(providerIds.get<std::string>());
  // One allowed id is enough: for "a,b", a member whose scope allows only b is reached. Empty
  // parts are skipped.
  for (const QString& part : ids.split(u',')) {
    const QString id = part.trimmed();
    if (!id.isEmpty() && scopeAllows(id)) return true;
  }
  return false;
}

bool alertReachesMember(const Alert& alert, const AlertMember& member) {
  // `arg` returns references, so the fallback for a missing key has to be a variable that lives
  // through the switch, not a temporary.
  const Json none;
  const auto arg = [&](const char* key) -> const Json& {
    return alert.args.is_object() && alert.args.contains(key) ? alert.args[key] : none;
  };
  switch (alert.kind) {
    case AlertKind::orphanedRxDrafts: return orphanedRxAlertReaches(arg("providerIds"), member.scopeAllows);
    case AlertKind::followUpProblem: return followUpProblemReaches(arg("providerId"), member.scopeAllows);
    case AlertKind::interviewUrgent:
    case AlertKind::interviewProblem:
      return interviewAlertReaches(member.isOwner, member.isProvider, member.ownProviderId,
                                   textArg(alert.args, "providerId"), member.scopeAllows);
    default: return true;
  }
}

bool receiptCounts(const std::optional<DateTime>& time, const Alert& alert) {
  // Marks from an earlier raising stop counting, so an alert raised again is unread and
  // undismissed. With a raise time of 10:00:00 a receipt from 9:58:00 still counts, one from
  // 9:57:59 does not.
  return time && !time->isBefore(alert.raisedAt.subtract(AlertRepository::kReceiptGrace));
}

bool isAlertStale(const Alert& alert, const DateTime& now) {
  const DateTime today = ClinicClock::today(now);
  switch (alert.kind) {
    case AlertKind::appointmentCancelled:
    case AlertKind::doubleBooked: {
      const auto t = timeArg(alert, "startIso");
      // Stale from the very moment the visit starts. A missing or unreadable time keeps the alert
      // visible, here and in the cases below.
      return t && !t->isAfter(now);
    }
    case AlertKind::labCaseLate: {
      const auto t = timeArg(alert, "appointmentIso");
      return t && !t->isAfter(now);
    }
    case AlertKind::unconfirmedTomorrow: {
      const auto t = timeArg(alert, "dateIso");
      // Stale as soon as the day it speaks of begins, since it announces a coming day.
      // followUpsOverdue below speaks of its own day and lasts until that day is over.
      return t && !midnightOf(*t).isAfter(today);
    }
    case AlertKind::medicalAlertToday:
    case AlertKind::interviewUrgent:
    case AlertKind::interviewProblem: {
      const auto t = timeArg(alert, "startIso");
      return t && ClinicClock::dayOf(*t).isBefore(today);
    }
    case AlertKind::followUpsOverdue: {
      const auto t = timeArg(alert, "dateIso");
      return t && midnightOf(*t).isBefore(today);
    }
    case AlertKind::supportReply: {
      const auto t = timeArg(alert, "startIso");
      return t && now.difference(*t) > std::chrono::seconds(604800);
    }
    // These kinds carry no time limit and stay visible until they are resolved.
    case AlertKind::lowStock:
    case AlertKind::urgentRequest:
    case AlertKind::overdueBalance:
    case AlertKind::orphanedRxDrafts:
    case AlertKind::followUpProblem: return false;
  }
  return false;
}

AlertView buildAlertView(const QList<Alert>& alerts, const AlertVisibility& visibility, const DateTime& now,
                         const QList<AlertReceipt>& receipts) {
  const QHash<QString, const AlertReceipt*> byId = receiptsById(receipts);
  AlertView view;
  view.loaded = true;
  for (const Alert& alert : alerts) {
    const Shown as = shownAs(alert, visibility, now);
    if (as == Shown::no) continue;
    const AlertReceipt* receipt = byId.value(alert.id);
    // Dismissed alerts leave before anything is counted, so each alert that is listed either
    // enters readIds or adds one to unreadCount.
    if (receipt && receiptCounts(receipt->dismissedAt, alert)) continue;
    view.alerts.append(alert);
    if (as == Shown::told) view.toldIds.insert(alert.id);
    if (receipt && receiptCounts(receipt->readAt, alert)) view.readIds.insert(alert.id);
    else ++view.unreadCount;
  }
  std::stable_sort(view.alerts.begin(), view.alerts.end(), &Alert::lessThan);
  return view;
}

QList<Alert> dismissedAlerts(const QList<Alert>& alerts, const AlertVisibility& visibility, const DateTime& now,
                             const QList<AlertReceipt>& receipts) {
  const QHash<QString, const AlertReceipt*> byId = receiptsById(receipts);
  QList<Alert> out;
  for (const Alert& alert : alerts) {
    // An alert that is resolved, stale or out of reach is not offered here either, even if the
    // member dismissed it.
    if (shownAs(alert, visibility, now) == Shown::no) continue;
    const AlertReceipt* receipt = byId.value(alert.id);
    if (receipt && receiptCounts(receipt->dismissedAt, alert)) out.append(alert);
  }
  std::stable_sort(out.begin(), out.end(), &Alert::lessThan);
  return out;
}

}  // namespace qiv
