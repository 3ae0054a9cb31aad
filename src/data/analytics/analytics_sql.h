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
// appearance, so a read of many rows makes no new string for a repeat.
class SharedTexts {
 public:
  // The number of the text with these UTF-8 bytes.
  qsizetype numberOf(QByteArrayView utf8);
  const QString& text(qsizetype number) const { return texts_[number]; }
  const QByteArray& bytes(qsizetype number) const { return bytes_[number]; }
  qsizetype size() const { return texts_.size(); }

 private:
  QHash<QByteArray, qsizetype> numbers_;
  QList<QByteArray> bytes_;
  QStringList texts_;
};

// "?,?,?" for n values.
QString placeholders(qsizetype n);

// Runs `each` over the ids in slices small enough to bind.
void inSlices(const QStringList& ids, const std::function<void(const QStringList& slice)>& each);

// The SQL test that a text column is not a demo row's id (null passes).
QString notDemo(const QString& column);

}  // namespace qiv::analytics_sql
