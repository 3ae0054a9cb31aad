// The support inbox: the store of tickets and messages (and their pull
// handler), which thread page is on screen, the desktop notice of a new
// reply, and the rail's count of unread replies.

#include "app/injection/setup_injection.h"
#include "app/injection/support_reach_of.h"
#include "app/injection/update_registrations.h"
#include "app/routing/page_registry.h"
#include "app/routing/patient_mode_state.h"
#include "app/session/session_services.h"
#include "app/startup/startup_road.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/local/app_database.h"
#include "data/notifications/notification_service.h"
#include "data/session/clinic_session.h"
#include "data/support/offline_support_repository.h"
#include "data/support/storage_support_screenshots.h"
#include "data/support/support_contact_store.h"
#include "data/support/support_thread_on_screen.h"
#include "data/sync/sync_engine.h"
#include "domain/update/update_service.h"
#include "presentation/features/help/help_support_page.h"
#include "presentation/features/help/support_compose_page.h"
#include "presentation/features/help/support_diagnostics.h"
#include "presentation/features/help/support_reach.h"
#include "presentation/features/help/support_screenshots.h"
#include "presentation/features/help/support_thread_page.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/onboarding/setup_checklist_card.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"

#include <QGuiApplication>

namespace qiv {
namespace {

// Announces a new support reply on the desktop, unless a patient holds the
// app or the reply's thread is on screen; a tap opens the thread.
class SupportReplyNotifier {
 public:
  // Keeps the registry instead of the services, because two of the three that notify consults may
  // be absent and are looked up again for each reply.
  explicit SupportReplyNotifier(ServiceRegistry& registry) : registry_(registry) {}
  // Each check that fails drops the notice for good: nothing is queued here, so a reply that
  // arrives in patient mode is not announced once that mode ends. The message itself is not
  // touched.
  void notify(const std::optional<SupportTicket>& ticket, const SupportMessage& message) {
    // This check comes first, so while a patient holds the app no text of a reply is even put
    // together.
    if (registry_.isRegistered<PatientModeState>() && registry_.get<PatientModeState>().active()) return;
    if (registry_.get<SupportThreadOnScreen>().isShowing(message.ticketId)) return;
    if (!registry_.isRegistered<NotificationService>()) return;
    // A reply can come without its ticket; the label is then empty and the excerpt carries the
    // notice.
    const QString label = ticket ? supportTicketLabel(ticket->number) : QString();
    const QString body = joinParts({label, supportReplyExcerpt(message.body)}, false);
    // The id is computed from the ticket alone, so two replies to one ticket are shown under the
    // same id, while replies to different tickets are not tied together. The call is detached:
    // notify returns without waiting for the desktop.
    startDetached(registry_.get<NotificationService>().showNow(supportNotificationId(message.ticketId),
                                                               QStringLiteral("Qiv support replied"), body,
                                                               supportThreadRoute(message.ticketId)),
                  QStringLiteral("Support"), QStringLiteral("announce a reply"));
  }

