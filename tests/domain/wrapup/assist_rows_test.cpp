// The assistant's session as working rows and problems of the visit record:
// the wrap-up's mode, the rows each kind of answer makes, the diagnosis rows
// of open lines of reasoning, the problems the session introduces, and what
// is written or withdrawn so that the stored rows follow the session without
// overwriting the dentist.

#include "domain/wrapup/assist_rows.h"

#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace assist_rows_test {

// Base of the fixture times: a round finishes seq minutes after it and a note is written minute
// minutes after it.
const DateTime kRowsT0 = DateTime::utc(2026, 3, 10, 9, 0);

// The id has to equal the recordId that roundRun and tap set. It is also an input of the row and
// problem ids, which the tests compute again from record.id.
VisitRecord assistRecord() {
  VisitRecord r;
  r.id = QStringLiteral("rec-1");
  r.patientId = QStringLiteral("p1");
  return r;
}

// Builds an assist run whose output is the round's JSON. The id matters beyond identity: it is the
// first half of the chain ids that answers refer to, so request q1 of run a is answered under
// a/q1.
VisitWrapupRun roundRun(const char* id, int seq, Json output, const char* status = "done") {
  VisitWrapupRun r;
  r.id = QString::fromLatin1(id);
  r.recordId = QStringLiteral("rec-1");
  r.stage = WrapupStage::assist;
  r.status = QString::fromLatin1(status);
  r.seq = seq;
  r.output = std::move(output);
  r.finishedAt = kRowsT0.add(std::chrono::minutes(seq));
  return r;
}

// Builds an answer note. An empty key means the answer was typed, not tapped. The bySigner flag
// also picks the author, so signer and staff answers come from different people, and the body is
// derived from the id so that a test can tell which note a row was made from.
VisitNote tap(const char* id, const QString& chain, const char* key, int minute, bool bySigner = false,
              QList<int> teeth = {}) {
  VisitNote n;
  n.id = QString::fromLatin1(id);
  n.recordId = QStringLiteral("rec-1");
  n.kind = VisitNoteKind::answer;
  n.requestId = chain;
  n.answerKey = QString::fromLatin1(key);
  n.body = QStringLiteral("body ") + n.id;
  n.writtenAt = kRowsT0.add(std::chrono::minutes(minute));
  n.bySigner = bySigner;
  n.createdBy = bySigner ? QStringLiteral("u-dentist") : QStringLiteral("u-staff");
  n.teeth = std::move(teeth);
  return n;
}

// Keys in extra are written last, so they add to the basic request or replace one of its fields.
Json req(const char* id, const char* kind, Json extra = Json::object()) {
  Json r = {{"id", id}, {"kind", kind}, {"text", std::string("ask ") + id}};
  for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
  return r;
}

TEST(AssistRows, TheModeIsAssistedWithARoundOrAnAnswerTappedFromARequestsOwnOptions) {
  EXPECT_EQ(wrapupMode({}, {}), WrapupMode::plain);
  // A code: key is a general reply and not one of the request's own options, so it does not make
  // the visit assisted; the dx: key below does, even with no run at all.
  EXPECT_EQ(wrapupMode({}, {tap("n1", "x/q", "code:not_now", 1)}), WrapupMode::plain);
  VisitNote typed = tap("n2", "x/q", "", 1);
  EXPECT_EQ(wrapupMode({}, {typed}), WrapupMode::plain);
  EXPECT_EQ(wrapupMode({}, {tap("n3", "x/q", "dx:pulpitis", 1)}), WrapupMode::assisted);
  // The round counts by being there: its output is an empty object.
  EXPECT_EQ(wrapupMode({roundRun("a", 1, Json::object())}, {}), WrapupMode::assisted);
  VisitNote gone = tap("n4", "x/q", "dx:pulpitis", 1);
  gone.deleted = true;
  EXPECT_EQ(wrapupMode({}, {gone}), WrapupMode::plain) << "only live notes count";
}

