/*
 * Exercises small rules over a visit record, its rows and the facts of the visit: the months until
 * recall, whether the next interview is required, whether something is late, a short fingerprint
 * of what an analysis rests on, and the row an addendum becomes. The recall rules form a chain in
 * which an explicit value beats a recall row, and a row beats the clinic's default. The tests
 * build a baseline and then vary parts of it.
 */
#include "domain/wrapup/signed_record_rules.h"

#include "domain/wrapup/wrapup_facts.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace record_rules_test {

ClinicalEntry followUp(const char* kind, int inDays) {
  ClinicalEntry e;
  e.id = QStringLiteral("f-") + QString::number(inDays);
  e.section = EntrySection::followUps;
  e.kind = QString::fromLatin1(kind);
  e.inDays = inDays;
  return e;
}

VisitRecord visitOfKind(const char* visitKind) {
  VisitRecord r;
  r.id = QStringLiteral("rec-5");
  r.patientId = QStringLiteral("pat-5");
  r.visitKind = QString::fromLatin1(visitKind);
  return r;
}

TEST(SignedRecordRulesTest, RecallMonthsComeFromTheDentistThenTheRowsThenTheClinic) {
  WrapupFacts facts;
  facts.recallMonths = 6;
  facts.openPlan = {{.id = QStringLiteral("open")}};
  VisitRecord exam = visitOfKind("exam");
  struct Case {
    std::optional<int> explicitMonths;
    QList<ClinicalEntry> rows;
    std::optional<int> expected;
  };
  ClinicalEntry deleted = followUp("recall", 365);
  deleted.deleted = true;
  ClinicalEntry proposed = followUp("recall", 300);
  proposed.status = QStringLiteral("proposed");
  // Months are held between 1 and 120: an explicit 0 gives 1, 200 gives 120, and a row of 10 days
  // still gives 1. A recall row of 0 days is passed over, so 0 and 90 days give 3. Deleted rows,
  // proposed rows and rows of another kind do not count, which leaves the clinic's 6.
  const Case cases[] = {
      {0, {}, 1},
      {200, {}, 120},
      {3, {followUp("recall", 365)}, 3},
      {{}, {followUp("recall", 182)}, 6},
      {{}, {followUp("recall", 10)}, 1},
      {{}, {followUp("recall", 15)}, 1},
      {{}, {followUp("recall", 45)}, 2},
      {{}, {followUp("recall", 9000)}, 120},
      {{}, {followUp("recall", 0), followUp("recall", 90)}, 3},
      {{}, {deleted, proposed, followUp("call", 60)}, 6},
  };
  for (const Case& c : cases) {
    exam.recallMonths = c.explicitMonths;
    EXPECT_EQ(recallMonthsToStore(facts, exam, c.rows), c.expected)
        << (c.explicitMonths ? *c.explicitMonths : -1) << " / " << c.rows.size();
  }

  VisitRecord treatment = visitOfKind("treatment");
  // The clinic's default does not apply to a treatment visit while plan lines are open, although
  // an exam with the same facts gets it.
  EXPECT_EQ(recallMonthsToStore(facts, treatment, {}), std::nullopt) << "open plan lines, no recall asked";
  EXPECT_EQ(recallMonthsToStore(WrapupFacts{.recallMonths = 6}, treatment, {}), 6) << "no open plan";
  VisitRecord between = visitOfKind("exam");
  between.kind = VisitRecordKind::between;
  // A between-visits record gets no default even as an exam, but a recall row of its own counts.
  EXPECT_EQ(recallMonthsToStore(facts, between, {}), std::nullopt);
  EXPECT_EQ(recallMonthsToStore(facts, between, {followUp("recall", 60)}), 2);
  facts.recallMonths = 0;
  // Zero in the clinic's setting means no recall, whereas an explicit 0 on the record is raised to
  // 1.
  EXPECT_EQ(recallMonthsToStore(facts, exam, {}), std::nullopt);
  facts.recallMonths = 500;
  EXPECT_EQ(recallMonthsToStore(facts, exam, {}), 120);
  // The row's kind is what counts here: a recall of 0 days still makes recall meaningful.
  EXPECT_TRUE(recallIsMeaningful(facts, treatment, {followUp("recall", 0)}));
  EXPECT_FALSE(recallIsMeaningful(facts, treatment, {followUp("call", 0)}));
}

TEST(SignedRecordRulesTest, NextInterviewLatenessAndHandlers) {
  ClinicalEntry ask;
  ask.section = EntrySection::asks;
  ClinicalEntry addendumAsk = ask;
  addendumAsk.addendumOf = QStringLiteral("rec");
  ClinicalEntry proposedAsk = ask;
  proposedAsk.status = QStringLiteral("proposed");
  // One ask that is neither proposed nor an addendum turns auto into required, while off stays
  // off.
  EXPECT_EQ(effectiveNextInterviewMode(NextInterviewMode::auto_, {ask}), NextInterviewMode::required);
  EXPECT_EQ(effectiveNextInterviewMode(NextInterviewMode::auto_, {addendumAsk, proposedAsk}), NextInterviewMode::auto_);
  EXPECT_EQ(effectiveNextInterviewMode(NextInterviewMode::off, {ask}), NextInterviewMode::off);

  const DateTime end = DateTime::utc(2024, 5, 1, 11);
  EXPECT_FALSE(isLate(end, end.add(std::chrono::hours(24))));
  // The limit of 24 hours is inclusive: exactly 24 hours is on time, one second more is late.
  EXPECT_TRUE(isLate(end, end.add(std::chrono::hours(24) + std::chrono::seconds(1))));
  EXPECT_FALSE(isLate(end, end.subtract(std::chrono::hours(48))));

  EXPECT_EQ(followUpHandlerRole(QStringLiteral("result")), "dentist");
  EXPECT_EQ(followUpHandlerRole(QStringLiteral("call")), std::nullopt);
}

