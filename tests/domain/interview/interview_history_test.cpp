/*
 * Tests the rules that judge single interview items, and then the history and the carried rows
 * built from whole interviews. The first tests feed small hand-made facts to
 * InterviewHistoryRules: which are live, which one stands for an attribute, when two say the same.
 * The later tests share the Visits fixture, whose rows are balanced against each other, so a row
 * added or changed there can shift the counts and lists expected in each of them. Times are fixed
 * UTC values, and the order in time decides most results.
 */
#include "domain/interview/interview_history.h"
#include "domain/entities/clinical_entry.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// All on one day, so a larger hour is simply a later instant and equal hours are the same instant.
DateTime at(int hour) { return DateTime::utc(2024, 5, 1, hour); }

// What isn't set here keeps its default, and the tests lean on that: no run id, no tombstone, and
// a polarity that compares equal to present.
InterviewItem fact(const char* id, const char* attr, int hour, ItemStatus status = ItemStatus::unreviewed) {
  InterviewItem i;
  i.id = id;
  i.attr = attr;
  i.recordedAt = at(hour);
  i.status = status;
  return i;
}

TEST(InterviewFactRules, LiveFactsAndCurrentRows) {
  struct Case {
    const char* name;
    InterviewItem item;
    bool live;
  };
  InterviewItem question = fact("q", "next.ask", 1);
  question.kind = InterviewItemKind::question;
  InterviewItem erased = fact("e", "med", 1);
  erased.tombstone = true;
  InterviewItem superseded = fact("s", "med", 1);
  superseded.supersededBy = QString("r");
  InterviewItem blankSuperseded = fact("b", "med", 1);
  // The optional holds a value, but a blank one. The item must stay live, so a check that the
  // optional is set would not be enough to call it superseded.
  blankSuperseded.supersededBy = QString();
  const Case cases[] = {
      {"unreviewed", fact("u", "med", 1), true},
      {"confirmed", fact("c", "med", 1, ItemStatus::confirmed), true},
      {"corrected", fact("k", "med", 1, ItemStatus::corrected), true},
      {"not assessable", fact("n", "med", 1, ItemStatus::notAssessable), true},
      {"rejected", fact("r", "med", 1, ItemStatus::rejected), false},
      {"resolved", fact("d", "med", 1, ItemStatus::resolved), false},
      {"a question", question, false},
      {"erased", erased, false},
      {"superseded", superseded, false},
      {"superseded by nothing", blankSuperseded, true},
  };
  for (const Case& c : cases) EXPECT_EQ(InterviewHistoryRules::isLiveFact(c.item), c.live) << c.name;

  Interview interview;
  interview.structureRunId = QString("run2");
  // Only a row of another run is dropped for its run: "run1" differs from the interview's "run2",
  // while a row without a run id belongs to no analysis and stays.
  InterviewItem own = fact("own", "a", 1), oldRun = fact("old", "a", 1), thisRun = fact("cur", "a", 1);
  oldRun.runId = QString("run1");
  thisRun.runId = QString("run2");
  std::vector<QString> ids;
  for (const auto& i : InterviewHistoryRules::currentRows(interview, {thisRun, erased, own, oldRun}))
    ids.push_back(i.id);
  // The rows keep the order they were passed in. The erased row goes although it has no run id, so
  // the tombstone is checked apart from the run.
  EXPECT_EQ(ids, (std::vector<QString>{"cur", "own"}));
  EXPECT_FALSE(InterviewHistoryRules::isTombstoned(interview));
  interview.flags = {"tombstone"};
  EXPECT_TRUE(InterviewHistoryRules::isTombstoned(interview));
}

