/*
 * Checks how BaseFormPlanner turns a catalog and one patient's inputs into interview pages. Two
 * JSON literals are parsed into a catalog by fixtureCatalog, and adult() supplies baseline inputs
 * that a test alters before it plans. The plan tests read back sections, question order and
 * resolved texts from planBaseForm, while the urgent tests go through urgentPlan and
 * pregnancyEligible. Expected ids and counts follow from the literals, so an edit to a page,
 * option or attr there shifts expectations in several tests at once.
 */
#include "domain/interview/base_form_planner.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Titles and labels come both as plain strings and as fa/en objects, and both forms must resolve.
// The complaint page holds eight questions, two more than its section takes. The heart option
// repeats what cond.heart asks in the safety core, and onset names its options by a key of
// optionSets instead of listing them.
const char* kBaseForm = R"({"id":"base_form","pages":[
  {"id":"complaint","block":"problem","title":{"fa":"علت","en":"Why"},"modes":["full","confirm"],"questions":[
    {"id":"c1","attr":"complaint.main","text":{"fa":"چه شده؟","en":"What happened?"}},
    {"id":"c2","attr":"c2"},{"id":"c3","attr":"c3"},{"id":"c4","attr":"c4"},{"id":"c5","attr":"c5"},
    {"id":"c6","attr":"c6"},{"id":"c7","attr":"c7"},{"id":"c8","attr":"c8"}]},
  {"id":"medical","block":"medical","title":"Health","modes":["full"],"questions":[
    {"id":"cond","attr":"cond","type":"multi","options":[{"id":"heart"},{"id":"diabetes"}]},
    {"id":"med","attr":"med.current","type":"text"},
    {"id":"onset","attr":"onset","type":"single","options":"onset"}]},
  {"id":"pregnancy","block":"medical","eligibility":"pregnancy","questions":[{"id":"p","attr":"preg.weeks"}]},
  {"id":"closing","block":"closing","title":"Anything else?","questions":[{"id":"end","attr":"free"}]}],
 "confirm":{"id":"confirm","block":"medical","title":{"fa":"پرونده","en":"On file"},
  "labels":{"empty":{"fa":"هیچ","en":"Nothing"},"smoker":"Smoker","nonSmoker":"Non-smoker","had":"Yes","hadNot":"No"},
  "choices":[{"id":"same","label":"Same"},{"id":"changed","label":"Changed"}],
  "items":[
    {"attr":"med.current","text":{"fa":"داروها","en":"Medicines"},"from":"medications","changed":{"id":"m.new","attr":"med.current"}},
    {"attr":"allergy.any","text":"Allergies","from":"allergies","changed":{"id":"a.new","attr":"allergy.any"}},
    {"attr":"habit.smoking","text":"Smoking","from":"smoker","ask":true,"changed":{"id":"s.new","attr":"habit.smoking"}}]},
 "optionSets":{"onset":[{"id":"today","label":{"fa":"امروز","en":"Today"}}]}})";

// Classes decide when a question joins the safety section: q.anticoag needs invasive and
// q.swelling needs anesthesia, while q.none lists no class and turns up in none of the expected
// results. The urgentSet holds attrs, not question ids, and its order is the order of the urgent
// page. Its cond.new matches no question here.
const char* kSafetyCore = R"({"id":"safety_core",
 "page":{"title":{"fa":"ایمنی","en":"Safety"}},
 "questions":[
  {"id":"q.anticoag","attr":"med.anticoagulant","type":"yesno","classes":["invasive"],
   "settled":{"label":{"fa":"رقیق‌کننده","en":"Blood thinners"},"onFile":"anticoagulants"}},
  {"id":"q.heart","attr":"cond.heart","type":"yesno","classes":["every"]},
  {"id":"q.preg","attr":"preg.status","type":"yesno","classes":["every"],"eligibility":"pregnancy"},
  {"id":"q.newmeds","attr":"med.new_since_last","type":"yesno","classes":["every"]},
  {"id":"q.swelling","attr":"features.swelling","type":"yesno","classes":["anesthesia"]},
  {"id":"q.none","attr":"never","type":"yesno"}],
 "urgentSet":["features.swelling","preg.status","cond.new","med.anticoagulant"],
 "pregnancyAge":{"min":12,"max":50}})";

