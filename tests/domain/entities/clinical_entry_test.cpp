/*
 * Checks the parts of a clinical entry: its subject with teeth, site and side, its attributes, its
 * links and its coded fields. Lists are decoded item by item, dropping what does not fit and
 * keeping the rest in order, while text that is not a list gives an empty one. Codes fall back to
 * a default per type, but a subject whose code is not text at all is refused with an exception.
 * The last check reads a filled entry through its lookup methods.
 */
#include "domain/entities/clinical_entry.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(ClinicalSubject, DecodeTeethKeepsValidDistinctFdiNumbersInOrder) {
  struct Case {
    const char* text;
    QList<int> teeth;
  };
  // FDI numbers pair a quadrant with a position: quadrants 1 to 4 have eight teeth, 5 to 8 have
  // five. So 19 and 56 are dropped while 55 stays. Text holding a number is accepted and fractions
  // are cut off, which makes 11.9 a second 11 that is left out as a duplicate.
  const Case cases[] = {
      {R"([11, "21", 11.9, 19, 55, 56, "x", 48])", {11, 21, 55, 48}},
      {R"([-11, 0, 10, 91, 118, 85, 18, 28.999, true, null])", {85, 18, 28}},
      {R"([" 36 ", 71, 75, 76, 61])", {36, 71, 75, 61}},
      {R"([11, 12)", {}},
      {R"({"teeth": [11]})", {}},
      {"42", {}},
      {"", {}},
      // Numbers no integer holds are left out, never cast.
      {R"([1e30, 11, -1e300, 9.3e18, 21])", {11, 21}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClinicalSubject::decodeTeeth(QString::fromUtf8(c.text)), c.teeth) << c.text;
  // An already decoded array, and a JSON text carried inside a JSON string.
  EXPECT_EQ(ClinicalSubject::decodeTeeth(Json::parse("[21, 21, 22]")), (QList<int>{21, 22}));
  EXPECT_EQ(ClinicalSubject::decodeTeeth(Json("[31, 32]")), (QList<int>{31, 32}));
}

TEST(ClinicalSubject, JsonKeepsKeyOrderAndRoundTrips) {
  const ClinicalSubject s{SubjectType::tooth, {16, 15}, QStringLiteral("distal"), SubjectSide::left};
  // Comparing text instead of parsed JSON makes the key order count, and the teeth stay as 16, 15
  // without being sorted.
  EXPECT_EQ(toJsonText(s.toJson()),
            QStringLiteral(R"({"type":"tooth","teeth":[16,15],"site":"distal","side":"left"})"));
  EXPECT_EQ(ClinicalSubject::fromJson(s.toJson()), s);
  // The empty subject writes its none members as the empty text, and reads back equal.
  EXPECT_EQ(toJsonText(ClinicalSubject{}.toJson()), QStringLiteral(R"({"type":"","teeth":[],"site":"","side":""})"));
  EXPECT_EQ(ClinicalSubject::fromJson(ClinicalSubject{}.toJson()), ClinicalSubject{});
}

TEST(ClinicalSubject, ReadsForgivinglyButRefusesNonTextCodes) {
  EXPECT_EQ(ClinicalSubject::fromJson(Json::parse("[1,2]")), ClinicalSubject{});
  EXPECT_EQ(ClinicalSubject::fromJson(Json()), ClinicalSubject{});
  // An unknown side such as up becomes none, and teeth may arrive as JSON text inside a string.
  const auto s = ClinicalSubject::fromJson(Json::parse(R"({"type":"none","side":"up","teeth":"[11]"})"));
  EXPECT_EQ(s.type, SubjectType::none);
  EXPECT_EQ(s.side, SubjectSide::none);
  EXPECT_EQ(s.teeth, QList<int>{11});
  EXPECT_EQ(s.site, QString());
  // A wrong type is treated more strictly than an unknown word: a number, boolean or list in place
  // of a code throws.
  for (const char* bad : {R"({"type":1})", R"({"site":true})", R"({"side":[]})"})
    EXPECT_THROW(ClinicalSubject::fromJson(Json::parse(bad)), JsonShapeError) << bad;
}

TEST(ClinicalSubject, EqualityAndHashFollowToothOrder) {
  const ClinicalSubject a{SubjectType::tooth, {11, 21}, {}, SubjectSide::none};
  ClinicalSubject b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // The same teeth in another order make a different subject. The hash check below needs a hash
  // that depends on order; one that simply added up the teeth would fail it.
  b.teeth = {21, 11};
  EXPECT_NE(a, b);
  EXPECT_NE(qHash(a), qHash(b));
}

