#include "data/analytics/analytics_sql.h"

#include "data/local/connection.h"

#include <QHashFunctions>
#include <algorithm>
#include <cstring>

namespace qiv::analytics_sql {

namespace {

// Never 0, which marks an empty slot.
quint32 hashOf(QByteArrayView utf8) { return quint32(qHashBits(utf8.data(), size_t(utf8.size()))) | 1u; }

// A few texts (types, statuses) are found faster by comparing them all.
constexpr qsizetype kScanned = 8;

}  // namespace

size_t SharedTexts::slotOf(QByteArrayView utf8, quint32 hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.hash == 0) return i;
    // An empty text may have no bytes at all: memcmp is never handed its null pointer.
    if (slot.hash == hash && qsizetype(slot.size) == utf8.size() &&
        (utf8.isEmpty() || std::memcmp(arena_.constData() + slot.at, utf8.data(), size_t(utf8.size())) == 0))
      return i;
  }
}

void SharedTexts::grow() {
  std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.hash == 0) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

qsizetype SharedTexts::find(QByteArrayView utf8) const {
  if (texts_.size() <= kScanned) {
    for (qsizetype i = 0; i < texts_.size(); ++i)
      if (stored(i) == utf8) return i;
    return -1;
  }
  const size_t i = slotOf(utf8, hashOf(utf8));
  return slots_[i].hash == 0 ? -1 : slots_[i].number;
}

qsizetype SharedTexts::numberOf(QByteArrayView utf8) {
  if (texts_.size() < kScanned)
    for (qsizetype i = 0; i < texts_.size(); ++i)
      if (stored(i) == utf8) return i;
  // Kept at most half full, so a probe ends soon at an empty slot.
  if (size_t(texts_.size() + 1) * 2 > slots_.size()) grow();
  const quint32 hash = hashOf(utf8);
  const size_t i = slotOf(utf8, hash);
  if (slots_[i].hash != 0) return slots_[i].number;
  const qsizetype number = texts_.size();
  slots_[i] = {hash, qint32(number), quint32(arena_.size()), quint32(utf8.size())};
  at_.push_back({arena_.size(), utf8.size()});
  arena_.append(utf8);
  bytes_.append(utf8.toByteArray());
  texts_.append(QString::fromUtf8(utf8));
  return number;
}

QString placeholders(qsizetype n) {
  QString out;
  out.reserve(n * 2);
  for (qsizetype i = 0; i < n; ++i) out += i ? QStringLiteral(",?") : QStringLiteral("?");
  return out;
}

void inSlices(const QStringList& ids, const std::function<void(const QStringList& slice)>& each) {
  for (qsizetype at = 0; at < ids.size(); at += kIdsPerQuery) each(ids.mid(at, kIdsPerQuery));
}

QString notDemo(const QString& column) {
  // substr, not LIKE: the prefix is case-sensitive.
  return QStringLiteral("(%1 IS NULL OR substr(%1, 1, 5) <> 'demo-')").arg(column);
}

QString countsTowardFigures(const QString& alias) {
  // The ids from "rev-" up to "rev." are the ones that begin with "rev-",
  // case and all: a range of the id index, not a pass over the ledger.
  return QStringLiteral(
             "%1.deleted = 0 AND %2 AND NOT (%1.id >= 'rev-' AND %1.id < 'rev.') AND %1.id NOT IN "
             "(SELECT substr(rv.id, 5) FROM ledger_entries rv WHERE rv.id >= 'rev-' AND rv.id < 'rev.' AND "
             "rv.deleted = 0)")
      .arg(alias, notDemo(alias + QStringLiteral(".patient_id")));
}

bool spansMuchOf(Connection& c, const QString& table, const QString& column, const DateTime& from, const DateTime& to) {
  const qint64 all = c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInteger();
  const qint64 in = c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 >= ? AND %2 < ?").arg(table, column),
                             {ceilSeconds(from), ceilSeconds(to)})
                        .toInteger();
  return in * 10 > all;
}

}  // namespace qiv::analytics_sql
