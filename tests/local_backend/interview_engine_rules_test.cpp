// The local backend's rule-based interviewing engine, apart from its store:
// pages round by round up to the budget, urgency, the read-back and the
// report, and the requests it refuses.

#include "local_backend/interview_engine_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using qiv::local_backend::EngineOutcome;
using qiv::local_backend::runEngineAction;

// The budget and the context snapshot go in as JSON text inside the row, not as nested objects,
// because the engine is given those columns as strings. A null ended_at means the interview is
// still open; another test fills it in to get a refusal.
Json interviewRow(int maxPages = 4, const char* lang = "en") {
  return Json{{"id", "iv"},
              {"budget_json", toJsonText(Json{{"maxPages", maxPages}})},
              {"context_snapshot_json", toJsonText(Json{{"lang", lang}})},
              {"ended_at", nullptr}};
}

// The same body serves two actions: with "finish" instead of the default, the answers are taken in
// and the questions end there, even with pages left in the budget.
Json answersBody(qint64 round, Json answers, const char* action = "answers") {
  return Json{{"action", action}, {"interviewId", "iv"}, {"round", round}, {"answers", std::move(answers)}};
}

// An interview driven action by action, each outcome kept.
struct Drive {
  // No action writes to the row. After a stop its ended_at is still null, so a later refusal there
  // comes from the state alone.
  Json row;
  // Starts as a null Json, which the engine takes as an interview not yet started.
  Json state;
  EngineOutcome last;
  explicit Drive(Json interview) : row(std::move(interview)) {}
  // Runs one action on the kept state and replaces last with its outcome. The state moves on only
  // with status 200, so after a refusal the next action continues from the last accepted one. The
  // returned reference points at last and shows the next outcome after another call.
  const EngineOutcome& act(Json body) {
    last = runEngineAction(row, state, body);
    if (last.status == 200) state = last.state;
    return last;
  }
  const EngineOutcome& start() { return act(Json{{"action", "start"}, {"interviewId", "iv"}}); }
  // An answer without a reply falls back to an empty object here. pageId and urgency index "reply"
  // on a const value instead, so call them only when the answer holds one.
  QString step() const { return jsonString(last.answer.value("reply", Json::object()), "step"); }
  QString pageId() const { return jsonString(last.answer["reply"].value("page", Json::object()), "id"); }
  QString error() const { return jsonString(last.answer, "error"); }
  QString urgency() const { return jsonString(last.answer["reply"], "urgency"); }
  std::vector<QString> turnKinds() const {
    std::vector<QString> kinds;
    for (const auto& t : last.turns) kinds.push_back(t.kind);
    return kinds;
  }
};

// The inner braces make "selected" an array of one option id, the shape the engine accepts; a bare
// string there is refused as invalid input.
const Json kPainReason = Json::array({Json{{"q", "own.reason"}, {"selected", {"pain"}}}});

