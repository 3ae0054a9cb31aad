/*
 * Sorts a failure into a kind by its type and its text, then looks up fixed wording for that kind.
 * An error passes from an aiErrorKindOf or classifyAiError overload to the ordered fragment table,
 * and the resulting kind selects a row of texts in textsOf. The std::exception_ptr overloads
 * unwrap through withError and then join the same path as the plain references. The tables are
 * constant and the functions keep no state, so no order of calls is needed.
 */
#include "domain/ai/ai_error.h"

#include "core/errors/backend_errors.h"

#include <array>
#include <vector>

namespace qiv {

namespace {

// One row of the search table. Fragments must be written in lower case, because
// classifyAiErrorText lowers the text before searching and compares case-sensitively: a fragment
// with a capital letter would match nothing. They are read as Latin-1, so plain ASCII is the fit.
struct FragmentGroup {
  std::vector<const char*> fragments;
  AiErrorKind kind;
};

// In this order: the first fragment the text holds decides. "ai_off" stands
// before the general refusals of a request so that a server without a model
// service is told as such.
const std::array<FragmentGroup, 15> kGroups{
    FragmentGroup{{"ai_upstream_timeout", "timeoutexception"}, AiErrorKind::timedOut},
    FragmentGroup{{"no access to this clinic", "no clinic for this user", "feature not enabled"},
                  AiErrorKind::notAvailable},
    FragmentGroup{{"ai_off"}, AiErrorKind::serverOff},
    FragmentGroup{{"unsupported model", "unknown job", "job does not permit", "only image parts are accepted",
                   "file parts are not accepted", "request field not accepted", "request body is not",
                   "request body nests too deeply", "unsupported upstream path", "missing action id",
                   "action_job_mismatch", "is not found for api version", "gemini_not_configured"},
                  AiErrorKind::notConfigured},
    FragmentGroup{{"missing bearer token", "session expired"}, AiErrorKind::sessionExpired},
    FragmentGroup{
        {"invalid authentication credentials", "access_token_type_unsupported", "expected oauth 2 access token"},
        AiErrorKind::invalidKey},
    FragmentGroup{{"unauthenticated"}, AiErrorKind::sessionExpired},
    FragmentGroup{{"resource_exhausted", "exceeded your current", "quota"}, AiErrorKind::quotaExceeded},
    FragmentGroup{{"user location is not supported", "location is not supported", "unsupporteduserlocation"},
                  AiErrorKind::regionBlocked},
    FragmentGroup{{"requires billing", "billing to be enabled", "billing is not enabled", "billing account",
                   "enable billing", "billing_disabled", "has not been used in project", "api has not been used"},
                  AiErrorKind::billingNotActive},
    FragmentGroup{{"api key not valid", "api_key_invalid", "invalid api key", "invalid or missing ai api key",
                   "api key expired", "permission_denied", "api key"},
                  AiErrorKind::invalidKey},
    FragmentGroup{{"rate limit", "ratelimit", "too many requests"}, AiErrorKind::rateLimited},
    FragmentGroup{{"overloaded", "unavailable", "high demand", "try again later", "server error [50", "internal error",
                   "deadline"},
                  AiErrorKind::overloaded},
    FragmentGroup{{"not configured"}, AiErrorKind::notConfigured},
    FragmentGroup{{"socket", "failed host", "network", "connection", "lookup", "unreachable", "timed out", "timeout"},
                  AiErrorKind::offline},
};

// The wordings of one kind: `exception` is what an AiAnalysisException carries, the other two are
// what a screen shows. The pointers refer to string literals, which live as long as the program,
// so the struct can be returned by value without owning anything.
struct KindTexts {
  const char16_t* exception;
  const char16_t* english;
  const char16_t* persian;
};

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind. Such a kind would otherwise fall through to the general texts at the end.
KindTexts textsOf(AiErrorKind kind) {
  switch (kind) {
    case AiErrorKind::invalidKey:
      return {
          u"The AI service isn't available right now.",
          u"The AI service isn't available right now. Clinical work is unaffected.",
          u"سرویس هوش مصنوعی اکنون در دسترس نیست. کار بالینی تحت تأثیر قرار نمی‌گیرد."};
    case AiErrorKind::billingNotActive:
      return {
          u"The AI service is paused right now. Try again later.",
          u"The AI service is paused right now. Try again later; clinical work is unaffected.",
          u"سرویس هوش مصنوعی فعلاً متوقف است. بعداً دوباره تلاش کنید؛ کار بالینی تحت تأثیر قرار نمی‌گیرد."};
    case AiErrorKind::quotaExceeded:
      return {u"AI usage limit reached. Try again later.", u"AI usage limit reached. Try again later.",
              u"سقف استفاده از هوش مصنوعی پر شده است. بعداً دوباره تلاش کنید."};
    case AiErrorKind::rateLimited:
      return {
          u"Too many AI requests — try again in a moment.", u"Too many AI requests right now. Try again in a moment.",
          u"درخواست‌های هوش مصنوعی بیش از حد است. چند لحظه دیگر دوباره تلاش کنید."};
    case AiErrorKind::overloaded:
      return {u"The AI service is busy — try again in a moment.", u"The AI service is busy. Try again in a moment.",
              u"سرویس هوش مصنوعی شلوغ است. چند لحظه دیگر دوباره تلاش کنید."};
    case AiErrorKind::offline:
      return {u"No internet connection.", u"No internet connection — AI needs to be online.",
              u"اتصال اینترنت برقرار نیست. هوش مصنوعی به اینترنت نیاز دارد."};
    case AiErrorKind::notConfigured:
      return {
          u"AI is not configured for this build or region.",
          u"AI isn't available in this build. Clinical work is unaffected.",
          u"هوش مصنوعی در این نسخه در دسترس نیست. کار بالینی تحت تأثیر قرار نمی‌گیرد."};
    case AiErrorKind::serverOff:
      return {
          u"AI is not set up on this clinic's server.",
          u"AI is not set up on this clinic's server. Clinical work is unaffected.",
          u"هوش مصنوعی روی سرور این مطب راه‌اندازی نشده است. کار بالینی تحت تأثیر قرار نمی‌گیرد."};
    case AiErrorKind::regionBlocked:
      return {
          u"AI isn't available in your region yet.",
          u"AI isn't available in your region yet. Clinical work is unaffected.",
          u"هوش مصنوعی هنوز در منطقه شما در دسترس نیست. کار بالینی تحت تأثیر قرار نمی‌گیرد."};
    case AiErrorKind::sessionExpired:
      return {u"Your session expired — sign in again to use AI.", u"Your session expired. Sign in again to use AI.",
              u"نشست شما منقضی شده است. برای استفاده از هوش مصنوعی دوباره وارد شوید."};
    case AiErrorKind::timedOut:
      return {u"The AI took too long to answer. Try again.", u"The AI took too long to answer. Try again.",
              u"پاسخ هوش مصنوعی بیش از حد طول کشید. دوباره تلاش کنید."};
    case AiErrorKind::notAvailable:
      return {
          u"AI is not available to this account.", u"AI is not available to this account. Clinical work is unaffected.",
          u"هوش مصنوعی برای این حساب در دسترس نیست. کار بالینی تحت تأثیر قرار نمی‌گیرد."};
    case AiErrorKind::unknown: break;
  }
  // Reached by `unknown` and by a value outside the enum, so callers get non-null pointers for
  // whatever kind they pass.
  return {u"AI request failed. Please try again.", u"AI analysis failed. Check your connection and try again.",
          u"تحلیل هوش مصنوعی انجام نشد. اتصال اینترنت را بررسی و دوباره تلاش کنید."};
}

// Rethrowing is how the object behind an exception_ptr is reached. `onStd` runs inside the
// handler, while the exception is certain to be alive, and its result is returned by value so
// nothing refers to the exception afterwards. `other` answers both for a null pointer and for a
// thrown object that does not derive from std::exception.
template <typename F>
auto withError(const std::exception_ptr& error, F&& onStd, decltype(onStd(std::declval<std::exception&>())) other) {
  // Must come before the rethrow: std::rethrow_exception on a null pointer is undefined behaviour.
  if (!error) return other;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return onStd(e);
  } catch (...) {
  }
  return other;
}

}  // namespace