InterviewCatalog fixtureCatalog() {
  InterviewCatalog c;
  c.baseForm = Json::parse(kBaseForm);
  c.safetyCore = Json::parse(kSafetyCore);
  c.texts[QStringLiteral("asks.title")] = {"asks.title", "پرسش‌ها", "Your dentist asks"};
  PageBook since;
  // Makes the English text equal to its own id, so an expected label such as since.done.other
  // shows directly which text was chosen.
  for (const char* id : {"since.title", "since.intro", "since.more", "since.done", "since.done.other",
                         "since.done.absent", "since.done.absent_some", "since.course", "since.course.better",
                         "since.course.same", "since.course.worse", "since.note"})
    since.texts[QString::fromLatin1(id)] = {id, QString::fromLatin1(id) + QStringLiteral("-fa"),
                                            QString::fromLatin1(id)};
  // These two carry placeholders: {visits} takes the joined visit labels and {n} the count of
  // visits not named, which gives "Last time: V2, V3, V4, 1 more." further down.
  since.texts[QStringLiteral("since.intro")].en = QStringLiteral("Last time: {visits}.");
  since.texts[QStringLiteral("since.more")].en = QStringLiteral("{n} more");
  c.sinceLast = since;
  return c;
}

// Female and 30 falls inside the 12 to 50 of pregnancyAge, so the pregnancy parts are planned
// unless a test changes age or sex. Mode and classes stay at their defaults, under which the whole
// form is planned without the invasive and anesthesia questions.
BaseFormInputs adult() {
  BaseFormInputs in;
  in.fa = false;
  in.sex = QString("female");
  in.age = 30;
  return in;
}

// Keeps page order, so comparisons check the order of the sections as well as their presence.
std::vector<QString> sectionIds(const InterviewPage& page) {
  std::vector<QString> out;
  for (const auto& s : page.sections) out.push_back(s.id);
  return out;
}

// Gives an empty list both for a section without questions and for one that is not on the page;
// sectionIds tells the two apart.
std::vector<QString> questionsOf(const InterviewPage& page, const QString& section) {
  for (const auto& s : page.sections)
    if (s.id == section) return s.questions;
  return {};
}

TEST(BaseFormPlannerPlan, TheWholeFormForAnAdultAndForAChild) {
  const InterviewCatalog catalog = fixtureCatalog();
  const auto plan = BaseFormPlanner::planBaseForm(catalog, adult());
  // Four catalog pages become two: complaint, medical and pregnancy turn into sections of one base
  // page, with safety added last, and closing stays a page of its own.
  ASSERT_EQ(plan.size(), 2u);
  const InterviewPage& base = plan[0];
  EXPECT_EQ(base.id, u"base");
  // The merged page takes the title of complaint, the first page that went into it.
  EXPECT_EQ(base.title, u"Why");
  EXPECT_EQ(sectionIds(base), (std::vector<QString>{"complaint", "medical", "pregnancy", "safety"}));
  EXPECT_EQ(questionsOf(base, "complaint").size(), 6u);  // the first six of eight
  // The heart is asked on its own, so it is no option of the conditions.
  const auto cond = std::find_if(base.questions.begin(), base.questions.end(), [](auto& q) { return q.id == u"cond"; });
  ASSERT_NE(cond, base.questions.end());
  ASSERT_EQ(cond->options.size(), 1u);
  EXPECT_EQ(cond->options[0].id, u"diabetes");
  const auto onset =
      std::find_if(base.questions.begin(), base.questions.end(), [](auto& q) { return q.id == u"onset"; });
  EXPECT_EQ(onset->options[0].label, u"Today");  // a named set, localized
  // Current medicines are asked, so new ones are not; no invasive work, no anticoagulant question.
  EXPECT_EQ(questionsOf(base, "safety"), (std::vector<QString>{"q.heart", "q.preg"}));
  EXPECT_EQ(plan[1].id, u"closing");

  BaseFormInputs child = adult();
  // Age 8 is below the minimum of 12, which removes both the pregnancy page and q.preg from the
  // safety section.
  child.age = 8;
  const auto childPlan = BaseFormPlanner::planBaseForm(catalog, child);
  EXPECT_EQ(sectionIds(childPlan[0]), (std::vector<QString>{"complaint", "medical", "safety"}));
  EXPECT_EQ(questionsOf(childPlan[0], "safety"), (std::vector<QString>{"q.heart"}));

  BaseFormInputs withAssistant = adult();
  withAssistant.withAssistant = true;
  // With an assistant the closing page is not planned, which leaves the base page alone.
  EXPECT_EQ(BaseFormPlanner::planBaseForm(catalog, withAssistant).size(), 1u);
}

