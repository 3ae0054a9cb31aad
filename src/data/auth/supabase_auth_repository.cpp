/*
 * Runs the account operations against the Supabase backend and reports their failures as
 * AuthFlowException. Most calls go through withDeadline, and their exceptions are kept, classified
 * by handleError and thrown again after the catch block. Since a coroutine can resume after this
 * object is destroyed, methods take a weak pointer to lifetime_ before waiting and test it before
 * touching members again. Sign-ins and code checks share the counter sessionCalls_, which decides
 * whether a late answer may still be dropped. Users are built in userOf from the auth account and
 * the profile row, with the forced password change remembered for when that row cannot be read.
 */
#include "data/auth/supabase_auth_repository.h"

#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/auth/auth_failure.h"
#include "data/auth/deadline.h"
#include "data/auth/voze_identity_strategy.h"
#include "data/session/clinic_session.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "domain/entities/clinic_member.h"

namespace qiv {
namespace {

const QString kSupabaseAuthRepositoryTag = QStringLiteral("AuthRepo");
using K = AuthFlowErrorKind;

// The call resumed after its repository went: nothing of it is left to touch.
void stopIfGone(const std::weak_ptr<bool>& repository, const QString& operation) {
  // Callers must copy the weak pointer before their co_await; reading lifetime_ afterwards would
  // already touch the destroyed object.
  if (repository.expired())
    throw AuthFlowException(K::unexpected, operation + QStringLiteral(" ended with its repository"));
}

}  // namespace

// The session may be null and the language source empty; both are tested before use. A zero limit
// makes withDeadline wait without end.
SupabaseAuthRepository::SupabaseAuthRepository(BackendClient& backend, VozeIdentityStrategy& identity,
                                               ClinicSession* session, LanguageSource language,
                                               std::chrono::milliseconds limit)
    : backend_(backend), identity_(identity), session_(session), language_(std::move(language)), limit_(limit) {}

Json SupabaseAuthRepository::signUpMetadata(const QString& displayName, const std::optional<QString>& language) {
  Json data{{"display_name", displayName}};
  // Other languages leave the key out: "fa" is sent as the locale, "de" sends the display name
  // alone.
  if (language && (*language == u"en" || *language == u"fa")) data["locale"] = *language;
  return data;
}

// Known codes win over the status, and the status wins over wording. So "weak_password" with
// status 500 gives weakPassword, while a text containing "at least 8" gives it with status 400 but
// unexpected with 500. A refusal that matches nothing counts as a wrong recovery code.
AuthFlowErrorKind SupabaseAuthRepository::recoveryResetErrorKind(int status, const Json& body) {
  const QString code = body.is_object() ? jsonString(body, "error") : QString();
  if (code == u"wrong_code" || code == u"invalid_input") return K::invalidRecoveryCode;
  if (code == u"weak_password") return K::weakPassword;
  if (code == u"rate_limited") return K::rateLimited;
  if (code == u"server_error") return K::unexpected;
  if (status == 429) return K::rateLimited;
  if (status >= 500) return K::unexpected;
  if (code.contains(u"at least 8")) return K::weakPassword;
  if (code.startsWith(u"Could not reset")) return K::unexpected;
  return K::invalidRecoveryCode;
}

// Logs and returns the failure instead of throwing it, so that a caller can still swap the kind,
// as login and resetWithRecoveryCode do.
AuthFlowException SupabaseAuthRepository::handleError(const QString& operation, const std::exception_ptr& error) {
  AuthFlowException failure = authFailureOf(error);
  AppLogger::failure(kSupabaseAuthRepositoryTag, operation + QStringLiteral(" failed"), failure);
  return failure;
}

// An empty result means the account has no profile row, while a failed read throws. Callers need
// that difference: no row is an answer, a failure is not.
QCoro::Task<std::optional<Json>> SupabaseAuthRepository::profileOf(QString userId) {
  try {
    const Json rows = co_await withDeadline(
        backend_.rest().select(
            RestQuery(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), userId).limit(1)),
        limit_);
    if (rows.is_array() && !rows.empty() && rows[0].is_object()) co_return rows[0];
    co_return std::nullopt;
  } catch (const std::exception& e) {
    AppLogger::info(kSupabaseAuthRepositoryTag,
                    QStringLiteral("profile unavailable, using the session: ") + errorLogText(e));
    throw;
  }
}