TEST(InterviewFactRules, TheLatestFactPerAttributeAndANewerOneBesideIt) {
  // For allergy, the confirmed a1 at hour 1 stays the fact, though the unreviewed a2 came at hour
  // 3; a2 is reported beside it as newer. For preg, three facts share hour 6, so the first
  // reviewed one, p1, stays and nothing counts as newer.
  const std::vector<InterviewItem> items = {
      fact("a1", "allergy", 1, ItemStatus::confirmed),
      fact("a2", "allergy", 3),                        // newer than the confirmed one
      fact("a0", "allergy", 2, ItemStatus::rejected),  // not live
      fact("m1", "med", 4),
      fact("m2", "med", 5),  // only unreviewed: the latest, nothing newer
      fact("p1", "preg", 6, ItemStatus::corrected),
      fact("p2", "preg", 6),                         // the same instant is not newer
      fact("p3", "preg", 6, ItemStatus::confirmed),  // not strictly later than p1
  };
  const auto latest = InterviewHistoryRules::latestFactsByAttr(items);
  struct Row {
    QString fact;
    std::optional<QString> newer;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const auto& l : latest) rows.push_back({l.fact.id, l.newer ? std::optional(l.newer->id) : std::nullopt});
  // The attributes come newest fact first: preg at 6, med at 5, allergy at 1, although allergy is
  // first in the input.
  EXPECT_EQ(rows, (std::vector<Row>{{"p1", std::nullopt}, {"m2", std::nullopt}, {"a1", QString("a2")}}));
  // Relies on allergy being third in that order. Here current() gives the newer a2 and not the
  // confirmed a1.
  EXPECT_EQ(latest[2].current().id, u"a2");
}

TEST(InterviewFactRules, SameValueByPolarityTheSameMarkWordsAndValues) {
  struct Case {
    const char* name;
    const char* valueA;
    const char* textA;
    const char* valueB;
    const char* textB;
    // Only the second item's polarity varies; the first keeps the default from fact().
    Polarity polarityB;
    bool same;
  };
  // The cases imply an order of checks. Polarity comes first, so a "same" mark doesn't help across
  // present and absent. A mark that is exactly true in either item then settles it. Otherwise
  // values are compared, with their texts folded for case but key order and number form kept, so 7
  // and 7.0 differ. Words decide only when no values are left to compare, and a false mark doesn't
  // count as one.
  const Case cases[] = {
      {"words differ only in case and spacing", "{}", "  Penicillin   rash ", "{}", "penicillin rash",
       Polarity::present, true},
      {"different words", "{}", "penicillin", "{}", "latex", Polarity::present, false},
      {"different polarity", "{}", "x", "{}", "x", Polarity::absent, false},
      {"the same mark in either", R"({"same":true})", "a", R"({"v":1})", "b", Polarity::present, true},
      {"a same mark of another polarity", R"({"same":true})", "a", "{}", "a", Polarity::absent, false},
      {"values compared, words not", R"({"v":"Daily","n":2})", "a", R"({"v":"daily", "n":2})", "b", Polarity::present,
       true},
      {"values in another order", R"({"v":1,"n":2})", "a", R"({"n":2,"v":1})", "a", Polarity::present, false},
      {"a whole and a fraction", R"({"n":7})", "a", R"({"n":7.0})", "a", Polarity::present, false},
      {"a same mark that is not true", R"({"same":"yes"})", "a", R"({})", "b", Polarity::present, false},
      {"only a false same mark: words", R"({"same":false})", "x", R"({})", "X", Polarity::present, true},
  };
  for (const Case& c : cases) {
    InterviewItem a = fact("a", "x", 1), b = fact("b", "x", 1);
    // Parsed from text so that key order and the difference between 7 and 7.0 reach the comparison
    // as written.
    a.value = Json::parse(c.valueA);
    a.text = c.textA;
    b.value = Json::parse(c.valueB);
    b.text = c.textB;
    b.polarity = c.polarityB;
    EXPECT_EQ(InterviewHistoryRules::sameValue(a, b), c.same) << c.name;
  }
}