TEST(AssistRows, EachKindOfAnswerMakesItsRowsAndOpenLinesOfReasoningTheirDiagnoses) {
  // The four paths cover the cases of a diagnosis row. p1 and p2 are live and have a claim, so
  // they get rows; p3 is weakened and p4 has no claim, so they get none. The uneven spaces and
  // capitals in p1 are there to meet the plain spelling in q7.
  const Json round = {
      {"case_reasoning",
       {{"paths",
         Json::array(
             {{{"id", "p1"}, {"problem", "new:  Apical   Abscess "}, {"claim", "abscess"}, {"status", "strengthened"}},
              {{"id", "p2"}, {"problem", "prob:x"}, {"claim", "crack"}, {"status", "open"}},
              {{"id", "p3"}, {"claim", "pulpitis"}, {"status", "weakened"}},
              {{"id", "p4"}, {"problem", "new:caries"}, {"claim", ""}, {"status", "open"}}})}}},
      {"requests", Json::array({req("q1", "question"), req("q2", "treatment_step"),
                                req("q3", "image", {{"teeth", Json::array({36})}}), req("q4", "question"),
                                req("q5", "question"), req("q6", "treatment_step"),
                                req("q7", "question", {{"problem", "new:apical abscess"}}), req("q8", "question")})}};
  const QList<VisitNote> notes = {
      tap("n1", "a/q1", "proc:D3310", 1, true),          // a decision and its step
      tap("n2", "a/q2", "proc:D3310", 2),                // a treatment step done
      tap("n3", "a/q3", "code:later_result", 3),         // a result later, the request's teeth
      tap("n4", "a/q4", "site:buccal", 4, false, {46}),  // a site with teeth: a tooth subject
      tap("n5", "a/q5", "proc", 5),                      // no row
      tap("n6", "a/q6", "code:done", 6),                 // a procedure done
      tap("n7", "a/q7", "dx:abscess:acute", 7),          // a diagnosis
      tap("n8", "a/q8", "proc:A:B", 8),                  // the whole rest is the code
  };
  const VisitRecord record = assistRecord();
  const QList<ClinicalEntry> rows = assistRows({roundRun("a", 1, round)}, notes, record, {});
  QStringList ids;
  for (const ClinicalEntry& r : rows) ids.append(r.id);
  const auto answerId = [&](const char* key) { return assistAnswerRowId(record.id, QString::fromLatin1(key)); };
  // Eight notes give nine rows: q1 and q8 make a decision plus a step, q5 makes nothing because
  // its key has no code after proc, and the other five make one each. The two path rows follow, so
  // p1 is at index 9 and p2 at index 10.
  EXPECT_EQ(ids, (QStringList{answerId("a/q1"), answerId("a/q1/step"), answerId("a/q2"), answerId("a/q3"),
                              answerId("a/q4"), answerId("a/q6"), answerId("a/q7"), answerId("a/q8"),
                              answerId("a/q8/step"), runItemId(record.id, QStringLiteral("assist/path/p1")),
                              runItemId(record.id, QStringLiteral("assist/path/p2"))}));
  EXPECT_EQ(rows[0].kind, QStringLiteral("decision"));
  EXPECT_EQ(rows[0].links, (QList<QString>{"proc:D3310"}));
  EXPECT_EQ(rows[0].status, QStringLiteral("confirmed")) << "the signer's answer";
  // Answer rows count up from 600, here 600 for the decision and 601 for its step.
  EXPECT_EQ(rows[0].ord, 600);
  EXPECT_EQ(rows[1].section, EntrySection::steps);
  EXPECT_EQ(rows[1].kind, QStringLiteral("treatment"));
  EXPECT_EQ(rows[1].ord, 601);
  EXPECT_EQ(rows[2].kind, QStringLiteral("procedure"));
  // Progress and status are separate: the step is done, but it was tapped by staff, so the row
  // stays proposed until the dentist confirms it.
  EXPECT_EQ(rows[2].progress, QStringLiteral("done"));
  EXPECT_EQ(rows[2].status, QStringLiteral("proposed"));
  EXPECT_EQ(rows[3].section, EntrySection::followUps);
  // The tap carries no number of days; the 14 comes with the later_result code.
  EXPECT_EQ(rows[3].inDays, 14);
  EXPECT_EQ(rows[3].subject.teeth, (QList<int>{36})) << "the request's teeth when the note has none";
  EXPECT_EQ(rows[4].subject.type, SubjectType::tooth);
  EXPECT_EQ(rows[4].subject.teeth, (QList<int>{46}));
  EXPECT_EQ(rows[4].kind, QStringLiteral("finding"));
  EXPECT_EQ(rows[6].kind, QStringLiteral("diagnosis"));
  // Neither the note nor request q7 names a tooth, so the diagnosis is about the patient as a
  // whole.
  EXPECT_EQ(rows[6].subject.type, SubjectType::patient);
  EXPECT_EQ(rows[6].problemId, assistProblemId(record.id, QStringLiteral("apical abscess")));
  // The key is split at its first colon only, so A:B stays one code.
  EXPECT_EQ(rows[7].links, (QList<QString>{"proc:A:B"}));
  const ClinicalEntry& path = rows[9];
  EXPECT_EQ(path.source, EntrySource::dentalAi);
  // A strengthened path becomes a provisional diagnosis, while the open one at index 10 is a
  // differential.
  EXPECT_EQ(path.certainty, QStringLiteral("provisional"));
  // The path is at index 9 and has 709, which fits 700 plus the index in the whole list and not a
  // count that restarts with the paths.
  EXPECT_EQ(path.ord, 709);
  EXPECT_EQ(path.runId, QStringLiteral("a"));
  EXPECT_EQ(path.problemId, assistProblemId(record.id, QStringLiteral("apical abscess")))
      << "both spellings are one problem";
  EXPECT_EQ(rows[10].certainty, QStringLiteral("differential"));
  EXPECT_FALSE(rows[10].problemId) << "a reference no problem has";

  const QList<DraftProblem> problems = assistProblems({roundRun("a", 1, round)}, notes, record);
  // Three references name a new problem, but p1 and q7 mean the same one, so two drafts remain.
  // The title keeps the first spelling with its inner spaces and is trimmed at the ends; the id is
  // built from the folded form.
  ASSERT_EQ(problems.size(), 2);
  EXPECT_EQ(problems[0].title, QStringLiteral("Apical   Abscess"));
  EXPECT_EQ(problems[0].id, assistProblemId(record.id, QStringLiteral("apical abscess")));
  EXPECT_EQ(problems[1].title, QStringLiteral("caries")) << "an open path without a claim still brings its problem";
}