 private:
  ServiceRegistry& registry_;
};

// The app's version as the support messages tell it; empty when unknown.
QCoro::Task<QString> appVersionText(UpdateService& updates) {
  // A failed lookup and an unknown version both end as an empty string, so a caller never has to
  // handle an exception derived from std::exception just to show a version.
  try {
    co_return (co_await updates.appVersion()).value_or(QString());
  } catch (const std::exception&) {
    co_return QString();
  }
}

// The remote configuration read again; the contact values it leaves stored.
QCoro::Task<SupportContact> refreshedContact(ServiceRegistry& registry) {
  // The fetch finishes before the store is touched. If it throws, apply is not reached, the stored
  // contact values stay as they were and the exception goes to the caller.
  const QHash<QString, QString> config = co_await fetchClientConfig(registry.get<BackendClient>());
  co_return SupportContactStore(registry.get<Preferences>()).apply(config);
}

// The diagnostics a request carries, gathered anew for each look and send.
QCoro::Task<Json> gatheredDiagnostics(ServiceRegistry& registry, QString languageCode) {
  // An absent service leaves its source unset instead of failing the request. The language code is
  // taken by value because this coroutine suspends and the caller's string may be gone when it
  // resumes; the registry is a reference and must outlive the task.
  SupportDiagnosticsSources sources;
  if (registry.isRegistered<UpdateService>())
    sources.appVersion = [&registry] { return appVersionText(registry.get<UpdateService>()); };
  if (registry.isRegistered<SyncEngine>()) sources.engine = &registry.get<SyncEngine>();
  co_return buildSupportDiagnostics(co_await readSupportDiagnosticsFacts(sources, languageCode));
}

// The platform's open-files dialog over pictures; the chosen files read whole.
QCoro::Task<QList<SupportScreenshot>> pickedScreenshots(FileDialogs* dialogs, int room) {
  // With no room left the dialog is not opened at all, and the caller gets an empty list.
  if (room < 1) co_return {};
  const QStringList files = dialogs->openFiles({FileDialogFilter{QStringLiteral("images"),
                                                                 {QStringLiteral("png"), QStringLiteral("jpg"),
                                                                  QStringLiteral("jpeg"), QStringLiteral("webp")}}},
                                               std::nullopt);
  // The dialog is not told the limit, so the user may choose more files than fit. With room 2 and
  // five chosen files, all five paths arrive here together with the limit of 2.
  co_return readSupportScreenshots(files, room);
}

// Without a dialog service the returned function is empty, so a page must test it before calling.
// Otherwise the picker keeps a plain pointer to the registry's dialogs, which must outlive the
// page.
SupportScreenshotPicker screenshotPicker(ServiceRegistry& registry) {
  if (!registry.isRegistered<FileDialogs>()) return {};
  FileDialogs* dialogs = &registry.get<FileDialogs>();
  return [dialogs](int room) { return pickedScreenshots(dialogs, room); };
}

SupportScreenshots* screenshotUploads(ServiceRegistry& registry) {
  // Null means no upload service. When there is one, asking for it builds it, and with it the
  // storage datasource it needs.
  return registry.isRegistered<SupportScreenshots>() ? &registry.get<SupportScreenshots>() : nullptr;
}

// The unread replies for the rail, followed for the process.
class StoreUnreadFeed final : public SupportUnreadFeed {
 public:
  // The watch starts with the feed and is owned by it, so the count is followed for as long as the
  // feed lives.
  explicit StoreUnreadFeed(SupportRepository& store) : watch_(store.watchUnreadCount()) {
    // The signal carries the count read at that moment through count(), so listeners and direct
    // callers follow the same rule for a missing value.
    connect(watch_.get(), &ValueWatchBase::updated, this, [this] { Q_EMIT countChanged(count()); });
  }
  // Until the watch has its first value the count is 0, so a listener cannot tell "not known yet"
  // from "nothing unread".
  int count() const override { return watch_->value().value_or(0); }

