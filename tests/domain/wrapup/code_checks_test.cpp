/*
 * Checks the warnings codeChecks raises from a visit's facts, rows and problems, and how a
 * dentist's reason for passing a red one travels on to the prescription's signing. Most tests fill
 * the facts, build rows and compare warnings by id, which spells out the check and its subject, as
 * in "missing:both:46". The last test goes further: warning id, choice, draft medications, safety
 * report, stamped acknowledgements. Each step there takes the result of an earlier one, so their
 * order matters.
 */
#include "domain/wrapup/code_checks.h"

#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_patient_safety.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/prescriptions/rx_warning_words.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_rx_line.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The id doubles as the row's text, so a warning that quotes the row shows its id, as in "Work
// only started (started)". Tests that need a drug line as text pass it here and then overwrite the
// id.
ClinicalEntry checkedRow(const char* id, const char* kind, QList<EntryAttr> attrs = {}, QList<int> teeth = {},
                         EntrySection section = EntrySection::entry) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.kind = QString::fromLatin1(kind);
  e.text = QString::fromUtf8(id);
  e.attrs = std::move(attrs);
  e.subject.teeth = std::move(teeth);
  e.section = section;
  return e;
}

// Keeps the order of the warnings, so comparing with a list of ids also pins the order in which
// the checks report.
QStringList warningIds(const QList<WrapupWarning>& warnings) {
  QStringList out;
  for (const auto& w : warnings) out.append(w.id);
  return out;
}

// Returns a pointer into the given list, or null when the id is absent. When the list is a
// temporary, as in byId(codeChecks(...), ...)->text, the pointer is good only until the end of
// that statement.
const WrapupWarning* byId(const QList<WrapupWarning>& warnings, const QString& id) {
  for (const auto& w : warnings)
    if (w.id == id) return &w;
  return nullptr;
}

TEST(CodeChecksTest, DrugsAgainstRecordedAndToldAllergies) {
  WrapupFacts facts;
  facts.allergies = {QStringLiteral("Penicillin")};
  EXPECT_TRUE(codeChecks(false, facts, {}, {}, {}).isEmpty()) << "no drug, no allergy warning";

  // Ibuprofen is there as a drug that must not clash with penicillin: two drugs are prescribed,
  // one warning is expected.
  facts.rx = {{.id = QStringLiteral("rx1"), .drugs = {"Amoxicillin 500 mg", "Ibuprofen"}}};
  ClinicalEntry written = checkedRow("Amoxicillin 500 mg", "prescription");
  written.id = QStringLiteral("row-1");
  auto warnings = codeChecks(false, facts, {written}, {}, {});
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0].level, WarningLevel::red);
  // Only the start of the id is compared: "allergy:", then the drug, then a colon.
  EXPECT_TRUE(warnings[0].id.startsWith(u"allergy:Amoxicillin 500 mg:"));
  // The drug is both in today's prescription rx1 and in the row, yet it is reported once and
  // points at the row.
  EXPECT_EQ(warnings[0].refs, QList<QString>({"row:row-1"})) << "the row wrote the drug last";
  EXPECT_EQ(warnings[0].source, "Prescription safety · from the intake form");
  EXPECT_EQ(warningFixTarget(warnings[0]), WarningFix::intake);

  // Told in the interview too, as the same allergy: only the recorded one.
  facts.toldAllergies = {
      {.itemId = QStringLiteral("i1"), .allergy = QStringLiteral("penicillin"), .day = QStringLiteral("2 Apr")}};
  // "Penicillin" and "penicillin" count as one allergy, so the told one adds no second warning.
  EXPECT_EQ(codeChecks(false, facts, {}, {}, {}).size(), 1);
  // Without the row, the drug stands in today's prescription alone, and the place to fix the
  // warning moves from the intake form to the prescriptions.
  EXPECT_EQ(warningFixTarget(codeChecks(false, facts, {}, {}, {})[0]), WarningFix::prescriptions);
  // With the recorded allergy gone, the told one is no longer covered by it, so the same drug now
  // warns under a "told:" id and names the day.
  facts.allergies.clear();
  warnings = codeChecks(true, facts, {}, {}, {});
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].id.startsWith(u"told:allergy:Amoxicillin 500 mg:"));
  EXPECT_EQ(warnings[0].source, "ایمنی نسخه، گفتهٔ بیمار، 2 Apr");
  EXPECT_TRUE(warnings[0].text.contains(u" با حساسیتی که بیمار گفت: "));
}

