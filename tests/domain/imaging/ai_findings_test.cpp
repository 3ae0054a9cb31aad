// The findings a film keeps: the stored text, compact with its members in
// their fixed order and only those with a value, read back the same; their
// boxes between the film and the view under every turn and mirror.

#include "domain/imaging/ai_findings.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <cmath>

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

// Stored rows and models write numbers as text too; an item that names no
// tooth is of no use to the chart and is left out, as is one whose numbers
// cannot be an int.
TEST(AiFindingsText, ReadsNumericTextAndLeavesOutItemsWithoutAUsableTooth) {
  struct Case {
    const char* item;
    int count;
    int tooth;
    int votes;
    std::optional<double> confidence;
  };
  const Case cases[] = {
      {R"({"tooth":36,"condition":"CARIES"})", 1, 36, 0, std::nullopt},
      {R"({"tooth":" 36 ","condition":"CARIES","votes":"2","confidence":"0.75"})", 1, 36, 2, 0.75},
      {R"({"tooth":36.9,"condition":"CARIES","votes":2.7})", 1, 36, 2, std::nullopt},
      {R"({"condition":"CARIES"})", 0, 0, 0, std::nullopt},
      {R"({"tooth":"upper left","condition":"CARIES"})", 0, 0, 0, std::nullopt},
      {R"({"tooth":null,"condition":"CARIES"})", 0, 0, 0, std::nullopt},
      {R"({"tooth":1e300,"condition":"CARIES"})", 0, 0, 0, std::nullopt},
      {R"({"tooth":36,"condition":"CARIES","votes":1e300,"confidence":"high"})", 1, 36, 0, std::nullopt},
      {R"({"tooth":36})", 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const QList<AiFinding> found =
        decodeAiFindings(QStringLiteral("{\"findings\":[%1]}").arg(QString::fromUtf8(c.item)));
    ASSERT_EQ(found.size(), c.count);
    if (!c.count) continue;
    EXPECT_EQ(found[0].tooth, c.tooth);
    EXPECT_EQ(found[0].votes, c.votes);
    EXPECT_EQ(found[0].confidence, c.confidence);
  }
}

AiFinding boxed(int tooth, AiBox box) {
  AiFinding f;
  f.tooth = tooth;
  f.condition = QStringLiteral("CARIES");
  f.surface = QStringLiteral("O");
  f.confidence = 0.7;
  f.severity = QStringLiteral("mild");
  f.note = QStringLiteral("distal");
  f.box = box;
  f.votes = 2;
  f.passes = 3;
  return f;
}

bool near(const AiBox& a, const AiBox& b) {
  return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.w - b.w) < 1e-9 &&
         std::abs(a.h - b.h) < 1e-9;
}

TEST(AiFindingGeometry, BoxesGoToTheViewAndBackUnderEveryTurnAndMirror) {
  AiFinding unboxed = boxed(11, {});
  unboxed.box.reset();
  const QList<AiFinding> findings{boxed(36, {0.1, 0.2, 0.3, 0.1}), unboxed, boxed(46, {0.55, 0.05, 0.4, 0.9})};
  for (ImageRotation rotation : {ImageRotation::r0, ImageRotation::r90, ImageRotation::r180, ImageRotation::r270})
    for (bool flipH : {false, true})
      for (bool flipV : {false, true}) {
        const ViewGeometry g{rotation, flipH, flipV};
        const std::string name =
            QStringLiteral("turn %1, h %2, v %3").arg(int(rotation)).arg(flipH).arg(flipV).toStdString();
        const QList<AiFinding> view = findingsToView(findings, g);
        ASSERT_EQ(view.size(), findings.size()) << name;
        const QList<AiFinding> back = findingsToSource(view, g);
        for (qsizetype i = 0; i < findings.size(); ++i) {
          AiFinding expected = findings[i];
          AiFinding inView = view[i];
          // Everything but the box comes through as it was, both ways.
          expected.box.reset();
          inView.box.reset();
          EXPECT_EQ(inView, expected) << name;
          AiFinding returned = back[i];
          returned.box.reset();
          EXPECT_EQ(returned, expected) << name;
          ASSERT_EQ(view[i].box.has_value(), findings[i].box.has_value()) << name;
          if (!findings[i].box) continue;
          EXPECT_TRUE(near(*back[i].box, *findings[i].box)) << name;
          // A quarter turn swaps width and height; the box stays on the film.
          const AiBox& b = *view[i].box;
          const AiBox& s = *findings[i].box;
          EXPECT_NEAR(b.w, g.swapsAxes() ? s.h : s.w, 1e-9) << name;
          EXPECT_NEAR(b.h, g.swapsAxes() ? s.w : s.h, 1e-9) << name;
          EXPECT_TRUE(b.x >= -1e-9 && b.y >= -1e-9 && b.x + b.w <= 1 + 1e-9 && b.y + b.h <= 1 + 1e-9) << name;
        }
      }
}

TEST(AiFindingGeometry, AMirrorMovesABoxAcrossAndNoTurnLeavesTheListAsItIs) {
  const QList<AiFinding> one{boxed(36, {0.1, 0.2, 0.3, 0.1})};
  const AiBox mirrored = *findingsToView(one, ViewGeometry{ImageRotation::r0, true, false}).first().box;
  EXPECT_TRUE(near(mirrored, {0.6, 0.2, 0.3, 0.1})) << mirrored.x << " " << mirrored.y;
  // No turn and no mirror: the very list, shared rather than copied.
  const QList<AiFinding> same = findingsToView(one, ViewGeometry{});
  EXPECT_EQ(same.constData(), one.constData());
  EXPECT_EQ(findingsToSource(one, ViewGeometry{}).constData(), one.constData());
  EXPECT_TRUE(findingsToView({}, ViewGeometry{ImageRotation::r90, false, false}).isEmpty());
}

}  // namespace
}  // namespace qiv
