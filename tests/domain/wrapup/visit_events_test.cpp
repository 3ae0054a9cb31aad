/*
 * Checks how the facts known about a visit, such as plan lines, prescriptions and films, become
 * events, procedure rows and default answers for closing it. Plan lines and rows meet through
 * tagged links, and most of the tests turn on that: a link lends a row its code and tooth, and it
 * marks a line as taken. The second half covers the quick outcomes: which are offered, what rows
 * they write, how a consultation note is read back, and what is preselected when the dentist has
 * not chosen. Facts are plain values, so a test can change one field and ask again.
 */
#include "domain/wrapup/visit_events.h"

#include "domain/entities/visit_record.h"
#include "domain/interview/next_checks.h"
#include "domain/plans/picked_procedure.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The defaults describe a line that is still to be done and was accepted by the patient. The name
// is built from the id, so a text such as "Line a" in an expectation shows which line it came
// from.
WrapupPlanLine planLine(const char* id, const char* code, std::optional<int> tooth, const char* status = "Planned",
                        const char* acceptance = "accepted") {
  return {.id = QString::fromLatin1(id),
          .code = QString::fromLatin1(code),
          .name = QStringLiteral("Line ") + QString::fromLatin1(id),
          .status = QString::fromLatin1(status),
          .acceptance = QString::fromLatin1(acceptance),
          .tooth = tooth};
}

// A link is a tagged string: plan: is followed by the id of a plan line, proc: by a procedure
// code. Empty progress stands for a row that reports no work.
ClinicalEntry procedureRow(const char* id, const char* progress, QList<QString> links, QList<int> teeth = {}) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.recordId = QStringLiteral("rec-1");
  e.kind = QStringLiteral("procedure");
  e.progress = QString::fromLatin1(progress);
  e.links = std::move(links);
  e.subject.teeth = std::move(teeth);
  return e;
}

VisitRecord openRecord() {
  VisitRecord r;
  r.id = QStringLiteral("rec-1");
  r.patientId = QStringLiteral("patient-1");
  return r;
}

