/*
 * Feeds hand-written turns to qaTranscript and checks the pages, events and read-backs it returns.
 * Turns are placed by sequence number and then by creation time, whatever their order in the
 * vector. A page opens an entry, and later answers and corrections are attached to the page that
 * holds their question, so a page has to come before them. The checks pick entries by position,
 * which makes the order of the list part of what is tested.
 */
#include "domain/interview/qa_transcript.h"

#include "domain/interview/interview_records.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The minute counts from 09:00 UTC and matters only where two turns share a sequence number.
InterviewTurn qaTurn(qint64 seq, TurnKind kind, const char* payload, int minute = 0) {
  InterviewTurn t;
  t.seq = seq;
  t.kind = kind;
  t.payload = Json::parse(payload);
  t.createdAt = DateTime::utc(2025, 3, 1, 9, minute);
  return t;
}

// q1a exists only as a follow-up inside q1, so finding its page means looking below the top-level
// questions. The page names neither origin nor round and is still given the origin base.
const char* kBasePage = R"({"id":"base","title":"Your health","questions":[
  {"id":"q1","type":"yesno","text":"Any allergies?","follow_ups":[{"when":"yes","question":{"id":"q1a","text":"Which ones?"}}]},
  {"id":"q2","type":"text","text":"Medicines?"}]})";

// Reduces an entry to a short text, so that the order of a whole transcript can be compared in one
// list.
QString kindOf(const QaEntry& e) {
  if (std::holds_alternative<QaPage>(e)) return QStringLiteral("page:") + std::get<QaPage>(e).page.id;
  if (std::holds_alternative<QaEvent>(e)) return QStringLiteral("event:") + std::get<QaEvent>(e).event;
  return QStringLiteral("readback");
}

