/*
 * Pins the JSON form of interview pages, questions, answers and catalogue file heads, and the
 * views computed from them. Most tests parse a literal with fromJson, then check fields, compare
 * the text that toJson gives back, or expect JsonShapeError. The view tests go on from a parsed
 * page to its parts, its flat question list and its blocks, and from an answer to its emptiness
 * and its changed copies. A last test covers how a label and its value are joined for display.
 */
#include "domain/interview/interview_page.h"
#include "domain/interview/catalog_file_info.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

std::vector<QString> idsOf(const std::vector<InterviewQuestion>& qs) {
  std::vector<QString> out;
  for (const auto& q : qs) out.push_back(q.id);
  return out;
}

// Written and read back, a page keeps its keys' order and the kind of its numbers.
TEST(InterviewPageJson, RoundTripKeepsKeyOrderAndNumberKinds) {
  // The keys stand in the order the writer uses, and optional keys appear just where they hold
  // something, because the test compares the whole text and not the parsed values.
  const char* text =
      R"({"id":"p1","block":"medical","title":"Health","intro":"About you","questions":[)"
      R"({"id":"q1","attr":"med.current","type":"multi","text":"Medicines?","options":[{"id":"a","label":"A"},)"
      R"({"id":"none","label":"None","exclusive":true}],"follow_ups":[{"when":"a","question":{"id":"q1.a","attr":"free",)"
      R"("type":"number","text":"How many?","required":false,"sensitive":false,"max_length":12},"show_if":[[{"q":"q1","any":["a"]}]]}],)"
      R"("required":true,"sensitive":false,"hint":"type","current":"aspirin"}],)"
      R"("sections":[{"id":"s1","block":"problem","title":"","questions":["q1"]}]})";
  const InterviewPage page = InterviewPage::fromJson(Json::parse(text));
  EXPECT_EQ(toJsonText(page.toJson()), QString::fromUtf8(text));
  // Text equality alone would miss a field that is read but never written, or the reverse;
  // comparing the objects as well catches a loss on the second pass.
  EXPECT_EQ(InterviewPage::fromJson(page.toJson()), page);

  // 7 and 7.0 must come back as written, so a whole number and a decimal have to stay different
  // kinds inside the answer.
  const char* answers[] = {
      R"({"q":"q1","number":7})",
      R"({"q":"q1","number":7.0})",
      R"({"q":"q1","number":2.5,"general":"dont_know"})",
      R"({"q":"q1","selected":["write_in"],"text":"my words"})",
      R"({"q":"q1","selected":["yes"]})",
  };
  for (const char* a : answers) {
    const InterviewAnswer read = InterviewAnswer::fromJson(Json::parse(a));
    EXPECT_EQ(toJsonText(read.toJson()), QString::fromUtf8(a));
    EXPECT_EQ(InterviewAnswer::fromJson(read.toJson()), read) << a;
  }
}