TEST(InterviewFactRules, TheComplaintThePatientGaveBeatsADerivedOne) {
  // The run id is what tells the two kinds apart: a row with a run was derived by an analysis, a
  // row without one came from the patient.
  const auto complaint = [](const char* id, const char* text, std::optional<QString> run,
                            ItemStatus status = ItemStatus::unreviewed) {
    InterviewItem i = fact(id, "complaint.main", 1, status);
    i.text = text;
    i.runId = run;
    return i;
  };
  struct Case {
    const char* name;
    std::vector<InterviewItem> rows;
    std::optional<QString> best;
  };
  // A corrected row ranks above the patient's own, and that above a derived one; between equals
  // the first stays. Each ranking of patient against derived is tried in both orders, so position
  // alone can't pass. Rejected rows and blank texts drop out before the ranking: with the
  // patient's "r" rejected, the derived "d" is chosen.
  const Case cases[] = {
      {"none", {fact("x", "med", 1)}, std::nullopt},
      {"only white space", {complaint("w", "  \n ", std::nullopt)}, std::nullopt},
      {"a derived one, then the patient's", {complaint("d", "ache", QString("r")), complaint("p", "pain", {})}, "p"},
      {"the patient's, then a derived one", {complaint("p", "pain", {}), complaint("d", "ache", QString("r"))}, "p"},
      {"two of the patient's: the first", {complaint("p1", "a", {}), complaint("p2", "b", {})}, "p1"},
      {"a derived one, then a corrected derived one",
       {complaint("d", "a", QString("r")), complaint("c", "b", QString("r"), ItemStatus::corrected)},
       "c"},
      {"a corrected derived one stays",
       {complaint("c", "b", QString("r"), ItemStatus::corrected), complaint("p", "a", {})},
       "c"},
      {"a rejected one is no complaint",
       {complaint("r", "a", {}, ItemStatus::rejected), complaint("d", "b", QString("r"))},
       "d"},
  };
  for (const Case& c : cases) {
    const auto best = InterviewHistoryRules::complaintOf(c.rows);
    EXPECT_EQ(best ? std::optional(best->id) : std::nullopt, c.best) << c.name;
  }
}

TEST(InterviewFactRules, ASignedHistoryEntryIsAConfirmedFactByTheDentist) {
  ClinicalEntry entry;
  entry.id = "e1";
  entry.patientId = "p1";
  entry.recordId = "vr1";
  entry.attr = "allergy.latex";
  entry.text = "No latex allergy";
  entry.polarity = "absent";
  // The two times differ so that a mix-up would show: the first argument becomes both recordedAt
  // and updatedAt, the second observedAt. The record id fills interviewId as well as the
  // visitRecord reference.
  const InterviewItem item = InterviewHistoryRules::signedHistoryFact(entry, at(10), at(9));
  EXPECT_EQ(item.id, u"e1");
  EXPECT_EQ(item.interviewId, u"vr1");
  EXPECT_EQ(item.patientId, u"p1");
  EXPECT_EQ(item.polarity, Polarity::absent);
  EXPECT_EQ(item.source, ItemSource::dentist);
  EXPECT_EQ(item.status, ItemStatus::confirmed);
  EXPECT_EQ(item.sourceRef, Json::parse(R"({"visitRecord":"vr1"})"));
  EXPECT_EQ(item.recordedAt, at(10));
  EXPECT_EQ(item.updatedAt, at(10));
  EXPECT_EQ(item.observedAt, at(9));
  EXPECT_TRUE(InterviewHistoryRules::isLiveFact(item));
  entry.polarity = "present";
  EXPECT_EQ(InterviewHistoryRules::signedHistoryFact(entry, at(10), at(9)).polarity, Polarity::present);
  // "unknown" is a real Polarity code, yet a signed entry carrying it becomes present; of the
  // three texts tried only "absent" gives absent.
  entry.polarity = "unknown";
  EXPECT_EQ(InterviewHistoryRules::signedHistoryFact(entry, at(10), at(9)).polarity, Polarity::present);
}

// Four interviews a day apart and one erased after them: a pain score
// measured each time, a blood thinner answered the same twice and then
// denied, important answers left unreviewed, and the analysis of the newest.
struct Visits {
  std::vector<Interview> interviews;
  std::vector<InterviewItem> items;

  // The day is the only thing that orders the interviews; their items are recorded an hour later
  // on the same day.
  static Interview interview(const char* id, int day) {
    Interview i;
    i.id = QString::fromLatin1(id);
    i.startedAt = DateTime::utc(2024, 5, day, 9);
    return i;
  }
  // The returned reference points into the items vector, and the next add may reallocate it. Set
  // further fields on it before adding another row.
  InterviewItem& add(const char* id, const char* interviewId, int day, const char* attr, const char* text,
                     const char* category, AttrKind kind = AttrKind::state) {
    InterviewItem item;
    item.id = QString::fromLatin1(id);
    item.interviewId = QString::fromLatin1(interviewId);
    item.attr = QString::fromLatin1(attr);
    item.text = QString::fromUtf8(text);
    item.category = QString::fromLatin1(category);
    item.attrKind = kind;
    item.recordedAt = DateTime::utc(2024, 5, day, 10);
    items.push_back(item);
    return items.back();
  }