// A failed profile read does not fail the caller; the user is then built from the auth account
// alone. Only the repository's end stops it.
QCoro::Task<User> SupabaseAuthRepository::userOf(AuthUser user) {
  const std::weak_ptr<bool> alive = lifetime_;
  std::optional<Json> profile;
  bool read = true;
  try {
    profile = co_await profileOf(user.id);
  } catch (...) {
    // Kept apart from an empty profile, because a missing row also leaves `profile` unset yet
    // counts as a successful read.
    read = false;
  }
  stopIfGone(alive, QStringLiteral("profile read"));
  User u = User::fromAuth(user.id, user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email),
                          user.userMetadata, profile.value_or(Json::object()));
  if (read) {
    // Remembered per user id, so a later failed read can fall back on the last value the profile
    // gave.
    lastMustChange_.insert(user.id, u.mustChangePassword);
  } else {
    // A profile that cannot be read never lifts a forced password change.
    const bool sessionSays = session_ && session_->userId == user.id && session_->mustChangePassword;
    // Either source is enough to keep the demand: a last read of true with a session saying false
    // still gives true. An id never read before counts as false.
    u.mustChangePassword = lastMustChange_.value(user.id, false) || sessionSays;
  }
  co_return u;
}

QCoro::Task<User> SupabaseAuthRepository::signInOnce(QString identifier, QString password) {
  const std::weak_ptr<bool> alive = lifetime_;
  const QString email = co_await identity_.toAuthEmail(identifier);
  stopIfGone(alive, QStringLiteral("sign-in"));
  // Marks this attempt as the newest one that may open a session. If attempt 5 times out and
  // attempt 6 starts, the late answer to 5 finds the counter at 6 and leaves the newer session
  // alone. With no newer attempt, it signs out the session that nobody waits for.
  const quint64 ticket = ++sessionCalls_;
  auto* self = this;
  const AuthResponse answer = co_await withDeadline<AuthResponse>(
      backend_.auth().signInWithPassword(email, password), limit_, [alive, self, ticket](const AuthResponse& late) {
        // The lifetime test must come first, as `self` dangles once the repository is gone. A late
        // answer without a session has nothing to drop.
        if (alive.expired() || !late.session || self->sessionCalls_ != ticket) return;
        AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("a timed-out sign-in landed late; dropping it"));
        startDetached(self->signOutLocal(), kSupabaseAuthRepositoryTag, QStringLiteral("drop late sign-in"));
      });
  stopIfGone(alive, QStringLiteral("sign-in"));
  if (!answer.user) throw AuthFlowException(K::unexpected, QStringLiteral("Login failed: no user returned."));
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("Supabase auth OK — userId: ") + answer.user->id);
  User user = co_await userOf(*answer.user);
  stopIfGone(alive, QStringLiteral("sign-in"));
  // Comes last and throws for a turned-off member, so the user built above is handed out only
  // after this check.
  co_await refuseIfTurnedOff(answer.user->id);
  co_return user;
}

// A member her clinic turned off is served no membership row and holds
// nothing of it: her sign-in is refused with that reason and the session it
// opened dropped, rather than opening an empty home. An account whose profile
// names no clinic yet (one being founded or joined) is let in, and so is one
// whose membership could not be asked: the session's own load decides then.
QCoro::Task<> SupabaseAuthRepository::refuseIfTurnedOff(QString userId) {
  const std::weak_ptr<bool> alive = lifetime_;
  bool off = false;
  try {
    const std::optional<Json> profile = co_await profileOf(userId);
    stopIfGone(alive, QStringLiteral("membership check"));
    // A missing profile row and a missing clinic both end up empty here, which skips the
    // membership query and lets the account in.
    const QString clinic = profile ? jsonOptString(*profile, "clinic_id").value_or(QString()) : QString();
    if (!clinic.isEmpty()) {
      const Json rows = co_await withDeadline(backend_.rest().select(RestQuery(QStringLiteral("clinic_members"))
                                                                         .select(QStringLiteral("status"))
                                                                         .eq(QStringLiteral("user_id"), userId)
                                                                         .eq(QStringLiteral("clinic_id"), clinic)
                                                                         .eq(QStringLiteral("deleted"), false)
                                                                         .limit(1)),
                                              limit_);
      // Only an active row lets the member in: an empty list, an answer that is no list, or
      // another status all count as turned off. The emptiness test must precede rows.at(0).
      off = !rows.is_array() || rows.empty() ||
            memberStatusFromString(jsonOptString(rows.at(0), "status").value_or(QString())) != MemberStatus::active;
    }
  } catch (const AuthFlowException&) {
    // Lets the stop from stopIfGone through; the handler below would take it for a failed query
    // and carry on.
    throw;
  } catch (const std::exception& e) {
    AppLogger::info(kSupabaseAuthRepositoryTag,
                    QStringLiteral("membership not checked at sign-in: ") + errorLogText(e));
  }
  stopIfGone(alive, QStringLiteral("membership check"));
  if (!off) co_return;
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("the clinic turned this member off; sign-in refused"));
  // signOutLocal swallows its own failures, so the refusal below is thrown even when the sign-out
  // does not succeed.
  co_await signOutLocal();
  throw AuthFlowException(K::memberOff);
}

