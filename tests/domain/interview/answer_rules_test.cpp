/*
 * Feeds small JSON pages and answers to the static AnswerRules functions and compares what comes
 * back with tables of expected results. The helpers turn literals into pages and answer maps, so a
 * case states just the answers that matter to it. The tests go from opening follow-ups to judging
 * and filtering a whole page, then to text limits and choice toggling. Nothing is shared between
 * tests; each one builds its own page or question.
 */
#include "domain/interview/answer_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

InterviewPage pageOf(const char* json) { return InterviewPage::fromJson(Json::parse(json)); }
InterviewAnswer answerOf(const char* json) { return InterviewAnswer::fromJson(Json::parse(json)); }
// Files each answer under its own "q", so the id inside the literal, not its position, decides
// which question it answers.
AnswerMap mapOf(std::initializer_list<const char*> answers) {
  AnswerMap m;
  for (const char* a : answers) {
    const auto read = answerOf(a);
    m.put(read.q, read);
  }
  return m;
}
std::vector<QString> idsIn(const std::vector<InterviewQuestion>& qs) {
  std::vector<QString> out;
  for (const auto& q : qs) out.push_back(q.id);
  return out;
}

TEST(AnswerRulesFollowUps, OpenOnTheirConditions) {
  // Four ways to open a follow-up: y by a plain "when", n by a number, g by a show_if that looks
  // at question y, and e by a show_if whose inner entry is 5 instead of a condition object.
  const auto page = pageOf(
      R"({"id":"p","questions":[)"
      R"({"id":"y","type":"yesno","follow_ups":[{"when":"yes","question":{"id":"y.f","required":true}}]},)"
      R"({"id":"n","type":"number","follow_ups":[{"when":"5","question":{"id":"n.f"}}]},)"
      R"({"id":"g","type":"yesno","follow_ups":[{"when":"yes","question":{"id":"g.f"},"show_if":[[{"q":"y","any":["no"]}]]}]},)"
      R"({"id":"e","type":"yesno","follow_ups":[{"when":"yes","question":{"id":"e.f"},"show_if":[[5]]}]}]})");
  struct Case {
    const char* question;
    std::initializer_list<const char*> answers;
    bool open;
  };
  // A "general" answer shuts the follow-up even with yes selected. Numbers are rounded before the
  // match: 4.5 becomes 5 and opens, 5.5 becomes 6 and does not. For g, its own yes is not enough,
  // while y's no suffices without any answer to g. The condition in e that cannot be read keeps it
  // closed although "when" matches.
  const Case cases[] = {
      {"y", {R"({"q":"y","selected":["yes"]})"}, true},
      {"y", {R"({"q":"y","selected":["no"]})"}, false},
      {"y", {R"({"q":"y","selected":["yes"],"general":"dont_know"})"}, false},
      {"n", {R"({"q":"n","number":5})"}, true},
      {"n", {R"({"q":"n","number":4.5})"}, true},
      {"n", {R"({"q":"n","number":5.5})"}, false},
      {"g", {R"({"q":"g","selected":["yes"]})"}, false},
      {"g", {R"({"q":"g","selected":["yes"]})", R"({"q":"y","selected":["no"]})"}, true},
      {"g", {R"({"q":"y","selected":["no"]})"}, true},  // show_if replaces when
      {"e", {R"({"q":"e","selected":["yes"]})"}, false},
  };
  for (const Case& c : cases) {
    // The result is dereferenced without comparing it to end(), so a new case must name a question
    // that is on the page.
    const auto& q = *std::find_if(page.questions.begin(), page.questions.end(),
                                  [&](const auto& x) { return x.id == QString::fromLatin1(c.question); });
    EXPECT_EQ(AnswerRules::openFollowUps(q, mapOf(c.answers)).size(), c.open ? 1u : 0u)
        << c.question << " " << *c.answers.begin();
  }
  EXPECT_EQ(AnswerRules::conditionKeys(nullptr), std::set<QString>{});
  // Halves round away from zero, so 2.5 gives "3" and -2.5 gives "-3". An answer holding both a
  // number and a selection yields keys for both: 6.6 gives "7" next to "write_in".
  const InterviewAnswer half = answerOf(R"({"q":"n","number":2.5})");
  const InterviewAnswer negativeHalf = answerOf(R"({"q":"n","number":-2.5})");
  const InterviewAnswer chosen = answerOf(R"({"q":"n","selected":["write_in"],"number":6.6})");
  EXPECT_EQ(AnswerRules::conditionKeys(&half), std::set<QString>{"3"});
  EXPECT_EQ(AnswerRules::conditionKeys(&negativeHalf), std::set<QString>{"-3"});
  EXPECT_EQ(AnswerRules::conditionKeys(&chosen), (std::set<QString>{"7", "write_in"}));
}

