/*
 * Turns changes of the alert center's view into desktop notifications by comparing each view with
 * what is already known. start() notes the time, takes in a view that is already loaded and
 * connects viewChanged to a detached announce(). announce() keeps rounds from overlapping, and
 * announceOnce() does one: it collects the known ids, shows what is left and passes the whole view
 * to rememberAll(). That method records keys both in seen_ for this run and in the preferences.
 */
#include "presentation/features/alerts/alert_notifier.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "data/alerts/alert_center.h"
#include "data/notifications/notification_service.h"
#include "data/settings/alert_prefs.h"
#include "domain/alerts/alert_notify.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"

#include <QPointer>
#include <algorithm>
#include <exception>

namespace qiv {

AlertNotifier::AlertNotifier(NotificationService& service, AlertPrefs& prefs, AlertCenter& feed, Texts texts, Now now,
                             QObject* parent)
    : QObject(parent),
      service_(service),
      prefs_(prefs),
      feed_(feed),
      texts_(std::move(texts)),
      now_(now ? std::move(now) : Now([] { return Clock::now(); })) {}

AlertNotifier::~AlertNotifier() { stop(); }

void AlertNotifier::start() {
  stop();
  listener_ = connect(&feed_, &AlertCenter::viewChanged, this,
                      [this] { startDetached(announce(), kTag, QStringLiteral("announce alerts")); });
  started_ = now_();
  seen_.clear();
  seeded_ = feed_.view().loaded;
  if (seeded_) {
    try {
      rememberAll(feed_.view().alerts);
    } catch (const std::exception&) {
      // What was on show at the start is only taken in; a failure here announces nothing either.
    }
  }
}

void AlertNotifier::stop() {
  QObject::disconnect(listener_);
  listener_ = {};
}

QCoro::Task<> AlertNotifier::announce() {
  // A change during a running round only sets pending_, so three changes while one notification is
  // being shown cost one extra round, not three.
  if (running_) {
    pending_ = true;
    co_return;
  }
  QPointer<AlertNotifier> self(this);
  running_ = true;
  try {
    do {
      pending_ = false;
      co_await announceOnce();
      // The notifier may be destroyed during the await. self lives in the coroutine frame, so it
      // can be tested before any member is touched.
      if (!self) co_return;
    } while (pending_);
  } catch (...) {
    // Without this reset each later call would find running_ set and return at once.
    if (self) running_ = false;
    throw;
  }
  running_ = false;
}

bool AlertNotifier::predatesStart(const Alert& alert) const {
  return started_ && alert.raisedAt.isBefore(started_->subtract(kStartGrace));
}

QCoro::Task<> AlertNotifier::announceOnce() {
  // A copy, because the feed can change during the await below, and rememberAll() must record the
  // alerts that were judged here.
  const AlertView view = feed_.view();
  if (!view.loaded) co_return;
  QPointer<AlertNotifier> self(this);
  try {
    if (!seeded_) {
      seeded_ = true;
      rememberAll(view.alerts);
      co_return;
    }
    if (!prefs_.notificationsEnabled()) {
      // Recorded even while notifications are off, so switching them on later does not announce
      // the backlog.
      rememberAll(view.alerts);
      co_return;
    }
    const QSet<QString> stored = prefs_.notifiedIdSet();
    QSet<QString> known;
    for (const Alert& a : view.alerts) {
      const QString key = alertAnnouncementKey(a);
      // History is kept by announcement key, but alertsToNotify() expects alert ids, so matches
      // are translated here.
      if (seen_.contains(key) || stored.contains(key) || predatesStart(a)) known.insert(a.id);
    }
    AlertPrefs* prefs = &prefs_;
    const QList<Alert> fresh = alertsToNotify(
        known, [prefs](AlertKind kind) { return prefs->kindEnabled(kind); }, view.readIds, view.alerts);
    if (!fresh.isEmpty()) {
      const AppLocalizations& texts = texts_();
      co_await service_.showNow(kNotificationId, texts.alertsTitle(), alertNotificationBody(texts, fresh),
                                QStringLiteral("/alerts"));
      if (!self) co_return;
    }
    // Skipped when showNow() throws, so those alerts stay unrecorded and the next change tries
    // them again.
    rememberAll(view.alerts);
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("notify skipped: ") + QString::fromUtf8(e.what()));
  }
}

void AlertNotifier::rememberAll(const QList<Alert>& alerts) {
  QStringList keys;
  for (const Alert& a : alerts) keys.append(alertAnnouncementKey(a));
  if (keys.isEmpty()) return;
  const QSet<QString> stored = prefs_.notifiedIdSet();
  QStringList fresh;
  for (const QString& key : keys)
    if (!seen_.contains(key) && !stored.contains(key)) fresh.append(key);
  // seen_ takes the keys before the store is tried, so a failed store still causes no repeat
  // during this run.
  for (const QString& key : keys) seen_.insert(key);
  if (fresh.isEmpty()) return;
  // Reversed: the view's first alerts are stored last, so they are the last forgotten.
  std::reverse(fresh.begin(), fresh.end());
  if (!prefs_.rememberNotifiedIds(fresh)) AppLogger::info(kTag, QStringLiteral("notify: keys not stored"));
}

}  // namespace qiv