QString aiErrorKindName(AiErrorKind kind) {
  switch (kind) {
    case AiErrorKind::invalidKey: return QStringLiteral("invalidKey");
    case AiErrorKind::billingNotActive: return QStringLiteral("billingNotActive");
    case AiErrorKind::quotaExceeded: return QStringLiteral("quotaExceeded");
    case AiErrorKind::rateLimited: return QStringLiteral("rateLimited");
    case AiErrorKind::overloaded: return QStringLiteral("overloaded");
    case AiErrorKind::offline: return QStringLiteral("offline");
    case AiErrorKind::notConfigured: return QStringLiteral("notConfigured");
    case AiErrorKind::serverOff: return QStringLiteral("serverOff");
    case AiErrorKind::regionBlocked: return QStringLiteral("regionBlocked");
    case AiErrorKind::sessionExpired: return QStringLiteral("sessionExpired");
    case AiErrorKind::timedOut: return QStringLiteral("timedOut");
    case AiErrorKind::notAvailable: return QStringLiteral("notAvailable");
    case AiErrorKind::unknown: break;
  }
  // Shared by `unknown` and by values outside the enum, so a log line still gets a name.
  return QStringLiteral("unknown");
}

// The kind and the message are stored as given, with no check that they belong together; ofKind is
// the way to get a matching pair.
AiAnalysisException::AiAnalysisException(AiErrorKind kind, QString message)
    : AppException(std::move(message)), kind_(kind) {}