// A prescription row typed with how it is taken names its drug by name and
// strength: the warning reads so, and the drug of today's prescription of
// the same name is that row's.
TEST(CodeChecksTest, AWholeLineIsCheckedByItsDrug) {
  WrapupFacts facts;
  facts.allergies = {QStringLiteral("Penicillin")};
  facts.rx = {{.id = QStringLiteral("rx1"), .drugs = {"Amoxicillin 500 mg"}}};
  // What follows the name and strength is dosing, and it must stay out of both the warning's id
  // and its text. The shortened name also equals the drug in rx1, which is why one warning is
  // expected and not two.
  ClinicalEntry written =
      checkedRow("Amoxicillin 500 mg, 1 capsule three times daily for 7 days, after meals", "prescription");
  written.id = QStringLiteral("row-1");
  const auto warnings = codeChecks(false, facts, {written}, {}, {});
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].id.startsWith(u"allergy:Amoxicillin 500 mg:")) << warnings[0].id.toStdString();
  EXPECT_TRUE(warnings[0].text.startsWith(u"Amoxicillin 500 mg against a recorded allergy to "))
      << warnings[0].text.toStdString();
  EXPECT_EQ(warnings[0].refs, QList<QString>({"row:row-1"}));
}

TEST(CodeChecksTest, AnaestheticAndLatexAreMatchedOnFoldedWords) {
  struct Case {
    const char* name;
    QList<QString> recorded;
    QList<QString> told;
    QList<EntryAttr> attrs;
    const char* expectedId;  // "" for none
  };
  // The expected id ends in the kind of material, not the drug: articaine given against a
  // lidocaine allergy still reads "material:w:anesthesia". The "told:" prefix appears where the
  // allergy comes from the interview alone.
  const Case cases[] = {
      {"any anaesthetic against any anaesthetic allergy",
       {"Lidocaine"},
       {},
       {{"anesthesia", "articaine"}},
       "material:w:anesthesia"},
      {"a half-space as typed",
       {QStringLiteral("حساسیت به بی‌حسی")},
       {},
       {{"anesthesia", "lidocaine"}},
       "material:w:anesthesia"},
      {"Arabic letters of an imported record",
       {QStringLiteral("ليدوكائين")},
       {},
       {{"anesthesia", "lidocaine"}},
       "material:w:anesthesia"},
      {"told only", {}, {"mepivacaine"}, {{"anesthesia", "lidocaine"}}, "told:material:w:anesthesia"},
      {"no anaesthetic given", {"Lidocaine"}, {}, {}, ""},
      {"rubber dam in capitals, latex told",
       {},
       {"Latex gloves"},
       {{"isolation", "RUBBER dam"}},
       "told:material:w:latex"},
      {"material of latex, latex recorded",
       {QStringLiteral("لاتکس")},
       {},
       {{"material", "latex elastics"}},
       "material:w:latex"},
      {"no latex used", {"latex"}, {}, {{"isolation", "cotton rolls"}}, ""},
  };
  for (const Case& c : cases) {
    WrapupFacts facts;
    facts.allergies = c.recorded;
    for (const QString& t : c.told) facts.toldAllergies.append({.allergy = t, .day = QStringLiteral("Tue")});
    const auto warnings = codeChecks(false, facts, {checkedRow("w", "procedure", c.attrs)}, {}, {});
    // An empty expected id means no warning at all. The loop moves on here because the checks
    // below read warnings[0].
    if (QByteArrayView(c.expectedId).isEmpty()) {
      EXPECT_TRUE(warnings.isEmpty()) << c.name;
      continue;
    }
    // A failed ASSERT leaves the whole test, not just this case, so later cases are not run after
    // a wrong count.
    ASSERT_EQ(warnings.size(), 1) << c.name;
    EXPECT_EQ(warnings[0].id, QString::fromLatin1(c.expectedId)) << c.name;
    EXPECT_EQ(warnings[0].level, WarningLevel::red) << c.name;
    if (warnings[0].id.startsWith(u"told:")) {
      EXPECT_TRUE(warnings[0].source.endsWith(u"the patient said, Tue")) << c.name;
    }
  }
}

