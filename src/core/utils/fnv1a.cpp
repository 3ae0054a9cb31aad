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

// Written digit by digit: QString::arg's placeholder parsing took longer
// than the hash, and the wrap-up writes one of these for each line of a
// patient's history.
QString fnv1a32Hex(QStringView text) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  quint32 hash = fnv1a32(text);
  QString out(8, Qt::Uninitialized);
  QChar* digit = out.data() + 8;
  for (int i = 0; i < 8; ++i, hash >>= 4) *--digit = QChar(kDigits[hash & 0xFu]);
  return out;
}

}  // namespace qiv
