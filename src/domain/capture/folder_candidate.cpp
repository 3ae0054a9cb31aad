/*
 * Gives each candidate folder a number and sorts by it, computing each score once, before the
 * sort, so the comparison only reads stored values.
 */
#include "domain/capture/folder_candidate.h"

#include <algorithm>

namespace qiv {

int scoreFolderCandidate(const FolderCandidate& candidate, const DateTime& now) {
  int score = 0;
  if (candidate.newest) {
    constexpr qint64 kDay = qint64(86400) * 1000 * 1000;
    const qint64 days = now.difference(*candidate.newest).count() / kDay;
    score += days < 1 ? 500 : days < 7 ? 300 : days < 30 ? 150 : days < 365 ? 50 : 10;
  }
  // A folder without a brand gets at most 500 + 100 = 600, so one with a brand always ranks above
  // it. A brand, a newest image 3 days old and 12 images give 1000 + 300 + 24 = 1324.
  if (candidate.vendor) score += 1000;
  return score + std::clamp(candidate.imageCount, 0, 50) * 2;
}

QList<FolderCandidate> rankFolderCandidates(QList<FolderCandidate> candidates, const DateTime& now) {
  QList<std::pair<int, FolderCandidate>> scored;
  // The braces evaluate left to right, so the score is read from c before c is moved.
  for (FolderCandidate& c : candidates)
    if (c.imageCount > 0 || c.vendor) scored.append({scoreFolderCandidate(c, now), std::move(c)});
  std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    const auto& x = a.second;
    const auto& y = b.second;
    if (x.newest.has_value() != y.newest.has_value()) return x.newest.has_value();
    if (x.newest && x.newest->microsecondsSinceEpoch() != y.newest->microsecondsSinceEpoch())
      return x.newest->microsecondsSinceEpoch() > y.newest->microsecondsSinceEpoch();
    return x.path < y.path;
  });
  QList<FolderCandidate> ranked;
  for (auto& [score, c] : scored) ranked << std::move(c);
  return ranked;
}

}  // namespace qiv
