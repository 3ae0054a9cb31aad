// The diagnostics a support request carries: the last 50 log lines, blank
// ones dropped, each scrubbed and cut to 300 code points, white space made
// one space, the oldest dropped until the JSON text is within 12,288 bytes
// (Persian counted by its UTF-8 bytes), and the empty facts of absent sources.

#include "presentation/features/help/support_diagnostics.h"

#include "support/backend/run_task.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(SupportDiagnosticsTest, TheLogKeepsTheLastFiftyLinesScrubbedAndCut) {
  SupportDiagnosticsFacts facts;
  for (int i = 0; i < 120; ++i)
    facts.logLines << (i % 10 == 0 ? QStringLiteral("   ") : QStringLiteral("line %1").arg(i));
  Json d = buildSupportDiagnostics(facts);
  ASSERT_EQ(d["log"].size(), 45u) << "the last 50, less the five blank ones";
  EXPECT_EQ(d["log"].front(), "line 71");
  EXPECT_EQ(d["log"].back(), "line 119");
  QStringList keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys << QString::fromStdString(it.key());
  EXPECT_EQ(keys, (QStringList{"v", "app_version", "product", "platform", "os", "locale", "sync", "log"}));

  facts.logLines = {QString(301, u'a'), QString(300, u'b'), QStringLiteral("a \t  b\n c"),
                    QStringLiteral("call 0912 345 6789 now"), QStringLiteral("Authorization: Bearer abcdefgh12345")};
  d = buildSupportDiagnostics(facts);
  ASSERT_EQ(d["log"].size(), 5u);
  EXPECT_EQ(QString::fromStdString(d["log"][0].get<std::string>()), QString(299, u'a') + u'…');
  EXPECT_EQ(QString::fromStdString(d["log"][1].get<std::string>()), QString(300, u'b'));
  EXPECT_EQ(d["log"][2], "a b c");
  EXPECT_EQ(d["log"][3].get<std::string>().find("0912"), std::string::npos) << d["log"][3];
  EXPECT_EQ(d["log"][4].get<std::string>().find("abcdefgh12345"), std::string::npos) << d["log"][4];
}

TEST(SupportDiagnosticsTest, LongLinesAreDroppedOldestFirstUntilTheTextFitsAndAbsentSourcesReadEmpty) {
  SupportDiagnosticsFacts facts;
  // 150 Persian letters of two bytes each: about 300 bytes a line.
  for (int i = 0; i < 50; ++i) facts.logLines << QStringLiteral("%1 ").arg(i) + QString(150, QChar(0x0628));
  const Json d = buildSupportDiagnostics(facts);
  EXPECT_LE(d.dump().size(), 12288u);
  ASSERT_LT(d["log"].size(), 50u);
  ASSERT_GT(d["log"].size(), 30u);
  EXPECT_EQ(QString::fromStdString(d["log"].back().get<std::string>()).left(3), u"49 ") << "the newest stay";
  Json fuller = d;
  fuller["log"].insert(fuller["log"].begin(), d["log"].front());
  EXPECT_GT(fuller.dump().size(), 12288u) << "no more lines could stay";

  const SupportDiagnosticsFacts none = test::runTask(readSupportDiagnosticsFacts({}, QStringLiteral("fa")));
  const Json empty = buildSupportDiagnostics(none);
  EXPECT_EQ(empty["app_version"], "");
  EXPECT_EQ(empty["locale"], "fa");
  EXPECT_EQ(empty["product"], "voze");
  EXPECT_EQ(
      empty["sync"],
      (Json{
          {"headline", ""}, {"last_synced_at", nullptr}, {"queued", 0}, {"parked", 0}, {"held", 0}, {"live", false}}));
}

}  // namespace
}  // namespace qiv
