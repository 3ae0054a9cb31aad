/*
 * Stores the notification choices, the ids already notified and the default provider under fixed
 * preference keys, and supplies a fallback when a key is absent. Writing the main switch or
 * dismissing the nudge advances a revision counter and signals it. The two permission coroutines
 * await the notification service and then bring the main switch in line with its answer.
 */
#include "data/settings/alert_prefs.h"

#include "core/settings/preferences.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kEnabled = QStringLiteral("alerts_notify_enabled");
const QString kKindPrefix = QStringLiteral("alerts_notify_kind_");
const QString kNotified = QStringLiteral("alerts_notified_ids");
const QString kNudge = QStringLiteral("alerts_notify_nudge_dismissed");
const QString kDefaultProvider = QStringLiteral("default_provider_id");
}  // namespace

AlertPrefs::AlertPrefs(Preferences& prefs, QObject* parent) : QObject(parent), prefs_(prefs) {}

bool AlertPrefs::notificationsEnabled() const { return prefs_.getBool(kEnabled).value_or(false); }

bool AlertPrefs::setNotificationsEnabled(bool on) {
  const bool ok = prefs_.setBool(kEnabled, on);
  bump();
  return ok;
}

bool AlertPrefs::kindChecked(AlertKind kind) const {
  // The key is the prefix plus the catalog's code text, so changing either leaves the stored
  // choice unread and the kind back at on.
  return prefs_.getBool(kKindPrefix + AlertCatalog::of(kind).codeText()).value_or(true);
}

bool AlertPrefs::setKindEnabled(AlertKind kind, bool on) {
  return prefs_.setBool(kKindPrefix + AlertCatalog::of(kind).codeText(), on);
}

bool AlertPrefs::kindEnabled(AlertKind kind) const {
  if (!notificationsEnabled()) return false;
  if (!AlertCatalog::of(kind).notifiable) return false;
  return kindChecked(kind);
}

QStringList AlertPrefs::notifiedIds() const { return prefs_.getStringList(kNotified).value_or(QStringList()); }

QSet<QString> AlertPrefs::notifiedIdSet() const {
  const QStringList ids = notifiedIds();
  return QSet<QString>(ids.begin(), ids.end());
}

QStringList AlertPrefs::mergeNotified(const QStringList& stored, const QStringList& added) {
  // Stored [a, b, c] with added [b, d] gives [a, c, b, d]: a repeated id moves to the newest end.
  // At 203 entries the first 3 are cut, so the oldest are forgotten first.
  const QSet<QString> fresh(added.begin(), added.end());
  QStringList out;
  for (const QString& id : stored)
    if (!fresh.contains(id)) out.append(id);
  out.append(added);
  if (out.size() > kNotifiedLimit) out = out.mid(out.size() - kNotifiedLimit);
  return out;
}

bool AlertPrefs::rememberNotifiedIds(const QStringList& ids) {
  if (ids.isEmpty()) return true;
  return prefs_.setStringList(kNotified, mergeNotified(notifiedIds(), ids));
}

bool AlertPrefs::clearNotified() { return prefs_.remove(kNotified); }

bool AlertPrefs::notifyNudgeDismissed() const { return prefs_.getBool(kNudge).value_or(false); }

bool AlertPrefs::dismissNotifyNudge() {
  const bool ok = prefs_.setBool(kNudge, true);
  bump();
  return ok;
}

QCoro::Task<NotifyPermission> AlertPrefs::turnOnNotifications(NotificationPermissionSource& service) {
  QPointer<AlertPrefs> self(this);
  NotifyPermission permission = NotifyPermission::unavailable;
  if (service.ready()) {
    const std::optional<bool> answer = co_await service.requestPermission();
    // Only an explicit false blocks: a none answer does not equal false and counts as granted.
    permission = answer == false ? NotifyPermission::blocked : NotifyPermission::granted;
  }
  // This object may be gone after the await; the answer is still returned, but nothing is stored.
  if (!self) co_return permission;
  setNotificationsEnabled(permission == NotifyPermission::granted);
  co_return permission;
}

QCoro::Task<std::optional<NotifyPermission>> AlertPrefs::recheckNotifications(NotificationPermissionSource& service) {
  if (!notificationsEnabled()) co_return std::nullopt;
  QPointer<AlertPrefs> self(this);
  NotifyPermission permission = NotifyPermission::unavailable;
  if (service.ready()) {
    const std::optional<bool> answer = co_await service.permissionGranted();
    permission = answer == false ? NotifyPermission::blocked : NotifyPermission::granted;
  }
  if (!self) co_return permission;
  // The switch is only turned off here, for unavailable as well as blocked; granted writes nothing
  // and leaves the revision as it was.
  if (permission != NotifyPermission::granted) setNotificationsEnabled(false);
  co_return permission;
}

void AlertPrefs::bump() {
  // Counted before the signal, so a listener that calls revision() sees the number it was sent.
  ++revision_;
  Q_EMIT revisionChanged(revision_);
}

std::optional<QString> SchedulePrefs::defaultProviderId() const {
  auto id = prefs_.getString(kDefaultProvider);
  if (!id || id->isEmpty()) return std::nullopt;
  return id;
}

bool SchedulePrefs::setDefaultProviderId(const std::optional<QString>& id) {
  // None and an empty id both mean no default, so the key is removed rather than stored empty.
  if (!id || id->isEmpty()) return prefs_.remove(kDefaultProvider);
  return prefs_.setString(kDefaultProvider, *id);
}

}  // namespace qiv
