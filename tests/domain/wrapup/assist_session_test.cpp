// The assistant's session folded from its runs and the visit's notes: which
// runs make rounds, partial rounds filled from the one before, chains of
// repeated requests and the answers they keep, what is shown and when the
// session is open; and the prepare and assist packet built from it.

#include "domain/wrapup/assist_session.h"

#include "domain/entities/visit_record.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/assist_packet.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace assist_session_test {

// Minute zero of the session; the run and note times below are given as minutes after it through
// at().
const DateTime kT0 = DateTime::utc(2026, 3, 10, 9, 0);

DateTime at(int minutes) { return kT0.add(std::chrono::minutes(minutes)); }

// A finishedMinute of 0 means "not given" and becomes seq * 10, so run 2 finishes at minute 20.
// The finish time matters where notes are sorted into before and after a round. The contract is
// left at its default, and tests that need another set it themselves.
VisitWrapupRun assistRun(const char* id, int seq, Json output, const char* status = "done", int finishedMinute = 0) {
  VisitWrapupRun r;
  r.id = QString::fromLatin1(id);
  r.recordId = QStringLiteral("rec-1");
  r.stage = WrapupStage::assist;
  r.status = QString::fromLatin1(status);
  r.seq = seq;
  r.output = std::move(output);
  r.finishedAt = at(finishedMinute ? finishedMinute : seq * 10);
  return r;
}

// Keys in extra are written last, so they add fields such as repeat_of or level, or replace a
// basic one.
Json request(const char* id, const char* kind, const char* text, Json extra = Json::object()) {
  Json r = {{"id", id}, {"kind", kind}, {"text", text}};
  for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
  return r;
}

// The chain is the run id and the request id joined by a slash, as in a/r1. An empty key stands
// for a typed answer. Author and bySigner are set separately here, so a caller who passes true
// should also name the dentist as author.
VisitNote answer(const char* id, const QString& chain, const char* key, int minute, bool bySigner = false,
                 const char* author = "u-staff") {
  VisitNote n;
  n.id = QString::fromLatin1(id);
  n.recordId = QStringLiteral("rec-1");
  n.kind = VisitNoteKind::answer;
  n.requestId = chain;
  n.answerKey = QString::fromLatin1(key);
  n.body = QStringLiteral("answer ") + n.id;
  n.writtenAt = at(minute);
  n.bySigner = bySigner;
  n.createdBy = QString::fromLatin1(author);
  return n;
}

// Reduces requests to their chain ids, so that one comparison checks both membership and order.
QStringList chainIds(const QList<AssistRequest>& requests) {
  QStringList out;
  for (const AssistRequest& r : requests) out.append(r.chainId);
  return out;
}

TEST(AssistSession, OnlyUsableAssistRunsOfAnAcceptedContractMakeRoundsInSequenceOrder) {
  // The first three runs each break one condition: a failed status, another stage, and a contract
  // version that is not accepted. All else about them is usable.
  VisitWrapupRun failed = assistRun("failed", 1, Json::object(), "failed");
  VisitWrapupRun other = assistRun("plan", 2, Json::object());
  other.stage = WrapupStage::plan;
  VisitWrapupRun newer = assistRun("v2", 3, Json::object());
  newer.contract = QStringLiteral("wrapup.assist/2");
  // Passed ahead of the run with seq 4 so that the order of the rounds has to come from seq and
  // not from the list.
  VisitWrapupRun second = assistRun("second", 5, Json{{"answer", "two"}});
  VisitWrapupRun first = assistRun("first", 4, Json{{"answer", "one"}});
  first.contract = QStringLiteral("wrapup.assist/1");
  const AssistSession session = assistSession({failed, other, newer, second, first}, {});
  ASSERT_EQ(session.rounds().size(), 2);
  EXPECT_EQ(session.rounds()[0].runId, QStringLiteral("first"));
  EXPECT_EQ(session.last()->answer, QStringLiteral("two"));
  EXPECT_TRUE(session.lastComplete());
  // With no rounds last() is empty, so callers have to test it before they dereference it.
  EXPECT_FALSE(assistSession({}, {}).last());
}