TEST(VisitEventsTest, EveryRecordedThingOfTheVisitIsAnEventInBothLanguages) {
  WrapupFacts facts;
  EXPECT_TRUE(visitEvents(facts).isEmpty());
  facts.doneToday = {planLine("l1", "D2391", 36, "Completed")};
  facts.rx = {{.id = QStringLiteral("rx1"), .isSigned = true, .drugs = {"Amoxicillin", "Ibuprofen"}}};
  // The second film has a kind that is not among the named ones and neither teeth nor a note. It
  // still gives an event, called "Other", with no tooth list and no reading.
  facts.films = {{.id = QStringLiteral("f1"),
                  .kind = QStringLiteral("periapical"),
                  .teeth = {16, 17},
                  .note = QStringLiteral("apical lucency")},
                 {.id = QStringLiteral("f2"), .kind = QStringLiteral("pano")}};
  facts.chart = {{.id = QStringLiteral("c1"), .tooth = 46, .condition = QStringLiteral("Caries")}};
  facts.consents = {{.id = QStringLiteral("k1"), .text = QStringLiteral("Extraction consent")}};
  facts.labs = {{.id = QStringLiteral("lab1"), .text = QStringLiteral("Lab: crown 26")}};
  facts.consults = {{.id = QStringLiteral("patho:x1"), .text = QStringLiteral("Pathology consult")}};
  facts.noteIds = {QStringLiteral("n1")};
  // Only the second fact is marked as a check. What the patient merely told gives no event, so i1
  // is absent from the expected ids.
  facts.interviewFacts = {
      {.id = QStringLiteral("i1"), .text = QStringLiteral("told pain")},
      {.id = QStringLiteral("i2"), .text = QStringLiteral("Cold test 36: lingering"), .isCheck = true}};
  const QList<VisitEvent> en = visitEvents(facts);
  QStringList texts, ids;
  for (const VisitEvent& e : en) {
    texts.append(e.text);
    ids.append(e.id);
  }
  // Events keep a fixed order by kind, and the later checks index into it. Ids get a prefix for
  // their kind, so equal ids of a film and a lab cannot clash; the consult's id already carries
  // one and is used as it is.
  EXPECT_EQ(ids, QStringList({"plan:l1", "rx:rx1", "film:f1", "film:f2", "chart:c1", "consent:k1", "lab:lab1",
                              "patho:x1", "note:n1", "iv:i2"}));
  EXPECT_EQ(texts, QStringList({"Line l1 36 — completed today", "Amoxicillin, Ibuprofen — signed",
                                "Periapical 16, 17 — reading: apical lucency", "Other", "46: Caries (chart)",
                                "Extraction consent — unsigned", "Lab: crown 26", "Pathology consult",
                                "Today's SOAP note", "Cold test 36: lingering"}));
  EXPECT_EQ(en[0].progress, "done");
  EXPECT_EQ(en[0].teeth, QList<int>({36}));
  EXPECT_EQ(en[2].teeth, QList<int>({16, 17}));

  facts.fa = true;
  const QList<VisitEvent> fa = visitEvents(facts);
  EXPECT_EQ(fa[0].text, "Line l1 36 — امروز انجام شد");
  EXPECT_EQ(fa[1].text, "Amoxicillin، Ibuprofen — نسخهٔ امضاشده");
  EXPECT_EQ(fa[2].text, "پری‌اپیکال 16, 17 — خوانش: apical lucency") << "film teeth keep \", \"";
  EXPECT_EQ(fa[3].text, "سایر") << "a film's kind is named, never its code";
  EXPECT_EQ(fa[4].text, "46: Caries (چارت)");
  EXPECT_EQ(fa[5].text, "Extraction consent — امضانشده");
  EXPECT_EQ(fa[8].text, "یادداشت SOAP امروز");
  EXPECT_EQ(eventSlot(QStringLiteral("rx:rx1")), "event:rx:rx1");
}

TEST(VisitEventsTest, TodaysWorkAndWhatIsStillPlanned) {
  WrapupFacts facts;
  // Of these three only the first remains. An upper-case acceptance still counts as declined, and
  // the third line is completed and also listed under today's work.
  facts.plannedToday = {planLine("open", "D2391", 36), planLine("declined", "D2740", 26, "Planned", "DECLINED"),
                        planLine("done", "D1110", std::nullopt, "Completed")};
  facts.doneToday = {planLine("done", "D1110", std::nullopt, "Completed")};
  QStringList remaining;
  for (const auto& l : remainingPlanned(facts)) remaining.append(l.id);
  EXPECT_EQ(remaining, QStringList({"open"}));

  const QList<ClinicalEntry> rows = {
      procedureRow("linked", "started", {"plan:open"}), procedureRow("coded", "done", {"x:1", "proc:D7140"}, {48}),
      procedureRow("bare", "started", {}), procedureRow("planned-only", "not_done", {"plan:open"})};
  // Work finished today comes first, then the rows. The linked row has no teeth or code of its own
  // and takes D2391 and 36 from its plan line; the coded row gives D7140 with its own 48 and its
  // unknown x: link is ignored. The bare row names no procedure, and not_done is no work, so
  // neither adds a piece.
  EXPECT_EQ(todaysWork(facts, rows), (QList<WorkPiece>{{"D1110", {}}, {"D2391", {36}}, {"D7140", {48}}}));

  WrapupCatalog catalog;
  // The two groups match in different ways. D2391 is listed by code; D7140 is found through its
  // category, surgery, which comes from the procedure catalog. D1110 fits neither group and drops
  // out. The result follows the order of the work, so filling comes first although extraction is
  // declared before it.
  catalog.careGroups = {{.id = QStringLiteral("extraction"), .categories = {"surgery"}},
                        {.id = QStringLiteral("filling"), .codes = {"D2391"}}};
  const std::vector<CheckWork> checks = todaysCheckWork(catalog, facts, rows, ProcedureCatalog::builtIn());
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].group, "filling");
  EXPECT_EQ(checks[0].teeth, std::vector<int>({36}));
  EXPECT_EQ(checks[1].group, "extraction");
  EXPECT_EQ(checks[1].teeth, std::vector<int>({48}));

  // A row without progress does not show work. Facts alone can, even when there are no rows, and
  // so can a row that was only started.
  EXPECT_FALSE(workShown({procedureRow("p", "", {})}));
  EXPECT_TRUE(workShown({}, &facts));
  EXPECT_TRUE(workShown({procedureRow("p", "started", {})}));
}

