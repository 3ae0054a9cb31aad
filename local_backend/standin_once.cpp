#include "local_backend/standin_once.h"

#include "local_backend/standin_impl.h"

namespace qiv::local_backend {

StandInResponse OnceAnswers::answer(const QString& caller, const QString& function, const QByteArray& requestId,
                                    const std::function<StandInResponse()>& serve) {
  // Ids as clients make them (a UUID is 36).
  constexpr qsizetype kLongestRequestId = 255;
  constexpr qsizetype kKeptOnceAnswers = 1000;
  const QByteArray id = requestId.trimmed();
  if (id.isEmpty() || id.size() > kLongestRequestId) return serve();
  const QString slot = caller + u'\n' + function + u'\n' + QString::fromLatin1(id);
  if (const auto first = answers_.constFind(slot); first != answers_.constEnd()) return *first;
  StandInResponse served = serve();
  if (served.status >= 500) return served;
  answers_.insert(slot, served);
  order_.append(slot);
  if (order_.size() > kKeptOnceAnswers) answers_.remove(order_.takeFirst());
  return served;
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