TEST(AssistSession, APartialRoundShowsWhatItLacksFromTheRoundBefore) {
  // The headline mixes a real line with a blank one and a number, and the reader has to drop both.
  // Path p1 shares its problem with p3 of the partial round below, while p2 is about a problem
  // that round does not mention.
  const Json full = {{"case_reasoning",
                      {{"headline", Json::array({"pulpitis likely", "  ", 7})},
                       {"paths", Json::array({{{"id", "p1"}, {"problem", "prob:aaaa0000"}, {"claim", "irreversible"}},
                                              {{"id", "p2"}, {"problem", "new:crack"}, {"claim", "crack"}}})}}},
                     {"answer", "root canal"},
                     {"red_flags", Json::array({{{"text", "swelling"}}})},
                     {"requests", Json::array({request("r1", "question", "cold test?")})}};
  const Json partial = {
      {"case_reasoning",
       {{"paths", Json::array({{{"id", "p3"}, {"problem", "prob:aaaa0000"}, {"claim", "reversible"}}})}}},
      {"requests", Json::array({request("r2", "image", "bitewing")})}};
  // A partial first round stays as it was read.
  const AssistSession alone = assistSession({assistRun("b", 2, partial, "partial")}, {});
  // There is no round before it to borrow from, so the headline stays empty.
  EXPECT_TRUE(alone.last()->headline.isEmpty());
  EXPECT_FALSE(alone.lastComplete());

  // The same partial output now follows a full round. Headline, answer and red flags are absent
  // from it and are filled from run a. Paths are merged by problem: p3 takes the place of p1,
  // since both are about prob:aaaa0000, and p2 is carried over.
  const AssistSession session = assistSession({assistRun("a", 1, full), assistRun("b", 2, partial, "partial")}, {});
  const AssistRound& round = *session.last();
  EXPECT_TRUE(round.partial);
  EXPECT_EQ(round.headline, (QList<QString>{QStringLiteral("pulpitis likely")}))
      << "only text lines that are not blank";
  EXPECT_EQ(round.answer, QStringLiteral("root canal"));
  ASSERT_EQ(round.redFlags.size(), 1);
  ASSERT_EQ(round.paths.size(), 2);
  EXPECT_EQ(round.paths[0].id, QStringLiteral("p3")) << "its own paths first";
  EXPECT_EQ(round.paths[1].id, QStringLiteral("p2")) << "then the earlier paths of problems it leaves";
  ASSERT_EQ(round.requests.size(), 1) << "requests are only its own";
  // A request's full id is its run id plus its own id. That keeps r1 of one round apart from r1 of
  // another. Request r1 of run a is not carried into the partial round.
  EXPECT_EQ(round.requests[0].id, QStringLiteral("b/r2"));
}