TEST(SignedRecordRulesTest, TheAnalysisBasisFollowsTheNarrativeAndTheInterview) {
  WrapupFacts facts;
  facts.interviewId = QStringLiteral("iv-1");
  facts.interviewState = QStringLiteral("ready");
  const QString basis = analysisBasis(QStringLiteral("pain on 36"), facts);
  EXPECT_EQ(basis.size(), 8);
  EXPECT_EQ(basis, basis.toLower());
  // Surrounding whitespace is stripped before the basis is computed, so it does not change the
  // result, while one added full stop does.
  EXPECT_EQ(analysisBasis(QStringLiteral("  pain on 36 \n"), facts), basis);
  EXPECT_NE(analysisBasis(QStringLiteral("pain on 36."), facts), basis);
  WrapupFacts stuck = facts;
  stuck.interviewState = QStringLiteral("stuck");
  EXPECT_NE(analysisBasis(QStringLiteral("pain on 36"), stuck), basis);
  // The state stays at ready, so the missing interview id changes the basis by itself.
  WrapupFacts none = facts;
  none.interviewId.reset();
  EXPECT_NE(analysisBasis(QStringLiteral("pain on 36"), none), basis);
}

TEST(SignedRecordRulesTest, AddendaCopyWhatTheyAmend) {
  const VisitRecord record = visitOfKind("treatment");
  ClinicalEntry done;
  done.id = QStringLiteral("row-1");
  done.problemId = QStringLiteral("prob-1");
  done.section = EntrySection::entry;
  done.kind = QStringLiteral("procedure");
  done.attr = QStringLiteral("a");
  done.polarity = QStringLiteral("present");
  done.certainty = QStringLiteral("provisional");
  done.subject = {.type = SubjectType::tooth, .teeth = {36}};
  done.progress = QStringLiteral("done");
  done.quote = QStringLiteral("quoted");
  done.attrs = {{QStringLiteral("reason"), QStringLiteral("pain")}};
  done.inDays = 4;

  // The correction takes over problem, kind, subject, certainty and progress from the row. quote,
  // attrs and inDays start empty even though `done` has them, and the new text is trimmed.
  const ClinicalEntry correction =
      addendumRow(AddendumKind::correction, 812, {}, record, QStringLiteral("  filling on 36  "), done);
  EXPECT_EQ(correction.progress, "done");
  EXPECT_EQ(correction.text, "filling on 36");
  EXPECT_EQ(correction.addendumOf, "row-1");
  EXPECT_EQ(correction.addendumKind, AddendumKind::correction);
  EXPECT_EQ(correction.problemId, "prob-1");
  EXPECT_EQ(correction.kind, "procedure");
  EXPECT_EQ(correction.subject, done.subject);
  EXPECT_EQ(correction.certainty, "provisional");
  EXPECT_EQ(correction.source, EntrySource::doctorManual);
  EXPECT_EQ(correction.ord, 812);
  EXPECT_EQ(correction.recordId, "rec-5");
  EXPECT_EQ(correction.patientId, "pat-5");
  EXPECT_TRUE(correction.quote.isEmpty());
  EXPECT_TRUE(correction.attrs.isEmpty());
  EXPECT_EQ(correction.inDays, 0);
  EXPECT_NE(correction.id, addendumRow(AddendumKind::correction, 812, {}, record, QStringLiteral("x"), done).id);

  // A given progress wins over the row's own, and a void takes none.
  EXPECT_EQ(addendumRow(AddendumKind::correction, 0, QStringLiteral("started"), record, {}, done).progress, "started");
  EXPECT_EQ(addendumRow(AddendumKind::voided, 0, {}, record, {}, done).progress, "");

  // Although `done` is passed in, its problem, kind, subject and polarity are not taken over:
  // problem and kind come from the last two arguments, and the subject falls back to the patient.
  const ClinicalEntry late = addendumRow(AddendumKind::late, 805, {}, record, QStringLiteral("phoned later"), done,
                                         QStringLiteral("prob-2"), QStringLiteral("history"));
  EXPECT_EQ(late.addendumOf, "rec-5") << "a late addition points at the record";
  EXPECT_EQ(late.problemId, "prob-2");
  EXPECT_EQ(late.kind, "history");
  EXPECT_EQ(late.section, EntrySection::entry);
  EXPECT_EQ(late.subject, (ClinicalSubject{.type = SubjectType::patient}));
  EXPECT_TRUE(late.polarity.isEmpty());
}

}  // namespace record_rules_test
}  // namespace qiv