// Just the kind is taken over from the error. Its own text is replaced by the fixed sentence, so
// raw provider wording does not travel on in the new exception.
AiAnalysisException AiAnalysisException::from(const std::exception& error) { return ofKind(classifyAiError(error)); }

// A null pointer or a non-standard exception becomes `unknown`, so the caller still gets an
// exception with a readable message.
AiAnalysisException AiAnalysisException::from(const std::exception_ptr& error) {
  return ofKind(classifyAiError(error));
}

AiAnalysisException AiAnalysisException::ofKind(AiErrorKind kind) {
  return AiAnalysisException(kind, aiExceptionMessage(kind));
}

// Maps the finer AI kinds onto the app's coarser ones; busy and rate-limited, for instance, both
// become serverBusy.
std::optional<ExpectedFailure> AiAnalysisException::expectedFailure() const {
  switch (kind_) {
    case AiErrorKind::offline: return ExpectedFailure::offline;
    case AiErrorKind::timedOut: return ExpectedFailure::timedOut;
    case AiErrorKind::overloaded:
    case AiErrorKind::rateLimited: return ExpectedFailure::serverBusy;
    case AiErrorKind::sessionExpired:
    case AiErrorKind::notAvailable:
    // A server without a model service is how the demo runs: no fault to report.
    case AiErrorKind::serverOff: return ExpectedFailure::refused;
    // Covers invalidKey, billingNotActive, quotaExceeded, notConfigured, regionBlocked and
    // unknown. A new kind also lands here until it is given a case.
    default: return std::nullopt;
  }
}

// Plain substring search, so a fragment also matches inside a longer word or code: "Server error
// [503]" is lowered, holds "server error [50" and becomes overloaded.
AiErrorKind classifyAiErrorText(const QString& text) {
  const QString lower = text.toLower();
  if (lower.isEmpty()) return AiErrorKind::unknown;
  // Group order outranks the position in the text. "Too many requests, quota used up" is
  // quotaExceeded, since the quota group stands before the rate-limit group. Likewise
  // "permission_denied" together with "billing_disabled" gives billingNotActive. Moving a group or
  // adding a short fragment early can therefore change the kind of texts that matched further
  // down.
  for (const FragmentGroup& group : kGroups)
    for (const char* fragment : group.fragments)
      if (lower.contains(QLatin1String(fragment))) return group.kind;
  return AiErrorKind::unknown;
}

// The type is tested before the text because wording alone can mislead: "connection timed out"
// matches the last group and would be sorted as offline. The pointer form of dynamic_cast yields
// null on a mismatch, and it accepts derived types too.
AiErrorKind classifyAiError(const std::exception& error) {
  if (dynamic_cast<const TimeoutException*>(&error)) return AiErrorKind::timedOut;
  return classifyAiErrorText(errorText(error));
}

// The lambda's parameter is a std::exception reference, which selects the overload above and not
// this one again.
AiErrorKind classifyAiError(const std::exception_ptr& error) {
  return withError(
      error, [](const std::exception& e) { return classifyAiError(e); }, AiErrorKind::unknown);
}

// The stored kind has to win over the text. "The AI service is busy — try again in a moment."
// holds none of the fragments, so by its words it would be unknown, and withAiRetry would give up
// on a failure it should repeat.
AiErrorKind aiErrorKindOf(const std::exception& error) {
  if (const auto* ai = dynamic_cast<const AiAnalysisException*>(&error)) return ai->kind();
  return classifyAiError(error);
}

// withAiRetry passes its caught failure here. Null and non-standard exceptions come out as
// unknown, which aiRetryable does not accept, so they are not retried.
AiErrorKind aiErrorKindOf(const std::exception_ptr& error) {
  return withError(
      error, [](const std::exception& e) { return aiErrorKindOf(e); }, AiErrorKind::unknown);
}

// fromUtf16 without a length reads up to the terminating zero and copies, so the QString is
// independent of the table.
QString aiExceptionMessage(AiErrorKind kind) { return QString::fromUtf16(textsOf(kind).exception); }

QString aiErrorMessageForKind(bool persian, AiErrorKind kind) {
  const KindTexts t = textsOf(kind);
  return QString::fromUtf16(persian ? t.persian : t.english);
}

// The error chooses the sentence but contributes no words of its own to it.
QString aiErrorMessage(bool persian, const std::exception& error) {
  return aiErrorMessageForKind(persian, aiErrorKindOf(error));
}

// For a null pointer this gives the general failure sentence, not an empty string.
QString aiErrorMessage(bool persian, const std::exception_ptr& error) {
  return aiErrorMessageForKind(persian, aiErrorKindOf(error));
}

}  // namespace qiv
