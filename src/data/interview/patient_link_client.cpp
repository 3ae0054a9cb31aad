/*
 * Asks the backend for the link to one interview and turns whatever comes back into either a
 * filled PatientLink or a PatientLinkException. The call runs under limits of time, size and
 * depth; linkOf then reads the reply, and a failure of either step goes through
 * patientLinkErrorOf, so issue reports one exception type with a short code. A refusal can arrive
 * in two ways, as a reply that carries "error" or as a failed call whose details carry it, and
 * both read the channel alike.
 */
#include "data/interview/patient_link_client.h"

#include "backend/function_failure.h"
#include "data/interview/bounded_function_call.h"
#include "domain/interview/interview_page.h"

namespace qiv {

namespace {

const QString kLinkFunction = QStringLiteral("patient-link");

// A refusal's channel: text or null; anything else makes the answer unreadable.
std::optional<QString> refusalChannel(const Json& map) {
  const auto it = map.find("channel");
  if (it == map.end() || it->is_null()) return std::nullopt;
  // This throws while the refusal is still being built, so the server's own code is lost with it:
  // {"error": "no_contact", "channel": 5} ends as "failed".
  if (!it->is_string()) throw PatientLinkException(QStringLiteral("failed"));
  return QString::fromStdString(it->get<std::string>());
}

// Step 3 and 4 of a reply read as a map: the link, or the refusal it carries.
PatientLink linkOf(const Json& map) {
  // Looked at before the url, so a reply holding both an error and a url is a refusal.
  const auto error = map.find("error");
  if (error != map.end() && !error->is_null()) throw PatientLinkException(jsonTextForm(&*error), refusalChannel(map));
  const auto textOf = [&map](const char* key) {
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? QString() : jsonTextForm(&*it);
  };
  PatientLink link{textOf("url"), textOf("hint"), false};
  const auto sent = map.find("sent");
  // Only a JSON true counts. A missing key, the text "true" or a 1 leaves it false, and staff pass
  // the link on.
  link.sent = sent != map.end() && sent->is_boolean() && sent->get<bool>();
  // Keeps the rule that a returned link has a url; a missing or null one ends here.
  if (link.url.isEmpty()) throw PatientLinkException(QStringLiteral("failed"));
  return link;
}

}  // namespace

PatientLinkException::PatientLinkException(QString code, std::optional<QString> channel)
    : AppException(QStringLiteral("PatientLinkException(") + code + u')'),
      code_(std::move(code)),
      channel_(std::move(channel)) {}

PatientLinkClient::PatientLinkClient(std::function<FunctionsClient&()> functions, std::shared_ptr<SyncTimers> timers,
                                     std::chrono::milliseconds timeout)
    : functions_(std::move(functions)), timers_(std::move(timers)), timeout_(timeout) {}

PatientLinkException PatientLinkClient::patientLinkErrorOf(const std::exception_ptr& error) {
  try {
    // Rethrowing a null pointer is undefined, so null skips this and is sorted by
    // functionFailureOf.
    if (error) std::rethrow_exception(error);
  } catch (const PatientLinkException& e) {
    // What linkOf threw is already in its final form and keeps its code and channel.
    return e;
  } catch (...) {
  }
  using K = FunctionFailure::Kind;
  const FunctionFailure failure = functionFailureOf(error);
  switch (failure.kind) {
    case K::timedOut: return PatientLinkException(QStringLiteral("timeout"));
    case K::unreachable: return PatientLinkException(QStringLiteral("offline"));
    case K::answered: {
      const Json* details = failure.detailsObject();
      const auto code = details ? details->find("error") : Json::const_iterator();
      // The null test on details comes first, so the empty iterator made above is not compared.
      if (!details || code == details->end() || code->is_null()) return PatientLinkException(QStringLiteral("failed"));
      try {
        return PatientLinkException(jsonTextForm(&*code), refusalChannel(*details));
      } catch (const PatientLinkException& e) {
        return e;
      }
    }
    case K::other: break;
  }
  return PatientLinkException(QStringLiteral("failed"));
}

QCoro::Task<PatientLink> PatientLinkClient::issue(QString interviewId) {
  std::exception_ptr failure;
  PatientLink link;
  try {
    // The client is asked for at each call and not held between calls.
    const std::optional<Json> map = co_await callFunctionWithin(functions_(), kLinkFunction,
                                                                Json{{"action", "issue"}, {"interviewId", interviewId}},
                                                                *timers_, {timeout_, kAnswerBudget, kAnswerMaxDepth});
    if (!map) throw PatientLinkException(QStringLiteral("failed"));
    link = linkOf(*map);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw patientLinkErrorOf(failure);
  co_return link;
}

}  // namespace qiv
