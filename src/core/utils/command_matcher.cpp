#include "core/utils/command_matcher.h"

#include "core/utils/search_text.h"
#include "core/utils/slices_on_cores.h"

#include <array>
#include <bit>
#include <utility>

namespace qiv {
namespace {

// Letters and digits of any script; the Latin and Arabic blocks, where nearly
// all text is, from a table made once from the same Unicode data.
const std::array<bool, 0x0700> kWordCharTable = [] {
  std::array<bool, 0x0700> out{};
  for (char16_t u = 0; u < out.size(); ++u) out[u] = QChar(u).isLetterOrNumber();
  return out;
}();

inline bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return u < kWordCharTable.size() ? kWordCharTable[u] : c.isLetterOrNumber();
}

// A 64-bit set of characters: a character whose bit is missing from a text's
// set is surely missing from the text.
inline quint64 characterBit(QChar c) { return quint64(1) << ((quint32(c.unicode()) * 2654435769u) >> 26); }

// Two rows of a distance table, on the stack for words of usual length.
class DistanceRows {
 public:
  explicit DistanceRows(qsizetype columns) {
    if (columns > kInline) heap_.resize(size_t(2 * columns));
    previous_ = columns > kInline ? heap_.data() : inline_.data();
    current_ = previous_ + columns;
  }
  int* previous() const { return previous_; }
  int* current() const { return current_; }
  void swap() { std::swap(previous_, current_); }

 private:
  static constexpr qsizetype kInline = 64;
  std::array<int, 2 * kInline> inline_;
  std::vector<int> heap_;
  int* previous_;
  int* current_;
};

}  // namespace

// Only the band of cells within `limit` of the diagonal can stay under the
// limit, and a row whose every cell is over it ends the search.
int CommandMatcher::editDistanceAtMost(QStringView a, QStringView b, int limit) {
  if (std::abs(a.size() - b.size()) > limit) return limit + 1;
  constexpr int kOver = 1 << 20;
  DistanceRows rows(b.size() + 1);
  int* previous = rows.previous();
  for (qsizetype j = 0; j <= b.size(); ++j) previous[j] = j <= limit ? int(j) : kOver;
  for (qsizetype i = 1; i <= a.size(); ++i) {
    previous = rows.previous();
    int* current = rows.current();
    const qsizetype from = std::max<qsizetype>(1, i - limit), to = std::min<qsizetype>(b.size(), i + limit);
    current[0] = i <= limit ? int(i) : kOver;
    if (from > 1) current[from - 1] = kOver;
    int rowMin = current[0];
    for (qsizetype j = from; j <= to; ++j) {
      const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      const int del = j < i + limit ? previous[j] + 1 : kOver;
      current[j] = std::min({del, current[j - 1] + 1, substitution});
      rowMin = std::min(rowMin, current[j]);
    }
    if (to < b.size()) current[to + 1] = kOver;
    if (rowMin > limit) return limit + 1;
    rows.swap();
  }
  return std::min(rows.previous()[b.size()], limit + 1);
}