TEST(InterviewPageJson, LenientDefaultsAndStrictKinds) {
  // A numeric id becomes its text, a missing attr becomes "free", an unknown type falls back to
  // text, and 200.9 is cut to 200 rather than rounded to 201.
  const auto q = InterviewQuestion::fromJson(Json::parse(R"({"id":3,"type":"slider","max_length":200.9})"));
  EXPECT_EQ(q.id, u"3");
  EXPECT_EQ(q.attr, u"free");
  EXPECT_EQ(q.type, QuestionType::text);
  EXPECT_EQ(q.maxLength, 200);

  // With no label given the id serves as one, and it is then written out like a label that was
  // given.
  const auto opt = InterviewOption::fromJson(Json::parse(R"({"id":"none","exclusive":true})"));
  EXPECT_EQ(opt.label, u"none");
  EXPECT_EQ(toJsonText(opt.toJson()), QStringLiteral(R"({"id":"none","label":"none","exclusive":true})"));
  // Only a real JSON true sets the flag; the string "true" does not, and it raises no error
  // either.
  EXPECT_FALSE(InterviewOption::fromJson(Json::parse(R"({"id":"x","exclusive":"true"})")).exclusive);

  // The question id is taken as text whatever its kind, so a missing q reads as the word "null"
  // instead of failing.
  EXPECT_EQ(InterviewAnswer::fromJson(Json::parse(R"({"q":7})")).q, u"7");
  EXPECT_EQ(InterviewAnswer::fromJson(Json::parse(R"({})")).q, u"null");
  // An unknown general code is dropped without an error, so an answer with an unfamiliar code can
  // still be read.
  EXPECT_EQ(InterviewAnswer::fromJson(Json::parse(R"({"q":"a","general":"maybe"})")).general, std::nullopt);
  EXPECT_EQ(InterviewAnswer::fromJson(Json::parse(R"({"q":"a","general":"in_person"})")).general,
            GeneralAnswer::inPerson);

  // A key that is present with the wrong kind fails the whole page, however deep it sits: a
  // follow-up without its question or an option that is a bare string is enough.
  const char* failing[] = {
      R"({"id":"p","intro":4})",
      R"({"id":"p","questions":{}})",
      R"({"id":"p","questions":[1]})",
      R"({"id":"p","block":2})",
      R"({"id":"p","questions":[{"id":"q","max_length":"9"}]})",
      R"({"id":"p","questions":[{"id":"q","follow_ups":[{"when":"a"}]}]})",
      R"({"id":"p","questions":[{"id":"q","options":["a"]}]})",
  };
  for (const char* f : failing) EXPECT_THROW(InterviewPage::fromJson(Json::parse(f)), JsonShapeError) << f;
  EXPECT_THROW(InterviewAnswer::fromJson(Json::parse(R"({"q":"a","number":"7"})")), JsonShapeError);
  EXPECT_THROW(InterviewAnswer::fromJson(Json::parse(R"({"q":"a","text":1})")), JsonShapeError);
  // Sections that are no objects are skipped, not fatal.
  EXPECT_TRUE(InterviewPage::fromJson(Json::parse(R"({"id":"p","sections":[1,"x"]})")).sections.empty());
}

TEST(InterviewPageJson, ShowIfGroups) {
  struct Case {
    const char* showIf;
    std::vector<size_t> groupSizes;
  };
  // A flat list of conditions is one group, and a list of lists gives one group per inner list. An
  // empty inner list is dropped, but a group whose condition has no "any" stays with size 0, and
  // the stray 5 adds no group. Anything but a list gives no groups.
  const Case cases[] = {
      {R"([{"q":"a","any":["x"]},{"q":"b","any":[1]}])", {2}},
      {R"([[{"q":"a","any":["x"]}],[{"q":"b","any":["y"]}]])", {1, 1}},
      {R"([[],[{"q":"a","any":["x"]}]])", {1}},
      {R"([[{"q":"a"}],5])", {0}},
      {R"([])", {}},
      {R"({"q":"a"})", {}},
  };
  for (const Case& c : cases) {
    const Json json = {{"when", "x"}, {"question", Json::object({{"id", "f"}})}, {"show_if", Json::parse(c.showIf)}};
    const auto f = QuestionFollowUp::fromJson(json);
    std::vector<size_t> sizes;
    for (const auto& g : f.showIf) sizes.push_back(g.size());
    EXPECT_EQ(sizes, c.groupSizes) << c.showIf;
  }
  const auto f =
      QuestionFollowUp::fromJson(Json::parse(R"({"when":"x","question":{"id":"f"},"show_if":[{"q":"b","any":[1]}]})"));
  // Option ids are compared as text, so the number 1 is read as "1".
  EXPECT_EQ(f.showIf[0][0].any, std::vector<QString>{"1"});
}