TEST(CodeChecksTest, MissingTeethPlanLinesPainSideIncidentsAndOpenWork) {
  WrapupFacts facts;
  facts.missingTeeth = {46};
  // Line l1 is accounted for by the "plan:l1" link of the row "both"; l2 has no such link and is
  // expected as unassigned.
  facts.plannedToday = {{.id = QStringLiteral("l1"), .name = QStringLiteral("Filling"), .tooth = 36},
                        {.id = QStringLiteral("l2"), .name = QStringLiteral("Scaling")}};
  // The second fact is a denial, so "left" does not count as a painful side. If it did, both sides
  // would be named and the side warning would vanish.
  facts.interviewFacts = {{.attr = QStringLiteral("pain.site"), .text = QStringLiteral("Pain on the right")},
                          {.attr = QStringLiteral("pain.site"), .text = QStringLiteral("left"), .saidNo = true}};
  // In two-digit tooth notation 36 is on the left and 46 on the right. This row touches the
  // painful right side and gets no side warning, unlike the next one, whose single tooth 26 is on
  // the left.
  ClinicalEntry both = checkedRow("both", "procedure", {}, {36, 46});
  both.links = {QStringLiteral("plan:l1")};
  ClinicalEntry leftOnly = checkedRow("left", "procedure", {}, {26});
  ClinicalEntry started = checkedRow("started", "procedure");
  started.progress = QStringLiteral("started");
  // The started work belongs to P while the step below belongs to Q, so that step does not
  // continue it and "open:started" is expected.
  started.problemId = QStringLiteral("P");
  ClinicalEntry stopped = checkedRow("stopped", "procedure", {{"reason", "medical_condition"}});
  stopped.progress = QStringLiteral("not_done");
  ClinicalEntry otherStep = checkedRow("step-q", "check", {}, {}, EntrySection::steps);
  otherStep.problemId = QStringLiteral("Q");
  const QList<ClinicalEntry> rows = {
      both, leftOnly, started, stopped, otherStep, checkedRow("i1", "incident"), checkedRow("i2", "incident")};
  // R becomes active through its finding row and has no next step, so it is reported. S has no row
  // at all and stays silent; P shows up through its started work instead.
  const QList<DraftProblem> problems = {{.id = QStringLiteral("P"), .title = QStringLiteral("Caries 36")},
                                        {.id = QStringLiteral("R"), .title = QStringLiteral("Gingivitis")},
                                        {.id = QStringLiteral("S"), .title = QStringLiteral("Bruxism")}};
  ClinicalEntry ofR = checkedRow("of-r", "finding");
  ofR.problemId = QStringLiteral("R");
  QList<ClinicalEntry> all = rows;
  all.append(ofR);
  // The last argument pairs a question's text with its id: the id ends up in "question:q1" and the
  // text in the sentence.
  const auto warnings = codeChecks(false, facts, all, problems, {{QStringLiteral("Bleeding after extraction?"), "q1"}});
  EXPECT_EQ(warningIds(warnings), QStringList({"missing:both:46", "unassigned:l2", "side:left", "incident:i1",
                                               "incident:i2", "open:started", "open-problem:R", "question:q1"}))
      << "the stopped row has no problem: any step continues it";
  EXPECT_EQ(byId(warnings, "missing:both:46")->tooth, 46);
  EXPECT_EQ(warningFixTarget(*byId(warnings, "missing:both:46")), WarningFix::chart);
  EXPECT_EQ(byId(warnings, "unassigned:l2")->text, "Today's plan line (Scaling) has no outcome");
  EXPECT_EQ(byId(warnings, "unassigned:l2")->choices, QList<QString>({"done", "started", "not_done"}));
  EXPECT_EQ(byId(warnings, "side:left")->text, "The patient placed the pain on the right; the work was on 26");
  EXPECT_EQ(byId(warnings, "open:started")->text, "Work only started (started), with no referral or next step");
  EXPECT_EQ(byId(warnings, "open:started")->problemId, QStringLiteral("P"));
  EXPECT_EQ(byId(warnings, "open-problem:R")->text,
            "Active problem «Gingivitis» with no next step and not under watch");
  EXPECT_EQ(byId(warnings, "question:q1")->text, "Safety question unanswered: Bleeding after extraction?");
  EXPECT_EQ(warningFixTarget(*byId(warnings, "side:left")), std::nullopt);

  // One communication row silences every incident; a steps row without
  // problem continues the open work and the problems.
  QList<ClinicalEntry> settled = all;
  settled.append(checkedRow("told", "communication"));
  // Having no problemId, this step counts for every problem, so it clears "open:started" and
  // "open-problem:R" together.
  settled.append(checkedRow("next", "check", {}, {}, EntrySection::steps));
  // No questions are passed this time, which is why the question warning is missing from the
  // result.
  const auto after = codeChecks(true, facts, settled, problems, {});
  EXPECT_EQ(warningIds(after), QStringList({"missing:both:46", "unassigned:l2", "side:left"}));
  // A Persian sentence names its teeth in Persian digits.
  EXPECT_EQ(byId(after, "side:left")->text, "بیمار درد را سمت راست گفت؛ کار روی ۲۶ بود");
  EXPECT_EQ(byId(after, "missing:both:46")->text,
            "کار روی دندان ۴۶ که چارت «غایب» می‌داند");
  // Giving the plan line a tooth adds its number after the name, ۱۷ in the Persian sentence and 17
  // in the English one.
  facts.plannedToday[1].tooth = 17;
  EXPECT_EQ(byId(codeChecks(true, facts, settled, problems, {}), "unassigned:l2")->text,
            "ردیف امروز طرح (Scaling ۱۷) تکلیف ندارد");
  EXPECT_EQ(byId(codeChecks(false, facts, settled, problems, {}), "unassigned:l2")->text,
            "Today's plan line (Scaling 17) has no outcome");
  facts.plannedToday[1].tooth.reset();

  // One fact naming both sides leaves no side to contradict, so work on 26 is no longer
  // questioned.
  facts.interviewFacts = {{.attr = QStringLiteral("pain.site"), .text = QStringLiteral("right and left")}};
  EXPECT_FALSE(byId(codeChecks(false, facts, rows, {}, {}), "side:left")) << "both sides named";
}

