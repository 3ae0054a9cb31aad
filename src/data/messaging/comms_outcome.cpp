/*
 * Turns the answers and errors of the message functions into one failure kind or a send result.
 * commsFailureOf unpacks a thrown error and hands a refusal with a status to commsRefusal, which
 * decodes its details with commsDetails and compares the code from refusalCode. Accepted answers
 * are read through answerObject. Nothing here keeps state, and input of an unexpected shape falls
 * back to a general kind or an empty result.
 */
#include "data/messaging/comms_outcome.h"

#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// Outside text: a pattern never runs over more than this.
constexpr qsizetype kOutsideTextLimit = 256;

// An empty result means no usable code and matches none of the codes the callers compare with.
QString refusalCode(const Json& details) {
  if (!details.is_object()) return {};
  const auto it = details.find("error");
  if (it == details.end() || !it->is_string()) return {};
  return it->get<QString>().trimmed();
}

// The answer as an object, or none when it reads as none.
std::optional<Json> answerObject(const Json& data) {
  const Json decoded = commsDetails(data);
  if (!decoded.is_object()) return std::nullopt;
  return decoded;
}

}  // namespace

Json commsDetails(const Json& details) {
  if (!details.is_string()) return details;
  const QString text = details.get<QString>();
  if (!text.trimmed().startsWith(u'{')) return details;
  return tryParseJson(text).value_or(details);
}

CommsFailure commsRefusal(int status, const Json& rawDetails, bool telegram) {
  const Json details = commsDetails(rawDetails);
  const QString code = refusalCode(details);
  if (code == u"no_contact_permission") return CommsFailure::notAllowed;
  if (code == u"recipient_not_patient") return CommsFailure::notPatient;
  if (code == u"daily_cap") return CommsFailure::dailyCap;
  if (code == u"one_recipient") return CommsFailure::badAddress;
  // Here the message decides, taken from an object's "message" or from details that stayed plain
  // text. The pattern allows up to two non-word characters on either side of "to", so "Invalid
  // `to` field" matches.
  if (!telegram && status == 422) {
    QString message;
    if (details.is_object()) {
      const auto it = details.find("message");
      if (it != details.end() && it->is_string()) message = it->get<QString>();
    } else if (details.is_string()) {
      message = details.get<QString>();
    }
    static const QRegularExpression invalidTo(QStringLiteral("invalid\\W{0,2}to\\W{0,2}field"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (invalidTo.match(message.left(kOutsideTextLimit)).hasMatch()) return CommsFailure::badAddress;
  }
  // For Telegram the "error" member is searched as text, not compared as a fixed code: "Bad
  // Request: chat not found" is lower-cased and gives badAddress.
  if (telegram && status == 502) {
    const QString lower = code.left(kOutsideTextLimit).toLower();
    if (lower.contains(QLatin1String("chat not found")) || lower.startsWith(QLatin1String("forbidden:")))
      return CommsFailure::badAddress;
  }
  return CommsFailure::other;
}

CommsFailure commsFailureOf(const std::exception_ptr& error, bool telegram) {
  if (!error) return CommsFailure::other;
  try {
    std::rethrow_exception(error);
  } catch (const FunctionCallException& e) {
    if (e.status() != 0) return commsRefusal(e.status(), e.body(), telegram);
    return CommsFailure::offline;  // no answer came: the message may or may not have gone out
  } catch (const std::exception& e) {
    const SyncErrorKind kind = classifySyncError(e);
    return kind == SyncErrorKind::network || kind == SyncErrorKind::secureConnection ? CommsFailure::offline
                                                                                     : CommsFailure::other;
  } catch (...) {
  }
  return CommsFailure::other;
}

CommsSendResult commsSentOf(const Json& data) {
  const auto answer = answerObject(data);
  if (!answer) return {};
  // Compared with exactly false, so an answer whose "ok" is absent or null still counts as
  // accepted.
  if (answer->contains("ok") && (*answer)["ok"] == Json(false)) return CommsSendResult::failed(CommsFailure::other);
  return {std::nullopt, answer->contains("stamped") && (*answer)["stamped"] == Json(true), std::nullopt};
}

// Details still held as text give none here, so JSON sent as a string has to pass through
// commsDetails first.
std::optional<CommsFailure> smsRefusal(const Json& details) {
  if (!details.is_object()) return std::nullopt;
  const QString code = refusalCode(details);
  if (code == u"sms_kind" || code == u"missing_time" || code == u"missing_amount") return CommsFailure::unsupported;
  if (code == u"clinic_phone_missing") return CommsFailure::clinicPhoneMissing;
  if (code == u"sms_off") return CommsFailure::notConfigured;
  return std::nullopt;
}

std::optional<QString> smsSentText(const Json& data) {
  const auto answer = answerObject(data);
  if (!answer) return std::nullopt;
  const auto it = answer->find("text");
  if (it == answer->end() || !it->is_string()) return std::nullopt;
  // The blank test uses a trimmed copy; the text itself is returned with its spaces kept.
  const QString text = it->get<QString>();
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

bool smsStamped(const Json& data) {
  const auto answer = answerObject(data);
  return answer && answer->contains("stamped") && (*answer)["stamped"] == Json(true);
}

}  // namespace qiv
