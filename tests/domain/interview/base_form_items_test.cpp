/*
 * Follows answers on their way to becoming interview items: one question with its answers, then
 * review questions that confirm or change settled facts, then a whole list of turns replayed in
 * sequence. The items are checked for attribute, polarity, JSON value, text, weight, red flag,
 * novelty and source. The last test pins the vocabulary behind the weights and categories. Most
 * cases go through one helper that builds a page with a single question and fixes the time and
 * turn id, so both can be compared exactly.
 */
#include "domain/interview/base_form_items.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const DateTime itemsAt = DateTime::local(2024, 5, 1, 9, 30, 0);

// The snapshot is optional because its absence is a case of its own: the joined labels then use
// the Persian comma, and review questions find no settled rows.
Interview interviewWith(const char* snapshot = nullptr) {
  Interview i;
  i.id = "iv";
  i.patientId = "p1";
  if (snapshot) i.contextSnapshot = Json::parse(snapshot);
  return i;
}

// Puts one question on a page and files the answers by their own ids, so a follow-up is answered
// by passing a second literal with the follow-up's id. The turn id "t1" given here is what later
// shows up in sourceRef.
std::vector<InterviewItem> itemsOf(const char* question, std::initializer_list<const char*> answers,
                                   const Interview& interview = interviewWith()) {
  InterviewPage page;
  page.id = "pg";
  page.questions.push_back(InterviewQuestion::fromJson(Json::parse(question)));
  AnswerMap map;
  for (const char* a : answers) {
    const auto read = InterviewAnswer::fromJson(Json::parse(a));
    map.put(read.q, read);
  }
  return BaseFormItems::itemsForPage(map, interview, itemsAt, page, "t1");
}

// The value is kept as JSON text and compared as text, so key order matters and 7 differs from
// 7.0.
struct Expected {
  const char* attr;
  Polarity polarity;
  const char* value;
  const char* text;
  int weight;
  bool redFlag;
  std::optional<QString> novelty;
};

