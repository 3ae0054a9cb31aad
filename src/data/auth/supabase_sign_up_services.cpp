/*
 * Talks to the backend's functions for SMS codes, clinic sign-up and recovery codes, and turns
 * each failure into an error kind the caller can act on. The SMS operations share call(), which
 * sends one request and sorts a refusal the server answered from a request that got no answer.
 * Sign-up posts the form and hands back the recovery codes. If that answer is lost,
 * recoverLostSignUp() finds out whether the account exists by signing in to it. That path and
 * renewRecoveryCodes() both go through sideSignIn(), which opens a separate session, asks for new
 * codes with its token and then ends the session.
 */
#include "data/auth/supabase_sign_up_services.h"

#include "backend/backend_client.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/auth/auth_failure.h"
#include "data/auth/deadline.h"
#include "data/session/clinic_session.h"
#include "domain/auth/voze_sign_up_rules.h"

namespace qiv {
namespace {

const QString kSmsTag = QStringLiteral("SmsCode");
const QString kSignUpTag = QStringLiteral("VozeSignUp");

// Nothing means the key is missing or is not an array, while an empty list means the server sent
// an empty array. signUp() refuses both, but regenerate() moves on to its second key only for the
// former. An entry that is not a string is kept as its JSON text, so 1234 becomes "1234".
std::optional<QStringList> codesOf(const Json& answer, const char* key) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find(key);
  if (it == answer.end() || !it->is_array()) return std::nullopt;
  QStringList codes;
  for (const Json& v : *it) codes.append(v.is_string() ? QString::fromStdString(v.get<std::string>()) : toJsonText(v));
  return codes;
}

// Used where no refusal could be read: a failure that counts as no answer becomes
// connectionFailed, anything else unknown.
VozeSignUpError lostKind(const std::exception& e) {
  return onboardingNoAnswer(e) ? VozeSignUpError::connectionFailed : VozeSignUpError::unknown;
}

// Ends a throw-away session in the background; the client lives until then.
void endSideSession(std::shared_ptr<AuthClient> client) {
  // The client is passed as a parameter and not captured: parameters are kept in the coroutine's
  // frame, while captures would die with this temporary lambda at the first suspension.
  startDetached(
      [](std::shared_ptr<AuthClient> c) -> QCoro::Task<> {
        // Nobody waits for this sign-out, so its failure has nowhere to go and is dropped.
        try {
          co_await c->signOut();
        } catch (...) {
        }
      }(std::move(client)),
      kSignUpTag, QStringLiteral("side sign-out"));
}

}  // namespace

// ---- SMS codes

SupabaseSmsCodeRepository::SupabaseSmsCodeRepository(BackendClient& backend, std::chrono::milliseconds limit)
    : backend_(backend), limit_(limit) {}

// Sends one request to "sms-otp" and returns its JSON object. Failures leave as SmsCodeException:
// an answered refusal carries the kind, the retry delay and the password problem read from its
// body, and a lost request carries connectionFailed.
QCoro::Task<Json> SupabaseSmsCodeRepository::call(Json body) {
  // One code per press: a request sent again after its answer was lost
  // would send a second code and void the first.
  FunctionOptions options = FunctionOptions::once();
  options.call.timeout = limit_;
  // This install's name and proof: another program's wrong codes from this
  // computer do not hold it, and a reset by its code lets it sign in at a
  // turn of its own.
  options.headers += backend_.auth().installProof();
  try {
    const FunctionResponse answer = co_await backend_.functions().invoke(QStringLiteral("sms-otp"), body, options);
    // An answer that is not an object becomes an empty one, so callers can look up their field and
    // treat it as missing.
    co_return answer.data.is_object() ? answer.data : Json::object();
  } catch (const FunctionCallException& e) {
    // Tested before the status is read, because status and body describe a refusal only if the
    // server really answered.
    if (!onboardingNoAnswer(e)) {
      const SmsCodeError kind = smsCodeErrorOf(e.status(), e.body());
      AppLogger::info(kSmsTag, QStringLiteral("refused (%1, %2)").arg(e.status()).arg(enumName(kind)));
      throw SmsCodeException(kind, smsRetryAfterOf(e.body()), vozePasswordProblemOf(e.body()));
    }
    AppLogger::info(kSmsTag, QStringLiteral("no answer: ") + errorTypeName(e));
    throw SmsCodeException(SmsCodeError::connectionFailed);
  } catch (const SmsCodeException&) {
    throw;
  } catch (const std::exception& e) {
    AppLogger::info(kSmsTag, QStringLiteral("no answer: ") + errorTypeName(e));
    throw SmsCodeException(onboardingNoAnswer(e) ? SmsCodeError::connectionFailed : SmsCodeError::unknown);
  }
}

