// Patient messages: the one sender of the build's channel, the e-mail
// service, the communication log and its page.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "app/startup/region_seams.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/messaging/email_comms_sender.h"
#include "data/messaging/email_reminder_service.h"
#include "data/messaging/offline_communication_log_repository.h"
#include "data/messaging/sms_comms_sender.h"
#include "data/messaging/telegram_comms_sender.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/communication/communication_log_page.h"

namespace qiv {

void registerMessaging(ServiceRegistry& registry) {
  registry.registerLazySingleton<EmailReminderService>([&registry] {
    return std::make_unique<EmailReminderService>(commsFunctionCall(registry.get<BackendClient>().functions()));
  });
  // One sender, chosen by the region's channel list as the active channel is.
  registry.registerLazySingleton<CommsSender>([&registry]() -> std::unique_ptr<CommsSender> {
    const QList<CommsChannel> channels = registry.get<RegionConfig>().patientChannels;
    if (channels.contains(CommsChannel::sms))
      return std::make_unique<SmsCommsSender>(commsFunctionCall(registry.get<BackendClient>().functions()));
    if (channels.contains(CommsChannel::telegram))
      return std::make_unique<TelegramCommsSender>(commsFunctionCall(registry.get<BackendClient>().functions()));
    return std::make_unique<EmailCommsSender>(registry.get<EmailReminderService>());
  });
  registry.registerLazySingleton<CommunicationLogRepository>([&registry] {
    return std::make_unique<OfflineCommunicationLogRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                               registry.get<ClinicSession>(),
                                                               registry.get<Permissions>());
  });
  // Built when a session starts, so that pulled log rows have their handler.
  registry.get<SessionWakers>().add<CommunicationLogRepository>();

  const auto page = [&registry](const PageRequest& r) -> QWidget* {
    CommunicationLogDeps deps;
    deps.log = &registry.get<CommunicationLogRepository>();
    if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
    deps.db = &registry.get<AppDatabase>();
    const QVariant patient = r.args.value(QStringLiteral("patientId"));
    // The patient's sub-route passes its id (empty when absent); the clinic's log none.
    return new CommunicationLogPage(std::move(deps),
                                    patient.isValid() ? std::optional<QString>(patient.toString()) : std::nullopt);
  };
  registry.get<PageRegistry>().add(QStringLiteral("CommunicationLogPage"), page);
}

}  // namespace qiv