TEST(BaseFormItemsRules, EachQuestionTypeBecomesItsItems) {
  // A multi question gives one item per selected option, with the option id added to the attr:
  // cond and bleeding make cond.bleeding. A write-in stays on the bare attr, keeps its place among
  // the others and has its text trimmed. An exclusive option turns into absent on the bare attr,
  // whereas "none" under cardiac.premed, not marked exclusive, is an ordinary present item without
  // a red flag.
  struct Case {
    const char* name;
    const char* question;
    std::initializer_list<const char*> answers;
    std::vector<Expected> items;
  };
  // Weight and red flag are separate: cardiac.premed.none and preg.status "not" weigh 3 but raise
  // no flag, while valve and maybe do. "None" in a single question is absent, but "not" for
  // pregnancy is present with that choice. A write-in weighs 1 in the multi case, below the 2 of
  // its neighbours, yet 2 in the single one. Just the yes to new_since_last is marked new. A
  // refusal becomes declined with weight 1, and a date preset doubles as the text.
  const Case cases[] = {
      {"serious and plain conditions",
       R"({"id":"q","attr":"cond","type":"multi","options":[{"id":"bleeding","label":"Bleeding"},{"id":"asthma","label":"Asthma"}]})",
       {R"({"q":"q","selected":["bleeding","asthma"]})"},
       {{"cond.bleeding", Polarity::present, R"({"choice":"bleeding"})", "Bleeding", 3, true, {}},
        {"cond.asthma", Polarity::present, R"({"choice":"asthma"})", "Asthma", 2, false, {}}}},
      {"exclusive option",
       R"({"id":"q","attr":"cond","type":"multi","options":[{"id":"none","label":"None","exclusive":true}]})",
       {R"({"q":"q","selected":["none"]})"},
       {{"cond", Polarity::absent, R"({"none":true})", "None", 2, false, {}}}},
      {"premed none not exclusive",
       R"({"id":"q","attr":"cardiac.premed","type":"multi"})",
       {R"({"q":"q","selected":["none","valve"]})"},
       {{"cardiac.premed.none", Polarity::present, R"({"choice":"none"})", "none", 3, false, {}},
        {"cardiac.premed.valve", Polarity::present, R"({"choice":"valve"})", "valve", 3, true, {}}}},
      {"multi with a write-in",
       R"({"id":"q","attr":"med","type":"multi"})",
       {R"({"q":"q","selected":["a","write_in","b"],"text":" my pill "})"},
       {{"med.a", Polarity::present, R"({"choice":"a"})", "a", 2, false, {}},
        {"med", Polarity::present, R"({"write_in":true})", "my pill", 1, false, {}},
        {"med.b", Polarity::present, R"({"choice":"b"})", "b", 2, false, {}}}},
      {"yes since last",
       R"({"id":"q","attr":"med.new_since_last","type":"yesno"})",
       {R"({"q":"q","selected":["yes"]})"},
       {{"med.new_since_last", Polarity::present, R"({"answer":"yes"})", "", 2, false, QString("new")}}},
      {"no since last",
       R"({"id":"q","attr":"med.new_since_last","type":"yesno"})",
       {R"({"q":"q","selected":["no"]})"},
       {{"med.new_since_last", Polarity::absent, R"({"answer":"no"})", "", 2, false, {}}}},
      {"yes on a safety attr with words",
       R"({"id":"q","attr":"med.anticoag","type":"yesno","follow_ups":[{"when":"yes","question":{"id":"q.f"}}]})",
       {R"({"q":"q","selected":["yes"]})", R"({"q":"q.f","text":" warfarin "})"},
       {{"med.anticoag", Polarity::present, R"({"answer":"yes","text":"warfarin"})", "warfarin", 3, true, {}}}},
      {"single none on a safety attr",
       R"({"id":"q","attr":"allergy.current","type":"single"})",
       {R"({"q":"q","selected":["none"]})"},
       {{"allergy.current", Polarity::absent, R"({"choice":"none"})", "none", 3, false, {}}}},
      {"pregnant",
       R"({"id":"q","attr":"preg.status","type":"single"})",
       {R"({"q":"q","selected":["maybe"]})"},
       {{"preg.status", Polarity::present, R"({"choice":"maybe"})", "maybe", 3, true, {}}}},
      {"not pregnant",
       R"({"id":"q","attr":"preg.status","type":"single"})",
       {R"({"q":"q","selected":["not"]})"},
       {{"preg.status", Polarity::present, R"({"choice":"not"})", "not", 3, false, {}}}},
      {"single write-in",
       R"({"id":"q","attr":"habit.smoke","type":"single"})",
       {R"({"q":"q","selected":["write_in"],"text":"pipe"})"},
       {{"habit.smoke", Polarity::present, R"({"write_in":true})", "pipe", 2, false, {}}}},
      {"prefer not",
       R"({"id":"q","attr":"pt.job","type":"text"})",
       {R"({"q":"q","general":"prefer_not"})"},
       {{"pt.job", Polarity::declined, R"({"general":"prefer_not"})", "", 1, false, {}}}},
      {"scale",
       R"({"id":"q","attr":"complaint.pain","type":"scale"})",
       {R"({"q":"q","number":7})"},
       {{"complaint.pain", Polarity::present, R"({"n":7})", "7", 1, false, {}}}},
      {"real number",
       R"({"id":"q","attr":"pt.weight","type":"number"})",
       {R"({"q":"q","number":7.0})"},
       {{"pt.weight", Polarity::present, R"({"n":7.0})", "7.0", 1, false, {}}}},
      {"date preset",
       R"({"id":"q","attr":"complaint.since","type":"date"})",
       {R"({"q":"q","selected":["week"]})"},
       {{"complaint.since", Polarity::present, R"({"text":"week","choice":["week"]})", "week", 1, false, {}}}},
  };
  for (const Case& c : cases) {
    const auto items = itemsOf(c.question, c.answers);
    // This has to be an ASSERT: the loop indexes the expected items by the size of the actual
    // ones, and a surplus item would read past the end.
    ASSERT_EQ(items.size(), c.items.size()) << c.name;
    for (size_t i = 0; i < items.size(); ++i) {
      const Expected& e = c.items[i];
      // An item's id is the interview id, a colon and the attr, for example iv:cond.bleeding, so
      // the same attr in the same interview leads to the same id.
      EXPECT_EQ(items[i].id, QStringLiteral("iv:") + QString::fromLatin1(e.attr)) << c.name;
      EXPECT_EQ(items[i].attr, QString::fromLatin1(e.attr)) << c.name;
      EXPECT_EQ(items[i].polarity, e.polarity) << c.name;
      EXPECT_EQ(toJsonText(items[i].value), QString::fromUtf8(e.value)) << c.name;
      EXPECT_EQ(items[i].text, QString::fromUtf8(e.text)) << c.name;
      EXPECT_EQ(items[i].weight, e.weight) << c.name;
      EXPECT_EQ(items[i].redFlag, e.redFlag) << c.name;
      EXPECT_EQ(items[i].novelty, e.novelty) << c.name;
      EXPECT_EQ(items[i].source, ItemSource::patientForm) << c.name;
      EXPECT_EQ(items[i].recordedAt, itemsAt) << c.name;
    }
  }
  // The attribute kind is not a column of the table, so it gets its own check: a scale is a
  // measure.
  const auto scale = itemsOf(R"({"id":"q","attr":"complaint.pain","type":"scale"})", {R"({"q":"q","number":7})"});
  EXPECT_EQ(scale[0].attrKind, AttrKind::measure);
}

