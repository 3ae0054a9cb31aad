/*
 * Checks how a list of interview turns is read back: which turns count as something the assistant
 * showed, whether it was started and actually ran, and which answers to its pages stand in the
 * end. Turns are built from a kind, a JSON payload and a sequence number, then passed as plain
 * vectors. The last test joins pages, answers and corrections, where sequence order and the page
 * id decide which entry wins.
 */
#include "domain/interview/assistant_turn_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Leaving seq out gives 0 to every turn built that way. The started cases rely on this, so there
// just the position in the vector tells earlier from later.
InterviewTurn turnOf(TurnKind kind, const char* payload, qint64 seq = 0) {
  return InterviewTurn{.id = QString::number(seq), .seq = seq, .kind = kind, .payload = Json::parse(payload)};
}

const InterviewTurn aiStart = turnOf(TurnKind::event, R"({"event":"ai_start"})");
const InterviewTurn formOnly = turnOf(TurnKind::event, R"({"event":"consent","form_only":true})");
const InterviewTurn assistantPage = turnOf(TurnKind::page, R"({"round":1,"id":"r1"})");

TEST(AssistantTurnRulesShown, WhatTheAssistantShowed) {
  struct Case {
    TurnKind kind;
    const char* payload;
    bool shown;
  };
  // A page counts when its round is a number above zero, so 0.5 passes while 0, a missing round
  // and the string "2" do not. The origin "own" rules a page out even with round 1. A readback
  // counts without a phase, but not once its phase is "answered".
  const Case cases[] = {
      {TurnKind::fallbackPage, "{}", true},
      {TurnKind::page, R"({"round":1})", true},
      {TurnKind::page, R"({"round":0.5,"origin":"engine"})", true},
      {TurnKind::page, R"({"round":0})", false},
      {TurnKind::page, R"({})", false},  // the base form's page
      {TurnKind::page, R"({"round":"2"})", false},
      {TurnKind::page, R"({"round":1,"origin":"own"})", false},
      {TurnKind::readback, R"({"phase":"shown"})", true},
      {TurnKind::readback, R"({})", true},
      {TurnKind::readback, R"({"phase":"answered"})", false},
      {TurnKind::answers, R"({"round":1})", false},
      {TurnKind::event, R"({"event":"ai_start"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AssistantTurnRules::aiShown(turnOf(c.kind, c.payload)), c.shown) << c.payload;
}

TEST(AssistantTurnRulesStarted, AFormOnlyChoiceCountsOnlyBeforeTheAssistantShowedAnything) {
  struct Case {
    const char* name;
    std::vector<InterviewTurn> turns;
    bool started;
    bool ran;
  };
  const InterviewTurn formOnlyText = turnOf(TurnKind::event, R"({"event":"consent","form_only":"true"})");
  const InterviewTurn ownPage = turnOf(TurnKind::page, R"({"round":1,"origin":"own"})");
  // The two results differ for a start followed by its own page alone: started, but nothing the
  // assistant showed, so it did not run. A page without a start gives false for both. Once an
  // assistant page is present, a later form-only consent no longer undoes the start, even when
  // that page came before ai_start.
  const Case cases[] = {
      {"nothing", {}, false, false},
      {"started, then the form only", {aiStart, formOnly}, false, false},
      {"started, a page, then the form only", {aiStart, assistantPage, formOnly}, true, true},
      {"started, its own opening page only", {aiStart, ownPage}, true, false},
      {"started, the form only, started again", {aiStart, formOnly, aiStart, assistantPage}, true, true},
      {"a form-only consent that is not exactly true", {aiStart, formOnlyText}, true, false},
      {"an assistant page never started", {assistantPage}, false, false},
      {"shown before the start", {assistantPage, aiStart, formOnly}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AssistantTurnRules::aiStarted(c.turns), c.started) << c.name;
    EXPECT_EQ(AssistantTurnRules::assistantRan(c.turns), c.ran) << c.name;
  }
}

// Flattens each answer to "id=text", so one vector comparison covers ids, texts and order. A
// missing text shows as nothing after the equals sign.
std::vector<QString> answered(const std::vector<AssistantAnswer>& answers) {
  std::vector<QString> out;
  for (const auto& a : answers) out.push_back(a.answer.q + u'=' + a.answer.text.value_or(QString()));
  return out;
}

TEST(AssistantTurnRulesAnswers, TheLastAnswersOfAPageWinAndCorrectionsApplyInPlace) {
  // Page A carries a nested follow-up, and the later page with the same id has a different
  // question, z. If that later page won, a1 and a2 would be unknown and their answers lost.
  const char* pageA =
      R"({"round":1,"id":"A","questions":[{"id":"a1","type":"text"},)"
      R"({"id":"a2","type":"text","follow_ups":[{"when":"x","question":{"id":"a2.f","type":"text"}}]}]})";
  const char* pageB = R"({"round":2,"id":"B","questions":[{"id":"b1","type":"text"}]})";
  const char* pageAAgain = R"({"round":3,"id":"A","questions":[{"id":"z","type":"text"}]})";
  // Within page A's answers, zz is not on the page, the second a1 entry is empty and does not
  // replace "one", and 7 is not an object; all three are passed over. The last two corrections
  // change nothing either: "nope" has no answer to correct, and a1's replacement is a string where
  // an object is needed.
  const std::vector<InterviewTurn> turns = {
      // Out of order on purpose: the rules sort by seq.
      turnOf(TurnKind::answers, R"({"round":2,"page":"B","answers":[{"q":"b1","text":"late"}]})", 6),
      turnOf(TurnKind::page, pageA, 1),
      turnOf(TurnKind::page, pageAAgain, 2),  // the first page of an id wins
      turnOf(TurnKind::answers,
             R"({"round":1,"page":"A","answers":[{"q":"a1","text":"one"},{"q":"a2","text":"two"},)"
             R"({"q":"a2.f","text":"f"},{"q":"zz","text":"stranger"},{"q":"a1"},7]})",
             3),
      turnOf(TurnKind::page, pageB, 4),
      turnOf(TurnKind::answers, R"({"round":2,"page":"B","answers":[{"q":"b1","text":"early"}]})", 5),
      // The base form's answers (no round) and an unknown page count for nothing.
      turnOf(TurnKind::answers, R"({"page":"A","answers":[{"q":"a1","text":"base"}]})", 7),
      turnOf(TurnKind::answers, R"({"round":9,"page":"Q","answers":[{"q":"a1","text":"q"}]})", 8),
      turnOf(TurnKind::correction, R"({"q":"a2","answer":{"q":"a2","text":"two, corrected"}})", 9),
      turnOf(TurnKind::correction, R"({"q":"nope","answer":{"q":"nope","text":"x"}})", 10),
      turnOf(TurnKind::correction, R"({"q":"a1","answer":"x"})", 11),
  };
  // Page B's later answers turn replaces its first; the correction keeps a2's place.
  EXPECT_EQ(answered(AssistantTurnRules::assistantAnswersOf(turns)),
            (std::vector<QString>{"a1=one", "a2=two, corrected", "a2.f=f", "b1=late"}));
  // The follow-up's own question is found inside its parent. The answer is kept although no answer
  // selects "x", the key that would open it.
  const auto answers = AssistantTurnRules::assistantAnswersOf(turns);
  EXPECT_EQ(answers[2].question.id, u"a2.f");

  // A second answers turn of page A takes all of A's answers to the end.
  auto again = turns;
  // The new turn replaces page A's whole set, so a2 and a2.f disappear because it leaves them out,
  // and the earlier correction of a2 has nothing left to act on.
  again.push_back(turnOf(TurnKind::answers, R"({"round":1,"page":"A","answers":[{"q":"a1","text":"uno"}]})", 12));
  EXPECT_EQ(answered(AssistantTurnRules::assistantAnswersOf(again)), (std::vector<QString>{"b1=late", "a1=uno"}));
}

}  // namespace
}  // namespace qiv
