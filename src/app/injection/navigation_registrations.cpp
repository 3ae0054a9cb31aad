// Navigation: the quick actions on patients and visits, and the shell frame
// with its rail, bars and command palette.

#include "app/injection/navigation_registrations.h"

#include "app/injection/setup_injection.h"
#include "app/routing/patient_mode.h"
#include "app/routing/patient_mode_state.h"
#include "backend/auth_client.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "data/access/access.h"
#include "data/app_lock/app_lock_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/auth/sign_up_services.h"
#include "domain/entities/clinic_member.h"
#include "domain/ledger/payment_ledger.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/auth/recovery_codes_dialogs.h"
#include "presentation/features/auth/sign_out.h"
#include "presentation/features/billing/desk_request_settlement.h"
#include "presentation/features/interview/patient_mode_start.h"
#include "presentation/features/navigation/patient_quick_actions.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/sync_status/sync_progress_overlay.h"
#include "presentation/features/sync_status/sync_status_button.h"
#include "presentation/features/sync_status/sync_status_views.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include "core/security/secure_storage.h"
#include "data/access/permissions.h"
#include "data/team/device_id.h"
#include "domain/team/device_repository.h"
#include "presentation/features/devices/device_request_banner.h"

namespace qiv {

// Registers the quick actions that the command palette of wrapInShellFrame later looks up, so this
// must have run before a palette is opened. Some services are settled when the actions are built
// and others are looked up on each use; moving one from the second group to the first would tie it
// to the order of registration.
void registerNavigation(ServiceRegistry& registry) {
  registry.registerLazySingleton<PatientQuickActions>([&registry] {
    PatientQuickActions::Services s;
    s.permissions = &registry.get<Permissions>();
    // Settled once, when the actions are first built: if the repository is not registered by then,
    // the pointer stays null for as long as the actions live. The patients below follow the same
    // rule.
    s.appointments = registry.isRegistered<AppointmentRepository>() ? &registry.get<AppointmentRepository>() : nullptr;
    s.patients = registry.isRegistered<PatientRepository>() ? &registry.get<PatientRepository>() : nullptr;
    // The ledger registers its payment side when it lands; until then payments are refused.
    s.ledger = [&registry]() -> PaymentLedger* {
      return registry.isRegistered<PaymentLedger>() ? &registry.get<PaymentLedger>() : nullptr;
    };
    // Looked up on each use like the ledger, so the settlement may be registered after the actions
    // are built.
    s.settlement = [&registry]() -> DeskRequestSettlement* {
      return registry.isRegistered<DeskRequestSettlement>() ? &registry.get<DeskRequestSettlement>() : nullptr;
    };
    // Whether receipts can be printed is decided at build time and the callback is otherwise left
    // unset; the printing service itself is built only when a receipt is printed.
    if (registry.isRegistered<PaymentReceiptPrinting>())
      s.printReceipt = [&registry](QWidget* context, LedgerEntry payment) {
        return registry.get<PaymentReceiptPrinting>().print(context, std::move(payment));
      };
    s.keepsChangesHere = [&registry] {
      // Without a sync engine the answer is false. The snapshot is taken anew on each call, so the
      // answer follows the engine's current state.
      return registry.isRegistered<SyncEngine>() && registry.get<SyncEngine>().snapshot().keepsChangesHere();
    };
    return std::make_unique<PatientQuickActions>(std::move(s));
  });
}

// Fills the options first, then lays the sync overlay over the pages, builds the frame around the
// result and last connects the signals that refresh it. Access, the session and the router are
// required; most other services are tested for, and their part of the frame is left out or null
// when they are absent. The callbacks keep references to the registry and router, so both must
// outlive the frame.
QWidget* wrapInShellFrame(ServiceRegistry& registry, Router& router, RouterView* view, QWidget* pages) {
  ShellFrameOptions o;
  o.router = &router;
  o.view = view;
  o.access = &registry.get<Access>();
  o.session = &registry.get<ClinicSession>();
  o.banner = [&registry, &router](QWidget* parent) -> QWidget* {
    // Without device records or secure storage there is no banner, and the caller gets null.
    if (!registry.isRegistered<DeviceRepository>() || !registry.isRegistered<SecureStorage>()) return nullptr;
    ClinicSession* session = &registry.get<ClinicSession>();
    DeviceRepository* devices = &registry.get<DeviceRepository>();
    SecureStorage* storage = &registry.get<SecureStorage>();
    DeviceRequestBannerServices s;
    // Asked anew each time, since the role can change while the frame stands. The clinic is tested
    // first, so without a real one the member's rights are not consulted.
    s.mayManage = [session] {
      return session->hasRealClinic() &&
             MemberRights::of(*session).can(Capability::deviceManage, {.ignoreScope = true});
    };
    s.watchDevices = [devices] { return devices->watchClinicDevices(); };
    s.thisDevice = [storage] { return DeviceId::get(*storage); };
    s.router = &router;
    auto* banner = new DeviceRequestBanner(std::move(s), parent);
    // The right to manage devices rests on the session, so the banner refreshes whenever the
    // session's revision changes. With the banner as context object, Qt drops the connection when
    // the banner is destroyed.
    QObject::connect(session, &ClinicSession::revisionChanged, banner, [banner] { banner->refresh(); });
    return banner;
  };
  o.userName = [&registry] { return signedInMemberName(registry); };
  o.roleLabel = [&registry, view] {
    const ClinicSession& session = registry.get<ClinicSession>();
    // No real clinic means no role to show, so the label is empty. The language is read from the
    // view on each call, so the label follows a change of language.
    return session.hasRealClinic() ? userRoleLabel(session.role, AppDate::isFa(view)) : QString();
  };
  // Builds a new set of options on each call, so the tests for optional services below are
  // repeated each time and a service registered since the last call is included.
  o.palette = [&registry] {
    CommandPaletteOptions p;
    p.model.access = &registry.get<Access>();
    p.model.isAdmin = [&registry] { return registry.get<ClinicSession>().isAdmin(); };
    p.model.prefs = &registry.get<Preferences>();
    if (registry.isRegistered<PatientRepository>())
      p.model.pickPatients = [&registry](QString q, qsizetype limit) {
        return registry.get<PatientRepository>().pickPatients(q, limit);
      };
    if (registry.isRegistered<AppointmentRepository>())
      p.model.appointmentsOf = [&registry](QString id) {
        return registry.get<AppointmentRepository>().getAppointmentsForPatient(id);
      };
    p.model.findSettings = [&registry](const QString& text, bool persian) {
      return settingsForPalette(registry, text, persian);
    };
    if (registry.isRegistered<HelpArticleLibrary>())
      p.model.loadHelp = [&registry] { return registry.get<HelpArticleLibrary>().load(); };
    if (registry.isRegistered<FollowUpStarter>())
      p.addFollowUp = [&registry](QWidget* host, QString patientId) {
        return registry.get<FollowUpStarter>().add(host, std::move(patientId));
      };
    // The check-in tablet starts patient mode, which only the exit code ends.
    p.mayOpen = [&registry](QWidget* host, const QString& route) {
      // Routes outside the kiosk pass at once. A kiosk route also needs patientModeMayStart to
      // agree, which is told whether an exit code is set and whether this member may change clinic
      // settings.
      return !PatientMode::isKioskPath(route) ||
             patientModeMayStart(host, ClinicConfig::instance().interview.hasExitCode(),
                                 registry.get<Permissions>().can(Capability::clinicSettingsWrite));
    };
    // The first palette builds the quick actions if nothing has yet. The callbacks keep this
    // reference, which holds because the registry owns the actions.
    PatientQuickActions& actions = registry.get<PatientQuickActions>();
    p.takePayment = [&actions](QWidget* c, QString id) { return actions.takePayment(c, id); };
    p.markNoShow = [&actions](QWidget* c, QString id) { return actions.markNoShow(c, id); };
    return p;
  };
  if (registry.isRegistered<SyncStatusViews>())
    o.syncButton = [&registry](QWidget* parent) -> QWidget* {
      return registry.get<SyncStatusViews>().makeButton(parent);
    };
  // Either state is enough to block the palette: it would otherwise reach patients from behind the
  // lock or from the kiosk. A service that is not registered counts as not locked or not active.
  o.paletteBlocked = [&registry] {
    const bool locked = registry.isRegistered<AppLockService>() && registry.get<AppLockService>().locked();
    const bool kiosk = registry.isRegistered<PatientModeState>() && registry.get<PatientModeState>().active();
    return locked || kiosk;
  };
  if (registry.isRegistered<AppLockService>()) {
    o.account.lockEnabled = [&registry] { return registry.get<AppLockService>().enabled(); };
    o.account.lockNow = [&registry] { registry.get<AppLockService>().lockNow(); };
  }
  // New recovery codes: the password, then the codes shown once.
  const auto signedInEmail = [&registry]() -> std::optional<QString> {
    // Reads the current user on each call, so the account menu follows a change of account without
    // the frame being rebuilt.
    const auto user = registry.get<BackendClient>().auth().currentUser();
    return user ? std::optional(user->email) : std::nullopt;
  };
  if (registry.isRegistered<VozeSignUpRepository>()) {
    // Offered only when the signed-in email maps to a recovery code username; with nobody signed
    // in there is no email to map.
    o.account.recoveryCodesOffered = [signedInEmail] { return recoveryCodesUsernameOf(signedInEmail()).has_value(); };
    o.account.onRecoveryCodes = [&registry, view, signedInEmail] {
      // Before the view shows a page there is none to attach the dialog to, so the view itself
      // stands in. Logging out below does the same.
      QWidget* page = view->page() ? view->page() : view;
      NewRecoveryCodesDialog::Renew renew = [&registry](QString email, QString password) {
        return registry.get<VozeSignUpRepository>().renewRecoveryCodes(std::move(email), std::move(password));
      };
      startDetached(showNewRecoveryCodesFlow(page, signedInEmail(), std::move(renew)), QStringLiteral("ShellFrame"),
                    QStringLiteral("new recovery codes"));
    };
  }
  // The services are gathered at the moment of logging out. Sync and database are passed as
  // functions, so the flow can look them up when it needs them and gets null if they are not
  // registered.
  o.account.onLogOut = [&registry, view] {
    AuthPageServices s;
    s.bloc = &registry.get<AuthBloc>();
    s.prefs = &registry.get<Preferences>();
    s.sync = [&registry]() -> SyncEngine* {
      return registry.isRegistered<SyncEngine>() ? &registry.get<SyncEngine>() : nullptr;
    };
    s.database = [&registry]() -> Database* {
      return registry.isRegistered<AppDatabase>() ? &registry.get<AppDatabase>() : nullptr;
    };
    s.owner = registry.isRegistered<LocalDataOwner>() ? &registry.get<LocalDataOwner>() : nullptr;
    s.session = &registry.get<ClinicSession>();
    QWidget* page = view->page() ? view->page() : view;
    startDetached(logOutFromUi(page, s), QStringLiteral("ShellFrame"), QStringLiteral("log out"));
  };
  // The alert centre and the support inbox register their feeds when they land.
  o.alerts = registry.isRegistered<AlertFeed>() ? &registry.get<AlertFeed>() : nullptr;
  // This feed and the patient mode state are looked up once, while the frame is being built.
  // Either one registered later would not reach this frame.
  SupportUnreadFeed* support =
      registry.isRegistered<SupportUnreadFeed>() ? &registry.get<SupportUnreadFeed>() : nullptr;
  PatientModeState* patientMode =
      registry.isRegistered<PatientModeState>() ? &registry.get<PatientModeState>() : nullptr;
  if (support)
    o.account.supportUnread = [support, patientMode] {
      // No badges for a patient at the kiosk.
      return patientMode && patientMode->active() ? 0 : support->count();
    };
  // The sync banner, progress line and first-download panel lie over the pages,
  // hidden while a patient uses the app.
  QWidget* content = pages;
  if (registry.isRegistered<SyncStatusViews>()) {
    SyncProgressOverlay* overlay = registry.get<SyncStatusViews>().wrap(pages);
    if (patientMode) {
      // The signal reports only later changes, so the present state is set by hand first. Without
      // this, an overlay built while a patient has the device would show until the next change.
      overlay->setKioskActive(patientMode->active());
      QObject::connect(patientMode, &PatientModeState::activeChanged, overlay, &SyncProgressOverlay::setKioskActive);
    }
    content = overlay;
  }
  if (patientMode) o.kioskActive = [patientMode] { return patientMode->active(); };
  // The options are moved into the frame, so everything must be set on them before this line. The
  // content is the overlay when there is one, otherwise the bare pages.
  auto* frame = new ShellFrame(content, std::move(o));
  if (support) QObject::connect(support, &CountFeed::countChanged, frame, &ShellFrame::refreshSupport);
  if (patientMode) {
    // The badge depends on patient mode as well as on the count. With 3 unread it must drop to 0
    // when a patient takes the device and return to 3 afterwards, though the count itself never
    // changed.
    QObject::connect(patientMode, &PatientModeState::activeChanged, frame, &ShellFrame::refreshSupport);
    // The rail and bars go while a patient has the device, and come back after.
    QObject::connect(patientMode, &PatientModeState::activeChanged, frame, &ShellFrame::refreshChrome);
  }
  return frame;
}

}  // namespace qiv