TEST(EntryAttr, DecodeListKeepsKeyedObjectsAndTurnsValuesIntoText) {
  // Entries without a text key are dropped: the one with only a value, the bare 7 and the one
  // whose key is 3. A missing or null value is kept as empty, and the number 2 becomes the text 2.
  const auto list = EntryAttr::decodeList(QStringLiteral(
      R"([{"k":"dose","v":2},{"v":"x"},7,{"k":"reason"},{"k":"lab_item","v":null},{"k":3,"v":"y"},{"k":"duration_days","v":"5"}])"));
  const QList<EntryAttr> expected{{QStringLiteral("dose"), QStringLiteral("2")},
                                  {QStringLiteral("reason"), {}},
                                  {QStringLiteral("lab_item"), {}},
                                  {QStringLiteral("duration_days"), QStringLiteral("5")}};
  EXPECT_EQ(list, expected);
  EXPECT_EQ(EntryAttr::decodeList(EntryAttr::encodeList(expected)), expected);
  EXPECT_EQ(EntryAttr::encodeList({{QStringLiteral("dose"), QStringLiteral("2")}}),
            QStringLiteral(R"([{"k":"dose","v":"2"}])"));
  for (const char* bad : {"", "[", R"({"k":"dose"})", "3"})
    EXPECT_TRUE(EntryAttr::decodeList(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(ClinicalEntry, StringListsKeepNonEmptyTextsOnly) {
  // Unlike attribute values, items here are not converted, so the number 3 is dropped together
  // with the empty text and the null.
  EXPECT_EQ(decodeStringList(QStringLiteral(R"(["plan:p1","",3,null,"proc:D2140"])")),
            (QList<QString>{QStringLiteral("plan:p1"), QStringLiteral("proc:D2140")}));
  for (const char* bad : {"", "not json", R"({"a":"b"})"})
    EXPECT_TRUE(decodeStringList(QString::fromUtf8(bad)).isEmpty()) << bad;
  const QList<QString> links{QStringLiteral("check:c1"), QStringLiteral("plan:ب")};
  EXPECT_EQ(decodeStringList(encodeStringList(links)), links);
}

TEST(ClinicalEntry, EnumerationsFallBackToTheirDefaults) {
  EXPECT_EQ(fromCode<EntrySource>(QStringLiteral("unknown")), EntrySource::doctorManual);
  EXPECT_EQ(fromCode<EntrySource>(QString()), EntrySource::doctorManual);
  EXPECT_EQ(fromCode<EntrySource>(std::optional<QString>()), EntrySource::doctorManual);
  EXPECT_EQ(fromCode<EntrySource>(QStringLiteral("template")), EntrySource::template_);
  EXPECT_EQ(fromCode<EntrySection>(QStringLiteral("follow_ups")), EntrySection::followUps);
  // The stored code is follow_ups; the member name is not accepted and falls back to entry.
  EXPECT_EQ(fromCode<EntrySection>(QStringLiteral("followUps")), EntrySection::entry);
  EXPECT_EQ(fromCode<AddendumKind>(QStringLiteral("none")), AddendumKind::none);
  EXPECT_EQ(fromCode<AddendumKind>(QStringLiteral("voided")), AddendumKind::voided);
  EXPECT_EQ(fromCode<ProblemStatus>(QStringLiteral("Resolved")), ProblemStatus::active);
  EXPECT_EQ(fromCode<SubjectSide>(QStringLiteral("midline")), SubjectSide::midline);
  EXPECT_EQ(enumText(EntrySource::wrapupAi), QStringLiteral("EntrySource.wrapupAi"));
  // The member ends in an underscore because template is a C++ keyword, and the printed name
  // leaves it off.
  EXPECT_EQ(enumText(EntrySource::template_), QStringLiteral("EntrySource.template"));
  EXPECT_EQ(code(EntrySection::followUps), QStringLiteral("follow_ups"));
  EXPECT_EQ(problemStatusLabel(ProblemStatus::resolved, true), QStringLiteral("حل\u200cشده"));
  EXPECT_EQ(problemStatusLabel(ProblemStatus::monitoring, false), QStringLiteral("Monitoring"));
}

TEST(ClinicalEntry, LinkedAttrValueAndConfirmation) {
  ClinicalEntry e;
  e.source = EntrySource::wrapupAi;
  EXPECT_EQ(e.linked(u"plan:"), std::nullopt);
  e.links = {QStringLiteral("proc:D2391"), QStringLiteral("plan:line-7"), QStringLiteral("plan:line-8")};
  // The first link with the prefix wins, and the prefix is cut off: plan:line-7 gives line-7, and
  // line-8 is not reached.
  EXPECT_EQ(e.linked(u"plan:"), QStringLiteral("line-7"));
  EXPECT_EQ(e.linked(u"check:"), std::nullopt);
  e.attrs = {{QStringLiteral("dose"), QStringLiteral("1")}, {QStringLiteral("dose"), QStringLiteral("2")}};
  // When a key occurs twice, the first value is returned.
  EXPECT_EQ(e.attrValue(u"dose"), QStringLiteral("1"));
  EXPECT_EQ(e.attrValue(u"reason"), QString());
  // The status has not been set yet, so this shows that a new entry starts out confirmed, whatever
  // its source. The comparison is exact, so the capital letter below ends it.
  EXPECT_TRUE(e.isConfirmed());
  e.status = QStringLiteral("Confirmed");
  EXPECT_FALSE(e.isConfirmed());
}

}  // namespace
}  // namespace qiv
