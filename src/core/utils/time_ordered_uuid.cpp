#include "core/utils/time_ordered_uuid.h"

#include <QDateTime>
#include <QMutex>
#include <QRandomGenerator>
#include <QUuid>
#include <array>

namespace qiv {

namespace {

struct Sequence {
  QMutex mutex;
  qint64 millis = 0;
  quint32 counter = 0;  // 12 bits
};

Sequence& sequence() {
  static Sequence s;
  return s;
}

constexpr quint32 kCounterMask = 0x0FFF;

}  // namespace

QString timeOrderedUuid() {
  QRandomGenerator& random = *QRandomGenerator::global();
  const quint64 tail = random.generate64();
  qint64 millis = 0;
  quint32 counter = 0;
  {
    Sequence& s = sequence();
    QMutexLocker lock(&s.mutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now > s.millis) {
      s.millis = now;
      // A fresh millisecond starts low in the counter's range, so many ids
      // of one millisecond fit before it runs out.
      s.counter = random.bounded(0x0400u);
    } else if (s.counter < kCounterMask) {
      // The same millisecond, or a clock set back: count on from the last id.
      ++s.counter;
    } else {
      // The counter ran out: borrow the next millisecond.
      ++s.millis;
      s.counter = 0;
    }
    millis = s.millis;
    counter = s.counter;
  }
  std::array<char, 16> bytes{};
  for (int i = 0; i < 6; ++i) bytes[size_t(i)] = char((quint64(millis) >> (40 - 8 * i)) & 0xFF);
  bytes[6] = char(0x70 | ((counter >> 8) & 0x0F));
  bytes[7] = char(counter & 0xFF);
  bytes[8] = char(0x80 | ((tail >> 56) & 0x3F));
  for (int i = 9; i < 16; ++i) bytes[size_t(i)] = char((tail >> (8 * (15 - i))) & 0xFF);
  return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).toString(QUuid::WithoutBraces);
}

}  // namespace qiv