  Visits() {
    // Listed oldest first; the line below relies on "gone" being last, and the index 3 further
    // down on "c" being fourth.
    interviews = {interview("z", 1), interview("a", 2), interview("b", 3), interview("c", 4), interview("gone", 5)};
    interviews.back().flags = {QStringLiteral("tombstone")};
    interviews[3].interpretation = Json{{"problem", "Cracked tooth"}};
    // The oldest of four live pain scores, there to fall out when a trend keeps three points.
    add("z-pain", "z", 1, "pain.score", "9", "features", AttrKind::measure);
    add("a-complaint", "a", 2, "complaint.main", " Pain upper right ", "complaint");
    add("a-pain", "a", 2, "pain.score", "7", "features", AttrKind::measure);
    // Measured twice, like the pain score, so only its habit category can keep it from becoming a
    // second trend.
    add("a-smoke", "a", 2, "habit.cigarettes", "10", "habit", AttrKind::measure);
    add("a-thinner", "a", 2, "med.anticoag", "warfarin", "medication").status = ItemStatus::confirmed;
    // The three weighted rows work together. Diabetes has weight 3 and no later answer, so it
    // stays open. Anxiety also has weight 3 but is answered again in "c". Communication has weight
    // 2, which is too light.
    add("a-diabetes", "a", 2, "cond.diabetes", "type 2", "medical").weight = 3;
    add("a-anxious", "a", 2, "pt.anxiety", "very", "patient").weight = 3;
    add("a-light", "a", 2, "pt.communication", "slowly", "patient").weight = 2;
    add("b-pain", "b", 3, "pain.score", "5", "features", AttrKind::measure);
    add("b-smoke", "b", 3, "habit.cigarettes", "5", "habit", AttrKind::measure);
    // Differs from the earlier "warfarin" only in a space and a capital, which the comparison of
    // words ignores.
    add("b-thinner", "b", 3, "med.anticoag", " Warfarin", "medication").status = ItemStatus::confirmed;
    add("c-pain", "c", 4, "pain.score", "2", "features", AttrKind::measure);
    InterviewItem& denied = add("c-thinner", "c", 4, "med.anticoag", "", "medication");
    // Blank text with an absent polarity is a denial, and the change of polarity is what makes it
    // differ from the earlier answers.
    denied.polarity = Polarity::absent;
    add("c-anxious", "c", 4, "pt.anxiety", "Very ", "patient");
    // Later than every other score, so it would be the last trend point if items of an erased
    // interview were let in.
    add("gone-pain", "gone", 5, "pain.score", "0", "features", AttrKind::measure);
  }
};

TEST(InterviewHistory, AcrossFourInterviewsTheTrendTheChangeAndWhatWasLeftOpen) {
  const Visits v;
  const InterviewHistory history = interviewHistory(v.interviews, v.items);
  EXPECT_EQ(history.interviewCount, 4) << "the erased one is not counted";
  // The count covers all four live interviews, but the list holds the newest three, latest first:
  // c, b, a.
  ASSERT_EQ(history.visits.size(), 3u);
  EXPECT_EQ(history.visits[0].problem, QString("Cracked tooth")) << "the analysis names the problem";
  EXPECT_EQ(history.visits[1].problem, std::nullopt);
  // Without an analysis the problem is the complaint's text, trimmed of the spaces the fixture
  // puts around it.
  EXPECT_EQ(history.visits[2].problem, QString("Pain upper right"));

  ASSERT_EQ(history.trends.size(), 1u) << "a measured habit is no trend";
  QStringList points;
  for (const HistoryPoint& p : history.trends[0].points) points << p.item.id;
  EXPECT_EQ(points, (QStringList{"a-pain", "b-pain", "c-pain"})) << "the newest three, oldest first";

  ASSERT_EQ(history.changes.size(), 1u) << "the same answer in other letters is no change";
  // The previous answer is the last one before the change, from "b", and not the first time the
  // same thing was said, in "a".
  EXPECT_EQ(history.changes[0].previous.item.id, "b-thinner");
  EXPECT_EQ(history.changes[0].latest.item.id, "c-thinner");

  QStringList open;
  for (const InterviewItem& item : history.open) open << item.id;
  EXPECT_EQ(open, QStringList{"a-diabetes"}) << "answered again since, or too light, stays out";
  EXPECT_FALSE(history.isEmpty());
  // withoutOpen drops rows by item id, and with no ids the history compares equal to the one it
  // came from.
  EXPECT_TRUE(history.withoutOpen({QStringLiteral("a-diabetes")}).open.empty());
  EXPECT_EQ(history.withoutOpen({}), history);
}