TEST(BaseFormItemsRules, QuotesSourcesAndSeparators) {
  const char* q =
      R"({"id":"q","attr":"med.anticoag","type":"yesno","text":"Blood thinners?","follow_ups":[{"when":"yes","question":{"id":"q.f","type":"single"}}]})";
  // A follow-up answered by an option leaves the item's text empty, but sourceRef still names the
  // follow-up beside the turn, the question and the words asked.
  const auto byOption = itemsOf(q, {R"({"q":"q","selected":["yes"]})", R"({"q":"q.f","selected":["a"]})"});
  EXPECT_EQ(toJsonText(byOption[0].sourceRef),
            QStringLiteral(R"({"turn":"t1","question":"q","asked":"Blood thinners?","follow_up":"q.f"})"));
  EXPECT_EQ(byOption[0].text, u"");

  const char* multi =
      R"({"id":"q","attr":"cond","type":"multi","options":[{"id":"a","label":"A"},{"id":"none","label":"N","exclusive":true}]})";
  // With an exclusive option selected next to an ordinary one, the first item's text joins both
  // labels. The separator follows the snapshot's language: a middle dot for "en", the Persian
  // comma when there is no snapshot.
  EXPECT_EQ(itemsOf(multi, {R"({"q":"q","selected":["a","none"]})"}, interviewWith(R"({"lang":"en"})"))[0].text,
            u"A · N");
  EXPECT_EQ(itemsOf(multi, {R"({"q":"q","selected":["a","none"]})"})[0].text, QString::fromUtf8("A، N"));
  // Staff entry outranks the respondent: the source stays staffForPatient although a companion
  // answered. Companion shows once the interview is recorded via the patient.
  Interview staff = interviewWith();
  staff.recordedVia = RecordedVia::staffForPatient;
  staff.respondent = Respondent::companion;
  EXPECT_EQ(itemsOf(multi, {R"({"q":"q","selected":["a"]})"}, staff)[0].source, ItemSource::staffForPatient);
  staff.recordedVia = RecordedVia::patient;
  EXPECT_EQ(itemsOf(multi, {R"({"q":"q","selected":["a"]})"}, staff)[0].source, ItemSource::companion);
}