TEST(QaTranscript, PagesAnswersCorrectionsEventsAndTheReadBackInTurnOrder) {
  const std::vector<InterviewTurn> turns = {
      // Given out of order: placed by sequence number.
      qaTurn(4, TurnKind::answers, R"({"page":"base","answers":[{"q":"q2","text":"none"}]})"),
      qaTurn(1, TurnKind::note, R"({"plan":"dropped: a base page follows"})"),
      qaTurn(2, TurnKind::page, kBasePage),
      qaTurn(3, TurnKind::answers,
             R"({"page":"base","answers":[{"q":"q1","selected":["yes"]},{"q":"q1a","text":"latex"}]})"),
      qaTurn(5, TurnKind::note, R"({"plan":"ask about the swelling","questions":{"s1":{"why":"spreading?"}}})"),
      qaTurn(6, TurnKind::page,
             R"({"id":"p1","title":"The swelling","round":1,"questions":[{"id":"s1","text":"Where?"}]})"),
      qaTurn(7, TurnKind::answers, R"({"page":"p1","round":1,"answers":[{"q":"s1","text":"left"}]})"),
      qaTurn(8, TurnKind::answers, R"({"page":"p1","round":2,"answers":[{"q":"s1","text":"left cheek"}]})"),
      qaTurn(9, TurnKind::page, R"({"id":"p1","title":"Shown again","round":3,"questions":[]})"),
      qaTurn(10, TurnKind::note, R"({"plan":"dropped: an own page follows"})"),
      qaTurn(11, TurnKind::page, R"({"id":"own1","title":"Own words","round":3,"origin":"own","questions":[]})"),
      qaTurn(12, TurnKind::event, R"({"event":"urgency","tier":"today","rules":"fever"})"),
      qaTurn(13, TurnKind::event, R"({"event":"some_internal_event"})"),
      qaTurn(14, TurnKind::correction, R"({"q":"q2","answer":{"q":"q2","text":"aspirin"}})"),
      qaTurn(15, TurnKind::correction, R"({"q":"nowhere","answer":"not a map"})"),
      qaTurn(16, TurnKind::readback, R"({"phase":"shown","lines":[{"text":"ignored"}]})"),
      qaTurn(17, TurnKind::readback, R"({"phase":"answered","lines":[{"text":"Allergy: latex"},
        {"text":"No medicines","ok":false,"correction":"aspirin"},{"text":"Smokes","ok":false,"removed":true}],
        "extra":"Is it serious?","add":"I had a cold"})"),
      qaTurn(18, TurnKind::fallbackPage, R"({"id":"fb","title":"A few more","questions":[]})"),
      qaTurn(19, TurnKind::answers, R"({"page":"never-shown","answers":[{"q":"x"}]})"),
  };
  // Nineteen turns give eight entries. The repeated showing of p1, the internal event, the
  // read-back that was only shown and the answers to a page never shown add none, while each
  // correction adds an event, even the one for an unknown question.
  const std::vector<QaEntry> t = qaTranscript(turns);
  QStringList kinds;
  for (const QaEntry& e : t) kinds << kindOf(e);
  EXPECT_EQ(kinds, (QStringList{"page:base", "page:p1", "page:own1", "event:urgency", "event:correction",
                                "event:correction", "readback", "page:fb"}));

  const QaPage& base = std::get<QaPage>(t[0]);
  EXPECT_EQ(base.origin, "base");
  EXPECT_FALSE(base.note) << "a note before a base page is dropped";
  // The second base submission replaced the first: q1 and q1a are gone.
  EXPECT_EQ(base.answers.size(), 1u);
  EXPECT_EQ(base.answers.at("q2")["text"], "none");
  // A correction is held beside the answer and does not overwrite it: q2 still reads "none" in the
  // answers.
  EXPECT_EQ(base.corrections.at("q2")["text"], "aspirin");

  const QaPage& ai = std::get<QaPage>(t[1]);
  EXPECT_EQ(ai.origin, "ai");
  ASSERT_TRUE(ai.note);
  // The note from turn 5 is attached to the page that follows it in turn 6.
  EXPECT_EQ((*ai.note)["plan"], "ask about the swelling");
  // Rounds 1 and 2 both answered p1, and "left cheek" came later.
  EXPECT_EQ(ai.answers.at("s1")["text"], "left cheek") << "a round's later answer replaces the earlier";
  EXPECT_EQ(ai.page.title, "The swelling") << "the first showing counts";
  EXPECT_EQ(ai.at, DateTime::utc(2025, 3, 1, 9, 0));

  const QaPage& own = std::get<QaPage>(t[2]);
  EXPECT_EQ(own.origin, "own");
  // The note in turn 10 came directly before this page and is dropped, as only the assistant's
  // page keeps one here.
  EXPECT_FALSE(own.note);
  EXPECT_EQ(std::get<QaPage>(t[7]).origin, "fallback");

  // Turn 14 corrects q2, which the base page holds, so the question is copied into the event and
  // the entry can be read without the page.
  const QaEvent& corrected = std::get<QaEvent>(t[4]);
  ASSERT_TRUE(corrected.data.contains("question"));
  EXPECT_EQ(corrected.data["question"]["text"], "Medicines?");
  EXPECT_FALSE(std::get<QaEvent>(t[5]).data.contains("question")) << "no shown page holds it";

  const QaReadback& readback = std::get<QaReadback>(t[6]);
  // Stops the test on a wrong count, because the next lines index into the list.
  ASSERT_EQ(readback.lines.size(), 3);
  EXPECT_TRUE(readback.lines[0].ok) << "ok absent counts as right";
  EXPECT_EQ(readback.lines[1].correction, QString("aspirin"));
  EXPECT_TRUE(readback.lines[2].removed);
  EXPECT_EQ(readback.extra, "Is it serious?");
  EXPECT_EQ(readback.added, "I had a cold");
}

// The answers and the correction share sequence 2 and are given in the wrong order. Time puts the
// answers (minute 1) before the correction (minute 5).
TEST(QaTranscript, TiesInSequenceGoByTimeAndAFollowUpCorrectionMarksItsPage) {
  const std::vector<InterviewTurn> turns = {
      qaTurn(1, TurnKind::page, kBasePage, 0),
      qaTurn(2, TurnKind::correction, R"({"q":"q1a","answer":"latex"})", 5),
      qaTurn(2, TurnKind::answers, R"({"page":"base","answers":[{"q":"q1a","text":"nuts"}]})", 1),
  };
  const std::vector<QaEntry> t = qaTranscript(turns);
  // The page and the correction's own event; the answers only fill the page.
  ASSERT_EQ(t.size(), 2u);
  const QaPage& page = std::get<QaPage>(t[0]);
  EXPECT_EQ(page.answers.at("q1a")["text"], "nuts");
  // The correction was the plain text "latex", not a map. The mark on q1a is kept with an empty
  // value, so the page still shows that it was corrected.
  EXPECT_TRUE(page.corrections.at("q1a").empty()) << "a correction that carried no map";
  EXPECT_TRUE(qaTranscript({}).empty());
}

}  // namespace
}  // namespace qiv