QCoro::Task<> SupabaseSmsCodeRepository::send(SmsCodePurpose purpose, QString mobile) {
  co_await call(Json{
      {"action", "send"}, {"purpose", code(purpose)}, {"mobile", vozeMobileOrTyped(mobile)}, {"platform", "windows"}});
}

QCoro::Task<QString> SupabaseSmsCodeRepository::verifySignUp(QString mobile, QString code) {
  const Json answer = co_await call(Json{
      {"action", "verify"}, {"purpose", "signup"}, {"mobile", vozeMobileOrTyped(mobile)}, {"code", code.trimmed()}});
  const QString ticket = jsonString(answer, "ticket");
  // Without a ticket the caller has no result to go on with, so an accepted request that lacks one
  // still counts as a failure.
  if (ticket.isEmpty()) throw SmsCodeException(SmsCodeError::unknown);
  co_return ticket;
}

QCoro::Task<std::optional<QString>> SupabaseSmsCodeRepository::resetPassword(QString code, QString mobile,
                                                                             QString newPassword,
                                                                             std::optional<QString> username) {
  // Checked here first, so a weak password is reported with its exact problem before any request
  // goes out.
  if (const auto problem = vozePasswordProblem(newPassword))
    throw SmsCodeException(SmsCodeError::weakPassword, std::nullopt, problem);
  Json body{
      {"action", "reset"}, {"mobile", vozeMobileOrTyped(mobile)}, {"code", code.trimmed()}, {"password", newPassword}};
  // The username is optional. A blank one is left out of the body instead of being sent as an
  // empty name.
  if (username && !username->trimmed().isEmpty()) body["username"] = normalizeVozeUsername(*username);
  const Json answer = co_await call(std::move(body));
  const QString named = jsonString(answer, "username");
  // Nothing here does not mean failure, which would have thrown in call(). It means the answer
  // named no username.
  co_return named.isEmpty() ? std::nullopt : std::optional<QString>(named);
}

// ---- sign-up and recovery codes

SupabaseVozeSignUpRepository::SupabaseVozeSignUpRepository(BackendClient& backend, ClinicSession* session,
                                                           std::chrono::milliseconds limit)
    : backend_(backend), session_(session), limit_(limit) {}

// Looks at the error code first and falls back to the message, in any letter case, only for status
// 400. A 400 saying "Invalid login credentials" matches; a 500 with the same text and no known
// code does not, so it stays an error.
bool SupabaseVozeSignUpRepository::signInSaysWrongPassword(const QString& status, const QString& code,
                                                           const QString& message) {
  if (code == u"invalid_credentials" || code == u"invalid_grant") return true;
  return status == u"400" && message.toLower().contains(u"invalid login");
}

QCoro::Task<QStringList> SupabaseVozeSignUpRepository::signUp(VozeSignUp signUp) {
  FunctionOptions options;
  options.call.timeout = limit_;
  try {
    const FunctionResponse answer =
        co_await backend_.functions().invoke(QStringLiteral("create-clinic"), vozeSignUpBody(signUp), options);
    const auto codes = codesOf(answer.data, "recovery_codes");
    // An answer without codes is reported as unknown, although the server may already have made
    // the account.
    if (!codes || codes->isEmpty()) throw VozeSignUpException(VozeSignUpError::unknown);
    AppLogger::info(kSignUpTag, QStringLiteral("signed up"));
    const QString clinicId = jsonString(answer.data, "clinic_id");
    // Only a sign-up without an invite code founds a clinic; with one, the returned id is not
    // noted as founded. The session may be null.
    if (!signUp.inviteCode && !clinicId.isEmpty() && session_) session_->foundedClinicId = clinicId;
    co_return *codes;
  } catch (const VozeSignUpException&) {
    // Passes on the exception thrown above unchanged, so its kind is not chosen again by the
    // handlers below.
    throw;
  } catch (const FunctionCallException& e) {
    if (!onboardingNoAnswer(e)) {
      const VozeSignUpError kind = vozeSignUpErrorOf(e.status(), e.body());
      AppLogger::info(kSignUpTag, QStringLiteral("refused (%1, %2)").arg(e.status()).arg(enumName(kind)));
      throw VozeSignUpException(kind, vozePasswordProblemOf(e.body()));
    }
    AppLogger::info(kSignUpTag, QStringLiteral("no answer: ") + errorTypeName(e));
    throw VozeSignUpException(lostKind(e));
  } catch (const std::exception& e) {
    AppLogger::info(kSignUpTag, QStringLiteral("no answer: ") + errorTypeName(e));
    throw VozeSignUpException(lostKind(e));
  }
}