TEST(VisitEventsTest, PickedProceduresTakeFreePlanLinesOfTheirToothAndCode) {
  WrapupFacts facts;
  // Two identical lines for tooth 36 meet three identical picks below, so the third pick finds no
  // line left. The line in the open plan has the right code but no tooth, and the existing row
  // already holds line c.
  facts.plannedToday = {planLine("a", "D2391", 36), planLine("b", "D2391", 36), planLine("c", "D3330", std::nullopt)};
  facts.openPlan = {planLine("far", "D2391", std::nullopt)};
  const QList<ClinicalEntry> existing = {procedureRow("old", "done", {"plan:c"})};
  const auto pick = [](const char* code, const char* name, std::optional<int> tooth) {
    return PickedProcedure{.code = QString::fromLatin1(code), .name = QString::fromLatin1(name), .tooth = tooth};
  };
  const std::vector<PickedProcedure> picks = {pick("D2391", "Filling", 36), pick("D2391", "Filling", 36),
                                              pick("D2391", "Filling", 36), pick("D3330", "", std::nullopt),
                                              pick("X99", "", 11),          pick("X98", "Own work", std::nullopt)};
  const auto rows =
      workRows(facts, existing, 503, picks, QStringLiteral("p1"), ProcedureCatalog::builtIn(), openRecord());
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0].links, QList<QString>({"plan:a", "proc:D2391"}));
  EXPECT_EQ(rows[1].links, QList<QString>({"plan:b", "proc:D2391"}));
  EXPECT_EQ(rows[2].links, QList<QString>({"proc:D2391"})) << "no third line, and the one without tooth is not 36's";
  EXPECT_EQ(rows[3].links, QList<QString>({"proc:D3330"})) << "line c is taken already";
  // The text is taken from the plan line first, even though the pick has a name of its own.
  // Without a line it falls to the catalog name, as for D3330; X98, which has no line, keeps the
  // name it was picked with, and X99, which has no name either, shows its code.
  EXPECT_EQ(rows[0].text, "Line a");
  EXPECT_EQ(rows[3].text, "Root canal — molar");
  EXPECT_EQ(rows[4].text, "X99");
  EXPECT_EQ(rows[5].text, "Own work");
  EXPECT_EQ(rows[0].subject, (ClinicalSubject{.type = SubjectType::tooth, .teeth = {36}}));
  EXPECT_EQ(rows[3].subject.type, SubjectType::mouth);
  // Numbering starts at the 503 passed in, so the sixth row gets 503 + 5 = 508.
  EXPECT_EQ(rows[5].ord, 508);
  EXPECT_EQ(rows[0].problemId, QStringLiteral("p1"));
  EXPECT_EQ(rows[0].progress, "done");
  EXPECT_EQ(rows[0].source, EntrySource::doctorManual);
  // The same code on the same tooth, picked twice, still needs two ids, or one row would stand for
  // both.
  EXPECT_NE(rows[0].id, rows[1].id);

  facts.fa = true;
  // With no existing rows line c is free again, and its name is used as stored, whatever the
  // language. In the second call no line matches tooth 11, so the catalog supplies the Persian
  // name.
  EXPECT_EQ(
      workRows(facts, {}, 0, {pick("D3330", "", std::nullopt)}, {}, ProcedureCatalog::builtIn(), openRecord())[0].text,
      "Line c");
  EXPECT_EQ(
      workRows(facts, existing, 0, {pick("D3330", "", 11)}, {}, ProcedureCatalog::builtIn(), openRecord())[0].text,
      "عصب‌کشی دندان مولر");
}

