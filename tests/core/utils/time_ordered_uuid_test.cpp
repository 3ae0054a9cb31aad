/*
 * Decodes one generated id to recover its millisecond, which has to lie between two clock readings
 * taken around the call, then makes large batches and compares them as text. Order is checked
 * within each thread, and repeats are looked for across all batches.
 */
#include "core/utils/time_ordered_uuid.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <thread>
#include <vector>

namespace qiv {
namespace {

qint64 millisOfOrderedId(const QString& id) {
  const QByteArray bytes = QUuid::fromString(id).toRfc4122();
  qint64 ms = 0;
  // The first six bytes hold the time, highest byte first. Without the quint8 cast, a byte of 0x80
  // or more could sign-extend and overwrite the bits already gathered.
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | quint8(bytes[i]);
  return ms;
}

TEST(TimeOrderedUuid, IsAVersionSevenUuidCarryingItsMillisecond) {
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const QString id = timeOrderedUuid();
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  static const QRegularExpression form(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
  EXPECT_GE(millisOfOrderedId(id), before);
  EXPECT_LE(millisOfOrderedId(id), after);
}

// Many ids of one millisecond still sort as text in the order they were made,
// and none repeats, also when several threads make them.
TEST(TimeOrderedUuid, IdsSortInTheOrderTheyWereMadeAndNeverRepeat) {
  std::vector<QString> ids;
  for (int i = 0; i < 20000; ++i) ids.push_back(timeOrderedUuid());
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << i;

  // Sized before the threads start, so the captured references stay valid. Each thread fills its
  // own vector and needs no lock.
  std::vector<std::vector<QString>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& out : perThread)
    threads.emplace_back([&out] {
      for (int i = 0; i < 5000; ++i) out.push_back(timeOrderedUuid());
    });
  for (auto& t : threads) t.join();
  // Starting from the first batch also catches a repeat between it and the threads.
  QSet<QString> seen(ids.begin(), ids.end());
  for (const auto& out : perThread) {
    for (size_t i = 1; i < out.size(); ++i) ASSERT_LT(out[i - 1], out[i]);
    for (const QString& id : out) ASSERT_FALSE(seen.contains(id)) << id.toStdString();
    seen.unite(QSet<QString>(out.begin(), out.end()));
  }
}

}  // namespace
}  // namespace qiv
