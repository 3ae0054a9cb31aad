#pragma once

// Small helpers the analytics reads share: instants as the store keeps them
// (whole seconds), bounds on them, and id lists bound in slices.

#include "core/utils/date_time.h"
#include "data/local/result_row.h"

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

// "?,?,?" for n values.
QString placeholders(qsizetype n);

// Runs `each` over the ids in slices small enough to bind.
void inSlices(const QStringList& ids, const std::function<void(const QStringList& slice)>& each);

// The SQL test that a text column is not a demo row's id (null passes).
QString notDemo(const QString& column);

}  // namespace qiv::analytics_sql
