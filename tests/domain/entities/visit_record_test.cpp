/*
 * Fixes how a visit record's codes, its draft problems and its wrap-up answers are read from and
 * written to stored text. Two kinds of damage are kept apart: an element lacking a required key is
 * skipped, while a wrongly typed field empties the whole result. Encoding is checked as exact text
 * and then decoded again, so key order and the treatment of unset parts are part of the format.
 * The operations on answers return changed copies, which the tests compare with the starting
 * value.
 */
#include "domain/entities/visit_record.h"
#include "utf8_text.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(VisitRecordCodes, ReadWithTheirFallbacks) {
  // Matching is case-sensitive, so "Between" falls back to visit just as an unknown text does.
  for (const char* c : {"", "visit", "Between", "x"})
    EXPECT_EQ(fromCode<VisitRecordKind>(q(c)), VisitRecordKind::visit) << c;
  EXPECT_EQ(fromCode<VisitRecordKind>(q("between")), VisitRecordKind::between);
  // For outcomes an empty text means no outcome at all, so they are read without a fallback.
  EXPECT_EQ(tryFromCode<VisitOutcome>(q("")), std::nullopt);
  EXPECT_EQ(tryFromCode<VisitOutcome>(q("not_done")), VisitOutcome::notDone);
  EXPECT_EQ(tryFromCode<QuickOutcome>(q("")), std::nullopt);
  EXPECT_EQ(tryFromCode<QuickOutcome>(q("consult_only")), QuickOutcome::consultOnly);
  for (const char* c : {"", "none", "AI", "robot"}) EXPECT_EQ(fromCode<DigestSource>(q(c)), DigestSource::none) << c;
  EXPECT_EQ(fromCode<DigestSource>(q("template")), DigestSource::template_);
  EXPECT_EQ(fromCode<PostOpCheck>(q("maybe")), PostOpCheck::auto_);
  EXPECT_EQ(fromCode<PostOpCheck>(q("on")), PostOpCheck::on);
  EXPECT_EQ(fromCode<NextInterviewMode>(q("Required")), NextInterviewMode::auto_);
  EXPECT_EQ(code(NextInterviewMode::auto_), q("auto"));
  EXPECT_EQ(enumText(VisitOutcome::notDone), q("VisitOutcome.notDone"));
  // The trailing underscore exists because auto is a C++ keyword; neither the stored code nor the
  // printed name carries it.
  EXPECT_EQ(enumText(PostOpCheck::auto_), q("PostOpCheck.auto"));
}

TEST(VisitRecord, SignedOnlyForTheExactStatusAndQuickOutcomeIsRead) {
  VisitRecord r;
  EXPECT_EQ(r.status, q("draft"));
  EXPECT_FALSE(r.isSigned());
  r.status = q("Signed");
  EXPECT_FALSE(r.isSigned());
  r.status = q("signed");
  EXPECT_TRUE(r.isSigned());
  EXPECT_EQ(r.quick(), std::nullopt);
  r.quickOutcome = q("normal_healing");
  EXPECT_EQ(r.quick(), QuickOutcome::normalHealing);
  // The stored text stays as it was set; quick() matches it when called and gives nothing for a
  // spelling it does not know.
  r.quickOutcome = q("Normal_Healing");
  EXPECT_EQ(r.quick(), std::nullopt);
}

TEST(DraftProblem, ListRoundTripsWithFixedKeyOrder) {
  // The first problem fills the fields and the second leaves most at their defaults, so the round
  // trip covers both. The comma closing the expected prefix shows that the second element follows,
  // and the Persian title is written as it is, not escaped.
  const QList<DraftProblem> list{{q("p1"), q("cp-9"), q("پوسیدگی"), ProblemStatus::monitoring,
                                  ClinicalSubject{SubjectType::tooth, {36}, {}, SubjectSide::none}, true},
                                 {q("p2"), {}, {}, ProblemStatus::active, {}, false}};
  const QString text = DraftProblem::encodeList(list);
  EXPECT_TRUE(text.startsWith(q(
      R"([{"id":"p1","match":"cp-9","title":"پوسیدگی","status":"monitoring","subject":{"type":"tooth","teeth":[36],"site":"","side":""},"edited":true},)")))
      << text.toStdString();
  EXPECT_EQ(DraftProblem::decodeList(text), list);
  EXPECT_EQ(DraftProblem::encodeList({}), q("[]"));
}

TEST(DraftProblem, DecodeListSkipsElementsWithoutIdButEmptiesOnWrongKinds) {
  struct Case {
    const char* text;
    QStringList ids;
  };
  // An id that is missing or not text costs that one element. A wrong type for title, status or
  // the subject's site costs the whole list, including the good "a" before it. A null match and an
  // array in place of the subject are tolerated.
  const Case cases[] = {
      {R"([{"id":"a"},{"title":"no id"},{"id":7},3])", {"a"}},
      {R"([{"id":"a"},{"id":"b","title":5}])", {}},
      {R"([{"id":"a"},{"id":"b","subject":{"site":1}}])", {}},
      {R"([{"id":"a"},{"id":"b","status":true}])", {}},
      {R"([{"id":"a","match":null,"subject":[1]}])", {"a"}},
      {R"({"id":"a"})", {}},
      {"[{", {}},
      {"  ", {}},
  };
  for (const Case& c : cases) {
    QStringList ids;
    for (const DraftProblem& p : DraftProblem::decodeList(q(c.text))) ids << p.id;
    EXPECT_EQ(ids, c.ids) << c.text;
  }
  // An unknown status text reads as active, whereas the boolean status above emptied the list. The
  // text "true" is not a boolean, so edited stays false.
  const auto read = DraftProblem::decodeList(q(R"([{"id":"a","status":"gone","edited":"true"}])"));
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0].status, ProblemStatus::active);
  EXPECT_FALSE(read[0].edited);
  EXPECT_EQ(read[0].subject, ClinicalSubject{});
}