TEST(LocalInterviewEngine, StartsWithItsOwnPageAndPlansByTheAnswersUpToTheBudget) {
  Drive d(interviewRow(3));
  d.start();
  EXPECT_EQ(d.step(), u"page");
  EXPECT_EQ(d.pageId(), u"own");
  EXPECT_EQ(d.last.answer["reply"]["round"], 1);
  ASSERT_EQ(d.turnKinds(), (std::vector<QString>{QStringLiteral("event"), QStringLiteral("page")}));
  // The extra parentheses around the braced JSON keep the preprocessor from splitting it at its
  // commas into several macro arguments.
  EXPECT_EQ(d.last.turns[0].payload, (Json{{"event", "ai_start"}}));
  EXPECT_EQ(d.last.turns[1].payload["origin"], "own");
  EXPECT_EQ(d.last.turns[1].payload["round"], 1);

  d.act(answersBody(1, kPainReason));
  EXPECT_EQ(d.pageId(), u"pain");
  EXPECT_EQ(d.last.answer["reply"]["round"], 2);
  EXPECT_EQ(d.last.turns[0].payload["origin"], "ai");
  // The problem chip is still false although the reason is already known: it turns true only once
  // the pain page that was just shown has been answered.
  EXPECT_EQ(d.last.answer["reply"]["chips"], (Json{{"problem", false}, {"medical", false}, {"closing", false}}));
  // The second answer names a question that the page does not hold. It is dropped without refusing
  // the rest: the interview moves on, and the read-back below has three lines, none of them from
  // it.
  d.act(answersBody(
      2, Json::array({Json{{"q", "pain.level"}, {"number", 5}}, Json{{"q", "not.on.page"}, {"text", "x"}}})));
  EXPECT_EQ(d.pageId(), u"medical");
  EXPECT_EQ(d.last.answer["reply"]["chips"]["problem"], true);
  // The third page was the last the budget allows: its answers bring the read-back.
  d.act(answersBody(3, Json::array({Json{{"q", "med.anticoag"}, {"selected", {"yes"}}}})));
  EXPECT_EQ(d.step(), u"readback");
  // A reference into the last outcome, so it must be read before the next act replaces that
  // outcome.
  const Json& lines = d.last.answer["reply"]["lines"];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["text"], "What brings you in? Pain or toothache");
  EXPECT_EQ(lines[1]["text"], "How strong is it now, from 0 to 10? 5");
  EXPECT_EQ(lines[2]["text"], "Do you take a blood thinner, such as warfarin or aspirin? Yes");
  ASSERT_EQ(d.turnKinds(), std::vector<QString>{QStringLiteral("readback")});
  EXPECT_EQ(d.last.turns[0].payload["phase"], "shown");
  // With three pages allowed, own, pain and medical use them up, and the closing page is recorded
  // as still owed.
  EXPECT_EQ(d.last.turns[0].payload["owed_left"],
            (Json::array({Json{{"attr", "closing"}, {"text", "Before your visit"}}})));

  // Without pain, gums or looks the problem pages are skipped.
  Drive checkup(interviewRow(4));
  checkup.start();
  // A checkup leads from the own page straight to medical and then closing: three pages out of the
  // four allowed.
  checkup.act(answersBody(1, Json::array({Json{{"q", "own.reason"}, {"selected", {"checkup"}}}})));
  EXPECT_EQ(checkup.pageId(), u"medical");
  checkup.act(answersBody(2, Json::array()));
  EXPECT_EQ(checkup.pageId(), u"closing");
  checkup.act(answersBody(3, Json::array()));
  EXPECT_EQ(checkup.step(), u"readback");  // nothing more is planned: the budget need not be used up
}

TEST(LocalInterviewEngine, ResentAnswersAreAnsweredAsBeforeAndUnknownRoundsRefused) {
  Drive d(interviewRow());
  d.start();
  d.act(answersBody(1, kPainReason));
  // Copied, not referenced, since later actions overwrite the last outcome and the comparisons
  // below need this one unchanged.
  const Json page2 = d.last.answer;
  // Round 1 is sent again while round 2 is open. The open page comes back with no turns, so a
  // client that repeats a request adds nothing to the record.
  d.act(answersBody(1, kPainReason));
  EXPECT_EQ(d.last.answer, page2);
  EXPECT_TRUE(d.last.turns.empty());
  // Round 5 was never shown, so it is a conflict and not a repeat. The "current" action after it
  // still gives page 2, which shows that the refusal changed nothing.
  d.act(answersBody(5, Json::array()));
  EXPECT_EQ(d.last.status, 409);
  EXPECT_EQ(d.error(), u"unknown_round");
  d.act(Json{{"action", "current"}, {"interviewId", "iv"}});
  EXPECT_EQ(d.last.answer, page2);

  // Each body is tried while round 2 is open. Malformed or out-of-range input gives 400, while a
  // well-formed read-back answer sent before any read-back gives 409.
  const struct {
    Json body;
    int status;
    const char* error;
  } refused[] = {
      {answersBody(2, Json("x")), 400, "invalid_input"},
      {answersBody(2, Json::array({Json{{"q", "pain.level"}, {"selected", "yes"}}})), 400, "invalid_input"},
      {Json{{"action", "answers"}, {"round", "2"}, {"answers", Json::array()}}, 400, "invalid_input"},
      {Json{{"action", "finish_readback"}, {"lines", Json::array()}, {"extra", ""}}, 409, "unknown_round"},
      {Json{{"action", "rate"}, {"rating", 9}}, 400, "invalid_input"},
      {Json{{"action", "staff"}, {"op", "later"}}, 400, "invalid_input"},
      {Json{{"action", "correct"}, {"answer", {{"q", "closing.worry"}, {"text", "x"}}}}, 400, "unknown_question"},
      {Json{{"action", "dance"}}, 400, "invalid_action"},
  };
  // The engine is called directly with d.state, not through act, so each case starts from the same
  // state and the state it hands back can be compared with it.
  for (const auto& r : refused) {
    SCOPED_TRACE(toJsonText(r.body).toStdString());
    const EngineOutcome out = runEngineAction(d.row, d.state, r.body);
    EXPECT_EQ(out.status, r.status);
    EXPECT_EQ(jsonString(out.answer, "error"), QString::fromLatin1(r.error));
    EXPECT_TRUE(out.turns.empty());
    EXPECT_EQ(out.state, d.state);
  }
  EXPECT_EQ(jsonString(runEngineAction(d.row, Json(), Json{{"action", "current"}}).answer, "error"), u"not_started");
  // An end time in the row is enough for a refusal, although the state is still in the middle of
  // its questions.
  Json ended = d.row;
  ended["ended_at"] = "2026-01-01T10:00:00Z";
  EXPECT_EQ(jsonString(runEngineAction(ended, d.state, answersBody(2, Json::array())).answer, "error"),
            u"interview_ended");
}

