/*
 * Checks how erased interview answers are taken out of stored JSON and how erasures are read back
 * from events. Scrubbing relies on one rule for which answer ids fall under a question; the event
 * tests cover the erasure of a single item and of a whole interview. Payloads are written as JSON
 * text and parsed on both sides, so spacing does not affect the comparison.
 */
#include "domain/interview/interview_tombstones.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The payload kind decides which fields may change: the same "answer" object is removed from a
// correction but kept under "answers". Shapes that do not fit, such as a text where the list
// belongs, come back unchanged.
TEST(InterviewTombstonesScrub, TakesOutTheQuestionAndItsFollowUpsOnly) {
  struct Case {
    const char* kind;
    const char* question;
    const char* payload;
    const char* scrubbed;
  };
  // Erasing "q.1" takes "q.1" and "q.1.a" but keeps the parent "q" and "q.10", so a longer id must
  // continue with a dot. An empty question erases nothing. A correction keeps its own "q" and
  // loses only the answer. Erased read-back boxes become empty text and a missing box is not
  // added; the question "readback" removes the correction from each line and leaves the line's
  // text.
  const Case cases[] = {
      // "q.1" is a follow-up of "q"; "q1" and "qq" merely begin alike.
      {"answers", "q", R"({"round":1,"answers":[{"q":"q","yes":true},{"q":"q.1","text":"x"},{"q":"q1"},{"q":"qq"}]})",
       R"({"round":1,"answers":[{"q":"q1"},{"q":"qq"}]})"},
      {"answers", "q.1", R"({"answers":[{"q":"q"},{"q":"q.1"},{"q":"q.1.a"},{"q":"q.10"}]})",
       R"({"answers":[{"q":"q"},{"q":"q.10"}]})"},
      // Elements that are no answer object, or whose "q" is no text, stay in order.
      {"answers", "q", R"({"answers":[1,{"q":5},"q",{"q":"q"}]})", R"({"answers":[1,{"q":5},"q"]})"},
      {"answers", "", R"({"answers":[{"q":"q"}]})", R"({"answers":[{"q":"q"}]})"},
      {"answers", "q", R"({"answers":"q"})", R"({"answers":"q"})"},
      // A correction loses its answer when its question is the one erased.
      {"correction", "q", R"({"q":"q.2","answer":{"q":"q.2","text":"x"},"answers":[{"q":"q"}]})",
       R"({"q":"q.2","answers":[]})"},
      {"correction", "q", R"({"q":"p","answer":{"q":"p"}})", R"({"q":"p","answer":{"q":"p"}})"},
      {"answers", "q", R"({"q":"q","answer":{"q":"q"}})", R"({"q":"q","answer":{"q":"q"}})"},
      // The read-back's own boxes.
      {"readback", "extra", R"({"extra":"also my knee","add":"more","lines":[{"text":"a","correction":"b"}]})",
       R"({"extra":"","add":"more","lines":[{"text":"a","correction":"b"}]})"},
      {"readback", "add", R"({"extra":"e","add":"more"})", R"({"extra":"e","add":""})"},
      {"readback", "readback", R"({"lines":[{"text":"a","correction":"b"},{"text":"c"},"d"],"extra":"e"})",
       R"({"lines":[{"text":"a"},{"text":"c"},"d"],"extra":"e"})"},
      {"readback", "extra", R"({"add":"more"})", R"({"add":"more"})"},
      {"answers", "extra", R"({"extra":"e"})", R"({"extra":"e"})"},
  };
  for (const Case& c : cases) {
    const Json payload = Json::parse(c.payload);
    EXPECT_EQ(scrubAnswerPayload(c.kind, payload, c.question), Json::parse(c.scrubbed))
        << c.kind << " " << c.question << " " << c.payload;
  }
}

