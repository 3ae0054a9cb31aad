/*
 * Follows a patient's typed answers to an urgency tier: the text is normalized, cut into clauses
 * and matched against the rules of a JSON book, and the hits are reduced to their highest tier.
 * Denials and "unless" words act within one clause, so where the text is cut decides much of what
 * the matching cases expect. The last cases read urgency events back from interview turns, merge
 * them per tier and carry them through scalars.
 */
#include "domain/interview/urgency_traps.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The matching cases also expect "not", "don't" and "بدون" to deny, though this book lists none of
// them. Its past phrase ends up among the "unless" words of each parsed rule.
const char* kNegation = R"({"faAfter":["نه"],"enBefore":["no"],"past":["last month"]})";

std::vector<TrapRule> rulesOf(const char* rule) {
  return UrgencyTraps::trapRulesOf(
      Json::parse(std::string(R"({"negation":)") + kNegation + R"(,"rules":[)" + rule + "]}"));
}

TrapNegation negation() { return TrapNegation::fromJson(Json::parse(kNegation)); }

// A prefix such as "می" joins the word after it, whether a space or a zero-width non-joiner stood
// between, and stays alone when nothing follows. The apostrophe is kept, so "don't" remains one
// word, while a hyphen becomes a space.
TEST(UrgencyTrapsNormal, DigitsLettersPunctuationAndVerbPrefixes) {
  struct Case {
    const char* text;
    const char* normal;
  };
  const Case cases[] = {
      {"  Swelling!!  and   PAIN ", "swelling and pain"},
      {"۲ روز", "2 روز"},
      {"٣ days", "3 days"},
      {"نمی\u200Cدونم", "نمیدونم"},
      {"نمی دونم", "نمیدونم"},
      {"ني مي دونم", "نی میدونم"},  // Arabic yeh folded; only a whole prefix joins
      {"بی حس", "بیحس"},
      {"می", "می"},
      {"don't-know", "don't know"},
      {"...", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UrgencyTraps::normalizePatientText(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal)) << c.text;
}

// Both joined lists have commas and a closing "or" or "یا"; these turn into "|" and the items stay
// in one clause, within reach of an opening "no". A comma alone cuts the text, and "or" alone
// stays an ordinary word.
TEST(UrgencyTrapsClauses, EnumerationsJoinAndContrastsCut) {
  struct Case {
    const char* text;
    std::vector<QStringList> clauses;
  };
  const Case cases[] = {
      {"", {}},
      {"?!.", {}},
      {"no fever, chills, swelling or pain", {{"no", "fever", "|", "chills", "|", "swelling", "|", "pain"}}},
      {"fever, swelling", {{"fever"}, {"swelling"}}},
      {"swelling or pain", {{"swelling", "or", "pain"}}},
      {"no fever but swelling. Pain\nnow", {{"no", "fever"}, {"swelling"}, {"pain"}, {"now"}}},
      {"تب، لرز یا درد", {{"تب", "|", "لرز", "|", "درد"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(UrgencyTraps::clausesOf(QString::fromUtf8(c.text)), c.clauses) << c.text;
}

// A denial reaches over at most two words: "not very much swelling" is denied, but "not really
// very much swelling" has three words between and still hits. The same distance holds for a "no"
// that follows the phrase.
TEST(UrgencyTrapsMatch, PhrasesNegationsAndTheirReach) {
  struct Case {
    const char* rule;
    const char* text;
    std::optional<UrgencyTier> hit;  // the hit's effective tier, none for no hit
  };
  const char* swellingToday = R"({"id":"s","tier":"today","en":["swelling"]})";
  const char* swellingUrgent = R"({"id":"s","tier":"emergency","en":["swelling"]})";
  // The plus asks for both parts, which may stand in different clauses; denying one of them
  // removes the hit.
  const char* both = R"({"id":"sf","tier":"emergency","en":["swelling+fever"]})";
  const char* pain = R"({"id":"p","tier":"today","fa":["درد"]})";
  // An "unless" phrase calls the hit off from either side, but not from another clause.
  const char* breathing = R"({"id":"b","tier":"today","en":["trouble breathing"],"unless":["last year"]})";
  const char* dontKnow = R"({"id":"k","tier":"today","fa":["نمی دونم"],"en":["2 days"]})";
  const Case cases[] = {
      {swellingToday, "", std::nullopt},
      {swellingToday, "!!!", std::nullopt},
      {swellingToday, "I have swelling", UrgencyTier::today},
      {swellingToday, "SWELLING", UrgencyTier::today},
      {swellingToday, "I don't have swelling", std::nullopt},
      {swellingToday, "not very much swelling", std::nullopt},
      {swellingToday, "not really very much swelling", UrgencyTier::today},
      {swellingToday, "no fever but swelling", UrgencyTier::today},
      {swellingToday, "no fever, chills, swelling or pain", std::nullopt},
      {swellingToday, "no fever, swelling", UrgencyTier::today},
      {swellingToday, "swelling no", std::nullopt},                    // "no" after it, within three words
      {swellingToday, "swelling is all gone no", UrgencyTier::today},  // three words between
      // A denied single emergency phrase still calls for today; a denied part of two does not.
      {swellingUrgent, "I don't have swelling", UrgencyTier::today},
      {swellingUrgent, "swelling", UrgencyTier::emergency},
      {both, "no swelling\nfever", std::nullopt},
      {both, "swelling\nI have a fever too", UrgencyTier::emergency},
      {both, "swelling", std::nullopt},
      // Persian: an affirmative word ends the forward look; negations after it count.
      {pain, "درد دارم نه", UrgencyTier::today},
      {pain, "درد ندارم", std::nullopt},
      {pain, "درد نه", std::nullopt},
      {pain, "بدون درد", std::nullopt},
      {pain, "دردِ", UrgencyTier::today},  // the diacritic folds away
      {breathing, "trouble breathing", UrgencyTier::today},
      {breathing, "trouble breathing last year", std::nullopt},
      {breathing, "last year, trouble breathing", UrgencyTier::today},  // another clause
      {breathing, "last year trouble breathing", std::nullopt},
      {breathing, "had trouble breathing last month", std::nullopt},  // the book's past phrase
      {dontKnow, "نمی\u200Cدونم", UrgencyTier::today},
      {dontKnow, "نمیدونم", UrgencyTier::today},
      {dontKnow, "for ۲ days", UrgencyTier::today},
  };
  for (const Case& c : cases) {
    const auto hits = UrgencyTraps::matchTraps(QString::fromUtf8(c.text), rulesOf(c.rule), negation());
    ASSERT_LE(hits.size(), 1u) << c.text;
    EXPECT_EQ(hits.empty() ? std::nullopt : std::optional(hits[0].effectiveTier()), c.hit) << c.rule << " / " << c.text;
  }
}

TEST(UrgencyTrapsMatch, OneHitPerRuleInRuleOrderAndTheHighestTier) {
  const auto rules = rulesOf(R"({"id":"a","tier":"today","en":["pain","ache"]},)"
                             R"({"id":7,"tier":"emergency","en":["swelling"],"firstAid":"Cold pack"},)"
                             R"({"tier":"odd","en":["pain"]})");
  // An odd rule is kept, not refused: the number 7 becomes the id "7", a missing id becomes
  // "null", and an unknown tier name becomes none.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[1].id, u"7");
  EXPECT_EQ(rules[2].id, u"null");
  EXPECT_EQ(rules[2].tier, UrgencyTier::none);
  const auto hits = UrgencyTraps::matchTraps("pain and ache, no swelling", rules, negation());
  // Rule "a" finds both "pain" and "ache" yet gives one hit, and the rule of tier none hits as
  // well.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].rule.id, u"a");
  EXPECT_EQ(hits[1].tier, UrgencyTier::today);  // denied, lowered
  EXPECT_EQ(hits[1].rule.firstAid, QString("Cold pack"));
  EXPECT_EQ(UrgencyTraps::tierOf(hits), UrgencyTier::today);
  EXPECT_EQ(UrgencyTraps::tierOf(UrgencyTraps::matchTraps("swelling", rules, negation())), UrgencyTier::emergency);
  EXPECT_EQ(UrgencyTraps::tierOf({}), UrgencyTier::none);
}

TEST(UrgencyTrapsBook, WhatTheBookMayHoldAndWhatItMayNot) {
  const auto rules =
      rulesOf(R"({"id":"x","tier":"today","fa":["+","ورم+ تب "],"en":["!!",5],"unless":["", "As Before"]})");
  ASSERT_EQ(rules.size(), 1u);
  // Phrases that normalize to nothing, "+" and "!!", are dropped. Persian phrases come before
  // English ones, and the number 5 is read as text.
  EXPECT_EQ(rules[0].phrases, (std::vector<QStringList>{{"ورم", "تب"}, {"5"}}));
  EXPECT_EQ(rules[0].unless, (TrapWords{{"as", "before"}, {"last", "month"}}));
  EXPECT_EQ(rules[0].firstAid, std::nullopt);
  // A wrong shape throws, so a broken book cannot quietly lose a rule. Even a tier must be text,
  // though its wording may be unknown.
  const char* wrong[] = {
      R"({"rules":{}})",
      R"({"rules":[1]})",
      R"({"rules":[{"tier":1}]})",
      R"({"rules":[{"en":"pain"}]})",
      R"({"rules":[{"firstAid":true}]})",
      R"({"negation":[]})",
      R"({"negation":{"past":"x"}})",
  };
  for (const char* book : wrong) EXPECT_THROW(UrgencyTraps::trapRulesOf(Json::parse(book)), JsonShapeError) << book;
  EXPECT_THROW(TrapNegation::fromJson(Json::parse(R"({"faAfter":"نه"})")), JsonShapeError);
  // Null is not a wrong shape: it reads as an empty negation, just as a book without rules gives
  // no rules.
  EXPECT_EQ(TrapNegation::fromJson(Json()), TrapNegation{});
  EXPECT_TRUE(UrgencyTraps::trapRulesOf(Json::object()).empty());
}

TEST(UrgencyTrapsText, EveryAnswerALineButTheSkippedOnes) {
  const std::vector<TrapAnswer> answers = {{QString("complaint.main"), QString("swelling")},
                                           {QString("contact.phone"), QString("no swelling")},
                                           {std::nullopt, QString("fever")},
                                           {QString("x"), std::nullopt}};
  // An answer without an id is kept, and one without text adds no line. The line break after each
  // answer also cuts clauses, so a denial in one answer does not reach into the next.
  EXPECT_EQ(UrgencyTraps::trapText(answers, {"contact.phone"}), u"swelling\nfever\n");
}

InterviewTurn urgencyTurn(qint64 seq, const char* payload) {
  return InterviewTurn{.seq = seq, .kind = TurnKind::event, .payload = Json::parse(payload)};
}

TEST(UrgencyReasons, ReadFromEventsMergedPerTierAndCarriedAsScalars) {
  // The turns stand out of order and the reasons come back by seq, so index 0 is seq 1 and index 2
  // is seq 3. Seq 4 is another event and seq 5 another kind of turn; neither gives a reason.
  const std::vector<InterviewTurn> turns = {
      urgencyTurn(3,
                  R"({"event":"urgency","by":"model","tier":"emergency","why":"  spreading swelling ","rules":["z"]})"),
      urgencyTurn(1, R"({"event":"urgency","tier":"today","rules":["b"," a ","b","",7],"round":0})"),
      urgencyTurn(2, R"({"event":"urgency","tier":"today","rules":["a","c"]})"),
      urgencyTurn(4, R"({"event":"ai_start","tier":"emergency"})"),
      InterviewTurn{.seq = 5, .kind = TurnKind::answers, .payload = Json::parse(R"({"event":"urgency"})")},
  };
  const auto reasons = UrgencyTraps::urgencyReasons(turns);
  ASSERT_EQ(reasons.size(), 3u);
  EXPECT_EQ(reasons[0], (UrgencyReason{UrgencyTier::today, {"b", "a", "7"}, false, ""}));
  // A reason from the model keeps its trimmed "why" but drops the rule ids that came with the
  // event.
  EXPECT_EQ(reasons[2], (UrgencyReason{UrgencyTier::emergency, {}, true, "spreading swelling"}));
  // Seq 1 and seq 2 share a tier and merge: "a" is already there, so "c" alone is added, at the
  // end.
  EXPECT_EQ(UrgencyReason::at(reasons, UrgencyTier::today),
            (UrgencyReason{UrgencyTier::today, {"b", "a", "7", "c"}, false, ""}));
  EXPECT_EQ(UrgencyReason::at(reasons, UrgencyTier::none), std::nullopt);
  EXPECT_EQ(UrgencyReason::at({reasons[0]}, UrgencyTier::emergency), std::nullopt);
  EXPECT_THROW(UrgencyReason::fromEvent(Json::parse(R"({"tier":2})")), JsonShapeError);
  EXPECT_THROW(UrgencyReason::fromEvent(Json::parse(R"({"rules":"a"})")), JsonShapeError);

  EXPECT_EQ(UrgencyReason::fromScalars(Json::parse(R"({"rules":"a, b,,"})"), UrgencyTier::today),
            (UrgencyReason{UrgencyTier::today, {"a", "b"}, false, ""}));
  // Without rules or the assistant flag there is no reason at all; the flag alone is enough for
  // one.
  EXPECT_EQ(UrgencyReason::fromScalars(Json::object(), UrgencyTier::today), std::nullopt);
  EXPECT_EQ(UrgencyReason::fromScalars(Json::parse(R"({"assistant":true})"), UrgencyTier::emergency),
            (UrgencyReason{UrgencyTier::emergency, {}, true, ""}));
  const UrgencyReason merged = *UrgencyReason::at(reasons, UrgencyTier::today);
  EXPECT_EQ(UrgencyReason::fromScalars(merged.scalars(), UrgencyTier::today), merged);
}

}  // namespace
}  // namespace qiv