TEST(BaseFormPlannerPlan, AReviewOfTheFileForAnAdultOnAnticoagulants) {
  const InterviewCatalog catalog = fixtureCatalog();
  BaseFormInputs in = adult();
  // In confirm mode a page stays when its modes include confirm or when it names no modes:
  // complaint and pregnancy stay, medical goes.
  in.mode = BaseMode::confirm;
  // With invasive among the classes q.anticoag would be due, yet the settled answer below moves it
  // into the review.
  in.classes = {ProcedureClass::every, ProcedureClass::invasive};
  IntakeForm intake;
  intake.medications = "  warfarin ";
  intake.isSmoker = true;
  in.intake = intake;
  // Keyed by the attr that q.anticoag carries. The two facts end up in one row, their texts
  // trimmed and joined as "warfarin · aspirin".
  in.settled[QStringLiteral("med.anticoagulant")] =
      SettledAnswer{true,
                    {Json::parse(R"({"attr":"med.anticoagulant.warfarin","value":{},"text":" warfarin "})"),
                     Json::parse(R"({"attr":"med.anticoagulant.aspirin","value":{},"text":"aspirin"})")}};
  const auto plan = BaseFormPlanner::planBaseForm(catalog, in);
  ASSERT_EQ(plan.size(), 2u);
  const InterviewPage& base = plan[0];
  // The review follows the complaint; the health page is for the whole form only.
  EXPECT_EQ(sectionIds(base), (std::vector<QString>{"complaint", "confirm", "pregnancy", "safety"}));
  // The first two rows come from the confirm items; the third is built from the settled block of
  // q.anticoag, which also supplies its label. Smoking is missing here because its item has ask
  // set to true.
  EXPECT_EQ(questionsOf(base, "confirm"),
            (std::vector<QString>{"confirm.med.current", "confirm.allergy.any", "confirm.med.anticoagulant"}));
  // Returns a copy of the question and needs an id that is on the page, since the search result is
  // dereferenced directly.
  const auto row = [&](const char* id) {
    return *std::find_if(base.questions.begin(), base.questions.end(), [&](auto& q) { return q.id == id; });
  };
  EXPECT_EQ(row("confirm.med.current").current, QString("warfarin"));
  // The intake form names no allergies, so the row falls back to the empty label.
  EXPECT_EQ(row("confirm.allergy.any").current, QString("Nothing"));
  EXPECT_EQ(row("confirm.med.anticoagulant").current, QString("warfarin · aspirin"));
  EXPECT_EQ(row("confirm.med.anticoagulant").text, u"Blood thinners");
  EXPECT_TRUE(row("confirm.med.current").required);
  ASSERT_EQ(row("confirm.med.current").followUps.size(), 1u);
  EXPECT_EQ(row("confirm.med.current").followUps[0].when, u"changed");
  EXPECT_EQ(row("confirm.med.current").options.size(), 2u);
  // Smoking is asked afresh first; what the review asked is not asked again.
  EXPECT_EQ(questionsOf(base, "safety"), (std::vector<QString>{"confirm.habit.smoking", "q.heart", "q.preg"}));
  // The row still shows what the file says, isSmoker being true, although the patient is asked
  // anew.
  EXPECT_EQ(row("confirm.habit.smoking").current, QString("Smoker"));

  // In Persian the texts and the joiner follow.
  in.fa = true;
  // Copies the page out of the temporary plan; a reference to it would dangle after this
  // statement.
  const auto fa = BaseFormPlanner::planBaseForm(catalog, in)[0];
  const auto faRow = *std::find_if(fa.questions.begin(), fa.questions.end(),
                                   [](auto& q) { return q.id == u"confirm.med.anticoagulant"; });
  EXPECT_EQ(faRow.current, QString("warfarin، aspirin"));
  EXPECT_EQ(faRow.text, u"رقیق‌کننده");
}