TEST(WrapupAnswers, DecodeGivesTheEmptyAnswersForDamagedText) {
  // One bad value at any of these depths discards all answers: a pick of 1 inside a single
  // question is enough.
  for (const char* text :
       {"", "[]", "{\"questions\":", R"({"questions":3})", R"({"warnings":{}})", R"({"tree":"x"})",
        R"({"review_useful":"yes"})", R"({"questions":[{"run":"r","q":"a","pick":1}]})",
        R"({"warnings":[{"warning":"w","reason":[]}]})", R"({"tree":[{"run":"r","node":"n","value":2}]})"})
    EXPECT_EQ(WrapupAnswers::decode(q(text)), WrapupAnswers{}) << text;
  // Elements lacking a required key are skipped, the rest stays.
  const auto a = WrapupAnswers::decode(q(
      R"({"questions":[{"run":"r"},{"run":"r","q":"q1"}],"warnings":[{"choice":"x"}],"tree":[{"node":"n"}],"review_useful":false})"));
  EXPECT_EQ(a.questions, (QList<QuestionAnswer>{{q("r"), q("q1"), {}, {}, {}}}));
  EXPECT_TRUE(a.warnings.isEmpty());
  EXPECT_TRUE(a.tree.isEmpty());
  // False is a given answer and must stay distinct from no answer, which is the default.
  EXPECT_EQ(a.reviewUseful, false);
}

TEST(WrapupAnswers, EncodeWritesOptionalPartsOnlyWhenSet) {
  EXPECT_EQ(WrapupAnswers{}.encode(), q(R"({"questions":[],"warnings":[]})"));
  WrapupAnswers a;
  a.questions = {{q("r1"), q("q1"), q("yes"), {}, {}}};
  a.warnings = {{q("allergy"), q("ack"), {}}};
  // The first pick has no value, so its key is left out of the text, while an empty detail, entry
  // or reason is still written as "".
  a.tree = {{q("r1"), q("n1"), {}}, {q("r1"), q("n2"), q("v")}};
  a.reviewUseful = true;
  const QString text = a.encode();
  EXPECT_EQ(
      text,
      q(R"({"questions":[{"run":"r1","q":"q1","pick":"yes","detail":"","entry":""}],"warnings":[{"warning":"allergy","choice":"ack","reason":""}],"review_useful":true,"tree":[{"run":"r1","node":"n1"},{"run":"r1","node":"n2","value":"v"}]})"));
  EXPECT_EQ(WrapupAnswers::decode(text), a);
}

TEST(WrapupAnswers, WithOperationsReplaceAtTheEndAndKeepTheRest) {
  WrapupAnswers a;
  // q1 appears under both r and s, so an answer must be found by run and question together. The
  // tree likewise holds n1 twice for r and once for s.
  a.questions = {{q("r"), q("q1"), q("a"), {}, {}}, {q("r"), q("q2"), {}, {}, {}}, {q("s"), q("q1"), {}, {}, {}}};
  a.warnings = {{q("w1"), q("x"), {}}, {q("w2"), {}, {}}};
  a.tree = {{q("r"), q("n1"), q("1")}, {q("s"), q("n1"), q("2")}, {q("r"), q("n1"), q("3")}, {q("r"), q("n2"), q("4")}};

  const auto b = a.withAnswer({q("r"), q("q1"), q("b"), {}, {}});
  ASSERT_EQ(b.questions.size(), 3);
  // The old answer is removed and the new one appended, giving r/q2, s/q1, r/q1. Code that relies
  // on position must expect this shift.
  EXPECT_EQ(b.questions[0].q, q("q2"));
  EXPECT_EQ(b.questions[2].pick, q("b"));
  EXPECT_EQ(b.answerTo(u"r", u"q1")->pick, q("b"));
  EXPECT_EQ(b.answerTo(u"r", u"q9"), std::nullopt);
  EXPECT_EQ(b.warnings, a.warnings);
  EXPECT_EQ(b.tree, a.tree);

  const auto c = a.withChoice({q("w1"), q("y"), q("because")});
  EXPECT_EQ(c.warnings, (QList<WarningChoice>{{q("w2"), {}, {}}, {q("w1"), q("y"), q("because")}}));
  EXPECT_EQ(c.choiceFor(u"w1")->choice, q("y"));
  EXPECT_EQ(c.withoutChoice(u"w1").warnings, (QList<WarningChoice>{{q("w2"), {}, {}}}));
  EXPECT_EQ(c.withoutChoice(u"w1").choiceFor(u"w1"), std::nullopt);

  // When a node repeats within a run the later pick wins: n1 has 1 and then 3, so 3 is returned,
  // and the 2 under s is not mixed in.
  EXPECT_EQ(a.picksOf(u"r"), (NodePicks{{q("n1"), q("3")}, {q("n2"), q("4")}}));
  // The run's picks are replaced as a set, not merged: n1 and n2 of r disappear although the new
  // picks name just n9. Passing no picks therefore clears the run.
  const auto d = a.withPicks(q("r"), {{q("n9"), q("z")}});
  EXPECT_EQ(d.tree, (QList<TreePick>{{q("s"), q("n1"), q("2")}, {q("r"), q("n9"), q("z")}}));
  EXPECT_EQ(a.withPicks(q("r"), {}).tree, (QList<TreePick>{{q("s"), q("n1"), q("2")}}));

  EXPECT_EQ(a.withReviewUseful(false).reviewUseful, false);
  EXPECT_EQ(a.withReviewUseful(false).questions, a.questions);
}

}  // namespace
}  // namespace qiv
