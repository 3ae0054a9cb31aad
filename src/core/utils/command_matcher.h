#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace qiv {

// Ranks the entries of a search box (palette commands, help guides, patient
// rosters) against what the user types, in English or Persian: prefixes, word
// prefixes, substrings, word-start subsequences and, for longer queries,
// typing errors score in that order; recently used entries get a small lift.
// It knows nothing of the entries: the caller says which texts an entry is
// found by and which key names it.
class CommandMatcher {
 public:
  // How the texts of the entries come. A list that keeps its texts as fold()
  // made them says Folded, and ranking on every keystroke then folds only the
  // query; a text passed as Folded that is not folded will not match as it
  // should.
  enum class TextForm { AsWritten, Folded };

  // Items in ranked order, each at most once; items without a matching text
  // are left out. With a query that folds to nothing, every item, recently
  // used ones first in recent order. `recentKeys` lists the most recent first.
  // Long lists are scored and copied on several threads at once: `textsOf`
  // and `keyOf` must only read the item, and copying an item must not change
  // it (as with Qt's implicitly shared types).
  template <typename T, typename TextsOf, typename KeyOf>
  static QList<T> rank(const QList<T>& items, QStringView query, TextsOf textsOf, KeyOf keyOf,
                       const QStringList& recentKeys, TextForm form = TextForm::AsWritten) {
    return itemsAt(items, rankIndexes(items, query, textsOf, keyOf, recentKeys, -1, form));
  }

  // The first `limit` items of rank()'s order, for a list that shows only the
  // best few; much cheaper than ranking all when many match.
  template <typename T, typename TextsOf, typename KeyOf>
  static QList<T> rankFirst(const QList<T>& items, QStringView query, TextsOf textsOf, KeyOf keyOf,
                            const QStringList& recentKeys, qsizetype limit, TextForm form = TextForm::AsWritten) {
    return itemsAt(items, rankIndexes(items, query, textsOf, keyOf, recentKeys, limit, form));
  }

  // The positions in `items` of rank()'s order, only the first `limit` of them
  // when `limit` is not negative; nothing of the items is copied.
  template <typename T, typename TextsOf, typename KeyOf>
  static QList<qsizetype> rankIndexes(const QList<T>& items, QStringView query, TextsOf textsOf, KeyOf keyOf,
                                      const QStringList& recentKeys, qsizetype limit = -1,
                                      TextForm form = TextForm::AsWritten);

  // 0 to 1 for one text, nothing for no match.
  static std::optional<double> score(QStringView query, QStringView text);

  // Levenshtein distance over code units.
  static int editDistance(QStringView a, QStringView b);
  // The same when it is at most `limit`, else limit + 1; cheaper when the
  // texts are far apart.
  static int editDistanceAtMost(QStringView a, QStringView b, int limit);

  // forEachSlice's slice: below it, starting threads costs more than it saves.
  static constexpr qsizetype kSlice = 4096;
  // Runs work(from, to) over consecutive slices of [0, count), side by side
  // on the thread pool when there are many, and returns when all are done.
  static void forEachSlice(qsizetype count, const std::function<void(qsizetype, qsizetype)>& work);

  // The score of texts already folded for matching.
  static std::optional<double> scoreFolded(QStringView q, QStringView t);
  static QString fold(QStringView text);
  static QString fold(const QString& text);
  // The same into `out`, reusing its storage.
  static void foldInto(QStringView text, QString& out);

 private:
  static constexpr double kRecentBonus = 0.08;
  static constexpr int kNotRecent = 1 << 30;
  static constexpr double kNoMatch = std::numeric_limits<double>::quiet_NaN();

  // A folded query with what every text it is scored against needs of it.
  struct Query {
    QString q;
    quint64 characters = 0;  // one bit for each character of q, by characterBit
    bool allWordCharacters = false;
    int allowedEdits = 1;
  };
  static Query prepare(QStringView query);
  static Query prepareFolded(QString folded);
  // The score of a folded text, kNoMatch for none.
  static double scorePrepared(const Query& query, QStringView t);

  struct Ranked {
    double total;
    qsizetype index;
  };
  // Highest total first, equal totals in the items' order; only the first
  // `limit` when it is not negative.
  static QList<qsizetype> order(std::vector<Ranked>& ranked, qsizetype limit);

  // Copying an item mostly waits on memory far from the last one's, so many
  // are copied in slices side by side and then moved into one list.
  template <typename T>
  static QList<T> itemsAt(const QList<T>& items, const QList<qsizetype>& indexes) {
    if (indexes.isEmpty()) return {};
    std::vector<QList<T>> parts(size_t((indexes.size() + kSlice - 1) / kSlice));
    forEachSlice(indexes.size(), [&](qsizetype from, qsizetype to) {
      QList<T>& part = parts[size_t(from / kSlice)];
      part.reserve(to - from);
      for (qsizetype k = from; k < to; ++k) part.append(items[indexes[k]]);
    });
    if (parts.size() == 1) return std::move(parts.front());
    QList<T> out;
    out.reserve(indexes.size());
    for (QList<T>& part : parts)
      for (T& item : part) out.append(std::move(item));
    return out;
  }
};

template <typename T, typename TextsOf, typename KeyOf>
QList<qsizetype> CommandMatcher::rankIndexes(const QList<T>& items, QStringView query, TextsOf textsOf, KeyOf keyOf,
                                             const QStringList& recentKeys, qsizetype limit, TextForm form) {
  QHash<QString, int> recent;
  for (int i = 0; i < recentKeys.size(); ++i) recent.insert(recentKeys[i], i);
  const Query q = prepare(query);

  std::vector<Ranked> ranked;
  if (q.q.isEmpty()) {
    ranked.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
      ranked.push_back({recent.isEmpty() ? 0.0 : -double(recent.value(keyOf(items[i]), kNotRecent)), i});
    return order(ranked, limit);
  }
  const double n = double(recentKeys.size());
  std::vector<double> totals(size_t(items.size()), kNoMatch);
  forEachSlice(items.size(), [&](qsizetype from, qsizetype to) {
    QString folded;
    for (qsizetype i = from; i < to; ++i) {
      double best = kNoMatch;
      for (const QString& text : textsOf(items[i])) {
        if (form == TextForm::AsWritten) foldInto(text, folded);
        const double s = scorePrepared(q, form == TextForm::Folded ? QStringView(text) : QStringView(folded));
        if (!std::isnan(s) && (std::isnan(best) || s > best)) best = s;
      }
      if (std::isnan(best)) continue;
      if (!recent.isEmpty()) {
        const auto position = recent.constFind(keyOf(items[i]));
        if (position != recent.constEnd()) best += kRecentBonus * (1 - *position / n);
      }
      totals[size_t(i)] = best;
    }
  });
  for (size_t i = 0; i < totals.size(); ++i)
    if (!std::isnan(totals[i])) ranked.push_back({totals[i], qsizetype(i)});
  return order(ranked, limit);
}

}  // namespace qiv
