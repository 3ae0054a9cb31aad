/*
 * Covers the inputs a base form is built from: the mode chosen from the kind of interview and the
 * age of the intake, the asks and visits read from JSON, and the snapshot stored on the interview.
 * It also checks which facts earlier interviews have settled and which intake applied at the
 * start. A line runs through the reading tests: a bad element in a list is skipped, while a field
 * or container of the wrong type throws JsonShapeError. Times are fixed values, so results do not
 * depend on the day the tests run.
 */
#include "domain/interview/base_form_inputs.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Without a signature date signedAt stays empty, which makes the creation date decide the age.
IntakeForm intakeDated(DateTime created, std::optional<DateTime> signedAt = std::nullopt) {
  IntakeForm f;
  f.id = "f";
  f.createdAt = created;
  f.signedAt = signedAt;
  return f;
}

TEST(BaseFormInputsMode, ByKindIntakeAndItsAge) {
  const DateTime now = DateTime::local(2025, 6, 15, 10, 0, 0);
  struct Case {
    const char* name;
    InterviewKind kind;
    std::optional<IntakeForm> intake;
    BaseMode mode;
  };
  // With 12 months and a now of 15 June 2025 the cutoff is 15 June 2024. A signature of 15 May
  // 2024 is too old, one of 15 July is not. That second form was created in January 2024, before
  // the cutoff, yet gives confirm, so the signature outranks the creation date. A recall with a
  // stale intake gets safetyCore, but a recall with no intake still gets full.
  const Case cases[] = {
      {"no intake", InterviewKind::newProblem, std::nullopt, BaseMode::full},
      {"no intake, recall", InterviewKind::recall, std::nullopt, BaseMode::full},
      {"signed 13 months ago", InterviewKind::newProblem,
       intakeDated(DateTime::local(2024, 1, 1), DateTime::local(2024, 5, 15)), BaseMode::full},
      {"signed 11 months ago", InterviewKind::newProblem,
       intakeDated(DateTime::local(2024, 1, 1), DateTime::local(2024, 7, 15)), BaseMode::confirm},
      {"signed 13 months ago, a recall", InterviewKind::recall,
       intakeDated(DateTime::local(2024, 1, 1), DateTime::local(2024, 5, 15)), BaseMode::safetyCore},
      {"never signed: its creation", InterviewKind::newProblem, intakeDated(DateTime::local(2024, 7, 15)),
       BaseMode::confirm},
      {"never signed, created long ago", InterviewKind::newProblem, intakeDated(DateTime::local(2023, 7, 15)),
       BaseMode::full},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseFormInputRules::baseModeFor(c.kind, c.intake, now, 12), c.mode) << c.name;

  // One month before 31 March is 31 February, that is 3 March.
  const DateTime march31 = DateTime::local(2025, 3, 31, 15, 0, 0);
  // The cutoff falls at the start of the day: now is 15:00, yet midnight on 3 March is still fresh
  // while one second before it is stale.
  EXPECT_TRUE(BaseFormInputRules::isStale(DateTime::local(2025, 3, 2, 23, 59, 59), 1, march31));
  EXPECT_FALSE(BaseFormInputRules::isStale(DateTime::local(2025, 3, 3), 1, march31));
  // Months back across the year: January minus two is November.
  EXPECT_TRUE(BaseFormInputRules::isStale(DateTime::local(2024, 11, 9), 2, DateTime::local(2025, 1, 10)));
  // A date exactly on the cutoff is not stale; it has to lie before it.
  EXPECT_FALSE(BaseFormInputRules::isStale(DateTime::local(2024, 11, 10), 2, DateTime::local(2025, 1, 10)));
}

