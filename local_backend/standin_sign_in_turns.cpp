#include "local_backend/standin_sign_in_turns.h"

#include <algorithm>

namespace qiv::local_backend {

qint64 StandInSignInTurns::waitFor(const QString& account, const QString& client, const QString& address,
                                   qint64 accountWait, qint64 wholeWait, qint64 now) {
  const QString key = account + u'|' + client;
  if (const auto turn = turns_.find(key); turn != turns_.end()) {
    if (now - turn->second.at <= kGivenUpSeconds) return std::max<qint64>(0, turn->second.at - now);
    turns_.erase(turn);
  }
  // Spaced by the whole wait, never by what is left of it, so that the
  // address's turns within any wait are a few however its callers time them.
  const qint64 gap = std::max<qint64>(1, wholeWait / kTurnsPerWait);
  qint64 at = now + accountWait;
  const QString line = account + u'|' + address;
  if (const auto last = last_.find(line); last != last_.end()) at = std::max(at, last->second + gap);
  // A turn told is never taken back: past the bound, a caller is told where
  // its turn would come, and is told again when it comes.
  bound(now);
  if (turns_.size() >= kTurnsKept || last_.size() >= kTurnsKept) return at - now;
  turns_[key] = Turn{at, address};
  last_[line] = at;
  return at - now;
}

void StandInSignInTurns::taken(const QString& account, const QString& client) { turns_.erase(account + u'|' + client); }

void StandInSignInTurns::bound(qint64 now) {
  if (turns_.size() < kTurnsKept && last_.size() < kTurnsKept) return;
  std::erase_if(turns_, [now](const auto& t) { return now - t.second.at > kGivenUpSeconds; });
  std::erase_if(last_, [now](const auto& l) { return now - l.second > kGivenUpSeconds; });
}

}  // namespace qiv::local_backend