TEST(AssistRows, TheSignersAnswerIsChosenAndAnExistingDraftOfTheSameTitleIsReused) {
  const Json round = {{"requests", Json::array({req("q", "question", {{"problem", "new:Caries"}})})}};
  // The staff answer is the later one, so choosing by time alone would pick n2. Both answer one
  // chain and therefore make a single row.
  const QList<VisitNote> notes = {tap("n1", "a/q", "dx:caries", 1, true), tap("n2", "a/q", "dx:other", 2, false)};
  VisitRecord record = assistRecord();
  // The stored title differs from the request's new:Caries in case and outer spaces, yet it has to
  // match, or the visit would get a second draft of the same problem.
  record.problems = {{.id = QStringLiteral("dp-1"), .title = QStringLiteral(" caries ")}};
  const QList<ClinicalEntry> rows = assistRows({roundRun("a", 1, round)}, notes, record, {});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].status, QStringLiteral("confirmed"));
  EXPECT_EQ(rows[0].text, QStringLiteral("body n1"));
  EXPECT_EQ(rows[0].problemId, QStringLiteral("dp-1"));
  // A prob: reference is a short form of an id, resolved here against the open problems passed in
  // and not against the record's drafts.
  EXPECT_EQ(
      assistProblemOf(shortRef(QStringLiteral("prob:"), QStringLiteral("open-1")), record, {QStringLiteral("open-1")}),
      QStringLiteral("open-1"));
  EXPECT_FALSE(withAssistProblems(record.problems, assistProblems({roundRun("a", 1, round)}, notes, record)))
      << "nothing new by title";
  const DraftProblem fresh{.id = QStringLiteral("dp-2"), .title = QStringLiteral("crack")};
  // The list passed in repeats dp-1, which must not be doubled. Stored problems stay in front and
  // the new one is appended, giving dp-1 and dp-2.
  const auto merged = withAssistProblems(record.problems, {record.problems[0], fresh});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->size(), 2);
  EXPECT_EQ(merged->last().id, QStringLiteral("dp-2"));
}

