/*
 * Walks BaseFormSession through submit, back and replay on a small two-page catalog. A submit
 * stores the answers that belong to the current page and runs the trap rules over their words; the
 * tier found decides whether the walk goes on, trades the remaining pages for one urgent page, or
 * stops. Replay feeds recorded turns through the same walk and must end in the same state. A
 * session keeps state between calls, so the order of calls within a test matters.
 */
#include "domain/interview/base_form_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

InterviewCatalog sessionCatalog() {
  InterviewCatalog c;
  c.baseForm = Json::parse(R"({"id":"base_form","pages":[
    {"id":"complaint","block":"problem","questions":[{"id":"c","attr":"complaint.main","type":"text"},
                                                     {"id":"phone","attr":"contact.phone","type":"text"}]},
    {"id":"closing","block":"closing","questions":[{"id":"end","attr":"free","type":"text"}]}]})");
  // q.swelling has class every and sits on the base page, while q.anticoag is planned there only
  // for invasive work. Both attrs are in urgentSet, so q.anticoag first appears once the form
  // turns urgent.
  c.safetyCore = Json::parse(R"({"id":"safety_core","questions":[
    {"id":"q.swelling","attr":"features.swelling","type":"text","classes":["every"]},
    {"id":"q.anticoag","attr":"med.anticoagulant","type":"text","classes":["invasive"]}],
    "urgentSet":["features.swelling","med.anticoagulant"]})");
  // The bleed rule carries no first aid, so for an answer that hits both emergency rules the
  // advice has to come from air.
  c.trapRules = UrgencyTraps::trapRulesOf(Json::parse(R"({"rules":[
    {"id":"ache","tier":"today","en":["ache"]},
    {"id":"bleed","tier":"emergency","en":["bleeding"]},
    {"id":"air","tier":"emergency","en":["can't breathe"],"firstAid":"Call 115"}]})"));
  // Skips by attr, not by question id: words typed under phone are not searched for traps.
  c.skipAttrs = {"contact.phone"};
  return c;
}

BaseFormInputs sessionInputs(bool withAssistant = false) {
  BaseFormInputs in;
  in.fa = false;
  in.withAssistant = withAssistant;
  return in;
}

// Keys the answers by question id and repeats the id inside the answer. Ids are not checked here;
// the session drops those that are not on its page.
AnswerMap said(std::initializer_list<std::pair<const char*, const char*>> answers) {
  AnswerMap m;
  for (const auto& [q, text] : answers) m.put(q, InterviewAnswer{.q = q, .text = QString(text)});
  return m;
}

std::vector<QString> pageIds(const BaseFormSession& s) {
  std::vector<QString> out;
  for (const auto& p : s.pages()) out.push_back(p.id);
  return out;
}

TEST(BaseFormSessionWalk, PageByPageToTheEnd) {
  BaseFormSession s(sessionCatalog(), sessionInputs());
  EXPECT_EQ(pageIds(s), (std::vector<QString>{"base", "closing"}));
  auto first = s.submit(said({{"c", "a chipped tooth"}, {"nope", "ignored"}}));
  EXPECT_EQ(first.step, BaseStep::page);
  // Only c is kept, since no question on the page is called nope.
  EXPECT_EQ(first.answers.size(), 1u);
  EXPECT_EQ(first.raisedTo, std::nullopt);
  ASSERT_TRUE(s.current());
  EXPECT_EQ(s.current()->id, u"closing");
  // Passing the base page finishes medical as well as problem, though no catalog page here has the
  // medical block.
  EXPECT_EQ(s.finishedBlocks(), (std::vector<PageBlock>{PageBlock::problem, PageBlock::medical}));

  // Back keeps the answers; submitting again without one drops it.
  s.back();
  EXPECT_EQ(s.current()->id, u"base");
  EXPECT_EQ(s.answersOn(s.pages()[0]).size(), 1u);
  EXPECT_EQ(s.submit(said({{"q.swelling", "none"}})).step, BaseStep::page);
  EXPECT_EQ(s.answers().find("c"), nullptr);
  EXPECT_EQ(s.current()->id, u"closing");

  EXPECT_EQ(s.submit(said({{"end", "thanks"}})).step, BaseStep::done);
  EXPECT_EQ(s.current(), nullptr);
  EXPECT_EQ(s.finishedBlocks(), (std::vector<PageBlock>{PageBlock::problem, PageBlock::medical, PageBlock::closing}));
  // Once the form is done a submit stores nothing: the reply is done again and end keeps its first
  // text.
  const auto again = s.submit(said({{"end", "more"}}));
  EXPECT_EQ(again.step, BaseStep::done);
  EXPECT_EQ(again.answers.size(), 0u);
  EXPECT_EQ(s.answers().find("end")->text, QString("thanks"));

  BaseFormSession first_page(sessionCatalog(), sessionInputs());
  // There is no page before the first, so back leaves the index at 0.
  first_page.back();
  EXPECT_EQ(first_page.index(), 0u);
  BaseFormSession assisted(sessionCatalog(), sessionInputs(true));
  // With an assistant there is no closing page, so one submit ends the form.
  EXPECT_EQ(assisted.submit(said({{"c", "x"}})).step, BaseStep::done);
}