TEST(BaseFormPlannerPlan, VisitsNobodyRecordedAndTheDentistsQuestions) {
  const InterviewCatalog catalog = fixtureCatalog();
  BaseFormInputs in = adult();
  // The label fills the first and third fields and the date is the same for all visits, so
  // position in the list is what orders them.
  const auto visit = [](const char* label, std::vector<QString> planned) {
    return UnrecordedVisit{label, DateTime::local(2025, 1, 1), label, std::move(planned)};
  };
  in.unrecorded = {visit("V1", {"A", "B"}), visit("V2", {"C", "A"}), visit("V3", {"D", "E", "F"}),
                   visit("V4", {"G", "H"})};
  // Seven asks, one more than the section takes.
  for (int i = 1; i <= 7; ++i)
    in.asks.push_back(NextAsk{.id = QString::number(i), .text = QStringLiteral("Ask %1").arg(i)});
  in.asks[0].options = {{"none", "None", false}, {"bad", "Bad", false}};
  in.asks[0].more = "Tell us more";
  const InterviewPage base = BaseFormPlanner::planBaseForm(catalog, in)[0];
  EXPECT_EQ(sectionIds(base),
            (std::vector<QString>{"complaint", "medical", "pregnancy", "safety", "since_last", "next_asks"}));
  const auto section =
      *std::find_if(base.sections.begin(), base.sections.end(), [](auto& s) { return s.id == u"since_last"; });
  // The last three visits are named; V1 is the one counted as more.
  EXPECT_EQ(section.intro, QString("Last time: V2, V3, V4, 1 more."));
  const auto done =
      *std::find_if(base.questions.begin(), base.questions.end(), [](auto& q) { return q.id == u"since.done"; });
  std::vector<QString> options;
  for (const auto& o : done.options) options.push_back(o.id + u'=' + o.label);
  // Planned work is gathered in visit order without repeats and stops at six lines: A and B from
  // V1, C from V2 whose A is already there, D, E and F from V3, and nothing from V4.
  EXPECT_EQ(options, (std::vector<QString>{"line1=A", "line2=B", "line3=C", "line4=D", "line5=E", "line6=F",
                                           "other=since.done.other", "absent=since.done.absent_some"}));
  // With several visits a patient may have missed some and still tick work done at others, so
  // absent does not shut out the other options.
  EXPECT_FALSE(done.options.back().exclusive);
  EXPECT_EQ(questionsOf(base, "next_asks").size(), 6u);
  const auto ask =
      *std::find_if(base.questions.begin(), base.questions.end(), [](auto& q) { return q.id == u"next.ask.1"; });
  EXPECT_EQ(ask.type, QuestionType::single);
  ASSERT_EQ(ask.followUps.size(), 1u);
  EXPECT_EQ(ask.followUps[0].when, u"@if");
  EXPECT_EQ(ask.followUps[0].followUpQuestion().id, u"next.ask_more.1");
  // The follow-up opens on bad but not on none, so an answer that reports nothing asks for no
  // details.
  EXPECT_EQ(ask.followUps[0].showIf, (std::vector<std::vector<FollowUpCondition>>{{{"next.ask.1", {"bad"}}}}));

  // A single visit with no planned work: absence now means that whole visit, so the label changes
  // and the option becomes exclusive.
  in.unrecorded = {visit("V1", {})};
  const InterviewPage one = BaseFormPlanner::planBaseForm(catalog, in)[0];
  const auto absent =
      *std::find_if(one.questions.begin(), one.questions.end(), [](auto& q) { return q.id == u"since.done"; });
  EXPECT_EQ(absent.options.back().label, u"since.done.absent");
  EXPECT_TRUE(absent.options.back().exclusive);
}