TEST(BaseFormInputsAsks, ReadTrimmedWrittenShort) {
  // Each field tests one reading rule: the id is trimmed, an empty check becomes no value, the
  // teeth keep 36 and turn 14.0 into 14 while "x" is skipped, and the option 2 is dropped because
  // it is not an object.
  const auto ask = NextAsk::fromJson(Json::parse(
      R"({"id":"  e1 ","text":"Does it still hurt?","check":"","teeth":[36,"x",14.0],"options":[{"id":"y"},2],"hint":" "})"));
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->id, u"e1");
  EXPECT_EQ(ask->check, std::nullopt);
  EXPECT_EQ(ask->teeth, (std::vector<int>{36, 14}));
  ASSERT_EQ(ask->options.size(), 1u);
  // The text is compared exactly, so key order counts. The blank hint and empty check are left
  // out, and the option without a label is written with its id as the label.
  EXPECT_EQ(ask->toJson().dump(),
            R"({"id":"e1","text":"Does it still hurt?","teeth":[36,14],"options":[{"id":"y","label":"y"}]})");
  NextAsk plain = *ask;
  plain.teeth.clear();
  plain.options.clear();
  EXPECT_EQ(plain.toJson().dump(), R"({"id":"e1","text":"Does it still hurt?"})");
  // A blank text, a missing id or a value that is not an object gives no ask. Teeth that are not a
  // list throw instead, so callers must expect both outcomes.
  EXPECT_FALSE(NextAsk::fromJson(Json::parse(R"({"id":"e","text":"  "})")));
  EXPECT_FALSE(NextAsk::fromJson(Json::parse(R"({"text":"t"})")));
  EXPECT_FALSE(NextAsk::fromJson(Json::parse(R"("ask")")));
  EXPECT_THROW(NextAsk::fromJson(Json::parse(R"({"id":"e","text":"t","teeth":36})")), JsonShapeError);
  // Equal by id, text and check only.
  NextAsk other = *ask;
  other.hint = "different";
  EXPECT_EQ(other, *ask);
  other.check = QString("pain_after");
  EXPECT_FALSE(other == *ask);
}

TEST(BaseFormInputsVisits, ReadInLocalTimeWrittenInUtc) {
  // The start is given in UTC but must come back as local time for the same instant. In planned,
  // the blank string and the number 3 are skipped.
  const auto visit = UnrecordedVisit::fromJson(Json::parse(
      R"({"id":"a1","label":"Tue 4 Mar, filling","start":"2025-03-04T06:30:00Z","planned":["Filling","  ",3]})"));
  ASSERT_TRUE(visit);
  EXPECT_EQ(visit->start, DateTime::utc(2025, 3, 4, 6, 30, 0).toLocal());
  EXPECT_FALSE(visit->start.isUtc());
  EXPECT_EQ(visit->planned, (std::vector<QString>{"Filling"}));
  // Writing converts back to UTC and adds milliseconds, so the stored text does not depend on the
  // time zone of the machine.
  EXPECT_EQ(visit->toJson().dump(),
            R"({"id":"a1","start":"2025-03-04T06:30:00.000Z","label":"Tue 4 Mar, filling","planned":["Filling"]})");
  // An unreadable start or an id that is not a string rejects that one visit, and decodeList
  // leaves such entries out: the 7 goes, one visit stays. A list that is not an array throws.
  EXPECT_FALSE(UnrecordedVisit::fromJson(Json::parse(R"({"id":"a1","label":"l","start":"yesterday"})")));
  EXPECT_FALSE(UnrecordedVisit::fromJson(Json::parse(R"({"id":1,"label":"l","start":"2025-03-04T06:30:00Z"})")));
  EXPECT_EQ(
      UnrecordedVisit::decodeList(Json::parse(R"([{"id":"a","label":"l","start":"2025-03-04T06:30:00Z"},7])")).size(),
      1u);
  EXPECT_THROW(UnrecordedVisit::decodeList(Json::parse(R"({})")), JsonShapeError);
}

