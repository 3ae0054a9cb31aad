#include "local_backend/standin_sign_in_turns.h"

#include <algorithm>
#include <iterator>
#include <vector>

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
  turns_[key] = Turn{at, address};
  last_[line] = at;
  bound(now);
  return at - now;
}

void StandInSignInTurns::taken(const QString& account, const QString& client) { turns_.erase(account + u'|' + client); }

void StandInSignInTurns::bound(qint64 now) {
  if (turns_.size() <= kTurnsKept) return;
  std::erase_if(turns_, [now](const auto& t) { return now - t.second.at > kGivenUpSeconds; });
  std::erase_if(last_, [now](const auto& l) { return now - l.second > kGivenUpSeconds; });
  if (turns_.size() <= kTurnsKept / 2) return;
  // The furthest turns go first: a near one is one a member may be waiting
  // for now.
  std::vector<qint64> times;
  times.reserve(turns_.size());
  for (const auto& [key, turn] : turns_) times.push_back(turn.at);
  auto middle = times.begin() + qsizetype(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  const qint64 cut = *middle;
  std::erase_if(turns_, [cut](const auto& t) { return t.second.at > cut; });
  while (turns_.size() > kTurnsKept / 2) turns_.erase(std::prev(turns_.end()));
}

}  // namespace qiv::local_backend