QCoro::Task<User> SupabaseAuthRepository::login(QString identifier, QString password) {
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("login() called for an identifier"));
  // Read before the first attempt, so that it tells whether that attempt could start from a
  // remembered name.
  const bool wasCached = identity_.isCached(identifier);
  const std::weak_ptr<bool> alive = lifetime_;
  std::exception_ptr failure;
  try {
    co_return co_await signInOnce(identifier, password);
  } catch (...) {
    // C++ forbids co_await inside a catch block, so the exception is kept and the second attempt
    // runs after it.
    failure = std::current_exception();
  }
  AuthFlowException classified = authFailureOf(failure);
  // Only a remembered name with refused credentials earns a second attempt; a wrong password for a
  // name that was not cached costs one sign-in, for a cached one two. The lifetime test guards the
  // use of identity_.
  if (wasCached && classified.kind() == K::invalidCredentials && !alive.expired()) {
    // The name may now belong to another account: ask the server once more.
    identity_.forget(identifier);
    try {
      co_return co_await signInOnce(identifier, password);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  classified = handleError(QStringLiteral("login"), failure);
  // A typed mobile number gets its own kind, so the caller can tell it from a user name or an
  // email. An identifier with an @ is never treated as a number.
  if (classified.kind() == K::invalidCredentials && !identifier.contains(QLatin1Char('@')) &&
      normalizeVozeMobile(foldLoginIdentifier(identifier)))
    throw AuthFlowException(K::invalidCredentialsMobile, classified.detail());
  throw classified;
}

// Makes the same signOut call as logout but ignores any failure, for callers that must go on
// whatever it brings.
QCoro::Task<> SupabaseAuthRepository::signOutLocal() {
  try {
    co_await backend_.auth().signOut();
  } catch (...) {
  }
}

QCoro::Task<> SupabaseAuthRepository::logout() {
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("logout() called"));
  const std::weak_ptr<bool> alive = lifetime_;
  bool failed = false;
  try {
    co_await backend_.auth().signOut();
    AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("Signed out successfully"));
  } catch (const std::exception& e) {
    AppLogger::info(kSupabaseAuthRepositoryTag,
                    QStringLiteral("Server sign-out unavailable (%1) - clearing the local session so the device "
                                   "is signed out regardless")
                        .arg(errorLogText(e)));
    // Only noted here, since the second sign-out has to be awaited outside the catch block. The
    // caller is not told of the failure.
    failed = true;
  }
  if (failed && !alive.expired()) co_await signOutLocal();
}

// Looks only at the session the client holds now; no request is awaited.
bool SupabaseAuthRepository::isLoggedIn() const { return backend_.auth().currentSession().has_value(); }

QCoro::Task<std::optional<User>> SupabaseAuthRepository::getCurrentUser() {
  const auto user = backend_.auth().currentUser();
  if (!user) {
    AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("getCurrentUser() — no active session"));
    co_return std::nullopt;
  }
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("getCurrentUser() — found userId: ") + user->id);
  // An unreadable profile still yields a user here, because userOf falls back on the auth account.
  co_return co_await userOf(*user);
}