TEST(BaseFormItemsRules, ReviewQuestionsKeepSettledRowsOrTakeTheChange) {
  const char* review =
      R"({"id":"confirm.med","attr":"med.current","type":"single","current":"aspirin",)"
      R"("follow_ups":[{"when":"changed","question":{"id":"confirm.med.f","attr":"med.current","type":"text"}}]})";
  // Three kinds of settled row: a full one, one with nothing but a text, and a 7 that is not an
  // object and is skipped, which leaves two items.
  const Interview settled = interviewWith(
      R"({"lang":"fa","settled":{"med.current":{"p":"present","rows":[{"attr":"med.current.a","value":{"name":"a"},"text":"A"},)"
      R"({"text":"B"},7]}}})");
  const auto same = itemsOf(review, {R"({"q":"confirm.med","selected":["same"]})"}, settled);
  ASSERT_EQ(same.size(), 2u);
  // The first row keeps its own attr and has "same" added to its value. The second has neither
  // attr nor value, so it takes the question's attr and a value holding "same" alone.
  EXPECT_EQ(same[0].attr, u"med.current.a");
  EXPECT_EQ(toJsonText(same[0].value), QStringLiteral(R"({"name":"a","same":true})"));
  EXPECT_EQ(same[1].attr, u"med.current");
  EXPECT_EQ(toJsonText(same[1].value), QStringLiteral(R"({"same":true})"));
  EXPECT_EQ(same[1].novelty, u"unchanged");

  // With nothing settled, "same" still produces an item, built from the question's current text.
  const auto unsettled = itemsOf(review, {R"({"q":"confirm.med","selected":["same"]})"});
  ASSERT_EQ(unsettled.size(), 1u);
  EXPECT_EQ(unsettled[0].text, u"aspirin");
  EXPECT_EQ(toJsonText(unsettled[0].value), QStringLiteral(R"({"same":true,"current":"aspirin"})"));

  // A real change replaces the settled rows: one item from the follow-up's text remains, and A and
  // B are not carried along.
  const auto changed =
      itemsOf(review, {R"({"q":"confirm.med","selected":["changed"]})", R"({"q":"confirm.med.f","text":"ibuprofen"})"},
              settled);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].text, u"ibuprofen");
  EXPECT_EQ(changed[0].novelty, u"changed");
  EXPECT_EQ(toJsonText(changed[0].sourceRef).contains(u"confirm.med.f"), true);
  // A change without its follow-up counts as "same".
  EXPECT_EQ(itemsOf(review, {R"({"q":"confirm.med","selected":["changed"]})"}, settled).size(), 2u);

  // A row that is no object is skipped, but a row whose value is no object throws.
  const Interview badRow = interviewWith(R"({"settled":{"med.current":{"p":"absent","rows":[{"value":3}]}}})");
  EXPECT_THROW(itemsOf(review, {R"({"q":"confirm.med","selected":["same"]})"}, badRow), JsonShapeError);
}

// Designated initializers must follow the order in which InterviewTurn declares its members;
// reordering them here does not compile.
InterviewTurn turn(QString id, qint64 seq, TurnKind kind, const char* payload, DateTime at) {
  return {.id = std::move(id),
          .patientId = "p1",
          .seq = seq,
          .kind = kind,
          .payload = Json::parse(payload),
          .createdAt = at};
}

