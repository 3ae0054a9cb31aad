#include "data/analytics/analytics_sql.h"

#include <QHashFunctions>
#include <algorithm>

namespace qiv::analytics_sql {

namespace {

// Never 0, which marks an empty slot.
quint32 hashOf(QByteArrayView utf8) { return quint32(qHashBits(utf8.data(), size_t(utf8.size()))) | 1u; }

// A few texts (types, statuses) are found faster by comparing them all.
constexpr qsizetype kScanned = 8;

}  // namespace

size_t SharedTexts::slotOf(QByteArrayView utf8, quint32 hash) const {
  const size_t mask = hashes_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask)
    if (hashes_[i] == 0 || (hashes_[i] == hash && stored(numbers_[i]) == utf8)) return i;
}

void SharedTexts::grow() {
  std::vector<quint32> oldHashes(std::max<size_t>(64, hashes_.size() * 2), 0);
  std::vector<qint32> oldNumbers(oldHashes.size(), -1);
  oldHashes.swap(hashes_);
  oldNumbers.swap(numbers_);
  const size_t mask = hashes_.size() - 1;
  for (size_t k = 0; k < oldHashes.size(); ++k) {
    if (oldHashes[k] == 0) continue;
    size_t i = oldHashes[k] & mask;
    while (hashes_[i] != 0) i = (i + 1) & mask;
    hashes_[i] = oldHashes[k];
    numbers_[i] = oldNumbers[k];
  }
}

qsizetype SharedTexts::find(QByteArrayView utf8) const {
  if (texts_.size() <= kScanned) {
    for (qsizetype i = 0; i < texts_.size(); ++i)
      if (stored(i) == utf8) return i;
    return -1;
  }
  const size_t i = slotOf(utf8, hashOf(utf8));
  return hashes_[i] == 0 ? -1 : numbers_[i];
}

qsizetype SharedTexts::numberOf(QByteArrayView utf8) {
  if (texts_.size() < kScanned)
    for (qsizetype i = 0; i < texts_.size(); ++i)
      if (stored(i) == utf8) return i;
  // Kept at most half full, so a probe ends soon at an empty slot.
  if (size_t(texts_.size() + 1) * 2 > hashes_.size()) grow();
  const quint32 hash = hashOf(utf8);
  const size_t i = slotOf(utf8, hash);
  if (hashes_[i] != 0) return numbers_[i];
  const qsizetype number = texts_.size();
  hashes_[i] = hash;
  numbers_[i] = qint32(number);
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

}  // namespace qiv::analytics_sql