TEST(LocalInterviewEngine, UrgentAnswersRaiseTheUrgencyOrStopForAnEmergency) {
  // The pain level raises the urgency from 8 up: 8 gives "today", 7.5 does not. A "dont_know"
  // beside the number 9 cancels the number. A yes to swelling goes further and replaces the next
  // page with the emergency step.
  const struct {
    Json answers;
    const char* step;
    const char* urgency;
  } cases[] = {
      {Json::array({Json{{"q", "pain.level"}, {"number", 9}}}), "page", "today"},
      {Json::array({Json{{"q", "pain.level"}, {"number", 8}}}), "page", "today"},
      {Json::array({Json{{"q", "pain.level"}, {"number", 7.5}}}), "page", "none"},
      {Json::array({Json{{"q", "pain.level"}, {"number", 9}, {"general", "dont_know"}}}), "page", "none"},
      {Json::array({Json{{"q", "pain.swelling"}, {"selected", {"yes"}}}}), "emergency", "emergency"},
      {Json::array({Json{{"q", "pain.swelling"}, {"selected", {"no"}}}}), "page", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toJsonText(c.answers).toStdString());
    Drive d(interviewRow());
    d.start();
    d.act(answersBody(1, kPainReason));
    d.act(answersBody(2, c.answers));
    EXPECT_EQ(d.step(), QString::fromLatin1(c.step));
    EXPECT_EQ(d.urgency(), QString::fromLatin1(c.urgency));
    const bool raised = QString::fromLatin1(c.urgency) != u"none";
    // A raised urgency is recorded as an event ahead of the other turns, with the new tier in its
    // payload. Without one, the first turn must not be an event.
    ASSERT_EQ(!d.last.turns.empty() && d.last.turns[0].kind == u"event", raised);
    if (raised) EXPECT_EQ(d.last.turns[0].payload["tier"], c.urgency);
  }
  // An emergency ends the questions: what follows is answered with it again.
  Drive d(interviewRow());
  d.start();
  // Swelling as the reason already gives "today" before any pain question is answered; the yes on
  // the next page then lifts it to an emergency.
  d.act(answersBody(1, Json::array({Json{{"q", "own.reason"}, {"selected", {"swelling"}}}})));
  EXPECT_EQ(d.urgency(), u"today");
  d.act(answersBody(2, Json::array({Json{{"q", "pain.swelling"}, {"selected", {"yes"}}}})));
  const Json emergency = d.last.answer;
  EXPECT_FALSE(jsonString(emergency["reply"], "firstAid").isEmpty());
  // Round 3 was never shown, yet it is not refused as an unknown round, because the emergency is
  // checked before the round number.
  d.act(answersBody(3, Json::array()));
  EXPECT_EQ(d.last.answer, emergency);
}

