#include "local_backend/standin_work_shares.h"

#include <algorithm>
#include <cmath>

namespace qiv::local_backend {

void StandInWorkShares::payOff(Share& share, qint64 nowMs) {
  share.owed = std::max(0.0, share.owed - double(nowMs - share.atMs) * kValuesPerSecond / 1000);
  share.atMs = nowMs;
}

namespace {
bool within(qint64 atMs, qint64 nowMs) { return atMs >= 0 && nowMs - atMs <= StandInWorkShares::kWaitsTogetherMs; }
}  // namespace

bool StandInWorkShares::idle(const Share& share, qint64 nowMs) {
  const double owed = std::max(0.0, share.owed - double(nowMs - share.atMs) * kValuesPerSecond / 1000);
  return owed == 0 && share.queued <= 0 && share.counting == 0 && !within(share.pastShareAtMs, nowMs) &&
         !within(share.wroteAtMs, nowMs);
}

bool StandInWorkShares::othersWaiting(const QString& account, const QString& clinic, qint64 nowMs) const {
  const QString own = clinic.isEmpty() ? account : clinic;
  for (auto it = shares_.cbegin(); it != shares_.cend(); ++it) {
    if (it.key() == account) continue;
    const Share& other = it.value();
    const double owed = other.owed - double(nowMs - other.atMs) * kValuesPerSecond / 1000;
    if (other.queued > 0 || owed > kValuesAtOnce || within(other.pastShareAtMs, nowMs)) return true;
    // A colleague's writes within her share are the clinic's own work.
    if (other.clinic != own && within(other.wroteAtMs, nowMs)) return true;
  }
  return false;
}

qint64 StandInWorkShares::admitWaitMs(const QString& account, const QString& clinic, qint64 nowMs) {
  // Accounts that owe nothing and wait for nothing are forgotten, so that
  // the look at the others stays as short as the accounts writing now.
  shares_.removeIf([nowMs](const auto& entry) { return idle(entry.value(), nowMs); });
  const auto it = shares_.find(account);
  if (it == shares_.end()) return 0;
  payOff(*it, nowMs);
  qint64 wait = 0;
  if (it->owed > kValuesAtOnce) {
    it->pastShareAtMs = nowMs;
    wait = qint64(std::ceil((it->owed - kValuesAtOnce) * 1000 / kValuesPerSecond));
  }
  // A body still being counted is charged once it is: the next waits for it.
  if (it->counting > 0) wait = std::max(wait, kCountingLookMs);
  return wait > 0 && othersWaiting(account, clinic, nowMs) ? wait : 0;
}

qint64 StandInWorkShares::backlogMs(const QString& account) const {
  const auto it = shares_.find(account);
  if (it == shares_.end()) return 0;
  return qint64(std::ceil(std::max(0.0, it->owed + it->queued - kValuesAtOnce) * 1000 / kValuesPerSecond));
}

void StandInWorkShares::charge(const QString& account, const QString& clinic, double values, qint64 nowMs) {
  if (account.isEmpty() || values == 0) return;
  const bool others = othersWaiting(account, clinic, nowMs);
  Share& share = shares_[account];
  share.clinic = clinic.isEmpty() ? account : clinic;
  share.wroteAtMs = nowMs;
  payOff(share, nowMs);
  share.owed += values;
  if (share.owed <= kValuesAtOnce) return;
  share.pastShareAtMs = nowMs;
  // What an account spends while no others' writes wait with its own took
  // nobody's turn: it owes no more than it may spend at once when they come.
  if (!others) share.owed = kValuesAtOnce;
}

void StandInWorkShares::queue(const QString& account, double values, qint64 nowMs) {
  Share& share = shares_[account];
  share.queued = std::max(0.0, share.queued + values);
  if (share.atMs == 0 && share.owed == 0) share.atMs = nowMs;
}

void StandInWorkShares::counting(const QString& account, int change) {
  if (account.isEmpty()) return;
  Share& share = shares_[account];
  share.counting = std::max(0, share.counting + change);
}

bool StandInWorkShares::counting(const QString& account) const {
  const auto it = shares_.find(account);
  return it != shares_.end() && it->counting > 0;
}

}  // namespace qiv::local_backend