TEST(AnswerRulesPage, CompletenessReviewDefaultsAndLiveAnswers) {
  // Mixes a review question (confirm.med, with a current value), a required yes/no whose follow-up
  // is also required, and an optional text, so one page exercises all three rules.
  const auto page = pageOf(
      R"({"id":"p","questions":[)"
      R"({"id":"confirm.med","type":"single","current":"aspirin","follow_ups":[{"when":"changed","question":{"id":"confirm.med.f","required":true}}]},)"
      R"({"id":"y","type":"yesno","required":true,"follow_ups":[{"when":"yes","question":{"id":"y.f","required":true}}]},)"
      R"({"id":"t","type":"text"}],)"
      R"("sections":[{"id":"confirm","questions":["confirm.med"]},{"id":"s","questions":["y","t"]}]})");
  struct Case {
    std::initializer_list<const char*> answers;
    std::optional<QString> incomplete;
    std::vector<QString> live;
  };
  // An open required follow-up without an answer is reported as its parent: yes without y.f gives
  // y, not y.f. Answering no closes y.f, so its stale text neither blocks the page nor survives.
  // Choosing "changed" without the follow-up makes confirm.med incomplete but keeps it live. Blank
  // text and answers to questions the page does not have are dropped. An unanswered confirm.med is
  // still live because it gets a default.
  const Case cases[] = {
      {{}, QString("y"), {"confirm.med"}},
      {{R"({"q":"y","selected":["yes"]})"}, QString("y"), {"confirm.med", "y"}},
      {{R"({"q":"y","selected":["no"]})", R"({"q":"y.f","text":"stale"})"}, std::nullopt, {"confirm.med", "y"}},
      {{R"({"q":"y","selected":["yes"]})", R"({"q":"y.f","text":"warfarin"})"},
       std::nullopt,
       {"confirm.med", "y", "y.f"}},
      {{R"({"q":"y","selected":["no"]})", R"({"q":"confirm.med","selected":["changed"]})"},
       QString("confirm.med"),
       {"confirm.med", "y"}},
      {{R"({"q":"y","selected":["no"]})", R"({"q":"t","text":"  "})", R"({"q":"other","text":"x"})"},
       std::nullopt,
       {"confirm.med", "y"}},
  };
  for (const Case& c : cases) {
    const AnswerMap answers = mapOf(c.answers);
    const auto first = AnswerRules::firstIncomplete(page, answers);
    EXPECT_EQ(first ? std::optional(first->id) : std::nullopt, c.incomplete);
    EXPECT_EQ(AnswerRules::pageComplete(page, answers), !c.incomplete);
    std::vector<QString> live;
    // The ids are compared in order. In the "changed" case y is put in first, yet confirm.med is
    // expected first, so the order of answering does not carry over.
    const AnswerMap kept = AnswerRules::liveAnswers(page, answers);
    for (const auto& [id, a] : kept.entries()) live.push_back(id);
    EXPECT_EQ(live, c.live);
  }
  // The default "same" goes into the returned map; the size check on the input shows that the
  // caller's map is left as it was.
  const AnswerMap given = mapOf({R"({"q":"y","selected":["no"]})"});
  const AnswerMap withDefault = AnswerRules::liveAnswers(page, given);
  ASSERT_NE(withDefault.find("confirm.med"), nullptr);
  EXPECT_EQ(withDefault.find("confirm.med")->selected, std::vector<QString>{"same"});
  EXPECT_EQ(given.size(), 1u);
  // With no review question the map comes back equal, even though y is not on this page: filling
  // in defaults does not filter answers, unlike liveAnswers.
  const auto plain = pageOf(R"({"id":"p","questions":[{"id":"a"}]})");
  EXPECT_EQ(AnswerRules::withReviewDefaults(plain, given), given);
  EXPECT_EQ(idsIn(AnswerRules::reviewRows(page)), std::vector<QString>{"confirm.med"});
  EXPECT_FALSE(AnswerRules::isReviewOnly(page));
  EXPECT_TRUE(AnswerRules::isReviewOnly(pageOf(R"({"id":"confirm","questions":[{"id":"confirm.a"}]})")));
}