TEST(AssistSession, ARepeatedRequestKeepsItsChainAndTheAnswerGivenBeforeTheRepetition) {
  // r2 names r1 by its bare id within the same round. That is no repetition, so r2 starts a chain
  // of its own.
  const Json one = {{"requests", Json::array({request("r1", "question", "cold test?"),
                                              request("r2", "question", "same round", {{"repeat_of", "r1"}})})}};
  // A repetition points back with a short reference computed from the full id a/r1, not with the
  // id itself.
  const QString chainRef = shortRef(QStringLiteral("req:"), QStringLiteral("a/r1"));
  const Json two = {
      {"requests", Json::array({request("r9", "question", "cold test again?", {{"repeat_of", chainRef.toStdString()}}),
                                request("r8", "test", "unknown", {{"repeat_of", "req:00000000"}})})}};
  // The repetition of a repetition names it by its own id.
  const QString secondRef = shortRef(QStringLiteral("req:"), QStringLiteral("b/r9"));
  const Json three = {
      {"requests", Json::array({request("r5", "question", "third time", {{"repeat_of", secondRef.toStdString()}})})}};
  // Written at minute 15, after run a finished at 10 and before run b finished at 20. The answer
  // has to survive the two later wordings of the request.
  const QList<VisitNote> notes = {answer("n1", QStringLiteral("a/r1"), "", 15)};
  const AssistSession session =
      assistSession({assistRun("a", 1, one), assistRun("b", 2, two), assistRun("c", 3, three)}, notes);
  // Chains are listed in the order they first appear, and b/r8 starts one because its reference
  // matches no earlier request.
  EXPECT_EQ(chainIds(session.chains()),
            (QStringList{QStringLiteral("a/r1"), QStringLiteral("a/r2"), QStringLiteral("b/r8")}))
      << "a request of the same round, or an unknown reference, starts a chain";
  // The chain keeps its first id but shows its newest wording, so an id held by an old answer
  // stays valid while the text moves on.
  EXPECT_EQ(session.chains()[0].text, QStringLiteral("third time")) << "the chain's latest request";
  EXPECT_EQ(session.last()->requests[0].chainId, QStringLiteral("a/r1"));
  ASSERT_TRUE(session.answerOf(QStringLiteral("a/r1")));
  EXPECT_EQ(session.answerOf(QStringLiteral("a/r1"))->id, QStringLiteral("n1"));
}

TEST(AssistSession, TheSignersAnswerIsChosenAndClosingKeysHideARequest) {
  const Json round = {
      {"requests", Json::array({request("q", "question", "pain at night?"), request("i", "image", "bitewing"),
                                request("t", "treatment_step", "rubber dam")})}};
  // On a/q the staff answer comes two minutes after the dentist's, so the choice has to rest on
  // bySigner and not on time. The image and the step get one reply each, to compare a key that
  // leaves a request open with one that closes it.
  const QList<VisitNote> notes = {answer("n1", QStringLiteral("a/q"), "", 10, true, "u-dentist"),
                                  answer("n2", QStringLiteral("a/q"), "", 12, false, "u-staff"),
                                  answer("n3", QStringLiteral("a/i"), "code:not_now", 13),
                                  answer("n4", QStringLiteral("a/t"), "code:not_needed", 14)};
  const AssistSession session = assistSession({assistRun("a", 1, round)}, notes);
  EXPECT_EQ(session.answerOf(QStringLiteral("a/q"))->id, QStringLiteral("n1"));
  // "Previous" means the newest answer by another author and not an earlier time: n2 at minute 12
  // is returned although the chosen n1 is from minute 10.
  EXPECT_EQ(session.previousAnswerOf(QStringLiteral("a/q"))->id, QStringLiteral("n2"));
  EXPECT_EQ(session.answersOf(QStringLiteral("a/q")).size(), 2);
  EXPECT_FALSE(session.isClosed(QStringLiteral("a/i"))) << "not now leaves it open";
  EXPECT_TRUE(session.isClosed(QStringLiteral("a/t")));
  // An answered question stays on the list, and so does the image put off with not_now. The step
  // marked not_needed is the one removed.
  EXPECT_EQ(chainIds(session.shown()), (QStringList{QStringLiteral("a/q"), QStringLiteral("a/i")}));
  // The same author twice has no previous answer of another.
  const AssistSession own =
      assistSession({assistRun("a", 1, round)}, {answer("m1", QStringLiteral("a/q"), "", 10, true, "u-dentist"),
                                                 answer("m2", QStringLiteral("a/q"), "", 11, false, "u-dentist")});
  // Both answers have the same createdBy, so the second is not another person's view even though
  // its bySigner flag is false.
  EXPECT_FALSE(own.previousAnswerOf(QStringLiteral("a/q")));
}