// Both halves are required: the choice must be "proceed" and the reason must hold more than
// spaces. A dismissal does not settle a red warning even with a good reason.
TEST(CodeChecksTest, RedWarningsSettleOnlyWithAReason) {
  EXPECT_FALSE(redSettled(std::nullopt));
  EXPECT_FALSE(redSettled(WarningChoice{"allergy:x", "proceed", "   "}));
  EXPECT_FALSE(redSettled(WarningChoice{"allergy:x", "dismiss", "Taken before without a problem"}));
  EXPECT_TRUE(redSettled(WarningChoice{"allergy:x", "proceed", "Taken before without a problem"}));
}

// A reason the dentist gave in the wrap-up for continuing past a drug's
// allergy goes with the prescription draft its signing writes; the
// prescription's signing, weighing the draft by its own check, is left to ask
// only what no reason covers, and keeps the wrap-up's reason and signer.
TEST(CodeChecksTest, AReasonGivenInTheWrapUpStandsOnThePrescriptionsSigning) {
  // Describes two moments: filed and told are what the wrap-up knew, atSigning is what the
  // prescription's signing knows later. The two may differ, and left counts the allergies that the
  // wrap-up's reason does not cover.
  struct Case {
    const char* name;
    QStringList filed;          // the wrap-up's allergies on file
    QStringList told;           // and told in the interview
    const char* reason;         // "Knowingly continue" with it; none: no choice
    RxPatientSafety atSigning;  // the picture the prescription's signing reads
    int left;                   // allergy warnings the signing still asks
    bool toldMarked = false;    // the kept entry names when the patient told it
  };
  // Used for the wrap-up's told allergy and for the signing's picture alike, so that the moment
  // kept in the acknowledgement can be compared with it at the end.
  const DateTime toldAt = DateTime::utc(2025, 2, 27, 18);
  RxPatientSafety toldPenicillin;
  toldPenicillin.told = {{.attribute = QStringLiteral("allergy.current"),
                          .recordedAt = toldAt,
                          .kind = ToldKind::allergy,
                          .safety = {.allergies = {QStringLiteral("penicillin")}}}};
  // In the last case amoxicillin meets two allergies at signing. The reason was given for
  // penicillin, so that one is covered and the cephalosporin one is left: 2 found, 1 still asked.
  const Case cases[] = {
      {"on file, continued",
       {"Penicillin"},
       {},
       "Taken before without a problem",
       {.allergies = {QStringLiteral("Penicillin")}},
       0},
      {"on file, worded more fully at signing",
       {"Penicillin"},
       {},
       "Taken before without a problem",
       {.allergies = {QStringLiteral("Penicillin allergy")}},
       0},
      {"on file, no choice made", {"Penicillin"}, {}, nullptr, {.allergies = {QStringLiteral("Penicillin")}}, 1},
      {"on file, continued without a reason",
       {"Penicillin"},
       {},
       "  ",
       {.allergies = {QStringLiteral("Penicillin")}},
       1},
      {"told, continued", {}, {"penicillin"}, "The allergy is unconfirmed", toldPenicillin, 0, true},
      {"another allergy at signing",
       {"Penicillin"},
       {},
       "Taken before without a problem",
       {.allergies = {QStringLiteral("Penicillin"), QStringLiteral("Cephalosporins")}},
       1},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure in this pass of the loop, including those whose message
    // does not mention it.
    SCOPED_TRACE(c.name);
    WrapupFacts facts;
    facts.allergies = QList<QString>(c.filed.begin(), c.filed.end());
    for (const QString& t : c.told)
      facts.toldAllergies.append({.itemId = "i1", .allergy = t, .day = "27 Feb", .toldAt = toldAt});
    ClinicalEntry row = checkedRow("Amoxicillin 500 mg, Three times daily, 7 days", "prescription");
    // The medicine is stored in structured form beside the typed text. The draft is later compared
    // with wrapupRxLine(row), which has to give these same fields back.
    row.attrs = rxLineAttrs({.medication = {.name = QStringLiteral("Amoxicillin"),
                                            .dosage = QStringLiteral("500 mg"),
                                            .frequency = QStringLiteral("Three times daily"),
                                            .duration = QStringLiteral("7 days"),
                                            .code = QStringLiteral("amoxicillin")}});
    const QList<WrapupWarning> warnings = codeChecks(false, facts, {row}, {}, {});
    ASSERT_EQ(warnings.size(), 1);
    WrapupAnswers answers;
    // The choice is keyed by the warning's id, so it has to come after codeChecks. A null reason
    // leaves the answers empty, while a blank one does record a choice, which still does not
    // settle the warning.
    if (c.reason)
      answers = answers.withChoice({warnings[0].id, QStringLiteral("proceed"), QString::fromUtf8(c.reason)});
    const QString draft = wrapupRxDraftMedications(facts, row, answers, QStringLiteral("dentist-1"));
    ASSERT_EQ(decodeMedications(draft), QList<Medication>{wrapupRxLine(row).medication})
        << "the line as the row has it";

    // The drugs come from the draft but the allergies from the signing's own picture, so an
    // allergy the wrap-up did not know of can still turn up here.
    const RxSafetyReport report = evaluateRxSafety(c.atSigning, decodeMedications(draft));
    // Takes out what the draft's acknowledgements already cover. The full report is kept apart,
    // because the stamping below needs every allergy found and not just the open ones.
    const RxSafetyReport left = rxReportLeftToAcknowledge(report, draft);
    EXPECT_EQ(left.allergies.size(), c.left);
    EXPECT_EQ(rxReportNeedsAcknowledgement(left, true), c.left > 0);
    // Signed: the wrap-up's entry keeps its reason and signer; what was asked now takes the signer's.
    const QString signedLines = stampRxReport(draft, report, QStringLiteral("dentist-2"), QString(), true);
    const QList<RxAcknowledgement> acks = readRxAcknowledgements(signedLines);
    // After signing, each allergy found has one acknowledgement, whether it was carried over from
    // the wrap-up or asked now.
    ASSERT_EQ(acks.size(), report.allergies.size());
    // The same rule that settles the warning picks the branch: the null and the blank reason both
    // go to the else part.
    if (redSettled(answers.choiceFor(warnings[0].id))) {
      EXPECT_EQ(acks[0].reason, QString::fromUtf8(c.reason));
      // The draft was made for dentist-1 and signed by dentist-2; the carried entry must not take
      // over the second signer.
      EXPECT_EQ(acks[0].by, QStringLiteral("dentist-1"));
      EXPECT_EQ(acks[0].told.has_value(), c.toldMarked);
      // What the sign dialog lists as acknowledged before signing says a told allergy was told, not on file.
      const QList<RxAcknowledgement> carried = readRxAcknowledgements(draft);
      // Read from the draft, before stamping, so there is one entry even in the case where the
      // signing's report finds two allergies.
      ASSERT_EQ(carried.size(), 1);
      EXPECT_EQ(carried[0].told.has_value(), c.toldMarked);
      // Compares the instant rather than the way the time is written, since the value has passed
      // through the draft's text.
      if (carried[0].told) EXPECT_TRUE(carried[0].told->isAtSameMomentAs(toldAt));
      for (const bool fa : {false, true}) {
        const QStringList words = rxAcknowledgementLines(carried, fa);
        ASSERT_FALSE(words.isEmpty());
        const QString recorded = fa ? QStringLiteral("ثبت‌شده") : QStringLiteral("recorded");
        const QString told = fa ? QStringLiteral("گفتهٔ بیمار") : QStringLiteral("patient said");
        // Exactly one of the two phrases may appear: a told allergy must not read as recorded, nor
        // a recorded one as told, in either language.
        EXPECT_EQ(words[0].contains(recorded), !c.toldMarked) << words[0].toStdString();
        EXPECT_EQ(words[0].contains(told), c.toldMarked) << words[0].toStdString();
      }
    } else {
      EXPECT_TRUE(readRxAcknowledgements(draft).isEmpty()) << "nothing is carried without a reason";
    }
  }
}

}  // namespace
}  // namespace qiv