// Reads the codes under either of two keys, "codes" first. With neither present the list is empty
// and nothing is thrown, so the caller decides what that means.
QCoro::Task<QStringList> SupabaseVozeSignUpRepository::regenerate(QString accessToken) {
  FunctionOptions options;
  options.call.timeout = limit_;
  // The request runs as the account that just signed in on the side client, whose token is passed
  // in.
  options.headers.append({QByteArrayLiteral("Authorization"), ("Bearer " + accessToken).toUtf8()});
  const FunctionResponse answer =
      co_await backend_.functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object(), options);
  if (auto codes = codesOf(answer.data, "codes")) co_return *codes;
  if (auto codes = codesOf(answer.data, "recovery_codes")) co_return *codes;
  co_return QStringList();
}

// Three outcomes: nothing when the sign-in is refused as a wrong password or brings no access
// token, a list when the account was reached, and an exception when it cannot be told.
// `lostSignUp` decides whether failing to get new codes gives an empty list or an exception.
QCoro::Task<std::optional<QStringList>> SupabaseVozeSignUpRepository::sideSignIn(QString email, QString password,
                                                                                 bool lostSignUp) {
  // Shared because the sign-in coroutine, the late-answer handler and the background sign-out each
  // need the client alive, possibly after this coroutine has ended.
  std::shared_ptr<AuthClient> side(backend_.sideAuthClient().release());
  AuthResponse answer;
  try {
    // The sign-in holds its client past the deadline; a session that lands late is ended.
    answer = co_await withDeadline<AuthResponse>(
        [](std::shared_ptr<AuthClient> c, QString e, QString p) -> QCoro::Task<AuthResponse> {
          co_return co_await c->signInWithPassword(e, p);
        }(side, email, password),
        limit_,
        [side](const AuthResponse& late) {
          if (late.session) endSideSession(side);
        });
  } catch (const AuthApiException& e) {
    if (signInSaysWrongPassword(e.statusCode(), e.code(), e.message())) co_return std::nullopt;
    throw;
  }
  if (!answer.session || answer.session->accessToken.isEmpty()) co_return std::nullopt;
  std::optional<QStringList> result;
  std::exception_ptr failure;
  try {
    result = co_await regenerate(answer.session->accessToken);
  } catch (const std::exception& e) {
    if (!lostSignUp) {
      // Kept and rethrown below, so the side session is ended on this path too.
      failure = std::current_exception();
    } else {
      // The account exists; only its new codes are missing.
      AppLogger::info(kSignUpTag, QStringLiteral("new codes failed: ") + errorTypeName(e));
      result = QStringList();
    }
  }
  endSideSession(side);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// For a sign-up whose answer never arrived. Nothing means the account was not made, an empty list
// means it exists but its codes could not be fetched, and a filled list holds fresh codes. When
// neither can be established it throws, so a dropped connection is not taken for "not made".
QCoro::Task<std::optional<QStringList>> SupabaseVozeSignUpRepository::recoverLostSignUp(VozeSignUp signUp) {
  try {
    const QString username = normalizeVozeUsername(signUp.username);
    FunctionOptions options;
    options.call.timeout = limit_;
    FunctionResponse answer;
    try {
      answer = co_await backend_.functions().invoke(QStringLiteral("resolve-username"), Json{{"username", username}},
                                                    options);
    } catch (const FunctionCallException& e) {
      // An answered 400 is read as "no such account". Other failures say nothing about the account
      // and go to the outer handler.
      if (e.status() == 400 && !onboardingNoAnswer(e)) co_return std::nullopt;
      throw;
    }
    const QString email = jsonString(answer.data, "synthetic_email");
    if (email.isEmpty()) co_return std::nullopt;
    auto result = co_await sideSignIn(email, signUp.password, true);
    AppLogger::info(kSignUpTag,
                    result ? QStringLiteral("lost sign-up: made") : QStringLiteral("lost sign-up: not made"));
    co_return result;
  } catch (const VozeSignUpException&) {
    throw;
  } catch (const std::exception& e) {
    AppLogger::info(kSignUpTag, QStringLiteral("lost sign-up: cannot tell (%1)").arg(errorTypeName(e)));
    throw VozeSignUpException(lostKind(e));
  }
}

QCoro::Task<std::optional<QStringList>> SupabaseVozeSignUpRepository::renewRecoveryCodes(QString email,
                                                                                         QString password) {
  try {
    auto result = co_await sideSignIn(email, password, false);
    // Here the codes are the whole purpose, so an empty list is a failure, unlike in
    // recoverLostSignUp(). Nothing still means a wrong password.
    if (result && result->isEmpty()) throw VozeSignUpException(VozeSignUpError::unknown);
    AppLogger::info(kSignUpTag,
                    result ? QStringLiteral("new codes made") : QStringLiteral("new codes: wrong password"));
    co_return result;
  } catch (const VozeSignUpException&) {
    AppLogger::info(kSignUpTag, QStringLiteral("new codes: no set came back"));
    throw;
  } catch (const std::exception& e) {
    AppLogger::info(kSignUpTag, QStringLiteral("new codes failed: ") + errorTypeName(e));
    throw VozeSignUpException(lostKind(e));
  }
}

}  // namespace qiv