TEST(AssistSession, AnUnansweredSafetyRequestStaysShownAfterLaterRoundsDropIt) {
  // Both requests are missing from the second round. Only s is marked as safety, so s has to stay
  // and n may go.
  const Json one = {{"requests", Json::array({request("s", "question", "anticoagulants?", {{"level", "safety"}}),
                                              request("n", "question", "diet?")})}};
  const Json two = {
      {"requests", Json::array({request("x", "image", "periapical", {{"level", " "}})})},
      {"phases", Json::array({{{"problem", "prob:1"}, {"phase", "treatment"}}, {{"problem", ""}, {"phase", "done"}}})}};
  AssistSession session = assistSession({assistRun("a", 1, one), assistRun("b", 2, two)}, {});
  // The safety request carried over comes ahead of the last round's own request.
  EXPECT_EQ(chainIds(session.shown()), (QStringList{QStringLiteral("a/s"), QStringLiteral("b/x")}));
  // The blank level in the input is read as normal, so it cannot pass for a level of its own.
  EXPECT_EQ(session.last()->requests[0].level, QStringLiteral("normal"));
  // The second phase entry names no problem and is ignored. If it counted, treatment and done
  // would stand side by side and this would be false, as in the mixed case below.
  EXPECT_TRUE(session.inTreatment());
  EXPECT_FALSE(session.finished());
  // Any answer to its chain takes it off, whatever its key.
  session = assistSession({assistRun("a", 1, one), assistRun("b", 2, two)},
                          {answer("n1", QStringLiteral("a/s"), "code:not_now", 30)});
  // The not_now key does not close a request, but it is still an answer, and that is enough to end
  // the carrying over of a safety request.
  EXPECT_EQ(chainIds(session.shown()), (QStringList{QStringLiteral("b/x")}));

  // Both states speak for all problems together: one in treatment and one done means the session
  // is neither finished nor in treatment.
  const Json mixed = {{"phases", Json::array({{{"problem", "prob:1"}, {"phase", "treatment"}},
                                              {{"problem", "prob:2"}, {"phase", "done"}}})}};
  const AssistSession both = assistSession({assistRun("c", 1, mixed)}, {});
  EXPECT_FALSE(both.finished());
  EXPECT_FALSE(both.inTreatment());
}