TEST(LocalInterviewEngine, TheReadBackAnswerBuildsTheReportWithoutRemovedLines) {
  Drive d(interviewRow(3));
  d.start();
  d.act(answersBody(1, kPainReason));
  // Only two of the three allowed pages are used: "finish" stores the level 3 and goes straight to
  // the read-back with two lines.
  d.act(answersBody(2, Json::array({Json{{"q", "pain.level"}, {"number", 3}}}), "finish"));
  ASSERT_EQ(d.step(), u"readback");
  ASSERT_EQ(d.last.answer["reply"]["lines"].size(), 2u);
  // A correction while reading back changes the line.
  d.act(Json{{"action", "correct"}, {"answer", {{"q", "pain.level"}, {"number", 4}}}});
  EXPECT_EQ(d.last.answer["reply"]["lines"][1]["text"], "How strong is it now, from 0 to 10? 4");
  d.act(Json{{"action", "finish_readback"},
             {"lines", Json::array({Json{{"index", 0}, {"ok", false}, {"removed", true}},
                                    Json{{"index", 1}, {"ok", false}, {"correction", "more like 6"}}})},
             {"extra", "  Can I eat before?  "},
             {"add", "my jaw clicks"}});
  ASSERT_EQ(d.step(), u"report");
  const Json& report = d.last.answer["reply"]["report"];
  EXPECT_EQ(report["advice"], Json::array());  // the pain line was removed
  // The extra text is trimmed and becomes the first question, with the added text after it.
  EXPECT_EQ(report["questions"], (Json::array({"Can I eat before?", "my jaw clicks"})));
  EXPECT_TRUE(report["urgentToday"].is_null());
  // Asserted first, because the next line dereferences the optional.
  ASSERT_TRUE(d.last.patientReport);
  EXPECT_EQ(*d.last.patientReport, report);
  ASSERT_EQ(d.turnKinds(), (std::vector<QString>{QStringLiteral("readback"), QStringLiteral("patient_report")}));
  EXPECT_EQ(
      d.last.turns[0].payload,
      (Json{{"phase", "answered"},
            {"lines",
             Json::array({Json{{"text", "What brings you in? Pain or toothache"}, {"ok", false}, {"removed", true}},
                          Json{{"text", "How strong is it now, from 0 to 10? 4"},
                               {"ok", false},
                               {"correction", "more like 6"}}})},
            {"extra", "Can I eat before?"},
            {"add", "my jaw clicks"}}));
  // Sent again, the report is answered as before.
  const Json first = d.last.answer;
  // This body differs from the first one, with no lines and no extra, and still brings back the
  // first report: once given, the report is not built again.
  d.act(Json{{"action", "finish_readback"}, {"lines", Json::array()}, {"extra", ""}});
  EXPECT_EQ(d.last.answer, first);
  EXPECT_TRUE(d.last.turns.empty());
}

TEST(LocalInterviewEngine, StaffAndPatientEndItAndAWrapUpGoesToTheReadBack) {
  Drive wrap(interviewRow());
  wrap.start();
  wrap.act(answersBody(1, kPainReason));
  wrap.act(Json{{"action", "staff"}, {"op", "wrap_up"}, {"reason", "staff"}});
  EXPECT_EQ(wrap.step(), u"readback");
  // The reason sent with the wrap-up does not appear in the event, which holds only its name.
  EXPECT_EQ(wrap.last.turns[0].payload, (Json{{"event", "staff_wrap_up"}}));

  for (const auto& [body, reason] : {std::pair{Json{{"action", "staff"}, {"op", "end_now"}}, "staff"},
                                     std::pair{Json{{"action", "stop"}}, "patient"}}) {
    Drive d(interviewRow());
    d.start();
    d.act(body);
    EXPECT_EQ(d.step(), u"ended");
    EXPECT_EQ(d.last.answer["reply"]["reason"], reason);
    // The row still has no end time here, so this refusal comes from the ended state. A rating is
    // still accepted after the end.
    d.act(answersBody(1, kPainReason));
    EXPECT_EQ(d.error(), u"interview_ended");
    d.act(Json{{"action", "rate"}, {"rating", 4}});
    EXPECT_EQ(d.last.answer, (Json{{"ok", true}}));
  }
  // Nothing answered: a wrap-up has nothing to read back and reports at once.
  Drive empty(interviewRow());
  empty.start();
  empty.act(Json{{"action", "staff"}, {"op", "wrap_up"}});
  EXPECT_EQ(empty.step(), u"report");
}