TEST(BaseFormItemsTurns, LaterAnswersAndCorrectionsDecide) {
  const DateTime t0 = itemsAt;
  const char* page =
      R"({"id":"pg","questions":[{"id":"a","attr":"habit.smoke","type":"yesno"},{"id":"b","attr":"pt.job","type":"text"}]})";
  // The list is shuffled, so the sequence numbers have to decide. In order: the page, ans1 with
  // cook, ans2 with no and chef, an assistant page (round 1) that yields no items, a correction of
  // a to yes, and a correction whose answer is an array and is ignored. The times lie 10 to 50
  // seconds after t0, so each recordedAt points to the turn it came from.
  const std::vector<InterviewTurn> turns = {
      turn("c1", 5, TurnKind::correction, R"({"q":"a","answer":{"q":"a","selected":["yes"]}})",
           t0.add(Micros(40'000'000))),
      turn("ans2", 3, TurnKind::answers,
           R"({"page":"pg","answers":[{"q":"a","selected":["no"]},{"q":"b","text":"chef"}]})",
           t0.add(Micros(20'000'000))),
      turn("p1", 1, TurnKind::page, page, t0),
      turn("ans1", 2, TurnKind::answers, R"({"page":"pg","answers":[{"q":"b","text":"cook"}]})",
           t0.add(Micros(10'000'000))),
      turn("eng", 4, TurnKind::page, R"({"id":"pg2","round":1,"questions":[{"id":"z","type":"text"}]})", t0),
      turn("bad", 6, TurnKind::correction, R"({"q":"b","answer":[1]})", t0.add(Micros(50'000'000))),
  };
  const auto items = BaseFormItems::rowsFromBaseTurns(interviewWith(), turns);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].attr, u"habit.smoke");
  EXPECT_EQ(items[0].polarity, Polarity::present);
  // The correction supplies the time, 40 seconds in, but the source remains the answers turn ans2
  // that it corrected.
  EXPECT_EQ(items[0].recordedAt, t0.add(Micros(40'000'000)));
  EXPECT_EQ(jsonString(items[0].sourceRef, "turn"), u"ans2");
  EXPECT_EQ(items[1].text, u"chef");
  // Stays at 20 seconds, the time of ans2: the unreadable correction at 50 seconds changes neither
  // text nor time.
  EXPECT_EQ(items[1].recordedAt, t0.add(Micros(20'000'000)));

  // An unreadable page is treated more strictly than an unreadable correction: the numeric intro
  // makes the whole replay throw.
  const std::vector<InterviewTurn> unreadable = {turn("p1", 1, TurnKind::page, R"({"id":"pg","intro":5})", t0)};
  EXPECT_THROW(BaseFormItems::rowsFromBaseTurns(interviewWith(), unreadable), JsonShapeError);
}

TEST(BaseFormItemsVocabulary, CategoriesSafetyAndWeights) {
  // The part before the first dot selects the category, and an unknown one such as zzz falls to
  // "other". Safety attrs match whole segments, so med.anticoag.warfarin is one and med.anticoagx
  // is not. A weight of 3 does not imply safety: cond.bleeding has it without being a safety attr.
  const std::tuple<const char*, const char*, bool, int> cases[] = {
      {"cond.bleeding", "medical", false, 3},
      {"cond", "medical", false, 2},
      {"cond.asthma", "medical", false, 2},
      {"med.anticoag", "medication", true, 3},
      {"med.anticoag.warfarin", "medication", true, 3},
      {"med.anticoagx", "medication", false, 2},
      {"preg.status", "pregnancy", true, 3},
      {"complaint.main", "complaint", false, 2},
      {"next.ask", "dentist_asks", false, 1},
      {"since", "since_last", false, 1},
      {"zzz.a", "other", false, 1},
      {"habit.smoke", "habit", false, 2},
  };
  for (const auto& [attr, category, safety, weight] : cases) {
    EXPECT_EQ(BaseFormItems::categoryOf(attr), QString::fromLatin1(category)) << attr;
    EXPECT_EQ(BaseFormItems::isSafetyAttr(attr), safety) << attr;
    EXPECT_EQ(BaseFormItems::weightOf(attr), weight) << attr;
  }
  // The entry b is not an object and is left out, as is the row 2; writing a back gives just the
  // readable row.
  const auto settled = SettledAnswer::decode(Json::parse(R"({"a":{"p":"present","rows":[{"x":1},2]},"b":3})"));
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(toJsonText(settled.at("a").toJson()), QStringLiteral(R"({"p":"present","rows":[{"x":1}]})"));
}

}  // namespace
}  // namespace qiv