TEST(AssistSession, CodesOpenSessionsAndTheNotesItWrites) {
  // The image request also names a chart record it is about; the question and the step below leave
  // that field empty. The options are compared in order, because the lists are ordered.
  AssistRequest image;
  image.kind = QStringLiteral("image");
  image.about = QStringLiteral("chart:1a2b3c4d");
  EXPECT_EQ(codeOptionsFor(image),
            (QList<QString>{"code:confirm", "code:correct", "code:not_now", "code:later_result", "code:not_needed"}));
  AssistRequest question;
  question.kind = QStringLiteral("question");
  EXPECT_EQ(codeOptionsFor(question), (QList<QString>{"code:ask_next", "code:not_needed"}));
  AssistRequest step;
  step.kind = QStringLiteral("treatment_step");
  EXPECT_EQ(codeOptionsFor(step), (QList<QString>{"code:done", "code:not_needed"}));

  VisitRecord record;
  record.id = QStringLiteral("rec-1");
  record.patientId = QStringLiteral("p1");
  // With no next visit there is no end time, so an unsigned record stays open.
  EXPECT_TRUE(assistSessionOpen(std::nullopt, at(0), record));
  // The end is exclusive: with the next visit at minute 60 the session is open at 59 and closed at
  // 60.
  EXPECT_TRUE(assistSessionOpen(at(60), at(59), record));
  EXPECT_FALSE(assistSessionOpen(at(60), at(60), record)) << "once the next visit has started";
  record.status = QStringLiteral("signed");
  // Signing closes the session by itself, even an hour before the next visit.
  EXPECT_FALSE(assistSessionOpen(at(60), at(0), record));

  // The outer spaces have to be trimmed, or they would show inside the sentence built around the
  // question.
  question.text = QStringLiteral(" pain at night? ");
  question.chainId = QStringLiteral("a/q");
  question.teeth = {36};
  // A tapped option becomes a note that can be read without its request: the body holds the
  // question and the answer in words. The chain and the teeth come from the request, and the
  // patient comes from the record.
  const VisitNote tap = tapLine(at(5), QStringLiteral("u-1"), false, QStringLiteral("n-1"), QStringLiteral("o1"),
                                QStringLiteral("yes"), question, record);
  EXPECT_EQ(tap.kind, VisitNoteKind::answer);
  EXPECT_EQ(tap.body, QStringLiteral("The AI asked: pain at night? — answer: yes"));
  EXPECT_EQ(tap.requestId, QStringLiteral("a/q"));
  EXPECT_EQ(tap.teeth, (QList<int>{36}));
  EXPECT_EQ(tap.patientId, QStringLiteral("p1"));
  AssistPath path;
  path.id = QStringLiteral("p1");
  path.claim = QStringLiteral("irreversible pulpitis");
  // A reply to a line of reasoning, with words typed in addition to the tapped label. They are
  // trimmed and put last. The sentence around them is Persian, as the answer is, while the English
  // claim is kept as it stands.
  const VisitNote reply = pathLine(at(6), QStringLiteral("u-1"), true, QStringLiteral("n-2"),
                                   QStringLiteral("code:correct"), QStringLiteral("نادرست"), path, record, "  ترک ");
  // Stored as a message and not as an answer, because it replies to a path and not to a request;
  // requestId holds the path's id behind a path: prefix.
  EXPECT_EQ(reply.kind, VisitNoteKind::message);
  EXPECT_EQ(reply.body, QStringLiteral("برداشت هوش مصنوعی: irreversible pulpitis — پاسخ: نادرست — ترک"));
  EXPECT_EQ(reply.requestId, QStringLiteral("path:p1"));
  // The path names no teeth, so the note has none either.
  EXPECT_TRUE(reply.teeth.isEmpty());

  AssistPath interviewOnly;
  EXPECT_FALSE(fromInterviewOnly(interviewOnly)) << "no cites";
  // Interview facts and hypotheses both count as coming from the interview, and evidence with an
  // empty reference is passed over. One film among them is enough to turn the result to false.
  interviewOnly.evidence = {
      {{}, QStringLiteral("iv:1"), {}, {}}, {{}, QStringLiteral("hyp:2"), {}, {}}, {{}, QString(), {}, {}}};
  EXPECT_TRUE(fromInterviewOnly(interviewOnly));
  interviewOnly.evidence.append({{}, QStringLiteral("film:9"), {}, {}});
  EXPECT_FALSE(fromInterviewOnly(interviewOnly));
}

// The packet of the prepare and assist stages.
struct AssistVisit {
  // Inputs of the packet. The constructor fills them with one visit, and a test changes a copy
  // before it calls packet().
  WrapupFacts facts;
  VisitRecord record;
  QList<VisitNote> notes;

