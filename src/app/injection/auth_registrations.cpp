// Accounts: the auth repository and its identity strategy, the SMS code and
// sign-up services, the one auth state holder, and the account pages.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "data/auth/supabase_auth_repository.h"
#include "data/auth/supabase_sign_up_services.h"
#include "data/auth/voze_identity_strategy.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/auth/auth_use_cases.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/auth/sign_up_draft.h"

namespace qiv {
namespace {

// One use case per account step, each over the auth repository.
template <typename... UseCase>
void registerUseCases(ServiceRegistry& registry) {
  (registry.registerLazySingleton<UseCase>(
       [&registry] { return std::make_unique<UseCase>(registry.get<AuthRepository>()); }),
   ...);
}

}  // namespace

// Prefers the display name of the account held by AuthBloc and falls back to the name kept in
// ClinicSession. The result is empty when neither source may be used, so a caller has to cope with
// having no name.
QString signedInMemberName(ServiceRegistry& registry) {
  const AuthState& state = registry.get<AuthBloc>().state();
  // A member who still has to change the password counts as signed in, so the account's name is
  // used for them too.
  const bool signedIn = state.is(AuthStatus::authenticated) || state.is(AuthStatus::mustChangePassword);
  // Trimming serves the blank test alone: a name of three spaces falls through to the session,
  // while " Sara " is returned with its spaces.
  if (signedIn && state.user && state.user->displayName && !state.user->displayName->trimmed().isEmpty())
    return *state.user->displayName;
  // This has to come before the session is read: a name still kept there would otherwise show
  // after sign-out.
  if (state.is(AuthStatus::unauthenticated)) return {};
  // Restarted signed in, the shell opens on the kept session while the
  // sign-in is still being restored.
  const ClinicSession& session = registry.get<ClinicSession>();
  // Once the sign-in has settled, the kept name counts only if it belongs to the same user:
  // account "u1" over a session of "u2" gives an empty name. While the sign-in is still being
  // restored there is no account to compare with, so a session with a user id is enough.
  if (!session.userId || (signedIn && state.user && state.user->id != *session.userId)) return {};
  return session.memberName.value_or(QString());
}

// The services are built on first use, but PageRegistry is fetched during this call and must be
// registered before it. The factories and page builders hold the registry by reference, so it has
// to outlive them.
void registerAuth(ServiceRegistry& registry) {
  // Looks the preferences up at each call and gives null while none are registered, so the order
  // of registration does not matter.
  const auto prefs = [&registry]() -> Preferences* {
    return registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
  };
  const auto session = [&registry]() -> ClinicSession* {
    return registry.isRegistered<ClinicSession>() ? &registry.get<ClinicSession>() : nullptr;
  };
  registry.registerLazySingleton<VozeIdentityStrategy>([&registry, prefs] {
    return std::make_unique<VozeIdentityStrategy>(registry.get<BackendClient>().functions(), prefs());
  });
  registry.registerLazySingleton<AuthRepository>([&registry, session, prefs] {
    // The language of a new account: the app's chosen one, as stored.
    auto language = [prefs]() -> std::optional<QString> {
      // Read when the language is asked for, not when the repository is built, so a language
      // chosen in between is the one used. Without preferences, or with an empty code, the answer
      // is nullopt.
      Preferences* p = prefs();
      if (!p) return std::nullopt;
      const QString code = LocaleCubit::codeOf(LocaleCubit::current(*p));
      return code.isEmpty() ? std::nullopt : std::optional(code);
    };
    return std::make_unique<SupabaseAuthRepository>(registry.get<BackendClient>(), registry.get<VozeIdentityStrategy>(),
                                                    session(), std::move(language));
  });
  registry.registerLazySingleton<SmsCodeRepository>(
      [&registry] { return std::make_unique<SupabaseSmsCodeRepository>(registry.get<BackendClient>()); });
  registry.registerLazySingleton<VozeSignUpRepository>([&registry, session] {
    return std::make_unique<SupabaseVozeSignUpRepository>(registry.get<BackendClient>(), session());
  });
  registry.registerLazySingleton<SignUpDraft>([] { return std::make_unique<SignUpDraft>(); });
  registerUseCases<LoginUseCase, LogoutUseCase, CheckAuthUseCase, SignUpUseCase, VerifyEmailUseCase,
                   ResendEmailCodeUseCase, SendPasswordResetUseCase, ResetPasswordUseCase, ResetWithRecoveryCodeUseCase,
                   ChangeOwnPasswordUseCase>(registry);
  // Fetching the use cases here builds them, and all of them share the one AuthRepository. They
  // are passed by position, so their order must match the members of AuthUseCases.
  registry.registerLazySingleton<AuthBloc>([&registry] {
    return std::make_unique<AuthBloc>(AuthUseCases{
        registry.get<LoginUseCase>(), registry.get<LogoutUseCase>(), registry.get<CheckAuthUseCase>(),
        registry.get<SignUpUseCase>(), registry.get<VerifyEmailUseCase>(), registry.get<ResendEmailCodeUseCase>(),
        registry.get<SendPasswordResetUseCase>(), registry.get<ResetPasswordUseCase>(),
        registry.get<ResetWithRecoveryCodeUseCase>(), registry.get<ChangeOwnPasswordUseCase>()});
  });

  // Runs anew for each page opened. Preferences, owner and session are settled at that moment and
  // may be null, while the sync engine and database are looked up again at each call.
  const auto services = [&registry, prefs, session] {
    AuthPageServices s;
    s.bloc = &registry.get<AuthBloc>();
    s.prefs = prefs();
    s.sms = &registry.get<SmsCodeRepository>();
    s.signUp = &registry.get<VozeSignUpRepository>();
    s.signUpDraft = &registry.get<SignUpDraft>();
    s.sync = [&registry]() -> SyncEngine* {
      return registry.isRegistered<SyncEngine>() ? &registry.get<SyncEngine>() : nullptr;
    };
    s.database = [&registry]() -> Database* {
      return registry.isRegistered<AppDatabase>() ? &registry.get<AppDatabase>() : nullptr;
    };
    // Passes on the task of startSync; SessionServices must be registered by the time a page calls
    // this.
    s.retrySession = [&registry]() -> QCoro::Task<> { return registry.get<SessionServices>().startSync(); };
    s.owner = registry.isRegistered<LocalDataOwner>() ? &registry.get<LocalDataOwner>() : nullptr;
    s.session = session();
    s.signedInEmail = [&registry] {
      const auto user = registry.get<BackendClient>().auth().currentUser();
      return user ? user->email : QString();
    };
    return s;
  };
  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("LoginPage"), [services](const PageRequest& r) -> QWidget* {
    // A missing argument reads as false, so a plain visit opens with both flags off.
    return new LoginPage(services(), r.args.value(QStringLiteral("signUp")).toBool(),
                         r.args.value(QStringLiteral("invited")).toBool());
  });
  pages.add(QStringLiteral("ForgotPasswordPage"), [services](const PageRequest& r) -> QWidget* {
    const QVariant id = r.args.value(QStringLiteral("identifier"));
    // A missing identifier becomes nullopt, while an empty text that was passed still arrives as a
    // value.
    return new ForgotPasswordPage(services(),
                                  id.isValid() && !id.isNull() ? std::optional(id.toString()) : std::nullopt);
  });
  pages.add(QStringLiteral("ChangePasswordPage"),
            [services](const PageRequest&) -> QWidget* { return new ChangePasswordPage(services()); });
  pages.add(QStringLiteral("DeviceNotReadyPage"), [services](const PageRequest&) -> QWidget* {
    const AuthPageServices s = services();
    // The address is read once, as the page is built; it is empty when the backend has no current
    // user.
    return new DeviceNotReadyPage(s, s.signedInEmail());
  });
  pages.add(QStringLiteral("EmailConfirmationPage"), [services](const PageRequest& r) -> QWidget* {
    return new EmailConfirmationPage(services(), r.args.value(QStringLiteral("email")).toString());
  });
}

}  // namespace qiv
