#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

// Ranks the entries of a search box (palette commands, help guides) against
// what the user types, in English or Persian: prefixes, word prefixes,
// substrings, word-start subsequences and, for longer queries, typing errors
// score in that order; recently used entries get a small lift. It knows
// nothing of the entries: the caller says which texts an entry is found by
// and which key names it.
class CommandMatcher {
 public:
  // Items in ranked order, each at most once; items without a matching text
  // are left out. With a query that folds to nothing, every item, recently
  // used ones first in recent order. `recentKeys` lists the most recent first.
  // Long lists are scored on several threads at once: `textsOf` and `keyOf`
  // must only read the item. Texts already folded are not folded again.
  template <typename T, typename TextsOf, typename KeyOf>
  static QList<T> rank(const QList<T>& items, QStringView query, TextsOf textsOf, KeyOf keyOf,
                       const QStringList& recentKeys);

  // 0 to 1 for one text, nothing for no match.
  static std::optional<double> score(QStringView query, QStringView text);

  // Levenshtein distance over code units.
  static int editDistance(QStringView a, QStringView b);
  // The same when it is at most `limit`, else limit + 1; cheaper when the
  // texts are far apart.
  static int editDistanceAtMost(QStringView a, QStringView b, int limit);

  // Runs work(from, to) over consecutive slices of [0, count), side by side
  // on the thread pool when there are many, and returns when all are done.
  static void forEachSlice(qsizetype count, const std::function<void(qsizetype, qsizetype)>& work);

  // The score of texts already folded for matching.
  static std::optional<double> scoreFolded(const QString& q, const QString& t);
  static QString fold(QStringView text);
  static QString fold(const QString& text);

 private:
  static constexpr double kRecentBonus = 0.08;
  static constexpr int kNotRecent = 1 << 30;
};

template <typename T, typename TextsOf, typename KeyOf>
QList<T> CommandMatcher::rank(const QList<T>& items, QStringView query, TextsOf textsOf, KeyOf keyOf,
                              const QStringList& recentKeys) {
  QHash<QString, int> recent;
  for (int i = 0; i < recentKeys.size(); ++i) recent.insert(recentKeys[i], i);
  const QString q = fold(query);

  struct Ranked {
    double total;
    qsizetype index;
  };
  QList<Ranked> ranked;
  ranked.reserve(items.size());
  if (q.isEmpty()) {
    for (qsizetype i = 0; i < items.size(); ++i) ranked.append({-double(recent.value(keyOf(items[i]), kNotRecent)), i});
  } else {
    const double n = double(recentKeys.size());
    std::vector<std::optional<double>> totals(size_t(items.size()));
    forEachSlice(items.size(), [&](qsizetype from, qsizetype to) {
      for (qsizetype i = from; i < to; ++i) {
        std::optional<double> best;
        for (const QString& text : textsOf(items[i])) {
          const auto s = scoreFolded(q, fold(text));
          if (s && (!best || *s > *best)) best = s;
        }
        if (!best) continue;
        const auto position = recent.constFind(keyOf(items[i]));
        const double bonus = position == recent.constEnd() ? 0 : kRecentBonus * (1 - *position / n);
        totals[size_t(i)] = *best + bonus;
      }
    });
    for (qsizetype i = 0; i < items.size(); ++i)
      if (totals[size_t(i)]) ranked.append({*totals[size_t(i)], i});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.total > b.total; });
  QList<T> out;
  out.reserve(ranked.size());
  for (const Ranked& r : ranked) out.append(items[r.index]);
  return out;
}

}  // namespace qiv
