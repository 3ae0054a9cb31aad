// What one keystroke in a search box costs over a large roster: folding every
// name and ranking it against the query, in Persian and Latin. Held to two
// cores (taskset -c 0,1), each keystroke must stay well under a frame (16 ms).
#include "core/utils/command_matcher.h"
#include "core/utils/search_text.h"

#include <benchmark/benchmark.h>
#include <QStringList>
#include <string>

namespace {

constexpr int kNames = 100000;

const QStringList& roster() {
  static const QStringList names = [] {
    const QStringList firstFa{QStringLiteral("علی"),  QStringLiteral("محمد\u200cرضا"), QStringLiteral("فاطمه"),
                              QStringLiteral("زهرا"), QStringLiteral("نگار"),          QStringLiteral("كريم"),
                              QStringLiteral("آرش"),  QStringLiteral("مریم")};
    const QStringList lastFa{QStringLiteral("کریمی"), QStringLiteral("حسینی"), QStringLiteral("رضایی"),
                             QStringLiteral("یگانه"), QStringLiteral("موسوی"), QStringLiteral("احمدی\u200cنژاد")};
    const QStringList firstEn{QStringLiteral("Sara"),  QStringLiteral("John"), QStringLiteral("Mohammad"),
                              QStringLiteral("Elena"), QStringLiteral("Reza"), QStringLiteral("Chloé")};
    const QStringList lastEn{QStringLiteral("Miller"), QStringLiteral("Karimi"), QStringLiteral("O'Brien"),
                             QStringLiteral("Nguyen"), QStringLiteral("Hosseini-Rad")};
    QStringList out;
    out.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
      // Two Persian names for every Latin one, each with a number so that no two are alike.
      if (i % 3 != 2)
        out.append(firstFa[i % firstFa.size()] + u' ' + lastFa[(i / 7) % lastFa.size()] + u' ' + QString::number(i));
      else out.append(firstEn[i % firstEn.size()] + u' ' + lastEn[(i / 5) % lastEn.size()] + u' ' + QString::number(i));
    }
    return out;
  }();
  return names;
}

const QStringList kQueries{QStringLiteral("a"),       QStringLiteral("al"),  QStringLiteral("ali"),
                           QStringLiteral("mohamad"), QStringLiteral("ع"),   QStringLiteral("علي"),
                           QStringLiteral("کریمی"),   QStringLiteral("xyzq")};

struct Entry {
  QString id;
  QStringList texts;
};

const QList<Entry>& entries() {
  static const QList<Entry> out = [] {
    QList<Entry> list;
    list.reserve(kNames);
    for (int i = 0; i < kNames; ++i) list.append({QString::number(i), {roster()[i]}});
    return list;
  }();
  return out;
}

// Folds the query and every name, and ranks them all.
void BM_CommandMatcherKeystroke(benchmark::State& state) {
  const QList<Entry>& items = entries();
  const QString query = kQueries[state.range(0)];
  for (auto _ : state) {
    const QList<Entry> ranked = qiv::CommandMatcher::rank(
        items, query, [](const Entry& e) -> const QStringList& { return e.texts; },
        [](const Entry& e) -> const QString& { return e.id; }, QStringList());
    benchmark::DoNotOptimize(ranked.size());
  }
  state.SetLabel(query.toStdString());
}
BENCHMARK(BM_CommandMatcherKeystroke)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

const QList<Entry>& foldedEntries() {
  static const QList<Entry> folded = [] {
    QList<Entry> list = entries();
    for (Entry& e : list) e.texts = QStringList{qiv::foldForCommandMatch(QStringView(e.texts.first()))};
    return list;
  }();
  return folded;
}

// The names folded once, as a roster keeps them; each keystroke folds the
// query and ranks every name.
void BM_CommandMatcherKeystrokeFoldedRoster(benchmark::State& state) {
  const QList<Entry>& folded = foldedEntries();
  const QString query = kQueries[state.range(0)];
  qsizetype matches = 0;
  for (auto _ : state) {
    const QList<Entry> ranked = qiv::CommandMatcher::rank(
        folded, query, [](const Entry& e) -> const QStringList& { return e.texts; },
        [](const Entry& e) -> const QString& { return e.id; }, QStringList(), qiv::CommandMatcher::TextForm::Folded);
    matches = ranked.size();
    benchmark::DoNotOptimize(matches);
  }
  state.SetLabel(query.toStdString() + " (" + std::to_string(matches) + " matches)");
}
BENCHMARK(BM_CommandMatcherKeystrokeFoldedRoster)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for a list that shows only the best page of names.
void BM_CommandMatcherKeystrokeFirstPage(benchmark::State& state) {
  const QList<Entry>& folded = foldedEntries();
  const QString query = kQueries[state.range(0)];
  for (auto _ : state) {
    const QList<Entry> ranked = qiv::CommandMatcher::rankFirst(
        folded, query, [](const Entry& e) -> const QStringList& { return e.texts; },
        [](const Entry& e) -> const QString& { return e.id; }, QStringList(), 50,
        qiv::CommandMatcher::TextForm::Folded);
    benchmark::DoNotOptimize(ranked.size());
  }
  state.SetLabel(query.toStdString());
}
BENCHMARK(BM_CommandMatcherKeystrokeFirstPage)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NormalizeSearchTextRoster(benchmark::State& state) {
  const QStringList& names = roster();
  for (auto _ : state) {
    qsizetype total = 0;
    for (const QString& name : names) total += qiv::normalizeSearchText(name).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_NormalizeSearchTextRoster)->Unit(benchmark::kMillisecond);

}  // namespace