TEST(VisitEventsTest, EarlierStartedLinesComeFromKeptRowsOfOtherRecords) {
  ClinicalEntry here = procedureRow("here", "started", {"plan:l-here"});
  ClinicalEntry other = procedureRow("other", "started", {"x", "plan:l-other"});
  other.recordId = QStringLiteral("rec-0");
  ClinicalEntry voided = procedureRow("voided", "started", {"plan:l-void"});
  voided.recordId = QStringLiteral("rec-0");
  // This row is an addendum that voids the one before it, which is why l-void is missing from the
  // result. The row named here belongs to the current record and does not count as earlier. Links
  // that are not plan links are skipped, and the prefix is removed from the id.
  ClinicalEntry voiding = procedureRow("voiding", "", {});
  voiding.recordId = QStringLiteral("rec-0");
  voiding.addendumOf = QStringLiteral("voided");
  voiding.addendumKind = AddendumKind::voided;
  EXPECT_EQ(earlierStartedLines({here, other, voided, voiding}, QStringLiteral("rec-1")), QSet<QString>({"l-other"}));
}

TEST(QuickOutcomesTest, OfferedOutcomesFollowTheProfileAndTheVisit) {
  WrapupCatalog catalog;
  catalog.profiles = {{.id = QStringLiteral("treatment"), .quick = {"as_planned", "not_done", "no_clinical_work"}},
                      {.id = QStringLiteral("other"), .quick = {"as_planned", "consult_only"}}};
  WrapupFacts facts;
  facts.appointmentId = QStringLiteral("appt-1");
  facts.plannedToday = {planLine("a", "D2391", 36)};
  EXPECT_EQ(offeredQuickOutcomes(catalog, QStringLiteral("treatment"), facts),
            QList<QString>({"as_planned", "not_done", "no_clinical_work"}));
  // A patient who did not come cannot have been treated as planned, so that choice disappears
  // while the others keep the profile's order.
  facts.visitState = QStringLiteral("no_show");
  EXPECT_EQ(offeredQuickOutcomes(catalog, QStringLiteral("treatment"), facts),
            QList<QString>({"not_done", "no_clinical_work"}));
  facts.visitState.clear();
  facts.films = {{.id = QStringLiteral("f")}};
  EXPECT_EQ(offeredQuickOutcomes(catalog, QStringLiteral("treatment"), facts),
            QList<QString>({"as_planned", "not_done"}))
      << "a film is clinical work";
  WrapupFacts noAppointment;
  EXPECT_EQ(offeredQuickOutcomes(catalog, QStringLiteral("exam"), noAppointment),
            QList<QString>({"consult_only", "no_clinical_work"}))
      << "the other profile, nothing planned, no_clinical_work appended";
  // Work completed today is enough to offer as_planned, even with nothing planned beforehand.
  noAppointment.doneToday = {planLine("d", "D1110", std::nullopt, "Completed")};
  EXPECT_EQ(offeredQuickOutcomes(catalog, QStringLiteral("exam"), noAppointment).first(), "as_planned");
  EXPECT_EQ(offeredQuickOutcomes(WrapupCatalog{}, QStringLiteral("exam"), WrapupFacts{}),
            QList<QString>({"no_clinical_work"}));
}