TEST(AssistRows, WritesNeverOverwriteTheDentistAndWithdrawOnlyAfterACompleteRound) {
  ClinicalEntry same;
  same.id = QStringLiteral("same");
  same.text = QStringLiteral("x");
  ClinicalEntry editedStored = same;
  editedStored.id = QStringLiteral("edited");
  editedStored.edited = true;
  ClinicalEntry deletedStored = same;
  deletedStored.id = QStringLiteral("deleted");
  deletedStored.deleted = true;
  ClinicalEntry changedStored = same;
  changedStored.id = QStringLiteral("changed");
  ClinicalEntry oldPath = same;
  oldPath.id = QStringLiteral("old-path");
  oldPath.source = EntrySource::dentalAi;
  ClinicalEntry oldAnswer = same;
  oldAnswer.id = QStringLiteral("old-answer");
  oldAnswer.source = EntrySource::doctorSaid;
  // Each stored row stands for one case: unchanged, edited by the dentist, deleted, due for new
  // text, and two that the session no longer proposes, one from the AI and one from the dentist's
  // words.
  const QList<ClinicalEntry> stored = {same, editedStored, deletedStored, changedStored, oldPath, oldAnswer};

  ClinicalEntry changed = changedStored;
  changed.text = QStringLiteral("new words");
  ClinicalEntry fresh = same;
  fresh.id = QStringLiteral("fresh");
  // The proposal has the edited flag off and other text, so only the flag on the stored row can
  // hold the write back. The deleted row below is tested the same way: writing it would bring it
  // back.
  ClinicalEntry overEdited = editedStored;
  overEdited.edited = false;
  overEdited.text = QStringLiteral("ai words");
  ClinicalEntry overDeleted = deletedStored;
  overDeleted.deleted = false;
  const QList<ClinicalEntry> proposed = {same, overEdited, overDeleted, changed, fresh};

  // Marks rows that are written with deleted set, so a withdrawal can be told from an ordinary
  // write in the compared list.
  const auto idsOf = [](const QList<ClinicalEntry>& rows) {
    QStringList out;
    for (const ClinicalEntry& r : rows) out.append(r.id + (r.deleted ? QStringLiteral(" (withdrawn)") : QString()));
    return out;
  };
  // The unchanged row is left out because there is nothing to write. Of the two rows no longer
  // proposed, just the AI's is withdrawn; old-answer stays because it came from what the dentist
  // said.
  EXPECT_EQ(idsOf(assistWrites(true, stored, proposed)),
            (QStringList{QStringLiteral("changed"), QStringLiteral("fresh"), QStringLiteral("old-path (withdrawn)")}));
  EXPECT_EQ(idsOf(assistWrites(false, stored, proposed)),
            (QStringList{QStringLiteral("changed"), QStringLiteral("fresh")}))
      << "a partial round withdraws nothing";
}

}  // namespace assist_rows_test
}  // namespace qiv