TEST(InterviewPageViews, PartsAllQuestionsAndBlocks) {
  struct Case {
    const char* page;
    std::vector<std::pair<QString, std::vector<QString>>> parts;
    std::vector<QString> titles;
  };
  // Without sections the page itself is the single part, under its own id and title. With
  // sections, a question goes to the first one that names it, unknown ids and repeats are skipped,
  // and a section left empty disappears. Questions nobody claimed go into a made part with ".rest"
  // added to the page id; it takes the page's title only when no real section is left, as in the
  // third case.
  const Case cases[] = {
      {R"({"id":"p","title":"T","questions":[{"id":"A"},{"id":"B"},{"id":"C"}]})", {{"p", {"A", "B", "C"}}}, {"T"}},
      {R"({"id":"p","title":"T","questions":[{"id":"A"},{"id":"B"},{"id":"C"}],)"
       R"("sections":[{"id":"s","title":"S","questions":["B","X","B"]}]})",
       {{"s", {"B"}}, {"p.rest", {"A", "C"}}},
       {"S", ""}},
      {R"({"id":"p","title":"T","questions":[{"id":"A"}],"sections":[{"id":"s","questions":["Z"]}]})",
       {{"p.rest", {"A"}}},
       {"T"}},
      {R"({"id":"p","questions":[{"id":"A"},{"id":"B"}],"sections":[{"id":"s1","questions":["B"]},)"
       R"({"id":"s2","questions":["B","A"]}]})",
       {{"s1", {"B"}}, {"s2", {"A"}}},
       {"", ""}},
  };
  for (const Case& c : cases) {
    const auto parts = InterviewPage::fromJson(Json::parse(c.page)).parts();
    // Must stop the test on a mismatch, since the loop below indexes the expected parts and titles
    // by the actual count.
    ASSERT_EQ(parts.size(), c.parts.size()) << c.page;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].section.id, c.parts[i].first) << c.page;
      EXPECT_EQ(idsOf(parts[i].questions), c.parts[i].second) << c.page;
      // A real section keeps its own list; a made one lists what it holds.
      if (parts[i].section.id == u"p" || parts[i].section.id == u"p.rest")
        EXPECT_EQ(parts[i].section.questions, c.parts[i].second) << c.page;
      EXPECT_EQ(parts[i].section.title, c.titles[i]) << c.page;
    }
  }
  const auto page = InterviewPage::fromJson(Json::parse(
      R"({"id":"p","block":"problem","questions":[{"id":"A","follow_ups":[{"when":"x","question":{"id":"A1",)"
      R"("follow_ups":[{"when":"y","question":{"id":"A1a"}}]}},{"when":"z","question":{"id":"A2"}}]},{"id":"B"}],)"
      R"("sections":[{"id":"s1","block":"medical","questions":[]},{"id":"s2","block":"problem","questions":[]},)"
      R"({"id":"s3","block":"medical","questions":[]}]})"));
  // Each follow-up comes right after its parent. A1a, a follow-up of a follow-up, is not listed:
  // the view goes one level deep.
  EXPECT_EQ(idsOf(page.allQuestions()), (std::vector<QString>{"A", "A1", "A2", "B"}));
  // The page's own block and the three sections name two blocks between them, and each is listed
  // once.
  EXPECT_EQ(page.blocks(), (std::vector<PageBlock>{PageBlock::problem, PageBlock::medical}));
}

