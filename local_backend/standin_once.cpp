/*
 * Answers a repeated function call from memory instead of doing its work again. functionOnce
 * settles who is calling and passes the work to OnceAnswers as a callback, which runs only when
 * the call's slot has no kept answer. Calls answered later also share a list of waiting replies,
 * so one run serves them all.
 */
#include "local_backend/standin_once.h"

#include "local_backend/standin_impl.h"

namespace qiv::local_backend {

// The request body is not part of the slot, so an id used again with other content gets the first
// answer.
std::optional<QString> OnceAnswers::slotOf(const QString& caller, const QString& function,
                                           const QByteArray& requestId) {
  // Ids as clients make them (a UUID is 36).
  constexpr qsizetype kLongestRequestId = 255;
  const QByteArray id = requestId.trimmed();
  if (id.isEmpty() || id.size() > kLongestRequestId) return std::nullopt;
  return caller + u'\n' + function + u'\n' + QString::fromLatin1(id);
}

void OnceAnswers::keep(const QString& slot, const StandInResponse& served) {
  constexpr qsizetype kKeptOnceAnswers = 1000;
  if (served.status >= 500) return;
  // Both callers look in answers_ first, so a slot enters order_ once and the two stay in step;
  // the 1001st answer pushes out the oldest.
  answers_.insert(slot, served);
  order_.append(slot);
  if (order_.size() > kKeptOnceAnswers) answers_.remove(order_.takeFirst());
}

StandInResponse OnceAnswers::answer(const QString& caller, const QString& function, const QByteArray& requestId,
                                    const std::function<StandInResponse()>& serve) {
  const auto slot = slotOf(caller, function, requestId);
  if (!slot) return serve();
  if (const auto first = answers_.constFind(*slot); first != answers_.constEnd()) return *first;
  StandInResponse served = serve();
  keep(*slot, served);
  return served;
}

void OnceAnswers::answerLater(const QString& caller, const QString& function, const QByteArray& requestId, Reply reply,
                              const std::function<void(Reply)>& serve) {
  const auto slot = slotOf(caller, function, requestId);
  if (!slot) return serve(std::move(reply));
  if (const auto first = answers_.constFind(*slot); first != answers_.constEnd()) return reply(*first);
  if (const auto waiting = running_.find(*slot); waiting != running_.end()) {
    waiting->append(std::move(reply));
    return;
  }
  // Registered before serve runs, because serve may reply at once and the callback must find the
  // list to take.
  running_.insert(*slot, {std::move(reply)});
  serve([this, slot = *slot](StandInResponse served) {
    keep(slot, served);
    // Taken out before the replies run, so none finds the slot still running. A 5xx answer reaches
    // all who waited, but the next call with that id starts the work again.
    const QList<Reply> replies = running_.take(slot);
    for (const Reply& r : replies) r(served);
  });
}

StandInResponse BackendStandIn::Impl::functionOnce(const StandInRequest& request, const QString& name) {
  QString who;
  try {
    const StandInCaller caller = callerOf(request);
    // A signed-in member's ids are theirs alone; a public caller's id is
    // known only to the one who made it.
    who = caller.anon ? QStringLiteral("anon") : caller.userId;
  } catch (const StandInRefusal&) {
    return function(request, name);  // refused there as it stands
  }
  return onceAnswers.answer(who, name, request.header("idempotency-key"), [&] { return function(request, name); });
}

}  // namespace qiv::local_backend
