/*
 * Draws a thousand ids and checks that each has the lower-case version 4 form without braces and
 * that none comes twice.
 */
#include "core/utils/new_uuid.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSet>

namespace qiv {
namespace {

TEST(NewUuid, IsARandomVersionFourUuidWithoutBraces) {
  static const QRegularExpression form(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  QSet<QString> seen;
  for (int i = 0; i < 1000; ++i) {
    const QString id = newUuid();
    ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  // A repeated id would leave the set smaller.
  EXPECT_EQ(seen.size(), 1000);
}

}  // namespace
}  // namespace qiv