 private:
  std::unique_ptr<ValueWatch<int>> watch_;
};

}  // namespace

// The version, link and contact entries are decided once, when the reach is built: a service
// registered later does not add its way to a reach already handed out. The entries below them ask
// the registry at each call instead.
SupportReach supportReachOf(ServiceRegistry& registry) {
  SupportReach reach;
  if (registry.isRegistered<UpdateService>())
    reach.appVersion = [&registry] { return appVersionText(registry.get<UpdateService>()); };
  if (registry.isRegistered<UrlOpener>())
    reach.open = [&registry](const QUrl& link) { return registry.get<UrlOpener>().openUrl(link); };
  if (registry.isRegistered<Preferences>())
    reach.contact = [&registry] { return SupportContactStore(registry.get<Preferences>()).read(); };
  // This entry is always set and checks registration inside the call, so a missing
  // PatientModeState reads as false.
  reach.patientMode = [&registry] {
    return registry.isRegistered<PatientModeState>() && registry.get<PatientModeState>().active();
  };
  reach.clinicName = [&registry] { return registry.get<ClinicSession>().clinicName; };
  reach.clinicCode = [&registry] {
    const ClinicSession& session = registry.get<ClinicSession>();
    // A session without a real clinic gives an empty code, so its placeholder id is never turned
    // into something support might look up.
    return session.hasRealClinic() ? supportClinicCode(session.clinicId) : QString();
  };
  return reach;
}

// The SessionWakers and the PageRegistry are fetched at once and must be registered before this
// call. The stores, the notifier and the feed are built at their first use, and the pages on each
// request.
void registerSupport(ServiceRegistry& registry) {
  registry.registerLazySingleton<SupportThreadOnScreen>([] {
    auto onScreen = std::make_unique<SupportThreadOnScreen>();
    // The plain pointer is taken before the owner is moved out to the registry; the object stays
    // where it is, so the pointer remains valid for the handler.
    SupportThreadOnScreen* held = onScreen.get();
    // In a process that runs without a GUI application the cast gives null and no state is
    // followed. Where it is connected, held->context() ends the connection when the value is
    // destroyed, so the handler cannot run on a dead pointer.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QObject::connect(app, &QGuiApplication::applicationStateChanged, held->context(),
                       [held](Qt::ApplicationState state) { held->setForeground(state == Qt::ApplicationActive); });
    return onScreen;
  });
  registry.registerLazySingleton<SupportReplyNotifier>(
      [&registry] { return std::make_unique<SupportReplyNotifier>(registry); });
  registry.registerLazySingleton<OfflineSupportRepository>([&registry] {
    // The registry owns the on-screen value; the pull handler holds it without owning it.
    std::shared_ptr<SupportThreadOnScreen> onScreen(&registry.get<SupportThreadOnScreen>(),
                                                    [](SupportThreadOnScreen*) {});
    // The backend goes in as a function, so building the store does not yet fetch the
    // BackendClient. The notifier is likewise looked up only when a reply comes in.
    return std::make_unique<OfflineSupportRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>(),
        [&registry]() -> BackendClient& { return registry.get<BackendClient>(); }, std::move(onScreen),
        [&registry](std::optional<SupportTicket> ticket, SupportMessage message) {
          registry.get<SupportReplyNotifier>().notify(ticket, message);
        });
  });
  // The waker and the unread feed ask for the concrete type, the pages for the interface; this
  // line makes the one store reachable under both.
  registry.registerLazyAs<SupportRepository, OfflineSupportRepository>();
  // Waking the store at session start puts its pull handler in place without anyone opening a
  // support page.
  registry.get<SessionWakers>().add<OfflineSupportRepository>();
  registry.registerLazySingleton<SupportScreenshots>(
      [&registry] { return std::make_unique<StorageSupportScreenshots>(registry.get<R2StorageDatasource>()); });
  // Registered before the help page, which offers New message once it is there.
  registry.get<PageRegistry>().add(QStringLiteral("SupportComposePage"), [&registry](const PageRequest&) -> QWidget* {
    SupportComposeServices s;
    s.store = &registry.get<SupportRepository>();
    // Passed as a function so that each call gathers the facts again; a stored result would go
    // stale between the look and the send.
    s.diagnostics = [&registry](QString languageCode) { return gatheredDiagnostics(registry, languageCode); };
    s.screenshots = screenshotUploads(registry);
    s.pick = screenshotPicker(registry);
    return new SupportComposePage(std::move(s));
  });
  registry.get<PageRegistry>().add(QStringLiteral("HelpSupportPage"), [&registry](const PageRequest&) -> QWidget* {
    HelpSupportServices s;
    s.reach = supportReachOf(registry);
    if (registry.isRegistered<Preferences>()) s.refreshContact = [&registry] { return refreshedContact(registry); };
    // The right is read when the page is built. Without it the inbox stays unset, and a right
    // granted later shows up with the next page that is opened.
    const Access& access = registry.get<Access>();
    // The right to write to support; the compose page itself may come later.
    if (access.permits(u"help.new")) s.inbox = &registry.get<SupportRepository>();
    // Both flags are read when the page opens, not when it is registered. That is why the thread
    // page, added further down, is still found.
    s.canCompose = registry.get<PageRegistry>().has(QStringLiteral("SupportComposePage"));
    s.canOpenThreads = registry.get<PageRegistry>().has(QStringLiteral("SupportThreadPage"));
    s.makerSite = makerSiteIn(registry);
    if (registry.isRegistered<SyncEngine>())
      s.syncState = [engine = &registry.get<SyncEngine>()] { return engine->snapshot(); };
    Preferences* prefs = registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
    // Access is fetched again at each call, so the answer follows the member's current rights and
    // not those held when the page opened.
    s.checklistApplies = [&registry] {
      const Access& a = registry.get<Access>();
      return SetupChecklistCard::appliesHere([&a] { return a.canSee(u"onboarding.setup"); },
                                             [&a](const QString& path) { return a.allowsLocation(path); });
    };
    s.showChecklistAgain = [prefs] { SetupChecklistCard::setHiddenHere(prefs, false); };
    return new HelpSupportPage(std::move(s));
  });
  registry.get<PageRegistry>().add(QStringLiteral("SupportThreadPage"), [&registry](const PageRequest& r) -> QWidget* {
    SupportThreadServices s;
    s.store = &registry.get<SupportRepository>();
    SupportThreadOnScreen* onScreen = &registry.get<SupportThreadOnScreen>();
    // These two calls keep the value that SupportReplyNotifier::notify checks. Without show, a
    // reply to the open thread would raise a notice; without hide, a closed thread could go on
    // silencing its own.
    s.showing = [onScreen](const QString& id) { onScreen->show(id); };
    s.gone = [onScreen](const QString& id) { onScreen->hide(id); };
    s.userId = registry.get<ClinicSession>().userId.value_or(QString());
    s.screenshots = screenshotUploads(registry);
    s.pick = screenshotPicker(registry);
    // A request without a ticketId opens the page with an empty id.
    return new SupportThreadPage(std::move(s), r.args.value(QStringLiteral("ticketId")).toString());
  });
  // The feed begins watching in its constructor, so the first request for it also builds the store
  // if no session has done so yet.
  registry.registerLazySingleton<SupportUnreadFeed>(
      [&registry] { return std::make_unique<StoreUnreadFeed>(registry.get<OfflineSupportRepository>()); });
}

}  // namespace qiv
