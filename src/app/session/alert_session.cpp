/*
 * Drives the alert center, the alert engine and the desktop notifier through one session, looking
 * each up in the service registry. start and stop are coroutines that catch standard exceptions
 * and log them, so such a failure ends the remaining steps without reaching the caller. The
 * notifier is the one object owned here; it exists between a start that got that far and the next
 * stop.
 */
#include "app/session/alert_session.h"

#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "data/alerts/alert_center.h"
#include "data/alerts/alert_engine.h"
#include "data/notifications/notification_service.h"
#include "data/session/clinic_session.h"
#include "data/settings/alert_prefs.h"
#include "domain/alerts/alert_repository.h"
#include "l10n/alert_localizations.h"
#include "presentation/features/alerts/alert_notifier.h"

namespace qiv {

AlertSession::AlertSession(ServiceRegistry& registry) : registry_(registry) {}

AlertSession::~AlertSession() = default;

QCoro::Task<> AlertSession::start() {
  try {
    AlertCenter& center = registry_.get<AlertCenter>();
    const ClinicSession& session = registry_.get<ClinicSession>();
    co_await center.start(registry_.get<AlertRepository>(), session.userId.value_or(QString()));
    if (registry_.isRegistered<AlertEngine>()) co_await registry_.get<AlertEngine>().start();
    // Dropped before the registration test, so that a restart without these services leaves no
    // notifier from the previous session.
    notifier_.reset();
    if (registry_.isRegistered<NotificationService>() && registry_.isRegistered<AlertPrefs>()) {
      // Captured as a plain pointer by value, because the notifier may call the lambda after this
      // coroutine's frame is gone.
      const Preferences* prefs = &registry_.get<Preferences>();
      notifier_ = std::make_unique<AlertNotifier>(
          registry_.get<NotificationService>(), registry_.get<AlertPrefs>(), center,
          [prefs]() -> const AppLocalizations& { return currentAlertLocalizations(*prefs); });
      notifier_->start();
    }
  } catch (const std::exception& e) {
    AppLogger::failure(AlertEngine::kTag, QStringLiteral("alerts not started"), e);
  }
}

QCoro::Task<> AlertSession::stop() {
  try {
    if (registry_.isRegistered<AlertEngine>()) co_await registry_.get<AlertEngine>().stop();
    if (notifier_) notifier_->stop();
    notifier_.reset();
    if (registry_.isRegistered<AlertPrefs>()) registry_.get<AlertPrefs>().clearNotified();
    co_await registry_.get<AlertCenter>().stop();
  } catch (const std::exception& e) {
    AppLogger::failure(AlertEngine::kTag, QStringLiteral("alerts not stopped"), e);
  }
}

}  // namespace qiv
