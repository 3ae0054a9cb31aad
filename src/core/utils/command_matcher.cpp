#include "core/utils/command_matcher.h"

#include "domain/patients/search_text.h"

#include <QVarLengthArray>

namespace qiv {
namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// The pieces of the text between runs of characters that are neither letters nor digits.
QList<QStringView> wordsOf(const QString& t) {
  QList<QStringView> words;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= t.size(); ++i) {
    const bool word = i < t.size() && isWordChar(t[i]);
    if (word && start < 0) start = i;
    if (!word && start >= 0) {
      words.append(QStringView(t).mid(start, i - start));
      start = -1;
    }
  }
  return words;
}

std::optional<double> subsequenceScore(const QString& q, const QString& t) {
  std::optional<double> best;
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t[i] != q[0] || (i > 0 && isWordChar(t[i - 1]))) continue;
    qsizetype previous = i, adjacent = 0, found = 1;
    for (qsizetype k = 1; k < q.size(); ++k) {
      const qsizetype at = t.indexOf(q[k], previous + 1);
      if (at < 0) break;
      if (at == previous + 1) ++adjacent;
      previous = at;
      ++found;
    }
    if (found < q.size()) continue;
    const double value = q.size() == 1 ? 0.45 : 0.45 + 0.1 * (double(adjacent) / double(q.size() - 1));
    if (!best || value > *best) best = value;
  }
  return best;
}

std::optional<double> fuzzyScore(const QString& q, const QString& t) {
  const int allowed = q.size() >= 7 ? 2 : 1;
  std::optional<double> best;
  auto consider = [&best](double value) {
    if (!best || value > *best) best = value;
  };
  for (QStringView w : wordsOf(t)) {
    // Words far longer or shorter than the query cannot be within the allowance.
    if (std::abs(w.size() - q.size()) <= allowed) {
      const int d = CommandMatcher::editDistance(q, w);
      if (d <= allowed) consider(0.55 - 0.12 * d);
    }
    if (q.size() < w.size()) {
      const int d = CommandMatcher::editDistance(q, w.left(q.size()));
      if (d <= allowed) consider(0.5 - 0.12 * d);
    }
  }
  return best;
}

}  // namespace

QString CommandMatcher::fold(QStringView text) { return foldForCommandMatch(text); }

std::optional<double> CommandMatcher::score(QStringView query, QStringView text) {
  return scoreFolded(fold(query), fold(text));
}

std::optional<double> CommandMatcher::scoreFolded(const QString& q, const QString& t) {
  if (q.isEmpty()) return 0.0;
  if (t.isEmpty()) return std::nullopt;
  const double p = q.size() < t.size() ? std::min(0.004 * double(t.size() - q.size()), 0.1) : 0.0;
  if (t == q) return 1.0;
  if (t.startsWith(q)) return 0.9 - p;
  for (QStringView w : wordsOf(t))
    if (w.startsWith(q)) return 0.8 - 0.5 * p;
  const qsizetype at = t.indexOf(q);
  if (at >= 0) return 0.7 - 0.01 * double(at) - 0.3 * p;
  if (const auto s = subsequenceScore(q, t)) return s;
  if (q.size() >= 4) return fuzzyScore(q, t);
  return std::nullopt;
}

int CommandMatcher::editDistance(QStringView a, QStringView b) {
  QVarLengthArray<int, 64> previous(b.size() + 1), current(b.size() + 1);
  for (qsizetype j = 0; j <= b.size(); ++j) previous[j] = int(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    current[0] = int(i);
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace qiv