  AssistVisit() {
    facts.visitAt = DateTime::local(2026, 3, 10, 9, 30);
    facts.aiStarted = true;
    facts.urgency = QStringLiteral("soon");
    // The packet numbers these from one, so crack becomes hyp:2.
    facts.reasoning = {QStringLiteral("pulpitis"), QStringLiteral("crack")};
    // One fact for each case: confirmed, red flag, red flag the patient said no to, and chair
    // check. The check is kept out of the interview list, but its text still brings tooth 46 into
    // play.
    facts.interviewFacts = {
        {.id = QStringLiteral("f1"), .text = QStringLiteral("pain at 36"), .confirmed = true},
        {.id = QStringLiteral("f2"), .text = QStringLiteral("swelling"), .redFlag = true},
        {.id = QStringLiteral("f3"), .text = QStringLiteral("fever"), .redFlag = true, .saidNo = true},
        {.id = QStringLiteral("c1"), .text = QStringLiteral("percussion 46 tender"), .isCheck = true}};
    // Being charted does not put a tooth in play: 11 is mentioned nowhere else, so its record has
    // to be left out of the packet.
    facts.chartAll = {{QStringLiteral("ch-36"), 36, QStringLiteral("caries"), QStringLiteral("existing")},
                      {QStringLiteral("ch-11"), 11, QStringLiteral("crown"), QStringLiteral("existing")},
                      {QStringLiteral("ch-25"), 25, QStringLiteral("filling"), QStringLiteral("existing")}};
    // The first film shows 45 and 46, and 46 alone is enough to include it. Neither tooth of the
    // second film is in play.
    facts.filmsAll = {{QStringLiteral("fi-1"), QStringLiteral("PA"), {45, 46}, QString()},
                      {QStringLiteral("fi-2"), QStringLiteral("BW"), {14, 15}, QString()}};
    record.id = QStringLiteral("rec-1");
    VisitNote note;
    note.id = QStringLiteral("note-1");
    note.recordId = record.id;
    note.kind = VisitNoteKind::narrative;
    // The 25 is in Persian digits and has to be read as a tooth. The other numbers are traps: 136
    // must not be cut into 13 or 36, and 19, 49 and 86 are not teeth in two-digit notation, where
    // permanent teeth end in 1 to 8 and the milk teeth of quadrants 5 to 8 end in 1 to 5.
    note.body = QStringLiteral("check ۲۵ too; not 136, 19, 49 or 86");
    note.writtenAt = at(5);
    note.bySigner = true;
    VisitNote digest = note;
    // Copies of the good note that differ in one respect each, kind or body, so each shows a
    // single reason for being left out of the session's notes.
    digest.id = QStringLiteral("note-digest");
    digest.kind = VisitNoteKind::digest;
    VisitNote blank = note;
    blank.id = QStringLiteral("note-blank");
    blank.body = QStringLiteral("  ");
    notes = {note, digest, blank};
  }
  // Only the runs and the stage vary between calls; the catalog is empty and the remaining lists
  // are too, so what the packet holds comes from the visit above.
  Json packet(const QList<VisitWrapupRun>& runs, WrapupStage stage = WrapupStage::assist) const {
    return buildAssistPacket(WrapupCatalog{}, facts, notes, ProcedureCatalog::builtIn(), record, {}, runs, {}, stage);
  }
};

TEST(AssistPacket, TheInterviewsReportTheTeethInPlayAndTheSessionFollowTheVisit) {
  const AssistVisit visit;
  // The order is that of the sources: 36 and 46 from the interview facts, then 25 from the
  // dentist's note.
  EXPECT_EQ(teethInPlay(visit.facts, liveNotes(visit.notes)), (QList<int>{36, 46, 25}));
  const Json packet = visit.packet({});
  EXPECT_EQ(packet["stage"], "assist");
  EXPECT_EQ(packet["narrative"], "");
  EXPECT_TRUE(packet["care_templates"].empty());
  EXPECT_TRUE(packet["assist_session"].empty());
  ASSERT_EQ(packet["interview_today"].size(), 3u) << "no chair check";
  EXPECT_EQ(packet["interview_today"][0]["source"], "reviewed");
  EXPECT_EQ(packet["interview_today"][1]["source"], "patient");
  EXPECT_EQ(packet["interview_report"]["urgency"], "soon");
  // Flags are numbered among themselves, so fact f2 becomes flag:1. Fever is listed although the
  // patient said no to it.
  EXPECT_EQ(packet["interview_report"]["red_flags"],
            (Json::array({{{"id", "flag:1"}, {"text", "swelling"}}, {{"id", "flag:2"}, {"text", "fever"}}})));
  EXPECT_EQ(packet["interview_report"]["hypotheses"][1]["id"], "hyp:2");
  // A chart record when its own tooth is in play; a film when any of its teeth is.
  std::vector<std::string> teethIds;
  for (const Json& l : packet["teeth"]) teethIds.push_back(l["id"].get<std::string>());
  // Chart records come first, then films. Tooth 36 stands before 25 as in the chart list.
  EXPECT_EQ(teethIds,
            (std::vector<std::string>{shortRef(QStringLiteral("chart:"), QStringLiteral("ch-36")).toStdString(),
                                      shortRef(QStringLiteral("chart:"), QStringLiteral("ch-25")).toStdString(),
                                      shortRef(QStringLiteral("film:"), QStringLiteral("fi-1")).toStdString()}));
  EXPECT_EQ(packet["teeth"][0]["text"], "36: caries (existing)");
  const Json& session = packet["session"];
  // This is the number of the round about to be made: 1 with no runs, and 2 in the next test after
  // one.
  EXPECT_EQ(session["round"], 1);
  EXPECT_TRUE(session["case_state"].empty());
  ASSERT_EQ(session["notes"].size(), 1u) << "no digest, no blank note";
  // With no round finished yet, a note counts as new whatever its time.
  EXPECT_EQ(session["notes"][0]["label"], "NEW");
  EXPECT_EQ(session["notes"][0]["source"], "dentist");

  // Without the interview's assistant its report is empty, red flags or not.
  AssistVisit quiet;
  // The facts and red flags are still in the visit; switching this off alone has to empty both the
  // interview list and the report. The report keeps its three keys with empty values, so its shape
  // does not change.
  quiet.facts.aiStarted = false;
  const Json silent = quiet.packet({}, WrapupStage::prepare);
  EXPECT_EQ(silent["stage"], "prepare");
  EXPECT_TRUE(silent["interview_today"].empty());
  EXPECT_EQ(silent["interview_report"],
            (Json{{"urgency", ""}, {"red_flags", Json::array()}, {"hypotheses", Json::array()}}));
}