TEST(LocalInterviewEngine, ItsReportAndTheStopsEndTheInterviewWithTheirReason) {
  // An empty list of lines is a complete answer to the read-back: lines that are not mentioned
  // stand as they were read.
  const Json allRight = Json{{"action", "finish_readback"}, {"lines", Json::array()}, {"extra", ""}};
  const Json checkup = Json::array({Json{{"q", "own.reason"}, {"selected", {"checkup"}}}});
  const struct {
    const char* name;
    int budget;
    std::vector<Json> steps;
    // Empty while the interview is still open: showing the read-back does not end it, only the
    // report or a stop does.
    std::optional<QString> reason;
  } cases[] = {
      {"the allowance used up with the closing page unasked",
       3,
       {answersBody(1, kPainReason), answersBody(2, Json::array()), answersBody(3, Json::array()), allRight},
       QStringLiteral("budget")},
      {"nothing more to ask",
       4,
       {answersBody(1, checkup), answersBody(2, Json::array()), answersBody(3, Json::array()), allRight},
       QStringLiteral("covered")},
      {"finished early by the patient",
       4,
       {answersBody(1, kPainReason), answersBody(2, Json::array(), "finish"), allRight},
       QStringLiteral("covered")},
      {"ended now by staff", 4, {Json{{"action", "staff"}, {"op", "end_now"}}}, QStringLiteral("staff")},
      {"stopped by the patient", 4, {answersBody(1, kPainReason), Json{{"action", "stop"}}}, QStringLiteral("patient")},
      {"still at the read-back",
       3,
       {answersBody(1, kPainReason), answersBody(2, Json::array()), answersBody(3, Json::array())},
       std::nullopt},
  };
  // The closing page is left unasked in both the first and the third case, but the reasons differ:
  // "budget" when the pages ran out, "covered" when the patient chose to finish.
  for (const auto& c : cases) {
    Drive d(interviewRow(c.budget));
    d.start();
    EXPECT_FALSE(d.last.endReason) << c.name;
    for (const Json& step : c.steps) {
      d.act(step);
      // Stops at the first refused step, since the reason checked after the loop would otherwise
      // belong to an interview that never got that far.
      ASSERT_EQ(d.last.status, 200) << c.name << ": " << d.error().toStdString();
    }
    EXPECT_EQ(d.last.endReason, c.reason) << c.name;
    // Asked again once the report is given, the engine ends nothing twice.
    if (c.reason && d.step() == u"report") {
      d.act(allRight);
      EXPECT_FALSE(d.last.endReason) << c.name;
    }
  }
}

TEST(LocalInterviewEngine, SpeaksTheInterviewsLanguageAndKeepsTheBudgetInBounds) {
  Drive fa(interviewRow(4, "fa"));
  fa.start();
  EXPECT_EQ(jsonString(fa.last.answer["reply"]["page"], "title"), QStringLiteral("به زبان خودتان"));
  // A row without a snapshot names no language, and the engine then speaks Persian.
  Json noSnapshot = interviewRow();
  noSnapshot.erase("context_snapshot_json");
  EXPECT_TRUE(qiv::local_backend::engineInPersian(noSnapshot));
  // The budget is kept between 1 and 4 pages: 0 becomes 1 and 9 becomes 4. A fraction is cut down,
  // so 2.7 gives 2, and a missing value or unreadable text gives 4.
  const struct {
    const char* budget;
    int pages;
  } budgets[] = {{"{}", 4}, {"{\"maxPages\":0}", 1}, {"{\"maxPages\":9}", 4}, {"{\"maxPages\":2.7}", 2}, {"oops", 4}};
  for (const auto& b : budgets)
    EXPECT_EQ(qiv::local_backend::engineBudget(Json{{"budget_json", b.budget}}), b.pages) << b.budget;
  // A budget of one page: the opening page's answers bring the read-back.
  Drive one(interviewRow(1));
  one.start();
  // Pain would normally bring the pain page next, but the single page is already spent.
  one.act(answersBody(1, kPainReason));
  EXPECT_EQ(one.step(), u"readback");
}