TEST(BaseFormInputsSnapshot, ReadBackFromTheInterview) {
  Interview interview;
  interview.baseMode = BaseMode::confirm;
  EXPECT_TRUE(BaseFormInputRules::baseFormInputsFor(interview, std::nullopt).fa);  // no snapshot: Persian
  // "nonsense" is ignored and the repeated sedation counted once, while ProcedureClass::every
  // comes first without being listed. The age is cut, not rounded: 41.7 gives 41.
  interview.contextSnapshot =
      Json::parse(R"({"lang":"EN","classes":["sedation","nonsense","sedation"],"sex":"male","age":41.7,)"
                  R"("asks":[{"id":"x","text":"t"}],"gap":[{"id":"g","label":"l","start":"2025-01-01T00:00:00Z"}],)"
                  R"("settled":{"med.anticoagulant":{"present":true,"rows":[]}}})");
  const BaseFormInputs in = BaseFormInputRules::baseFormInputsFor(interview, std::nullopt, true);
  EXPECT_TRUE(in.fa);  // only "en" is English
  EXPECT_TRUE(in.withAssistant);
  // The mode comes from the interview itself; the snapshot does not contain one.
  EXPECT_EQ(in.mode, BaseMode::confirm);
  EXPECT_EQ(in.classes, (std::vector<ProcedureClass>{ProcedureClass::every, ProcedureClass::sedation}));
  EXPECT_EQ(in.sex, QString("male"));
  EXPECT_EQ(in.age, 41);
  EXPECT_EQ(in.asks.size(), 1u);
  EXPECT_EQ(in.unrecorded.size(), 1u);
  EXPECT_EQ(in.settled.count("med.anticoagulant"), 1u);
  interview.contextSnapshot = Json::parse(R"({"lang":"en"})");
  EXPECT_FALSE(BaseFormInputRules::baseFormInputsFor(interview, std::nullopt).fa);
  // Each literal has a single field of the wrong type. Unlike an unknown class name, which is
  // skipped, any of these makes the whole read throw.
  for (const char* wrong :
       {R"({"classes":"sedation"})", R"({"sex":1})", R"({"age":"41"})", R"({"asks":{}})", R"({"gap":"g"})"}) {
    interview.contextSnapshot = Json::parse(wrong);
    EXPECT_THROW(BaseFormInputRules::baseFormInputsFor(interview, std::nullopt), JsonShapeError) << wrong;
  }
}

// The value carries "same" on purpose, so the loop below can check that settling removes it. The
// hour orders facts recorded on the same day.
InterviewItem settledFact(const char* id, const char* interviewId, const char* attr, Polarity polarity, int hour,
                          const char* text = "") {
  InterviewItem i;
  i.id = id;
  i.interviewId = interviewId;
  i.attr = attr;
  i.polarity = polarity;
  i.text = text;
  i.value = Json{{"same", true}, {"v", text}};
  i.recordedAt = DateTime::utc(2025, 1, 1, hour);
  return i;
}