TEST(BaseFormPlannerUrgent, TheUrgentQuestionsNotAnsweredYet) {
  const InterviewCatalog catalog = fixtureCatalog();
  struct Case {
    const char* name;
    std::optional<QString> sex;
    std::set<QString> answered;
    std::vector<QString> questions;
  };
  // Order follows urgentSet, so swelling leads although q.anticoag comes first among the
  // questions. Classes play no part: the base form for adult() asks neither q.swelling nor
  // q.anticoag, yet both are urgent.
  const Case cases[] = {
      {"a woman", QString("female"), {}, {"q.swelling", "q.preg", "q.anticoag"}},  // cond.new is for others
      {"a woman who answered the pregnancy question", QString("female"), {"preg.status"}, {"q.swelling", "q.anticoag"}},
      {"a man", QString("male"), {}, {"q.swelling", "q.anticoag"}},  // cond.new has no question here
      {"a man who answered all", QString("male"), {"features.swelling", "med.anticoagulant"}, {}},
  };
  for (const Case& c : cases) {
    BaseFormInputs in = adult();
    in.sex = c.sex;
    // Takes answered attrs, not question ids, so preg.status is what removes q.preg.
    const auto plan = BaseFormPlanner::urgentPlan(catalog, in, c.answered);
    std::vector<QString> ids;
    // With nothing left to ask the plan has no pages, which leaves ids empty as the last case
    // expects.
    if (!plan.empty()) {
      EXPECT_EQ(plan[0].id, u"urgent") << c.name;
      EXPECT_EQ(plan[0].title, u"Safety") << c.name;
      for (const auto& q : plan[0].questions) ids.push_back(q.id);
    }
    EXPECT_EQ(ids, c.questions) << c.name;
  }
}

TEST(BaseFormPlannerUrgent, PregnancyEligibility) {
  const InterviewCatalog catalog = fixtureCatalog();
  // Has no safetyCore and so no pregnancyAge; a built-in upper limit applies, with 55 still
  // eligible and 56 not.
  InterviewCatalog noRange;
  struct Case {
    const InterviewCatalog* catalog;
    std::optional<qint64> age;
    std::optional<QString> sex;
    bool eligible;
  };
  // Both ends of the range count: 12 and 50 are eligible, 11 and 51 are not. Unknown age and sex
  // together leave the patient eligible, while male rules her out even at 30.
  const Case cases[] = {
      {&catalog, 30, QString("female"), true},      {&catalog, 30, QString("male"), false},
      {&catalog, std::nullopt, std::nullopt, true}, {&catalog, 11, std::nullopt, false},
      {&catalog, 12, std::nullopt, true},           {&catalog, 50, std::nullopt, true},
      {&catalog, 51, std::nullopt, false},          {&noRange, 55, std::nullopt, true},
      {&noRange, 56, std::nullopt, false},
  };
  // An unknown age is printed as -1 when a case fails.
  for (const Case& c : cases)
    EXPECT_EQ(BaseFormPlanner::pregnancyEligible(*c.catalog, c.age, c.sex), c.eligible) << c.age.value_or(-1);
}

}  // namespace
}  // namespace qiv
