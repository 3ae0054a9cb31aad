#pragma once

// Small helpers the analytics reads share: instants as the store keeps them
// (whole seconds), bounds on them, and id lists bound in slices.

#include "core/utils/date_time.h"
#include "data/local/result_row.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qiv {
class Connection;
}

namespace qiv::analytics_sql {

// SQLite 3.15 binds at most 999 values in one statement.
inline constexpr qsizetype kIdsPerQuery = 900;

inline DateTime instantAt(const ResultRow& r, int i) {
  return DateTime::fromMicrosecondsSinceEpoch(r.integer(i) * 1'000'000);
}
inline std::optional<DateTime> optionalInstantAt(const ResultRow& r, int i) {
  if (r.isNull(i)) return std::nullopt;
  return instantAt(r, i);
}
inline std::optional<QString> optionalTextAt(const ResultRow& r, int i) {
  if (r.isNull(i)) return std::nullopt;
  return r.text(i);
}

// A stored second s against an instant t: s > t  is  s > floorSeconds(t);
// s >= t  is  s >= ceilSeconds(t); s < t  is  s < ceilSeconds(t).
inline qint64 floorSeconds(const DateTime& t) {
  const qint64 us = t.microsecondsSinceEpoch();
  return us >= 0 ? us / 1'000'000 : -((-us + 999'999) / 1'000'000);
}
inline qint64 ceilSeconds(const DateTime& t) {
  const qint64 us = t.microsecondsSinceEpoch();
  return us >= 0 ? (us + 999'999) / 1'000'000 : -((-us) / 1'000'000);
}

// Texts that repeat from row to row (patients' ids, type codes): each made
// once, looked up by the row's bytes, and numbered in order of first
// appearance, so a read of many rows makes no new string for a repeat. The
// lookup keeps each text's hash, number and place in one flat table, so a
// probe reads one slot, and a row's bytes are compared with a stored text's
// only when the hashes match.
class SharedTexts {
 public:
  // The number of the text with these UTF-8 bytes, made when new.
  qsizetype numberOf(QByteArrayView utf8);
  // The number of the text with these bytes, or -1 when there is none.
  qsizetype find(QByteArrayView utf8) const;
  const QString& text(qsizetype number) const { return texts_[number]; }
  const QByteArray& bytes(qsizetype number) const { return bytes_[number]; }
  qsizetype size() const { return texts_.size(); }
  bool isEmpty() const { return texts_.isEmpty(); }

 private:
  // The slot of these bytes: where they are, or the empty slot they would take.
  size_t slotOf(QByteArrayView utf8, quint32 hash) const;
  void grow();
  QByteArrayView stored(qsizetype number) const {
    const auto [at, size] = at_[size_t(number)];
    return QByteArrayView(arena_.constData() + at, size);
  }
  // A slot of the table: 0 for the hash of an empty one. The text's place
  // is in the slot too, so that a probe that finds it reads no other table:
  // a read of many rows looks a patient up on each, mostly missing the
  // processor's caches.
  struct Slot {
    quint32 hash = 0;
    qint32 number = -1;
    quint32 at = 0;  // place and size in the arena
    quint32 size = 0;
  };
  std::vector<Slot> slots_;
  // Every text's bytes once more, side by side, where a lookup compares them.
  QByteArray arena_;
  std::vector<std::pair<qsizetype, qsizetype>> at_;  // place and size in the arena
  QList<QByteArray> bytes_;
  QStringList texts_;
};

// "?,?,?" for n values.
QString placeholders(qsizetype n);

// Runs `each` over the ids in slices small enough to bind.
void inSlices(const QStringList& ids, const std::function<void(const QStringList& slice)>& each);

// The SQL test that a text column is not a demo row's id (null passes).
QString notDemo(const QString& column);

// The one SQL test of a ledger entry (`alias` names the ledger table in the
// query) that counts toward the practice's figures: live, not a demo
// patient's, neither a reversal ("rev-" and the id it takes back) nor an
// entry that a live reversal takes back, wherever in time that reversal
// lies. So a charge whose reversal was itself reversed stays out of the
// figures, while the receivables feed, which pairs reversals with what they
// take back, still counts it.
QString countsTowardFigures(const QString& alias);

// Whether more than a tenth of the table's rows have `column` (an indexed
// instant) in [from, to): a read of that many goes better as one pass over
// the table than through the index, whose lookups land on the table's pages
// in the column's order, not in the order rows were written (a pull, an
// import), and so read each page many times.
bool spansMuchOf(Connection& c, const QString& table, const QString& column, const DateTime& from, const DateTime& to);

}  // namespace qiv::analytics_sql