TEST(LocalInterviewEngine, AnswersInWords) {
  // Taken by position: the pain page must stay second in the catalogue, or the lookups below find
  // nothing.
  const InterviewPage pain = qiv::local_backend::engineCatalog(false)[1];
  // Returns a copy, and an empty question for an id that is not on the page.
  const auto question = [&](const char* id) {
    for (const InterviewQuestion& q : pain.allQuestions())
      if (q.id == QString::fromLatin1(id)) return q;
    return InterviewQuestion{};
  };
  // An option id that the question does not know is kept as it is, and a write-in is replaced by
  // its trimmed text. The page is the English one, so the Persian words for "no" and "don't know"
  // follow the flag and not the question.
  const struct {
    const char* q;
    const char* answer;
    bool fa;
    const char* words;
  } cases[] = {
      {"pain.where", R"({"q":"pain.where","selected":["upper"]})", false, "Upper teeth"},
      {"pain.where", R"({"q":"pain.where","selected":["upper","unknown_id"]})", false, "Upper teeth, unknown_id"},
      {"pain.level", R"({"q":"pain.level","number":2.5})", false, "2.5"},
      {"pain.swelling", R"({"q":"pain.swelling","selected":["no"]})", true, "خیر"},
      {"pain.swelling", R"({"q":"pain.swelling","general":"dont_know"})", true, "نمی‌دانم"},
      {"pain.where", R"({"q":"pain.where","selected":["write_in"],"text":" molar "})", false, "molar"},
      {"pain.where", R"({"q":"pain.where"})", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        qiv::local_backend::engineAnswerInWords(question(c.q), InterviewAnswer::fromJson(Json::parse(c.answer)), c.fa),
        QString::fromUtf8(c.words))
        << c.answer;
}

// The structuring keeps each answer as the patient gave it, its question
// beside it and never before it: the own words are the visit's reason, and
// a yes to the airway question is a red flag.
TEST(LocalInterviewEngine, StructuredFactsAreTheAnswersAsGivenWithTheirQuestionsApart) {
  const std::vector<InterviewPage> catalog = qiv::local_backend::engineCatalog(false);
  std::vector<Json> pages;
  // The first two pages, own and pain, hold the questions answered below; each gets a made-up turn
  // id.
  for (std::size_t i = 0; i < 2; ++i)
    pages.push_back(Json{{"turn", "t" + std::to_string(i)}, {"page", catalog[i].toJson()}});
  const std::vector<Json> answers = {Json::parse(R"({"q":"own.words","text":"My lower tooth aches"})"),
                                     Json::parse(R"({"q":"pain.swelling","selected":["yes"]})"),
                                     Json::parse(R"({"q":"pain.where","selected":["upper"]})")};
  // Keyed by question, so two facts for one question would fall into one entry; the size below
  // counts distinct questions.
  std::map<QString, Json> byQuestion;
  for (const Json& fact : qiv::local_backend::engineFacts(pages, answers, false))
    byQuestion[jsonString(fact, "q")] = fact;
  ASSERT_EQ(byQuestion.size(), 3u);
  const Json& reason = byQuestion[QStringLiteral("own.words")];
  EXPECT_EQ(jsonString(reason, "attr"), "complaint.main");
  EXPECT_EQ(jsonString(reason, "text"), "My lower tooth aches");
  EXPECT_EQ(jsonString(reason, "asked"), "Tell us in your own words what brings you in.");
  EXPECT_EQ(byQuestion[QStringLiteral("pain.swelling")].value("redFlag", Json()), Json(true));
  EXPECT_EQ(jsonString(byQuestion[QStringLiteral("pain.where")], "text"), "Upper teeth");
  // The default is null, which equals neither true nor false, so the fact must carry an explicit
  // false and may not just leave the flag out.
  EXPECT_EQ(byQuestion[QStringLiteral("pain.where")].value("redFlag", Json()), Json(false));
  // Answered in the clinic's own form, the reason is not asked again.
  const std::vector<InterviewPage> afterForm =
      qiv::local_backend::engineCatalog(false, {QStringLiteral("complaint.main")});
  // The own-words question fills complaint.main, as the first fact above shows, so naming that
  // attribute as already known takes it off the opening page.
  for (const InterviewQuestion& q : afterForm.front().allQuestions()) EXPECT_NE(q.id, u"own.words");
}

}  // namespace
}  // namespace qiv::test