TEST(AnswerRulesLimits, TextLimitsCountUntrimmedAndClosedFollowUpsDoNotCount) {
  struct Case {
    const char* question;
    int length;
    bool fits;
  };
  // The limit is inclusive: 200 of 200 fits and 201 does not. Text without max_length gets 1500. A
  // single choice ignores its max_length of 10 and is held to 1500 as well.
  const Case cases[] = {
      {R"({"id":"q","type":"text","max_length":200})", 200, true},
      {R"({"id":"q","type":"text","max_length":200})", 201, false},
      {R"({"id":"q","type":"text"})", 1500, true},
      {R"({"id":"q","type":"text"})", 1501, false},
      {R"({"id":"q","type":"single","max_length":10})", 1500, true},
      {R"({"id":"q","type":"single","max_length":10})", 1501, false},
  };
  for (const Case& c : cases) {
    const auto q = InterviewQuestion::fromJson(Json::parse(c.question));
    const InterviewAnswer a{.q = "q", .text = QString(c.length, u'a')};
    EXPECT_EQ(AnswerRules::answerFits(q, &a), c.fits) << c.question << " " << c.length;
  }
  const auto q = InterviewQuestion::fromJson(Json::parse(R"({"id":"q","type":"text"})"));
  // 1499 letters and two spaces make 1501, one over the limit; counted after trimming, the text
  // would fit.
  const InterviewAnswer padded{.q = "q", .text = QString(1499, u'a') + QStringLiteral("  ")};
  EXPECT_FALSE(AnswerRules::answerFits(q, &padded));
  EXPECT_TRUE(AnswerRules::answerFits(q, nullptr));

  // "too long" has 8 characters against a limit of 3, so the result depends solely on whether y's
  // answer opens the follow-up.
  const auto page = pageOf(
      R"({"id":"p","questions":[{"id":"y","type":"yesno","follow_ups":[{"when":"yes","question":{"id":"y.f","type":"text","max_length":3}}]}]})");
  EXPECT_TRUE(
      AnswerRules::pageFits(page, mapOf({R"({"q":"y","selected":["no"]})", R"({"q":"y.f","text":"too long"})"})));
  EXPECT_FALSE(
      AnswerRules::pageFits(page, mapOf({R"({"q":"y","selected":["yes"]})", R"({"q":"y.f","text":"too long"})"})));
}

TEST(AnswerRulesChoices, ToggleMultiAndWriteIn) {
  const auto q = InterviewQuestion::fromJson(
      Json::parse(R"({"id":"cond","type":"multi","options":[{"id":"a"},{"id":"b"},{"id":"none","exclusive":true}]})"));
  struct Case {
    std::vector<QString> selected;
    const char* tap;
    std::vector<QString> after;
  };
  // Tapping an exclusive option clears the rest, and tapping an ordinary one clears the exclusive.
  // Tapping a selected id removes just its first occurrence, so a, b, a becomes b, a. An id that
  // is not among the options, such as zz, is added and removed like the others.
  const Case cases[] = {
      {{"a", "b"}, "none", {"none"}},     {{"none"}, "a", {"a"}},     {{"a"}, "a", {}},
      {{"a", "b", "a"}, "a", {"b", "a"}}, {{"a"}, "zz", {"a", "zz"}}, {{"a", "zz"}, "zz", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswerRules::toggleMulti(q, c.selected, c.tap), c.after) << c.tap;
  // A multi question takes a write-in; a single whose id starts with "confirm." and a yes/no do
  // not.
  EXPECT_TRUE(AnswerRules::offersWriteIn(q));
  EXPECT_FALSE(
      AnswerRules::offersWriteIn(InterviewQuestion::fromJson(Json::parse(R"({"id":"confirm.x","type":"single"})"))));
  EXPECT_FALSE(AnswerRules::offersWriteIn(InterviewQuestion::fromJson(Json::parse(R"({"id":"x","type":"yesno"})"))));
  EXPECT_TRUE(AnswerRules::questionSatisfied(InterviewQuestion{.id = "x"}, nullptr));
  EXPECT_FALSE(AnswerRules::questionSatisfied(InterviewQuestion{.id = "x", .required = true}, nullptr));
}

}  // namespace
}  // namespace qiv
