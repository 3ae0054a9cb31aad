#include "data/analytics/analytics_sql.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using analytics_sql::SharedTexts;

// Texts are numbered in order of first appearance and found again by their
// bytes, whether a handful (compared one by one) or tens of thousands (the
// table grows many times); a text never seen is not found.
TEST(SharedTextsTest, NumbersTextsInOrderOfFirstAppearanceAtEverySize) {
  for (const int distinct : {1, 3, 8, 9, 40000}) {
    SharedTexts texts;
    // Each text twice, the second time after every other one, and the empty text.
    QList<QByteArray> seen;
    for (int i = 0; i < distinct; ++i) seen.append(i == 0 ? QByteArray() : "p" + QByteArray::number(i * 7919));
    for (int i = 0; i < distinct; ++i) EXPECT_EQ(texts.numberOf(seen[i]), i) << distinct;
    for (int i = distinct - 1; i >= 0; --i) {
      EXPECT_EQ(texts.numberOf(seen[i]), i) << distinct;
      EXPECT_EQ(texts.find(seen[i]), i) << distinct;
    }
    ASSERT_EQ(texts.size(), distinct);
    for (int i = 0; i < distinct; ++i) {
      EXPECT_EQ(texts.bytes(i), seen[i]);
      EXPECT_EQ(texts.text(i), QString::fromUtf8(seen[i]));
    }
    EXPECT_EQ(texts.find("never"), -1) << distinct;
    EXPECT_EQ(texts.find("p1"), -1) << distinct;  // a prefix of stored texts
  }
  SharedTexts none;
  EXPECT_EQ(none.find("p1"), -1);
  EXPECT_TRUE(none.isEmpty());
  // Multi-byte text keeps its characters.
  SharedTexts persian;
  EXPECT_EQ(persian.numberOf(QStringLiteral("پرداخت").toUtf8()), 0);
  EXPECT_EQ(persian.text(0), QStringLiteral("پرداخت"));
}

}  // namespace
}  // namespace qiv
