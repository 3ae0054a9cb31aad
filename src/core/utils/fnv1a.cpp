#include "core/utils/fnv1a.h"

namespace qiv {

quint32 fnv1a32(QStringView text) {
  quint32 hash = 0x811C9DC5u;
  for (QChar unit : text) {
    hash ^= quint32(unit.unicode());
    hash *= 0x01000193u;
  }
  return hash;
}

QString fnv1a32Hex(QStringView text) { return QStringLiteral("%1").arg(fnv1a32(text), 8, 16, QLatin1Char('0')); }

}  // namespace qiv