QCoro::Task<User> SupabaseAuthRepository::signUp(QString email, QString password, QString displayName) {
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("signUp() called for: ") + maskedEmail(email));
  std::exception_ptr failure;
  try {
    const AuthResponse answer = co_await withDeadline(
        backend_.auth().signUp(email, password, signUpMetadata(displayName, language_ ? language_() : std::nullopt)),
        limit_);
    if (!answer.user) throw AuthFlowException(K::unexpected, QStringLiteral("Sign up failed: no user returned."));
    // With email confirmation on, Supabase answers a sign-up for an already confirmed address with
    // a user without identities rather than an error. A new account awaiting its code also has no
    // session, but does have an identity.
    if (!answer.session && (!answer.user->identities.is_array() || answer.user->identities.empty()))
      throw AuthFlowException(K::emailAlreadyRegistered);
    AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("Sign-up OK — userId: ") + answer.user->id);
    // Uses the typed display name directly; no profile is read at this point.
    co_return User{answer.user->id, displayName, answer.user->email, false};
  } catch (...) {
    failure = std::current_exception();
  }
  throw handleError(QStringLiteral("signUp"), failure);
}

QCoro::Task<User> SupabaseAuthRepository::verifyEmailCode(QString email, QString code) {
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("verifyEmailCode() called for: ") + maskedEmail(email));
  std::exception_ptr failure;
  try {
    // Shares the counter with signInOnce, as a verified code opens a session too. A sign-in
    // started after this check therefore keeps its session when this answer lands late.
    const quint64 ticket = ++sessionCalls_;
    auto* self = this;
    const std::weak_ptr<bool> alive = lifetime_;
    const AuthResponse answer = co_await withDeadline<AuthResponse>(
        backend_.auth().verifyOtp(OtpType::signup, email, code), limit_,
        [alive, self, ticket](const AuthResponse& late) {
          if (alive.expired() || !late.session || self->sessionCalls_ != ticket) return;
          AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("a timed-out sign-in landed late; dropping it"));
          startDetached(self->signOutLocal(), kSupabaseAuthRepositoryTag, QStringLiteral("drop late sign-in"));
        });
    stopIfGone(alive, QStringLiteral("code check"));
    if (!answer.user) throw AuthFlowException(K::invalidCode);
    AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("Email verified OK — userId: ") + answer.user->id);
    // The wait belongs inside the try, so that a failure in userOf is also classified and logged
    // below.
    co_return co_await userOf(*answer.user);
  } catch (...) {
    failure = std::current_exception();
  }
  throw handleError(QStringLiteral("verifyEmailCode"), failure);
}

QCoro::Task<> SupabaseAuthRepository::resendEmailCode(QString email) {
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("resendEmailCode() called for: ") + maskedEmail(email));
  std::exception_ptr failure;
  try {
    // withDeadline stores its result in an optional, which cannot hold void, hence the bool. The
    // lambda takes parameters instead of captures because the call may run on after the deadline,
    // when the lambda object and its captures would be gone.
    co_await withDeadline(
        [](BackendClient& b, QString e) -> QCoro::Task<bool> {
          co_await b.auth().resend(OtpType::signup, e);
          co_return true;
        }(backend_, email),
        limit_);
    AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("Resend email code OK for: ") + maskedEmail(email));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  throw handleError(QStringLiteral("resendEmailCode"), failure);
}

QCoro::Task<> SupabaseAuthRepository::sendPasswordResetCode(QString) {
  // This system resets passwords with recovery codes or SMS codes only.
  throw AuthFlowException(K::unexpected,
                          QStringLiteral("Email reset is not available in this region. Use a recovery code."));
  // Not reached, but it makes the function a coroutine, so the refusal arrives when the task is
  // awaited and not at the call itself.
  co_return;
}

// Refuses whatever it is given, in the same way as sendPasswordResetCode.
QCoro::Task<> SupabaseAuthRepository::resetPassword(QString, QString, QString) {
  throw AuthFlowException(K::unexpected,
                          QStringLiteral("Email reset is not available in this region. Use a recovery code."));
  co_return;
}

