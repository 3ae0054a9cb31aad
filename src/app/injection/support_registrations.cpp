// The support inbox: the store of tickets and messages (and their pull
// handler), which thread page is on screen, the desktop notice of a new
// reply, and the rail's count of unread replies.

#include "app/injection/setup_injection.h"
#include "app/routing/patient_mode_state.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/local/app_database.h"
#include "data/notifications/notification_service.h"
#include "data/session/clinic_session.h"
#include "data/support/offline_support_repository.h"
#include "data/support/support_thread_on_screen.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/navigation/shell_seams.h"

#include <QGuiApplication>

namespace qiv {
namespace {

// Announces a new support reply on the desktop, unless a patient holds the
// app or the reply's thread is on screen; a tap opens the thread.
class SupportReplyNotifier {
 public:
  explicit SupportReplyNotifier(ServiceRegistry& registry) : registry_(registry) {}
  void notify(const std::optional<SupportTicket>& ticket, const SupportMessage& message) {
    if (registry_.isRegistered<PatientModeState>() && registry_.get<PatientModeState>().active()) return;
    if (registry_.get<SupportThreadOnScreen>().isShowing(message.ticketId)) return;
    if (!registry_.isRegistered<NotificationService>()) return;
    const QString label = ticket ? supportTicketLabel(ticket->number) : QString();
    const QString body = joinParts({label, supportReplyExcerpt(message.body)}, false);
    startDetached(registry_.get<NotificationService>().showNow(supportNotificationId(message.ticketId),
                                                               QStringLiteral("Qiv support replied"), body,
                                                               supportThreadRoute(message.ticketId)),
                  QStringLiteral("Support"), QStringLiteral("announce a reply"));
  }

 private:
  ServiceRegistry& registry_;
};

// The unread replies for the rail, followed for the process.
class StoreUnreadFeed final : public SupportUnreadFeed {
 public:
  explicit StoreUnreadFeed(SupportRepository& store) : watch_(store.watchUnreadCount()) {
    connect(watch_.get(), &ValueWatchBase::updated, this, [this] { Q_EMIT countChanged(count()); });
  }
  int count() const override { return watch_->value().value_or(0); }

 private:
  std::unique_ptr<ValueWatch<int>> watch_;
};

}  // namespace

void registerSupport(ServiceRegistry& registry) {
  registry.registerLazySingleton<SupportThreadOnScreen>([] {
    auto onScreen = std::make_unique<SupportThreadOnScreen>();
    SupportThreadOnScreen* held = onScreen.get();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                       [held](Qt::ApplicationState state) { held->setForeground(state == Qt::ApplicationActive); });
    return onScreen;
  });
  registry.registerLazySingleton<SupportReplyNotifier>(
      [&registry] { return std::make_unique<SupportReplyNotifier>(registry); });
  registry.registerLazySingleton<OfflineSupportRepository>([&registry] {
    // The registry owns the on-screen value; the pull handler holds it without owning it.
    std::shared_ptr<SupportThreadOnScreen> onScreen(&registry.get<SupportThreadOnScreen>(),
                                                    [](SupportThreadOnScreen*) {});
    return std::make_unique<OfflineSupportRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>(),
        [&registry]() -> BackendClient& { return registry.get<BackendClient>(); }, std::move(onScreen),
        [&registry](std::optional<SupportTicket> ticket, SupportMessage message) {
          registry.get<SupportReplyNotifier>().notify(ticket, message);
        });
  });
  registry.registerLazyAs<SupportRepository, OfflineSupportRepository>();
  registry.get<SessionWakers>().add<OfflineSupportRepository>();
  registry.registerLazySingleton<SupportUnreadFeed>(
      [&registry] { return std::make_unique<StoreUnreadFeed>(registry.get<OfflineSupportRepository>()); });
}

}  // namespace qiv