TEST(BaseFormInputsSettled, TheNewestInterviewThatSaidItAndTheIntakeBehindIt) {
  InterviewCatalog catalog;
  // The onFile entry ties med.anticoag to the intake condition "anticoagulants". The entry for
  // allergy.drug has no "settled" key, unlike the other three.
  catalog.safetyCore =
      Json::parse(R"({"questions":[{"attr":"med.anticoag","settled":{"onFile":"anticoagulants"}},)"
                  R"({"attr":"cond.heart","settled":{}},{"attr":"allergy.drug"},{"attr":"preg","settled":{}}]})");
  Interview older, newer, erased;
  older.id = "old";
  newer.id = "new";
  erased.id = "gone";
  // This flag marks the interview as erased; its facts must not settle anything.
  erased.flags = {"tombstone"};
  const std::vector<Interview> interviews = {newer, older, erased};
  struct Case {
    const char* name;
    std::vector<InterviewItem> items;
    bool withIntake;
    std::map<QString, std::pair<bool, QStringList>> expected;  // attr -> present, row texts
  };
  // A fact belongs to an attr when it equals it or continues it after a dot: med.anticoag.aspirin
  // counts for med.anticoag, cond.heartburn does not count for cond.heart. Rows from two
  // interviews are not mixed, so warfarin from the older one is gone. An intake condition adds one
  // row with empty text, and it also wins over an absent fact: the "none" row is replaced and the
  // answer becomes present.
  const Case cases[] = {
      {"nothing said", {}, false, {}},
      {"the intake's condition", {}, true, {{"med.anticoag", {true, {""}}}}},
      {"two interviews: the newer's rows only",
       {settledFact("a", "old", "med.anticoag.warfarin", Polarity::present, 1, "warfarin"),
        settledFact("b", "new", "med.anticoag.aspirin", Polarity::present, 3, "aspirin"),
        settledFact("c", "new", "med.anticoag", Polarity::present, 2, "both")},
       false,
       {{"med.anticoag", {true, {"aspirin", "both"}}}}},
      {"absent only, no intake condition",
       {settledFact("a", "old", "cond.heart", Polarity::absent, 1, "no"),
        settledFact("b", "new", "cond.heartburn", Polarity::present, 2, "burn")},  // not cond.heart's
       false,
       {{"cond.heart", {false, {"no"}}}}},
      {"absent facts and the intake's condition: present",
       {settledFact("a", "old", "med.anticoag", Polarity::absent, 1, "none")},
       true,
       {{"med.anticoag", {true, {""}}}}},
      {"an erased interview settles nothing",
       {settledFact("a", "gone", "preg", Polarity::present, 1, "yes")},
       false,
       {}},
      {"unknown polarity settles nothing", {settledFact("a", "new", "preg", Polarity::unknown, 1, "?")}, false, {}},
  };
  IntakeForm intake;
  intake.conditions = {"anticoagulants"};
  for (const Case& c : cases) {
    const auto settled = BaseFormInputRules::settledAnswers(catalog, interviews, c.items,
                                                            c.withIntake ? std::optional(intake) : std::nullopt);
    // Reduces the result to presence and row texts, so the whole map is compared at once and an
    // attr that should not be settled fails the case too.
    std::map<QString, std::pair<bool, QStringList>> got;
    for (const auto& [attr, answer] : settled) {
      QStringList texts;
      for (const Json& row : answer.rows) {
        texts << jsonString(row, "text");
        EXPECT_FALSE(row["value"].contains("same")) << c.name;
      }
      got[attr] = {answer.present, texts};
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // Here questions is an object instead of a list. That throws even with no facts to settle.
  catalog.safetyCore = Json::parse(R"({"questions":{}})");
  EXPECT_THROW(BaseFormInputRules::settledAnswers(catalog, interviews, {}, std::nullopt), JsonShapeError);
}

TEST(BaseFormInputsIntake, TheFormThatCountedAtTheStart) {
  const auto form = [](const char* id, int day) {
    IntakeForm f;
    f.id = id;
    f.status = "completed";
    f.createdAt = DateTime::local(2025, 1, day);
    return f;
  };
  Interview interview;
  interview.startedAt = DateTime::local(2025, 1, 10);
  // F was created before the start on 10 January and G after it. The stored form is the fallback
  // passed separately.
  const QList<IntakeForm> forms = {form("F", 5), form("G", 12)};
  const IntakeForm stored = form("stored", 1);
  EXPECT_EQ(BaseFormInputRules::intakeAtStart(interview, forms, stored), std::nullopt);  // no snapshot
  interview.contextSnapshot = Json::parse(R"({"intakeId":"F"})");
  EXPECT_EQ(BaseFormInputRules::intakeAtStart(interview, forms, stored)->id, u"F");  // G came after the start
  // No listed form has the id H, so the stored form is returned although its own id differs too.
  // F's date would fit, but a date alone is not enough.
  interview.contextSnapshot = Json::parse(R"({"intakeId":"H"})");
  EXPECT_EQ(BaseFormInputRules::intakeAtStart(interview, forms, stored)->id, u"stored");
  // A snapshot without an intakeId means no intake applied, and the stored form is not used in its
  // place.
  interview.contextSnapshot = Json::parse(R"({"lang":"fa"})");
  EXPECT_EQ(BaseFormInputRules::intakeAtStart(interview, forms, stored), std::nullopt);
}

}  // namespace
}  // namespace qiv