// The order matters: the password changes on the server first, and only then are the marks that
// demand a change cleared, in the profile, in memory and in the session. If the password call
// fails or times out, none of them is touched.
QCoro::Task<User> SupabaseAuthRepository::changeOwnPassword(QString newPassword) {
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("changeOwnPassword() called"));
  std::exception_ptr failure;
  try {
    // Checked before any request; the exact problem travels with the exception to the caller.
    if (const auto problem = vozePasswordProblem(newPassword))
      throw AuthFlowException(K::weakPassword, QStringLiteral("password rule"), std::nullopt, problem);
    const auto user = backend_.auth().currentUser();
    if (!user) throw AuthFlowException(K::unexpected, QStringLiteral("You must be signed in to change your password."));
    const std::weak_ptr<bool> alive = lifetime_;
    co_await withDeadline(backend_.auth().updatePassword(newPassword), limit_);
    stopIfGone(alive, QStringLiteral("password change"));
    try {
      co_await withDeadline(
          [](BackendClient& b, QString id) -> QCoro::Task<bool> {
            co_await b.rest().update(RestQuery(QStringLiteral("profiles")).eq(QStringLiteral("id"), id),
                                     Json{{"must_change_password", false}});
            co_return true;
          }(backend_, user->id),
          limit_);
    } catch (const std::exception& e) {
      // The new password already holds, so a profile that could not be updated is logged and does
      // not fail the operation.
      AppLogger::info(kSupabaseAuthRepositoryTag,
                      QStringLiteral("clear must_change_password skipped: ") + errorLogText(e));
    }
    stopIfGone(alive, QStringLiteral("password change"));
    // Set before userOf runs, which falls back on this value when the profile cannot be read.
    lastMustChange_.insert(user->id, false);
    if (session_) {
      session_->mustChangePassword = false;
      co_await session_->persistMustChange();
      stopIfGone(alive, QStringLiteral("password change"));
    }
    User u = co_await userOf(*user);
    // The password is changed whatever the profile still says.
    u.mustChangePassword = false;
    co_return u;
  } catch (...) {
    failure = std::current_exception();
  }
  throw handleError(QStringLiteral("changeOwnPassword"), failure);
}

QCoro::Task<> SupabaseAuthRepository::resetWithRecoveryCode(QString username, QString code, QString newPassword) {
  AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("resetWithRecoveryCode() called"));
  std::exception_ptr failure;
  try {
    if (const auto problem = vozePasswordProblem(newPassword))
      throw AuthFlowException(K::weakPassword, QStringLiteral("password rule"), std::nullopt, problem);
    // Only the user name is lowered; the code is folded but keeps its case. The password is sent
    // exactly as typed.
    const Json body{{"username", foldLoginIdentifier(username).toLower()},
                    {"code", foldLoginIdentifier(code)},
                    {"new_password", newPassword}};
    FunctionOptions options;
    // The limit goes with the request itself, so this call needs no withDeadline around it.
    options.call.timeout = limit_;
    // This install's proof: another program's wrong codes from this computer do not hold it.
    options.headers = backend_.auth().installProof();
    FunctionResponse answer;
    try {
      answer = co_await backend_.functions().invoke(QStringLiteral("recovery-code-reset"), body, options);
    } catch (const FunctionCallException& e) {
      // Must come before the mapping: without an answer the status is 0 and no code is found,
      // which recoveryResetErrorKind would report as a wrong recovery code. The outer handler
      // classifies it as a time-out or a lost connection instead.
      if (onboardingNoAnswer(e)) throw;
      const auto kind = recoveryResetErrorKind(e.status(), e.body());
      AppLogger::info(
          kSupabaseAuthRepositoryTag,
          QStringLiteral("recovery-code-reset refused (%1, %2)").arg(e.status()).arg(authFlowErrorKindName(kind)));
      throw AuthFlowException(kind, QStringLiteral("recovery-code-reset %1: %2").arg(e.status()).arg(e.errorCode()),
                              std::nullopt, vozePasswordProblemOf(e.body()));
    }
    // A reply without an exception is not enough; the body must also say ok. A status 200 with
    // neither ok nor a known code ends as invalidRecoveryCode below.
    if (answer.data.is_object() && jsonBool(answer.data, "ok")) {
      AppLogger::info(kSupabaseAuthRepositoryTag, QStringLiteral("Recovery-code reset OK"));
      co_return;
    }
    throw AuthFlowException(recoveryResetErrorKind(answer.status, answer.data),
                            QStringLiteral("recovery-code-reset %1").arg(answer.status));
  } catch (const AuthFlowException& e) {
    // Failures classified above are final, so they are logged once here and passed on. A time-out
    // falls through to get its kind changed below.
    if (e.kind() != K::timedOut) {
      AppLogger::failure(kSupabaseAuthRepositoryTag, QStringLiteral("resetWithRecoveryCode failed"), e);
      throw;
    }
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  const AuthFlowException classified = handleError(QStringLiteral("resetWithRecoveryCode"), failure);
  // Without an answer the server may have set the new password already.
  if (classified.kind() == K::timedOut) throw AuthFlowException(K::resetOutcomeUnknown, classified.detail());
  // Other kinds stay as they are, a lost connection included; only a time-out is reported as an
  // unknown outcome.
  throw classified;
}

}  // namespace qiv