TEST(InterviewAnswerViews, WriteInEmptinessAndChanges) {
  // The write-in choice means nothing without words. Three spaces trim to nothing, so both the
  // choice and the text vanish from the written form.
  const auto blank = InterviewAnswer::fromJson(Json::parse(R"({"q":"q","selected":["write_in"],"text":"   "})"));
  EXPECT_TRUE(blank.isEmpty());
  EXPECT_EQ(toJsonText(blank.toJson()), QStringLiteral(R"({"q":"q"})"));
  const auto words = InterviewAnswer::fromJson(Json::parse(R"({"q":"q","selected":["write_in"],"text":"  sore  "})"));
  EXPECT_FALSE(words.isEmpty());
  EXPECT_EQ(words.writeIn(), u"sore");
  EXPECT_EQ(toJsonText(words.toJson()), QStringLiteral(R"({"q":"q","selected":["write_in"],"text":"sore"})"));
  // A blank text beside a chosen option does not empty the answer.
  EXPECT_FALSE(InterviewAnswer::fromJson(Json::parse(R"({"q":"q","selected":["a"],"text":" "})")).isEmpty());
  EXPECT_TRUE(InterviewAnswer::fromJson(Json::parse(R"({"q":"q","selected":["no"]})")).isNo());

  InterviewAnswer a{.q = "q", .selected = {"a"}, .text = "t", .number = qint64{3}, .general = GeneralAnswer::preferNot};
  // A clear flag wins over a new value in the same change: the text ends up unset, not "new".
  // Fields that the change leaves out keep their old value, as general does.
  const auto cleared = a.with({.text = QStringLiteral("new"), .clearText = true, .clearNumber = true});
  EXPECT_EQ(cleared.text, std::nullopt);
  EXPECT_EQ(cleared.number, std::nullopt);
  EXPECT_EQ(cleared.general, GeneralAnswer::preferNot);
  EXPECT_EQ(a.with({.clearGeneral = true}).general, std::nullopt);
  EXPECT_EQ(a.with({.selected = std::vector<QString>{"b"}}).selected, std::vector<QString>{"b"});
}

TEST(CatalogFileHeads, SignedOnlyWithASignerAndVersionsCutToWhole) {
  struct Case {
    const char* head;
    const char* tag;
  };
  // Signed status without a signer, whether missing or null, still gets the draft suffix, and so
  // does a signer without signed status. A missing version counts as 0, and 3.9 is cut to 3.
  const Case cases[] = {
      {R"({"id":"pages","version":2,"status":"signed","signedBy":"dr"})", "pages@2"},
      {R"({"id":"pages","version":2,"status":"signed","signedBy":""})", "pages@2"},
      {R"({"id":"pages","version":2,"status":"signed"})", "pages@2-draft"},
      {R"({"id":"pages","version":2,"status":"signed","signedBy":null})", "pages@2-draft"},
      {R"({"id":"pages","status":"draft","signedBy":"dr"})", "pages@0-draft"},
      {R"({"id":"traps","version":3.9,"status":"signed","signedBy":"dr","signedAt":"2024"})", "traps@3"},
  };
  for (const Case& c : cases) EXPECT_EQ(CatalogFileInfo::fromJson(Json::parse(c.head)).tag(), QString::fromUtf8(c.tag));
  // A fractional version is tolerated, but one given as text is the wrong kind and throws, as does
  // a numeric signedAt.
  EXPECT_THROW(CatalogFileInfo::fromJson(Json::parse(R"({"id":"x","version":"2"})")), JsonShapeError);
  EXPECT_THROW(CatalogFileInfo::fromJson(Json::parse(R"({"id":"x","signedAt":5})")), JsonShapeError);
}

}  // namespace
// A value that only says its label again stands alone ("Diabetes", never
// "Diabetes: Diabetes"); any other sits after its label.
TEST(InterviewLabels, AValueThatRepeatsItsLabelStandsAlone) {
  struct Case {
    const char16_t* label;
    const char16_t* value;
    const char16_t* shown;
  };
  // The comparison ignores letter case and a closing full stop, and the value is shown exactly as
  // given: "diabetes." keeps both. A label that ends in a question mark is followed by a space
  // alone, with no colon.
  const Case cases[] = {
      {u"High blood pressure", u"High blood pressure", u"High blood pressure"},
      {u"Diabetes", u"diabetes.", u"diabetes."},
      {u"دیابت", u"دیابت", u"دیابت"},
      {u"Diabetes", u"Type 2", u"Diabetes: Type 2"},
      {u"از کی؟", u"چند روز", u"از کی؟ چند روز"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(labelledValue(QString::fromUtf16(c.label), QString::fromUtf16(c.value)), QString::fromUtf16(c.shown))
        << QString::fromUtf16(c.label).toStdString();
}

}  // namespace qiv
