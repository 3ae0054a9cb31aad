/*
 * Builds change sets for interview items, interviews and turns, writes most of them to a database
 * in a temporary directory and reads the rows back. A test first stores the rows it needs, then
 * hands plain copies of them to a builder, together with the time to stamp where one is needed.
 * The result goes through the fixture as an insert or an update and is compared with what the
 * store then holds. Other results are not stored; there the test looks at which fields the change
 * set carries and with what values. The fixture gives each test its own database and closes it
 * before the directory is removed.
 */
#include "data/interview/interview_change_sets.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QUuid>

namespace qiv::test {
namespace {

// The two times lie more than a day apart, so a stored row shows which one a change set used:
// turnAt stands for the moment something was said or first stored, nowAt for the moment the change
// is made.
const DateTime turnAt = DateTime::local(2024, 5, 1, 9, 30, 0);
const DateTime nowAt = DateTime::local(2024, 5, 2, 11, 0, 0);

// The change sets applied to the real encrypted store, as the interview store will apply them.
class InterviewChangeSetsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the directory and the database are new as
  // well, and ids such as "i1" can be used again without a clash.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath(QStringLiteral("app.db"))));
  }
  // close() gives a task, so it is run to its end here, while the directory that holds the
  // database file still exists.
  void TearDown() override { runTask(db_->close()); }
  // Passes the work to the store and returns its result, so a test can read a row in one
  // expression. The work gets the Connection as its argument and must not be used after the call,
  // as it is moved away.
  template <typename F>
  auto run(F work) {
    return onStore(*db_, std::move(work));
  }
  // The result of the lookup is dereferenced without a check, so the id must be one that the test
  // has already stored.
  InterviewItemRow item(const QString& id) {
    return run([id](Connection& c) { return *c.selectOne<InterviewItemsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // A stored item of interview i1 with every content column filled.
  InterviewItemRow storeFullItem(const QString& id, const QString& status = QStringLiteral("unreviewed"),
                                 const QString& kind = QStringLiteral("fact")) {
    // observedAt, reviewMode and supersededBy are left unset, so a value found in them later was
    // put there by a change set. The filled columns work the other way round: an update that
    // clears or overwrites too much shows up when the whole row is compared.
    InterviewItemRow row{.id = id,
                         .interviewId = "i1",
                         .patientId = "p1",
                         .kind = kind,
                         .runId = "run-1",
                         .category = "allergy",
                         .attr = "allergy.latex",
                         .attrKind = "state",
                         .valueJson = "{\"answer\":\"yes\"}",
                         .itemText = "Latex allergy",
                         .polarity = "present",
                         .weight = 3,
                         .conflictsWithJson = "[\"x\"]",
                         .queueReason = "conflict",
                         .novelty = "new",
                         .changedFrom = "none",
                         .source = "patient",
                         .sourceRefJson = "{\"turn\":\"t1\"}",
                         .recordedAt = turnAt,
                         .status = status,
                         .reviewedBy = "u0",
                         .reviewedAt = turnAt,
                         .originalJson = "{}",
                         .detail = "d",
                         .meaningJson = "{\"text\":\"m\"}",
                         .meaningBy = "ai",
                         .meaningHash = "h1",
                         .expandedJson = "{}",
                         .expandedHash = "h2",
                         .settlesJson = "[]",
                         .createdAt = turnAt,
                         .clinicId = "c1",
                         .updatedAt = turnAt};
    // The row is captured by value and also returned, so the caller holds exactly what was
    // inserted and can compare the stored row with it as a whole.
    run([row](Connection& c) { c.insert(row); });
    return row;
  }

  // Members are destroyed in reverse order, so the directory has to be declared before the
  // database: db_ then goes first and its file is still there while it does.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

TEST_F(InterviewChangeSetsTest, ABaseFormAnswerBecomesAFactOfItsTurn) {
  // The source depends on two inputs, and the way of recording wins: a companion's answer entered
  // by staff gives "staff_for_patient", while the same respondent with RecordedVia::patient gives
  // "companion".
  struct SourceCase {
    RecordedVia via;
    Respondent respondent;
    const char* source;
  };
  const SourceCase cases[] = {{RecordedVia::patient, Respondent::patient, "patient_form"},
                              {RecordedVia::patient, Respondent::companion, "companion"},
                              {RecordedVia::staffForPatient, Respondent::companion, "staff_for_patient"}};
  int n = 0;
  for (const SourceCase& sc : cases) {
    // Initializers in braces run in order, so n++ here has taken effect by the time followUp is
    // chosen. In the first round the interview is "i0" and n is then 1, which gives that round
    // alone a follow-up question. The different interview ids also keep the item ids apart, since
    // attr is the same in each round.
    BaseFormFact fact{.interviewId = QStringLiteral("i%1").arg(n++),
                      .patientId = "p1",
                      .attr = "complaint.main",
                      .text = "Pain upper left",
                      .value = Json{{"text", "upper left"}},
                      .polarity = Polarity::present,
                      .recordedVia = sc.via,
                      .respondent = sc.respondent,
                      .turnId = "t-7",
                      .turnAt = turnAt,
                      .questionId = "q.where",
                      .asked = "Where does it hurt?",
                      .followUp = n == 1 ? std::optional<QString>("since when?") : std::nullopt,
                      .clinicId = "c1"};
    const auto change = InterviewChangeSets::baseFormFact(fact, nowAt);
    run([change](Connection& c) { c.insert(change); });
    // The item id is derived, not random: interview id, a colon and the attribute, as in
    // "i0:complaint.main".
    const InterviewItemRow row = item(fact.interviewId + QStringLiteral(":complaint.main"));
    EXPECT_EQ(row.source, sc.source);
    EXPECT_EQ(row.kind, "fact");
    EXPECT_EQ(row.category, "complaint");
    EXPECT_EQ(row.status, "unreviewed");
    // The fact belongs to the turn it was said in, so the recorded, observed and created times are
    // all the turn's. Only the change time is taken from nowAt.
    EXPECT_EQ(row.recordedAt, turnAt);
    EXPECT_EQ(row.observedAt, turnAt);
    EXPECT_EQ(row.createdAt, turnAt);
    EXPECT_EQ(row.updatedAt, nowAt);
    EXPECT_EQ(row.valueJson, "{\"text\":\"upper left\"}");
    EXPECT_EQ(row.conflictsWithJson, "[]");
    EXPECT_EQ(row.settlesJson, "[]");
    EXPECT_FALSE(row.tombstone || row.examinable || row.deleted);
    const Json ref = jsonObjectOrEmpty(row.sourceRefJson);
    EXPECT_EQ(ref["turn"], "t-7");
    EXPECT_EQ(ref["question"], "q.where");
    EXPECT_EQ(ref["asked"], "Where does it hurt?");
    // The key is left out when there was no follow-up question, instead of being written as null.
    // n still has the value it had when the fact was built.
    EXPECT_EQ(ref.contains("follow_up"), n == 1);
  }
  struct CategoryCase {
    const char* attr;
    const char* category;
  };
  // The category comes from the part of the attribute before the first dot, and the match is
  // exact. "complaint" works without a dot, "medical.x" gives "other" because "medical" is a
  // category and not a known prefix, and "Allergy.x" gives "other" because case counts.
  const CategoryCase categories[] = {{"cond.diabetes", "medical"},   {"rt.head", "medical"},
                                     {"cardiac.valve", "medical"},   {"sedation.past", "medical"},
                                     {"med.warfarin", "medication"}, {"allergy.latex", "allergy"},
                                     {"habit.smoking", "habit"},     {"preg.now", "pregnancy"},
                                     {"complaint", "complaint"},     {"pt.sex", "patient"},
                                     {"next.ask", "dentist_asks"},   {"since.last", "since_last"},
                                     {"medical.x", "other"},         {"", "other"},
                                     {"Allergy.x", "other"}};
  for (const CategoryCase& c : categories)
    EXPECT_EQ(InterviewChangeSets::categoryOf(QString::fromLatin1(c.attr)), c.category) << c.attr;
}

TEST_F(InterviewChangeSetsTest, SettlingACheckResolvesOnlyTheUnreviewedItemsItNames) {
  auto check = storeFullItem(QStringLiteral("chk"), QStringLiteral("unreviewed"), QStringLiteral("check"));
  // storeFullItem stores an empty list here, so the row is written a second time with the list of
  // items the check settles. "x" matches none of the items passed to settle and must simply have
  // no effect.
  check.settlesJson = QStringLiteral("[\"a\",\"b\",\"x\"]");
  run([check](Connection& c) { c.insertOrUpdate(check); });
  const auto a = storeFullItem(QStringLiteral("a"));
  const auto b = storeFullItem(QStringLiteral("b"), QStringLiteral("confirmed"));
  const auto c = storeFullItem(QStringLiteral("c"));  // unreviewed but not named
  // The check names a, b and x. Of the three items passed in, a is named and unreviewed, b is
  // named but already confirmed, and c is unreviewed but not named, so a is the one item that
  // changes besides the check itself.
  const auto settled = InterviewChangeSets::settle(check, QStringLiteral("no reaction"), {a, b, c}, std::nullopt,
                                                   QStringLiteral("c1"), nowAt);
  // Both halves are written in one piece of work: the new result item, then the updates of the
  // items whose supersededBy points to it.
  run([&settled](Connection& conn) {
    conn.insert(settled.result);
    for (const auto& r : settled.reviewed) conn.update(r);
  });
  // The result's id is the check's id with ":result" added, so it can be worked out from the check
  // alone.
  const InterviewItemRow result = item(QStringLiteral("chk:result"));
  EXPECT_EQ(result.itemText, "Latex allergy — no reaction");
  EXPECT_EQ(result.category, "dentist_finding");
  EXPECT_EQ(result.source, "dentist");
  EXPECT_EQ(jsonObjectOrEmpty(result.valueJson), (Json{{"check", "chk"}, {"result", "no reaction"}}));
  EXPECT_EQ(jsonObjectOrEmpty(result.sourceRefJson), (Json{{"settles", "chk"}}));
  // Weight, attribute and polarity are carried over from the check, while the times are those of
  // the settling. The result is itself unreviewed, even though the check it answers becomes
  // confirmed.
  EXPECT_EQ(result.weight, 3);
  EXPECT_EQ(result.attr, "allergy.latex");
  EXPECT_EQ(result.recordedAt, nowAt);
  EXPECT_EQ(result.observedAt, nowAt);
  EXPECT_EQ(result.polarity, "present");
  EXPECT_EQ(result.status, "unreviewed");

  const InterviewItemRow confirmed = item(QStringLiteral("chk"));
  EXPECT_EQ(confirmed.status, "confirmed");
  EXPECT_EQ(confirmed.reviewMode, "exam");
  EXPECT_EQ(confirmed.supersededBy, "chk:result");
  EXPECT_EQ(confirmed.reviewedBy, "u0") << "no member signed in: the former reviewer stays";
  EXPECT_EQ(item(QStringLiteral("a")).status, "resolved");
  EXPECT_EQ(item(QStringLiteral("a")).supersededBy, "chk:result");
  // The whole row is compared, so this also proves that the change time was not touched.
  EXPECT_EQ(item(QStringLiteral("b")), b) << "a confirmed item is left as it is";
  EXPECT_EQ(item(QStringLiteral("c")), c) << "an item the check does not name";

  // An answered question: its own category, the patient answering the dentist.
  auto question = storeFullItem(QStringLiteral("q1"), QStringLiteral("unreviewed"), QStringLiteral("question"));
  const auto answered =
      InterviewChangeSets::settle(question, QStringLiteral("twice a day"), {}, QStringLiteral("u9"), "c1", nowAt);
  EXPECT_EQ(answered.result.source.value(), QStringLiteral("patient_question"));
  EXPECT_EQ(answered.result.category.value(), QStringLiteral("allergy"));
  EXPECT_EQ(jsonObjectOrEmpty(*answered.result.valueJson.value()),
            (Json{{"question", "q1"}, {"answer", "twice a day"}}));
  // With no other items passed in, the one reviewed entry is the question itself. This time a
  // reviewer is given, so "u9" replaces the stored "u0".
  ASSERT_EQ(answered.reviewed.size(), 1u);
  EXPECT_EQ(answered.reviewed[0].reviewedBy.value(), QStringLiteral("u9"));
}

TEST_F(InterviewChangeSetsTest, ANextVisitQuestionIsANewRandomItem) {
  const auto first = InterviewChangeSets::nextVisitQuestion("i1", "p1", "Ask about the night guard", "c1", nowAt);
  const auto second = InterviewChangeSets::nextVisitQuestion("i1", "p1", "Ask again", "c1", nowAt);
  // Both calls share interview, patient and time, so the ids cannot be derived from those. The
  // next line checks for a version 4 UUID, the random kind.
  EXPECT_NE(first.id.value(), second.id.value());
  EXPECT_EQ(QUuid::fromString(*first.id.value()).version(), QUuid::Random);
  run([first](Connection& c) { c.insert(first); });
  const InterviewItemRow row = item(*first.id.value());
  EXPECT_EQ(row.kind, "question");
  EXPECT_EQ(row.attr, "next.ask");
  EXPECT_EQ(row.category, "dentist_asks");
  EXPECT_EQ(row.valueJson, "{\"nextTime\":true}");
  EXPECT_EQ(row.weight, 2);
  EXPECT_EQ(row.source, "dentist");
  EXPECT_EQ(row.sourceRefJson, "{}");
  EXPECT_EQ(row.recordedAt, nowAt);
  // Nothing has been observed yet, as the question is still to be asked, so the observed time
  // stays empty while the recorded time is set.
  EXPECT_EQ(row.observedAt, std::nullopt);
  EXPECT_EQ(row.itemText, "Ask about the night guard");
}

TEST_F(InterviewChangeSetsTest, AnErasureBlanksTheContentOnceAndOnlyOfItsInterview) {
  const auto stored = storeFullItem(QStringLiteral("it1"));
  EXPECT_EQ(InterviewChangeSets::itemErased(stored, QStringLiteral("i2")), std::nullopt) << "another interview";
  const auto erase = InterviewChangeSets::itemErased(stored, QStringLiteral("i1"));
  ASSERT_TRUE(erase);
  run([erase](Connection& c) { c.update(*erase); });
  const InterviewItemRow erased = item(QStringLiteral("it1"));
  // The expected row starts as a copy of the stored one and is changed field by field. Whatever is
  // not listed below, such as weight, source, reviewer and change time, must therefore come back
  // as it was.
  InterviewItemRow expected = stored;
  expected.attr = "erased";
  expected.valueJson = "{}";
  expected.itemText = "";
  expected.conflictsWithJson = "[]";
  expected.sourceRefJson = "{}";
  // These columns can be null and are cleared. The ones set above get an empty text, an empty JSON
  // value or "erased" in place of null.
  for (auto* field :
       {&expected.category, &expected.queueReason, &expected.novelty, &expected.changedFrom, &expected.originalJson,
        &expected.detail, &expected.meaningJson, &expected.meaningHash, &expected.expandedJson, &expected.expandedHash})
    *field = std::nullopt;
  expected.tombstone = true;
  EXPECT_EQ(erased, expected) << "its id, review, meaning_by and change time stay";
  // The erased row, read back with its tombstone set, gives no change set, so running an erasure
  // again writes nothing.
  EXPECT_EQ(InterviewChangeSets::itemErased(erased, QStringLiteral("i1")), std::nullopt) << "a second time: nothing";

  // The interview: the flag joins the sorted flags, four columns clear, the change time stays.
  InterviewRow interview{.id = "i1",
                         .patientId = "p1",
                         .companionRelation = "parent",
                         .startedAt = turnAt,
                         .flagsJson = "[\"went_to_chair\",\"ask_report\"]",
                         .profilesJson = "[\"perio\"]",
                         .contextSnapshotJson = "{\"lang\":\"fa\"}",
                         .patientReportJson = "{}",
                         .interpretationJson = "{}",
                         .createdAt = turnAt,
                         .clinicId = "c1",
                         .updatedAt = turnAt};
  run([interview](Connection& c) {
    c.insert(interview);
    c.update(InterviewChangeSets::interviewErased(interview));
  });
  const InterviewRow after =
      run([](Connection& c) { return *c.selectOne<InterviewsTable>(QStringLiteral("WHERE id = 'i1'")); });
  // The flags were stored as went_to_chair, ask_report. They come back in alphabetical order with
  // tombstone between them, so the order does not depend on which flag was added first.
  EXPECT_EQ(after.flagsJson, "[\"ask_report\",\"tombstone\",\"went_to_chair\"]");
  EXPECT_EQ(after.profilesJson, "[]");
  EXPECT_EQ(after.companionRelation, std::nullopt);
  EXPECT_EQ(after.contextSnapshotJson, std::nullopt);
  EXPECT_EQ(after.patientReportJson, std::nullopt);
  EXPECT_EQ(after.interpretationJson, std::nullopt);
  EXPECT_EQ(after.updatedAt, turnAt);
  EXPECT_EQ(InterviewChangeSets::interviewErased(after).flagsJson.value(), after.flagsJson) << "erased once";
  InterviewRow unreadable = interview;
  unreadable.flagsJson = QStringLiteral("not json");
  // Flags that cannot be parsed count as an empty list. The erasure still goes through, and the
  // tombstone is then the only flag.
  EXPECT_EQ(InterviewChangeSets::interviewErased(unreadable).flagsJson.value(), QStringLiteral("[\"tombstone\"]"));

  // Its turns: payload and text go, but for the turn that records the erasure.
  const auto turn = [](const char* id, const char* kind, const char* payload, std::optional<QString> text) {
    // Builds a turn from the parts that decide whether it is scrubbed: kind, payload and text. The
    // rest is the same for each turn.
    return InterviewTurnRow{.id = id,
                            .interviewId = "i1",
                            .patientId = "p1",
                            .role = "patient",
                            .kind = kind,
                            .payloadJson = payload,
                            .turnText = text,
                            .createdAt = turnAt,
                            .clinicId = "c1",
                            .updatedAt = turnAt};
  };
  // t1 has a payload and t2 a text, so both are scrubbed. t3 records the erasure itself and is
  // kept. t4 is also an event, but of another sort, so its payload goes. t5 has nothing to remove
  // and gives no update.
  const std::vector<InterviewTurnRow> turns = {
      turn("t1", "answers", "{\"page\":\"p\",\"answers\":[1]}", std::nullopt),
      turn("t2", "note", "{}", QStringLiteral("said so")), turn("t3", "event", "{\"event\":\"tombstone\"}", {}),
      turn("t4", "event", "{\"event\":\"staff_end\"}", {}), turn("t5", "answers", "{}", std::nullopt)};
  const auto scrubbed = InterviewChangeSets::turnsErased(turns);
  QStringList ids;
  for (const auto& s : scrubbed) {
    ids << *s.id.value();
    EXPECT_EQ(s.payloadJson.value(), QStringLiteral("{}"));
    // A field that is present but holds no value writes null to its column, while an absent field
    // leaves the column alone. The text must be the first kind and the change time the second.
    EXPECT_TRUE(s.turnText.isPresent() && !s.turnText.value());
    EXPECT_FALSE(s.updatedAt.isPresent());
  }
  EXPECT_EQ(ids, (QStringList{"t1", "t2", "t4"}));
}

}  // namespace
}  // namespace qiv::test
