#pragma once

// The reversal rule of patient accounts: an entry and the entry that reverses
// it ("rev-" followed by its id) cancel out when their deltas add up to 0.00.

#include "domain/ledger/ar_aging.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace qiv {

// The ids of items that cancel out with their reversing item ("rev-" + id, the
// two deltas adding to 0.00 at cents, half away from zero). Reversals of
// reversals are settled first (longest ids first). A later item of an id
// replaces an earlier one.
template <typename Item, typename DeltaOf, typename IdOf>
QSet<QString> reversedPairIds(const QList<Item>& items, DeltaOf delta, IdOf idOf) {
  QHash<QString, const Item*> byId;
  QStringList reversals;
  for (const Item& item : items) {
    const QString id = idOf(item);
    if (id.startsWith(u"rev-") && !byId.contains(id)) reversals.append(id);
    byId.insert(id, &item);
  }
  std::stable_sort(reversals.begin(), reversals.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QSet<QString> paired;
  for (const QString& r : reversals) {
    if (paired.contains(r)) continue;
    const QString o = r.mid(4);
    const auto original = byId.constFind(o);
    if (original == byId.cend() || paired.contains(o)) continue;
    // Cents, half away from zero: |sum| below half a cent rounds to 0.00.
    const Money sum = delta(**original) + delta(*byId.value(r));
    if (sum < kArHalfCent && sum > -kArHalfCent) {
      paired.insert(r);
      paired.insert(o);
    }
  }
  return paired;
}

}  // namespace qiv
