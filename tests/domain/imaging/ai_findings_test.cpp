// The findings a film keeps: the stored text, compact with its members in
// their fixed order and only those with a value, read back the same.

#include "domain/imaging/ai_findings.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(AiFindingsText, IsCompactInItsFixedOrderWithOnlyTheMembersThatHaveAValue) {
  EXPECT_EQ(encodeAiFindings({}), u"{\"findings\":[]}");
  EXPECT_TRUE(decodeAiFindings(encodeAiFindings({})).isEmpty());
  AiFinding caries;
  caries.tooth = 36;
  caries.condition = QStringLiteral("CARIES");
  caries.surface = QStringLiteral("D");
  caries.severity = QStringLiteral("moderate");
  caries.confidence = 0.8;
  caries.box = AiBox{0.41, 0.3, 0.08, 0.1};
  caries.votes = 3;
  caries.passes = 3;
  AiFinding bare;
  bare.tooth = 46;
  bare.condition = QStringLiteral("CROWN");
  const QString text = encodeAiFindings({caries, bare});
  EXPECT_EQ(text,
            u"{\"findings\":[{\"tooth\":36,\"condition\":\"CARIES\",\"surface\":\"D\",\"severity\":"
            u"\"moderate\",\"confidence\":0.8,\"box\":{\"x\":0.41,\"y\":0.3,\"w\":0.08,\"h\":0.1},"
            u"\"votes\":3,\"passes\":3},{\"tooth\":46,\"condition\":\"CROWN\"}]}");
  const QList<AiFinding> back = decodeAiFindings(text);
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[0], caries);
  EXPECT_EQ(back[1], bare) << "no confidence stays none";
}

}  // namespace
}  // namespace qiv