// The answer's id comes first, the question second, and the relation runs one way: "q.a.b" belongs
// to "q", but "q" does not belong to "q.a". An empty question owns nothing, not even an empty id,
// and the number 1 is not the text "1".
TEST(InterviewTombstonesScrub, AnswerBelongsToItsQuestion) {
  EXPECT_TRUE(answerBelongsTo("q", "q"));
  EXPECT_TRUE(answerBelongsTo("q.a.b", "q"));
  EXPECT_FALSE(answerBelongsTo("q.", "q.."));
  EXPECT_FALSE(answerBelongsTo("q", ""));
  EXPECT_FALSE(answerBelongsTo("", ""));
  EXPECT_FALSE(answerBelongsTo(Json(1), "1"));
  EXPECT_FALSE(answerBelongsTo("qa", "q"));
  EXPECT_FALSE(answerBelongsTo("q", "q.a"));
}

TEST(InterviewTombstonesEvents, AnItemTombstoneNamesItsItemTurnAndQuestion) {
  struct Case {
    const char* kind;
    const char* payload;
    std::optional<ItemTombstone> expected;
  };
  // The item is required and must not be empty. Turn and question are optional: absent, empty or
  // of the wrong type, they become nullopt without rejecting the event. Both the turn kind and the
  // event name must match, and a payload that is a list gives no result instead of an error.
  const Case cases[] = {
      {"event", R"({"event":"item_tombstone","item":"i1:med","turn":"t1","question":"q"})",
       ItemTombstone{"i1:med", QString("t1"), QString("q")}},
      {"event", R"({"event":"item_tombstone","item":"i1:med"})", ItemTombstone{"i1:med", std::nullopt, std::nullopt}},
      {"event", R"({"event":"item_tombstone","item":"i1:med","turn":"","question":7})",
       ItemTombstone{"i1:med", std::nullopt, std::nullopt}},
      {"event", R"({"event":"item_tombstone","item":""})", std::nullopt},
      {"event", R"({"event":"item_tombstone"})", std::nullopt},
      {"event", R"({"event":"tombstone","item":"i1:med"})", std::nullopt},
      {"answers", R"({"event":"item_tombstone","item":"i1:med"})", std::nullopt},
      {"xyz", R"({"event":"item_tombstone","item":"i1:med"})", std::nullopt},
      {"event", R"([1])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(itemTombstoneOf(c.kind, Json::parse(c.payload)), c.expected) << c.payload;
}

TEST(InterviewTombstonesEvents, AnErasureIsDatedByItsFirstTombstoneEvent) {
  // Later than every turn below, so a result dated by the fallback cannot be mistaken for one
  // dated by an event.
  const DateTime changed = DateTime::utc(2024, 5, 3, 8, 0, 0);
  const DateTime first = DateTime::utc(2024, 5, 2, 8, 0, 0);
  Interview interview;
  interview.updatedAt = changed;
  auto turn = [](TurnKind kind, const char* payload, DateTime at) {
    return InterviewTurn{.kind = kind, .payload = Json::parse(payload), .createdAt = at};
  };
  // The first two turns are older than the expected date but must not supply it: one is of kind
  // answers, the other erases only an item.
  const std::vector<InterviewTurn> turns = {
      turn(TurnKind::answers, R"({"event":"tombstone"})", DateTime::utc(2024, 5, 1, 8, 0, 0)),
      turn(TurnKind::event, R"({"event":"item_tombstone","item":"x"})", DateTime::utc(2024, 5, 1, 9, 0, 0)),
      turn(TurnKind::event, R"({"event":"tombstone"})", first),
      turn(TurnKind::event, R"({"event":"tombstone"})", DateTime::utc(2024, 5, 2, 9, 0, 0)),
  };
  // The flag decides whether the interview counts as erased; tombstone events alone are not
  // enough.
  EXPECT_EQ(tombstoneOf(interview, turns), std::nullopt);  // not flagged
  interview.flags = {"late", "tombstone"};
  EXPECT_EQ(tombstoneOf(interview, turns), TombstoneInfo{first});
  // Flagged but without a matching event, the interview is dated by updatedAt. An empty turn list
  // behaves the same.
  EXPECT_EQ(tombstoneOf(interview, {turns[0], turns[1]}), TombstoneInfo{changed});
  EXPECT_EQ(tombstoneOf(interview, {}), TombstoneInfo{changed});
}

}  // namespace
}  // namespace qiv