TEST(InterviewHistory, TheCutOffAndTheEmptyHistory) {
  const Visits v;
  // The cut-off interview itself is included: b, a and z make three, and "b" then leads the list
  // as the newest.
  EXPECT_EQ(interviewHistory(v.interviews, v.items, QStringLiteral("b")).interviewCount, 3);
  EXPECT_EQ(interviewHistory(v.interviews, v.items, QStringLiteral("b")).visits[0].interview.id, "b");
  EXPECT_EQ(interviewHistory(v.interviews, v.items, QStringLiteral("gone")).interviewCount, 4)
      << "an erased interview still sets the cut-off";
  // An id that matches no interview sets no cut-off at all, so the full history comes back.
  EXPECT_EQ(interviewHistory(v.interviews, v.items, QStringLiteral("nowhere")).interviewCount, 4);

  const InterviewHistory one = interviewHistory(v.interviews, v.items, QStringLiteral("z"));
  EXPECT_EQ(one.interviewCount, 1);
  EXPECT_EQ(one.visits.size(), 1u);
  // Empty means nothing to show across visits: one pain score makes no trend, and there is no
  // change or open answer. The count and the list of visits are still filled, so isEmpty is not
  // the same as equal to a default history.
  EXPECT_TRUE(one.isEmpty());
  // The items of the other interviews are passed too, but without their interviews in the list
  // they add nothing.
  const std::vector<Interview> erased{v.interviews.back()};
  EXPECT_EQ(interviewHistory(erased, v.items), InterviewHistory{});
  EXPECT_TRUE(interviewHistory({}, {}).isEmpty());
}

// Rows added to the fixture here exist for this test only. The unflagged a-diabetes is not carried
// despite its weight of 3, so being open is not enough.
TEST(InterviewHistory, RowsCarriedIntoTheReviewQueueOfALaterInterview) {
  Visits v;
  v.add("b-swelling", "b", 3, "symptom.swelling", "left cheek", "features").redFlag = true;
  v.add("b-free", "b", 3, "free", "bleeds when brushing", "other").redFlag = true;
  // Later than b-free and with the same attribute, so the usual rule of a newer answer would hide
  // b-free if it applied to "free".
  v.add("c-free", "c", 4, "free", "nothing else", "other");
  v.add("b-fever", "b", 3, "symptom.fever", "38.5", "features").redFlag = true;
  // The thinner was answered again in "b" and in "c", so this flagged row from day 2 is out of
  // date.
  v.add("a-thinner-red", "a", 2, "med.anticoag", "warfarin", "medication").redFlag = true;
  // Signed at 18:00 on day 3, after the fever was recorded at 10:00 that day; that order is what
  // lets the signature settle it.
  const std::map<QString, DateTime> signedAttrs = {{QStringLiteral("symptom.fever"), DateTime::utc(2024, 5, 3, 18)}};

  QStringList carried;
  for (const InterviewItem& item : carriedRows(v.interviews, v.items, signedAttrs, {}, QStringLiteral("c")))
    carried << item.id;
  EXPECT_EQ(carried, (QStringList{"b-swelling", "b-free"}))
      << "a newer answer shadows the thinner, a signed record settled the fever, \"free\" is never shadowed";
  // An unknown id gives no rows here, whereas interviewHistory treats it as no cut-off and returns
  // everything.
  EXPECT_TRUE(carriedRows(v.interviews, v.items, signedAttrs, {}, QStringLiteral("nowhere")).empty());
}

}  // namespace
}  // namespace qiv