TEST(QuickOutcomesTest, QuickOutcomeRowsAreFixedAndGiveTheSameIdsAgain) {
  WrapupFacts facts;
  facts.plannedToday = {planLine("a", "D2391", 36), planLine("b", "D1110", std::nullopt)};
  const VisitRecord record = openRecord();
  // One row is written for each planned line, linked to it by id and code. A line with a tooth is
  // about that tooth, and one without is about the mouth.
  const auto done = quickOutcomeRows({}, false, facts, QuickOutcome::asPlanned, record);
  ASSERT_EQ(done.size(), 2);
  EXPECT_EQ(done[0].links, QList<QString>({"plan:a", "proc:D2391"}));
  EXPECT_EQ(done[0].subject, (ClinicalSubject{.type = SubjectType::tooth, .teeth = {36}}));
  EXPECT_EQ(done[1].subject.type, SubjectType::mouth);
  EXPECT_EQ(done[1].ord, 1);
  EXPECT_EQ(done[0].progress, "done");
  EXPECT_EQ(done[0].source, EntrySource::doctorSaid);
  EXPECT_EQ(done, quickOutcomeRows({}, false, facts, QuickOutcome::asPlanned, record)) << "same ids again";

  const auto notDone = quickOutcomeRows(QString(), false, facts, QuickOutcome::notDone, record);
  EXPECT_EQ(notDone[0].progress, "not_done");
  // The reason attribute is written even when no reason was given, so a reader finds the key with
  // an empty value.
  EXPECT_EQ(notDone[1].attrs, QList<EntryAttr>({{"reason", ""}}));
  EXPECT_NE(notDone[0].id, done[0].id);
  // With no plan lines to mark, not_done still leaves one row about the patient, so the outcome
  // and its reason are recorded. As_planned in the same situation writes nothing, as the last
  // check shows.
  const auto nothingPlanned =
      quickOutcomeRows(QStringLiteral("plan_changed"), true, WrapupFacts{}, QuickOutcome::notDone, record);
  ASSERT_EQ(nothingPlanned.size(), 1);
  EXPECT_EQ(nothingPlanned[0].text, "کار امروز انجام نشد");
  EXPECT_EQ(nothingPlanned[0].subject.type, SubjectType::patient);
  EXPECT_EQ(nothingPlanned[0].attrs, QList<EntryAttr>({{"reason", "plan_changed"}}));

  // A detail of nothing but spaces counts as none and leaves the bare word for a consultation. A
  // real one is trimmed and follows that word after a colon.
  EXPECT_EQ(quickOutcomeRows(QStringLiteral("   "), true, facts, QuickOutcome::consultOnly, record)[0].text, "مشاوره");
  EXPECT_EQ(
      quickOutcomeRows(QStringLiteral(" ortho options "), false, facts, QuickOutcome::consultOnly, record)[0].text,
      "Consultation: ortho options");
  const auto none = quickOutcomeRows({}, false, facts, QuickOutcome::noNewFindings, record);
  EXPECT_EQ(none[0].text, "No new findings");
  EXPECT_EQ(none[0].polarity, "absent");
  EXPECT_EQ(quickOutcomeRows({}, true, facts, QuickOutcome::normalHealing, record)[0].text, "بهبود طبیعی");
  EXPECT_TRUE(quickOutcomeRows({}, false, facts, QuickOutcome::noClinicalWork, record).isEmpty());
  EXPECT_TRUE(quickOutcomeRows({}, false, WrapupFacts{}, QuickOutcome::asPlanned, record).isEmpty());
}

// The consultation's note read back from its row, in the language it was
// filed in, for the box that shows it again; a row the dentist reworded is
// its words.
TEST(QuickOutcomesTest, TheConsultationNoteIsReadBackFromItsRow) {
  const VisitRecord record = openRecord();
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "fa" : "en");
    // The English note has a colon of its own, so reading it back must strip only the leading
    // label and not split at the last colon. The reader is not told the language and has to
    // recognise the label in both.
    const QString note =
        fa ? QStringLiteral("درباره‌ی ارتودنسی صحبت شد") : QStringLiteral("ortho options: two");
    QList<ClinicalEntry> rows = quickOutcomeRows(note, fa, WrapupFacts{}, QuickOutcome::consultOnly, record);
    EXPECT_EQ(consultationDetail(rows, record), note);
    EXPECT_EQ(consultationDetail(quickOutcomeRows({}, fa, WrapupFacts{}, QuickOutcome::consultOnly, record), record),
              QString());
    rows[0].text = QStringLiteral("Talked through the options");
    EXPECT_EQ(consultationDetail(rows, record), "Talked through the options");
    rows[0].deleted = true;
    EXPECT_EQ(consultationDetail(rows, record), QString());
  }
  EXPECT_EQ(consultationDetail({}, record), QString());
}