namespace {

// Calls `visit` with each piece of the text between runs of characters that
// are neither letters nor digits, until it returns true.
template <typename Visit>
bool anyWord(QStringView t, Visit&& visit) {
  qsizetype start = -1;
  for (qsizetype i = 0; i <= t.size(); ++i) {
    const bool word = i < t.size() && isWordChar(t[i]);
    if (word && start < 0) start = i;
    if (!word && start >= 0) {
      if (visit(t.mid(start, i - start))) return true;
      start = -1;
    }
  }
  return false;
}

std::optional<double> subsequenceScore(QStringView q, QStringView t) {
  std::optional<double> best;
  for (qsizetype i = t.indexOf(q[0]); i >= 0; i = t.indexOf(q[0], i + 1)) {
    if (i > 0 && isWordChar(t[i - 1])) continue;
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

std::optional<double> fuzzyScore(QStringView q, QStringView t, int allowed) {
  std::optional<double> best;
  auto consider = [&best](double value) {
    if (!best || value > *best) best = value;
  };
  anyWord(t, [&](QStringView w) {
    // Too short for the whole word to be within reach, and no longer than
    // the query for its start to be.
    if (w.size() < q.size() - allowed) return false;
    // Every letter of q that the word lacks costs an edit.
    int missing = 0;
    for (QChar c : q)
      if (std::find(w.cbegin(), w.cend(), c) == w.cend() && ++missing > allowed) return false;
    const int whole = CommandMatcher::editDistanceAtMost(q, w, allowed);
    if (whole <= allowed) consider(0.55 - 0.12 * whole);
    if (q.size() < w.size()) {
      const int prefix = CommandMatcher::editDistanceAtMost(q, w.left(q.size()), allowed);
      if (prefix <= allowed) consider(0.5 - 0.12 * prefix);
    }
    return false;
  });
  return best;
}

}  // namespace

void CommandMatcher::forEachSlice(qsizetype count, const std::function<void(qsizetype, qsizetype)>& work) {
  forEachSliceOnCores(count, kSlice, work);
}

QString CommandMatcher::fold(QStringView text) { return foldForCommandMatch(text); }
QString CommandMatcher::fold(const QString& text) { return foldForCommandMatch(text); }
void CommandMatcher::foldInto(QStringView text, QString& out) { foldForCommandMatchInto(text, out); }

CommandMatcher::Query CommandMatcher::prepareFolded(QString folded) {
  Query out;
  out.q = std::move(folded);
  for (QChar c : out.q) out.characters |= characterBit(c);
  out.allWordCharacters = std::all_of(out.q.cbegin(), out.q.cend(), isWordChar);
  out.allowedEdits = out.q.size() >= 7 ? 2 : 1;
  return out;
}

CommandMatcher::Query CommandMatcher::prepare(QStringView query) { return prepareFolded(fold(query)); }

std::optional<double> CommandMatcher::score(QStringView query, QStringView text) {
  return scoreFolded(fold(query), fold(text));
}

std::optional<double> CommandMatcher::scoreFolded(QStringView q, QStringView t) {
  const double s = scorePrepared(prepareFolded(q.toString()), t);
  return std::isnan(s) ? std::nullopt : std::optional<double>(s);
}

double CommandMatcher::scorePrepared(const Query& query, QStringView t) {
  const QStringView q = query.q;
  if (q.isEmpty()) return 0.0;
  if (t.isEmpty()) return kNoMatch;
  // Equal, prefix, word prefix, substring and subsequence all need every
  // character of q in t; most texts lack one, and a pass over the text
  // tells it sooner than looking for q.
  if (q.size() > 1) {
    quint64 present = 0;
    for (QChar c : t) present |= characterBit(c);
    if ((query.characters & ~present) != 0) {
      if (q.size() < 4) return kNoMatch;
      // Each character of q that t lacks costs an edit against every word.
      int missing = 0;
      for (QChar c : q)
        if ((characterBit(c) & present) == 0 && ++missing > query.allowedEdits) return kNoMatch;
      const auto fuzzy = fuzzyScore(q, t, query.allowedEdits);
      return fuzzy ? *fuzzy : kNoMatch;
    }
  }
  const double p = q.size() < t.size() ? std::min(0.004 * double(t.size() - q.size()), 0.1) : 0.0;
  const qsizetype at = t.indexOf(q);
  if (at == 0) return t.size() == q.size() ? 1.0 : 0.9 - p;
  if (at > 0) {
    // A word starts with q where q stands at a word start and holds no
    // character that would end the word.
    if (query.allWordCharacters) {
      for (qsizetype i = at; i > 0; i = t.indexOf(q, i + 1))
        if (!isWordChar(t[i - 1])) return 0.8 - 0.5 * p;
    }
    return 0.7 - 0.01 * double(at) - 0.3 * p;
  }
  if (q.size() == 1) return kNoMatch;  // not in t at all, so no subsequence either
  if (const auto s = subsequenceScore(q, t)) return *s;
  if (q.size() >= 4) {
    if (const auto fuzzy = fuzzyScore(q, t, query.allowedEdits)) return *fuzzy;
  }
  return kNoMatch;
}

namespace {

// A key whose ascending order is the descending order of the total.
quint64 descendingKey(double total) {
  const quint64 bits = std::bit_cast<quint64>(total + 0.0);  // + 0.0 makes -0 and 0 one key
  const quint64 ascending = (bits >> 63) != 0 ? ~bits : bits | (quint64(1) << 63);
  return ~ascending;
}

}  // namespace

QList<qsizetype> CommandMatcher::order(std::vector<Ranked>& ranked, qsizetype limit) {
  // `ranked` comes in the items' order. The index breaks ties, so any sort
  // gives the order a stable one would.
  const auto before = [](const Ranked& a, const Ranked& b) {
    return a.total > b.total || (a.total == b.total && a.index < b.index);
  };
  QList<qsizetype> out;
  if (limit >= 0 && size_t(limit) < ranked.size()) {
    std::partial_sort(ranked.begin(), ranked.begin() + limit, ranked.end(), before);
    ranked.resize(size_t(limit));
  } else if (ranked.size() < 512) {
    std::sort(ranked.begin(), ranked.end(), before);
  } else {
    // Thousands of matches: a stable radix sort over the totals' bits, a byte
    // at a time, skipping the bytes that all totals share.
    struct Keyed {
      quint64 key;
      qsizetype index;
    };
    std::vector<Keyed> from(ranked.size()), to(ranked.size());
    std::array<std::array<quint32, 256>, 8> counts{};
    for (size_t i = 0; i < ranked.size(); ++i) {
      from[i] = {descendingKey(ranked[i].total), ranked[i].index};
      for (int byte = 0; byte < 8; ++byte) ++counts[size_t(byte)][(from[i].key >> (8 * byte)) & 0xFF];
    }
    for (int byte = 0; byte < 8; ++byte) {
      auto& count = counts[size_t(byte)];
      if (std::find(count.cbegin(), count.cend(), quint32(ranked.size())) != count.cend()) continue;
      quint32 start = 0;
      for (quint32& c : count) start += std::exchange(c, start);
      for (const Keyed& k : from) to[count[(k.key >> (8 * byte)) & 0xFF]++] = k;
      std::swap(from, to);
    }
    out.reserve(qsizetype(from.size()));
    for (const Keyed& k : from) out.append(k.index);
    return out;
  }
  out.reserve(qsizetype(ranked.size()));
  for (const Ranked& r : ranked) out.append(r.index);
  return out;
}

int CommandMatcher::editDistance(QStringView a, QStringView b) {
  DistanceRows rows(b.size() + 1);
  for (qsizetype j = 0; j <= b.size(); ++j) rows.previous()[j] = int(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    const int* previous = rows.previous();
    int* current = rows.current();
    current[0] = int(i);
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    rows.swap();
  }
  return rows.previous()[b.size()];
}

}  // namespace qiv