TEST(AssistPacket, RequestsCarryTheirChainsStateAndNotesAfterTheLastRoundAreNew) {
  AssistVisit visit;
  const Json round = {
      {"case_reasoning",
       {{"paths", Json::array({{{"id", "p1"}, {"problem", "prob:1"}, {"status", "open"}, {"claim", "pulpitis"}}})}}},
      {"requests", Json::array({request("q", "question", "cold?"), request("i", "image", "PA"),
                                request("t", "treatment_step", "dam")})}};
  // A copy of the note from minute 5, moved to minute 30. The round finishes at minute 10, so one
  // note lies on each side of it.
  VisitNote later = visit.notes[0];
  later.id = QStringLiteral("note-later");
  later.writtenAt = at(30);
  visit.notes = {visit.notes[0], later, answer("a1", QStringLiteral("r1/i"), "code:not_now", 12),
                 answer("a2", QStringLiteral("r1/t"), "code:done", 13)};
  const Json session = visit.packet({assistRun("r1", 1, round, "done", 10)})["session"];
  EXPECT_EQ(session["round"], 2);
  // A path's state is packed into one line as problem, status and claim, and its id gets the path:
  // prefix.
  EXPECT_EQ(session["case_state"][0], (Json{{"id", "path:p1"}, {"text", "prob:1 · open · pulpitis"}}));
  ASSERT_EQ(session["requests"].size(), 3u);
  EXPECT_EQ(session["requests"][0]["label"], "OPEN");
  // ANSWERED and CLOSED differ by key: not_now leaves the request open but answered, while done on
  // the step closes it.
  EXPECT_EQ(session["requests"][1]["label"], "ANSWERED");
  EXPECT_EQ(session["requests"][1]["text"], "[image] PA → answer a1");
  EXPECT_EQ(session["requests"][2]["label"], "CLOSED");
  // The packet gives the short reference of the chain, the same form that repeat_of uses to point
  // back at a request.
  EXPECT_EQ(session["requests"][0]["id"], shortRef(QStringLiteral("req:"), QStringLiteral("r1/q")).toStdString());
  // The note written before the round finished carries no label.
  EXPECT_FALSE(session["notes"][0].contains("label"));
  EXPECT_EQ(session["notes"][1]["label"], "NEW");
}

}  // namespace assist_session_test
}  // namespace qiv