TEST(QuickOutcomesTest, DefaultOutcomeProfileTicks) {
  const auto progress = [](std::initializer_list<const char*> values) {
    QList<ClinicalEntry> rows;
    for (const char* v : values) rows.append(procedureRow("r", v, {}));
    return rows;
  };
  EXPECT_EQ(defaultOutcome({}, QStringLiteral("no_clinical_work")), VisitOutcome::noClinicalWork);
  // Done beside not_done makes the visit partial, and so does work that was only started. A row
  // with empty progress has no say, so done beside it still gives done.
  EXPECT_EQ(defaultOutcome(progress({"done", "not_done"}), {}), VisitOutcome::partial);
  EXPECT_EQ(defaultOutcome(progress({"started"}), {}), VisitOutcome::partial);
  EXPECT_EQ(defaultOutcome(progress({"done", ""}), {}), VisitOutcome::done);
  EXPECT_EQ(defaultOutcome(progress({"not_done"}), {}), VisitOutcome::notDone);
  EXPECT_EQ(defaultOutcome({}, QStringLiteral("not_done")), VisitOutcome::notDone);
  const WrapupFacts facts;
  // Given facts that show no work, a treatment visit gets no default at all. The same call with a
  // null pointer has no facts to go by and gives done, and so does an exam with empty facts.
  EXPECT_EQ(defaultOutcome({}, {}, &facts, QStringLiteral("treatment")), std::nullopt) << "the dentist must choose";
  EXPECT_EQ(defaultOutcome({}, {}, nullptr, QStringLiteral("treatment")), VisitOutcome::done);
  EXPECT_EQ(defaultOutcome({}, {}, &facts, QStringLiteral("exam")), VisitOutcome::done);

  WrapupCatalog catalog;
  catalog.profiles = {{.id = QStringLiteral("exam")}};
  // The between flag wins over a type that the catalog knows. A type it does not know becomes
  // other, and neither name has to exist in the catalog.
  EXPECT_EQ(defaultProfile(catalog, QStringLiteral("exam"), true), "between");
  EXPECT_EQ(defaultProfile(catalog, QStringLiteral("exam"), false), "exam");
  EXPECT_EQ(defaultProfile(catalog, QStringLiteral("recall"), false), "other");

  WrapupFacts arrived;
  arrived.visitState = QStringLiteral("in_chair");
  // Either sign is enough: a visit state showing the patient in the chair, or a row with finished
  // work.
  EXPECT_TRUE(markDoneByDefault(arrived, {}));
  EXPECT_FALSE(markDoneByDefault(WrapupFacts{}, {}));
  EXPECT_TRUE(markDoneByDefault(WrapupFacts{}, progress({"done"})));

  WrapupAnswers answers;
  answers = answers.withChoice({QStringLiteral("visit:done"), QStringLiteral("on"), {}});
  answers = answers.withChoice({QStringLiteral("sync:x"), QStringLiteral("off"), {}});
  answers = answers.withChoice({QStringLiteral("sync:y"), QStringLiteral("ON"), {}});
  EXPECT_EQ(storedTick(answers, QStringLiteral("visit:done")), true);
  // This expects a stored "no", which is not the same as no answer: an empty optional does not
  // equal false. Only the exact lower-case words are read, so ON gives no answer, just like a key
  // that was never stored.
  EXPECT_EQ(storedTick(answers, QStringLiteral("sync:x")), false);
  EXPECT_EQ(storedTick(answers, QStringLiteral("sync:y")), std::nullopt);
  EXPECT_EQ(storedTick(answers, QStringLiteral("sync:z")), std::nullopt);
}

}  // namespace
}  // namespace qiv