TEST(BaseFormSessionUrgency, TodaySwitchesOnceAndAnEmergencyStops) {
  struct Case {
    const char* name;
    AnswerMap base;
    BaseStep step;
    std::optional<UrgencyTier> raised;
    std::vector<QString> pages;
  };
  const Case cases[] = {
      {"an ache", said({{"c", "an ache since Monday"}}), BaseStep::page, UrgencyTier::today, {"base", "urgent"}},
      {"an ache with every urgent question answered",
       said({{"c", "ache"}, {"q.swelling", "no"}}),
       BaseStep::page,
       UrgencyTier::today,
       {"base", "urgent"}},  // the anticoagulant question is left
      {"words in a skipped answer",
       said({{"c", "fine"}, {"phone", "ache"}}),
       BaseStep::page,
       std::nullopt,
       {"base", "closing"}},
  };
  for (const Case& c : cases) {
    // A fresh session per case, because the switch to urgent happens only once in a session.
    BaseFormSession s(sessionCatalog(), sessionInputs());
    const auto out = s.submit(c.base);
    EXPECT_EQ(out.step, c.step) << c.name;
    EXPECT_EQ(out.raisedTo, c.raised) << c.name;
    EXPECT_EQ(pageIds(s), c.pages) << c.name;
  }
  BaseFormSession s(sessionCatalog(), sessionInputs());
  s.submit(said({{"c", "ache"}}));
  ASSERT_EQ(s.current()->id, u"urgent");
  std::vector<QString> urgent;
  for (const auto& q : s.current()->questions) urgent.push_back(q.id);
  // Both are asked because the base page was sent without a swelling answer.
  EXPECT_EQ(urgent, (std::vector<QString>{"q.swelling", "q.anticoag"}));
  // A second today hit changes no pages and raises nothing.
  const auto second = s.submit(said({{"q.swelling", "an ache there too"}}));
  // The tier is today already, so raisedTo stays empty even though ache matches again; urgent was
  // the last page, which ends the form.
  EXPECT_EQ(second.raisedTo, std::nullopt);
  EXPECT_EQ(second.step, BaseStep::done);
  EXPECT_EQ(pageIds(s), (std::vector<QString>{"base", "urgent"}));

  // Every urgent question answered on the base page: the rest goes, the form ends.
  InterviewCatalog oneUrgent = sessionCatalog();
  // Narrows the urgent set to one question that the base page itself can answer, so no urgent page
  // is left to add.
  oneUrgent.safetyCore["urgentSet"] = Json::array({"features.swelling"});
  BaseFormSession done(oneUrgent, sessionInputs());
  EXPECT_EQ(done.submit(said({{"c", "ache"}, {"q.swelling", "no"}})).step, BaseStep::done);
  EXPECT_EQ(pageIds(done), (std::vector<QString>{"base"}));

  BaseFormSession stop(sessionCatalog(), sessionInputs());
  const auto e = stop.submit(said({{"c", "bleeding, and I can't breathe"}}));
  EXPECT_EQ(e.step, BaseStep::emergency);
  EXPECT_EQ(e.raisedTo, UrgencyTier::emergency);
  // The text contains both "bleeding" and "can't breathe", one hit for each emergency rule.
  EXPECT_EQ(e.hits.size(), 2u);
  EXPECT_EQ(stop.firstAid(), QString("Call 115"));  // the first emergency hit that has one
  EXPECT_EQ(stop.current(), nullptr);
  // The stop is final: back does not reopen a page, and a later submit reports emergency again.
  stop.back();
  EXPECT_EQ(stop.current(), nullptr);
  EXPECT_EQ(stop.submit(said({{"end", "x"}})).step, BaseStep::emergency);
}

TEST(BaseFormSessionReplay, TheSameRunFromItsTurns) {
  // A turn pairs answers with the id of the page they were given on. The middle one names a page
  // that is not current, so it is passed over and the walk goes on with urgent.
  const std::vector<BaseTurn> turns = {{said({{"c", "ache"}}), "base"},
                                       {said({{"x", "y"}}), "gone"},
                                       {said({{"q.swelling", "no"}, {"q.anticoag", "warfarin"}}), "urgent"}};
  const BaseFormSession s = BaseFormSession::replay(sessionCatalog(), sessionInputs(), turns);
  EXPECT_EQ(pageIds(s), (std::vector<QString>{"base", "urgent"}));
  EXPECT_EQ(s.current(), nullptr);
  EXPECT_EQ(s.tier(), UrgencyTier::today);
  // Collects attrs rather than question ids; the x of the passed-over turn leaves no trace.
  EXPECT_EQ(s.answeredAttrs(), (std::set<QString>{"complaint.main", "features.swelling", "med.anticoagulant"}));

  // Cut off after its first turn, the replay ends with the urgent page open for the next submit.
  const BaseFormSession partial = BaseFormSession::replay(sessionCatalog(), sessionInputs(), {turns[0]});
  ASSERT_TRUE(partial.current());
  EXPECT_EQ(partial.current()->id, u"urgent");

  // The first turn ends in an emergency, so the closing turn after it is not applied.
  const BaseFormSession stopped = BaseFormSession::replay(
      sessionCatalog(), sessionInputs(), {{said({{"c", "can't breathe"}}), "base"}, {said({{"end", "x"}}), "closing"}});
  EXPECT_TRUE(stopped.stopped());
  EXPECT_EQ(stopped.answers().find("end"), nullptr);
}

}  // namespace
}  // namespace qiv
