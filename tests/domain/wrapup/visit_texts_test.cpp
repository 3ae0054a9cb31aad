/*
 * Pins, string for string, the texts derived from a visit's clinical rows, facts and narrative:
 * the four SOAP blocks, the one-line summary, the handover per problem and the care lists. Small
 * builders make rows, narrative lines, problems and signed records, and FullVisit combines them
 * into one visit in English or Persian. Most tests pass such rows straight to a builder function
 * and compare whole strings, so a change of bullet, separator, heading or order shows up here.
 * Rows that are deleted, proposed or voided are mixed in to prove that they stay out.
 */
#include "domain/wrapup/visit_texts.h"

#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/wrapup_facts.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace texts_test {

// Id and kind are read as Latin-1 because they are plain ASCII keys, while the text is read as
// UTF-8 so that Persian literals survive. Status, polarity, progress and the rest keep their
// defaults, and a test sets only the field it is about.
ClinicalEntry textRow(const char* id, const char* kind, const char* text, QList<int> teeth = {},
                      EntrySection section = EntrySection::entry) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.recordId = QStringLiteral("rec-1");
  e.kind = QString::fromLatin1(kind);
  e.text = QString::fromUtf8(text);
  e.subject.teeth = std::move(teeth);
  e.section = section;
  return e;
}

// The minute is the only part of the time that varies, so it alone puts one line before another;
// it must stay within 0 to 59. No author is set here, only whether the signer wrote the line.
NarrativeLine line(const char* id, const char* text, bool bySigner, int minute) {
  return {.id = QString::fromLatin1(id),
          .text = QString::fromUtf8(text),
          .writtenAt = DateTime::utc(2024, 4, 2, 10, minute),
          .bySigner = bySigner};
}

// A full visit in one language: two interview facts (one denied, one in the
// AI's words), history, an absent finding, a test, a provisional diagnosis,
// a procedure with its reason, a prescription, a step, a follow-up, a
// template and a told care line, a problem, and both narratives; plus rows
// no text may show (deleted, proposed, voided).
struct FullVisit {
  WrapupFacts facts;
  VisitRecord record;
  QList<ClinicalEntry> rows;
  VisitNarrative narrative;

  // Both languages build the same rows with the same ids, so the English and Persian expectations
  // can be compared bullet by bullet. Only the prescription, the check fact and the rows that must
  // be dropped keep English text in both.
  explicit FullVisit(bool fa) {
    facts.fa = fa;
    // The flags steer where a fact goes: saidNo adds the patient's denial to the bullet, inAiWords
    // moves the fact under its own heading, and the isCheck item "check" appears in none of the
    // SOAP blocks.
    facts.interviewFacts = {
        {.id = QStringLiteral("i1"), .text = fa ? QStringLiteral("درد شبانه") : QStringLiteral("night pain")},
        {.id = QStringLiteral("i2"), .text = fa ? QStringLiteral("تب") : QStringLiteral("fever"), .saidNo = true},
        {.id = QStringLiteral("i3"),
         .text = fa ? QStringLiteral("درد با سرما بدتر می‌شود")
                    : QStringLiteral("pain worse with cold"),
         .inAiWords = true},
        {.id = QStringLiteral("c1"), .text = QStringLiteral("check"), .isCheck = true}};
    record.id = QStringLiteral("rec-1");
    record.problems = {
        {.id = QStringLiteral("p1"), .title = fa ? QStringLiteral("پالپیت") : QStringLiteral("Pulpitis")}};
    ClinicalEntry history =
        textRow("h", "history", fa ? "حساسیت به پنی‌سیلین" : "penicillin allergy");
    ClinicalEntry swelling = textRow("f", "finding", fa ? "تورم" : "swelling", {36});
    // An absent finding is still reported, marked as absent: "• 36: swelling (absent)". Dropping
    // the mark would turn the finding into its opposite.
    swelling.polarity = QStringLiteral("absent");
    ClinicalEntry test = textRow("t", "test", fa ? "تست سرما مثبت" : "cold test positive", {36});
    ClinicalEntry dx =
        textRow("d", "diagnosis", fa ? "پالپیت برگشت‌ناپذیر" : "irreversible pulpitis", {36});
    dx.certainty = QStringLiteral("provisional");
    // Two teeth, a progress and a reason on one row exercise the whole procedure bullet: "• 36,
    // 37: pulpotomy — done (pain)".
    ClinicalEntry pulp = textRow("p", "procedure", fa ? "پالپوتومی" : "pulpotomy", {36, 37});
    pulp.progress = QStringLiteral("done");
    pulp.attrs = {{QStringLiteral("reason"), fa ? QStringLiteral("درد") : QStringLiteral("pain")}};
    ClinicalEntry rx = textRow("r", "prescription", "ibuprofen 400 mg");
    ClinicalEntry step = textRow("s", "treatment", fa ? "درمان ریشه" : "root canal", {}, EntrySection::steps);
    ClinicalEntry follow = textRow("u", "call", fa ? "تماس فردا" : "call tomorrow", {}, EntrySection::followUps);
    ClinicalEntry tpl =
        textRow("c", "instruction", fa ? "تا دو ساعت چیزی نخورید" : "no food for two hours", {}, EntrySection::care);
    tpl.source = EntrySource::template_;
    ClinicalEntry told =
        textRow("o", "expectation", fa ? "کمی درد طبیعی است" : "some pain is normal", {}, EntrySection::care);
    // These rows are findings in the ordinary entry section, so they would land in the objective
    // block if the filter let them through; the exact comparison of that block is what catches it.
    ClinicalEntry gone = textRow("x", "finding", "deleted finding");
    gone.deleted = true;
    ClinicalEntry proposed = textRow("y", "finding", "proposed finding");
    proposed.status = QStringLiteral("proposed");
    ClinicalEntry voidedTarget = textRow("v", "finding", "voided finding");
    // The voiding row has no text of its own and points at "v" through addendumOf. Both must
    // vanish: the target because it is voided, and the addendum because it would otherwise leave
    // an empty bullet.
    ClinicalEntry voiding = textRow("w", "finding", "");
    voiding.addendumKind = AddendumKind::voided;
    voiding.addendumOf = QStringLiteral("v");
    rows = {history, swelling, test, dx, pulp, rx, step, follow, tpl, told, gone, proposed, voidedTarget, voiding};
    // The first line is the signer's and the second is not, which is what splits the narrative
    // into the dentist's part and the staff part of the plan.
    narrative = VisitNarrative({line("n1", fa ? "بیمار آرام بود" : "patient was calm", true, 1),
                                line("n2", fa ? "بیمه پیگیری شود" : "insurance to be checked", false, 2)});
  }
};

TEST(VisitTextsTest, TheSoapNoteOfAFullVisitInBothLanguages) {
  const FullVisit en(false);
  const SoapTexts soapEn = buildSoap(false, en.facts, en.narrative, en.record, en.rows);
  // The history row follows the patient's own facts, and the facts in the AI's words come last
  // under a heading, although i3 is part of the same fact list as i1 and i2. This keeps the AI's
  // wording from being read as the patient's.
  EXPECT_EQ(soapEn.subjective,
            "• night pain\n"
            "• fever (patient says no)\n"
            "• penicillin allergy\n"
            "From the interview, in the AI's words:\n"
            "• pain worse with cold");
  EXPECT_EQ(soapEn.objective, "• 36: swelling (absent)\n• 36: cold test positive");
  // The diagnosis row comes first and the title of the record's problem after it. The title has no
  // tooth prefix, as problem p1 names no teeth in this visit.
  EXPECT_EQ(soapEn.assessment, "• 36: irreversible pulpitis (provisional)\n• Pulpitis");
  // Bullets run from procedure and prescription through step and follow-up to care lines, and the
  // last four carry a label naming what they are. The narrative blocks follow, each set off by an
  // empty line, with the dentist's before the staff's.
  EXPECT_EQ(soapEn.plan,
            "• 36, 37: pulpotomy — done (pain)\n"
            "• ibuprofen 400 mg\n"
            "• Next step: root canal\n"
            "• Follow-up: call tomorrow\n"
            "• Standard instructions: no food for two hours\n"
            "• What to expect: some pain is normal\n"
            "\n"
            "Dentist's narrative:\n"
            "patient was calm\n"
            "\n"
            "Written by staff:\n"
            "insurance to be checked");

  const FullVisit fa(true);
  const SoapTexts soapFa = buildSoap(true, fa.facts, fa.narrative, fa.record, fa.rows);
  EXPECT_EQ(soapFa.subjective,
            "• درد شبانه\n"
            "• تب (بیمار گفت ندارد)\n"
            "• حساسیت به پنی‌سیلین\n"
            "از مصاحبه، به بیان هوش مصنوعی:\n"
            "• درد با سرما بدتر می‌شود");
  // Tooth numbers are written in Persian digits, so 36 becomes ۳۶, and in the plan two teeth are
  // joined by the Persian comma. The prescription text keeps its Latin digits because it is free
  // text, not a formatted number.
  EXPECT_EQ(soapFa.objective, "• ۳۶: تورم (ندارد)\n• ۳۶: تست سرما مثبت");
  EXPECT_EQ(soapFa.assessment, "• ۳۶: پالپیت برگشت‌ناپذیر (احتمالی)\n• پالپیت");
  EXPECT_EQ(soapFa.plan,
            "• ۳۶، ۳۷: پالپوتومی — انجام شد (درد)\n"
            "• ibuprofen 400 mg\n"
            "• قدم بعد: درمان ریشه\n"
            "• پیگیری: تماس فردا\n"
            "• دستور استاندارد: تا دو ساعت چیزی نخورید\n"
            "• آنچه انتظار می‌رود: کمی درد طبیعی است\n"
            "\n"
            "روایت پزشک:\n"
            "بیمار آرام بود\n"
            "\n"
            "نوشتهٔ کارمند:\n"
            "بیمه پیگیری شود");
}

TEST(VisitTextsTest, SoapBlocksStandAloneWhenOthersAreEmpty) {
  WrapupFacts facts;
  // The single fact is in the AI's words, so the subjective block has to begin with its heading
  // and without an empty line before it.
  facts.interviewFacts = {{.id = QStringLiteral("i"), .text = QStringLiteral("jaw clicks"), .inAiWords = true}};
  VisitRecord record;
  ClinicalEntry pulled = textRow("p", "procedure", "extraction", {11, 12});
  pulled.progress = QStringLiteral("done");
  pulled.attrs = {{QStringLiteral("reason"), QStringLiteral("pain")}};
  ClinicalEntry odd = textRow("q", "procedure", "scaling");
  odd.progress = QStringLiteral("planned");
  ClinicalEntry ruledOut = textRow("d", "diagnosis", "abscess");
  ruledOut.certainty = QStringLiteral("ruled_out");
  const SoapTexts soap =
      buildSoap(false, facts, VisitNarrative({line("n", "staff only", false, 0)}), record, {pulled, odd, ruledOut});
  // A lone staff line likewise gets only the staff heading in the plan, with no empty dentist's
  // heading above it.
  EXPECT_EQ(soap.subjective, "From the interview, in the AI's words:\n• jaw clicks");
  EXPECT_EQ(soap.objective, "");
  EXPECT_EQ(soap.assessment, "• abscess (ruled out)");
  EXPECT_EQ(soap.plan, "• 11, 12: extraction — done (pain)\n• scaling — \n\nWritten by staff:\nstaff only");
  // With nothing to say, every block equals its default value: no heading or blank line is left
  // behind.
  EXPECT_EQ(buildSoap(false, {}, VisitNarrative(), record, {}), SoapTexts{});
}

// The signed note keeps each line's author: the signer's lines are the
// dentist's narrative; an owner, who may sign too, is never the dentist
// here, and her line is headed by her name, in either language; a line whose
// author is unknown is a colleague's.
TEST(VisitTextsTest, TheSignedNoteKeepsEachLinesAuthor) {
  // Each line is built with bySigner true, so that flag cannot tell the three apart; only
  // createdBy can. A null author leaves createdBy unset, which is the unknown-author case.
  const auto by = [](const char* id, const char* text, const char* author, int minute) {
    NarrativeLine l = line(id, text, true, minute);
    if (author) l.createdBy = QString::fromLatin1(author);
    return l;
  };
  const VisitNarrative narrative({by("a", "Caries on 36, to be filled.", "u-dentist", 0),
                                  by("b", "tooth 47 mobile, extraction advised", "u-owner", 1),
                                  by("c", "Patient anxious.", nullptr, 2)});
  // The first member is the signing dentist's user id and the second maps other user ids to the
  // names shown. "u-dentist" needs no entry in the map, since that line is headed as the dentist's
  // narrative.
  const NarrativeAuthors authors{QStringLiteral("u-dentist"),
                                 {{QStringLiteral("u-owner"), QStringLiteral("Dr. Laleh Ahmadi")}}};
  EXPECT_EQ(buildSoap(false, {}, narrative, VisitRecord{}, {}, authors).plan,
            "Dentist's narrative:\nCaries on 36, to be filled.\n\nWritten by Dr. Laleh Ahmadi:\ntooth 47 mobile, "
            "extraction advised\n\nWritten by a colleague:\nPatient anxious.");
  // Only the headings change with the language; the lines themselves and the owner's name are
  // copied as written.
  EXPECT_EQ(buildSoap(true, {}, narrative, VisitRecord{}, {}, authors).plan,
            QStringLiteral("روایت پزشک:\nCaries on 36, to be filled.\n\nنوشتهٔ Dr. Laleh Ahmadi:\ntooth 47 mobile, "
                           "extraction advised\n\nنوشتهٔ یک همکار:\nPatient anxious."));
}

// A note between visits (a call) is its writer's account: the narrative, in
// either language, without a heading in the language it was signed in, and
// never filed as the plan; what it sets going stays the plan.
TEST(VisitTextsTest, ANoteBetweenVisitsIsItsAccountNotAPlan) {
  for (const bool fa : {false, true}) {
    VisitRecord record;
    // The kind alone moves the narrative from the plan to the subjective block: the line is the
    // signer's, as in FullVisit, where it stays in the plan under a heading.
    record.kind = VisitRecordKind::between;
    ClinicalEntry follow = textRow("u", "call", fa ? "تماس فردا" : "call tomorrow", {}, EntrySection::followUps);
    const SoapTexts soap = buildSoap(
        fa, {}, VisitNarrative({line("n", fa ? "تماس گرفت؛ درد کمتر شده" : "called; the pain eased", true, 1)}), record,
        {follow});
    EXPECT_EQ(soap.subjective,
              fa ? QStringLiteral("تماس گرفت؛ درد کمتر شده") : QStringLiteral("called; the pain eased"));
    EXPECT_EQ(soap.plan, fa ? QStringLiteral("• پیگیری: تماس فردا") : QStringLiteral("• Follow-up: call tomorrow"));
    // Checks both languages' heading words in each round, so a heading in the wrong language would
    // be caught too.
    EXPECT_FALSE(soap.plan.contains(QStringLiteral("narrative")) || soap.plan.contains(QStringLiteral("روایت")));
  }
}

TEST(VisitTextsTest, TheSummaryGoesByProblemThenByToothInBothLanguages) {
  for (bool fa : {false, true}) {
    const FullVisit v(fa);
    QList<ClinicalEntry> rows = v.rows;
    // Links the diagnosis and the test to problem p1. The diagnosis then speaks for the problem:
    // the summary shows its text instead of the title "Pulpitis", and the cold test is not listed
    // at all.
    for (ClinicalEntry& r : rows)
      if (r.id == u"d" || r.id == u"t") r.problemId = QStringLiteral("p1");
    // Tooth 14 is touched by no other row. Its crown comes last and carries "(started)", while the
    // finished pulpotomy is listed without any mark.
    ClinicalEntry started = textRow("z", "procedure", fa ? "روکش" : "crown", {14});
    started.progress = QStringLiteral("started");
    rows.append(started);
    QList<DraftProblem> problems = v.record.problems;
    // No row points to p2 and it has no teeth, so its title "unused" must not reach the summary.
    problems.append({.id = QStringLiteral("p2"), .title = QStringLiteral("unused")});
    problems[0].subject.teeth = {36};
    // keptRows takes out the deleted, proposed and voided rows first. The narrative is passed as
    // well but stays out of the result, because there are rows to summarise.
    const QString summary = buildSummary(fa, v.narrative.text(), problems, keptRows(rows));
    if (fa) {
      EXPECT_EQ(
          summary,
          "۳۶: پالپیت برگشت‌ناپذیر؛ ۳۶: تورم؛ ۳۶، ۳۷: پالپوتومی؛ ۱۴: روکش (شروع شد)");
    } else {
      EXPECT_EQ(summary, "36: irreversible pulpitis · 36: swelling · 36, 37: pulpotomy · 14: crown (started)");
    }
  }
}

TEST(VisitTextsTest, TheSummaryFallsBackAndIsCutWithoutSplittingAPair) {
  ClinicalEntry finding = textRow("f", "finding", "gingival recession");
  ClinicalEntry done = textRow("p", "procedure", "scaling");
  done.progress = QStringLiteral("done");
  ClinicalEntry notDone = textRow("n", "procedure", "polish");
  notDone.progress = QStringLiteral("not_done");
  // The fallbacks go in steps. A finding is used when it is all there is; with procedures present
  // they replace it, and one not done says so; without any rows the first non-blank narrative line
  // is used, trimmed. With nothing at all the summary is empty.
  EXPECT_EQ(buildSummary(false, {}, {}, {finding}), "gingival recession");
  EXPECT_EQ(buildSummary(false, {}, {}, {finding, done, notDone}), "scaling, polish (not done)");
  EXPECT_EQ(buildSummary(false, QStringLiteral("\n  \n  first line \nsecond"), {}, {}), "first line");
  EXPECT_EQ(buildSummary(false, {}, {}, {}), "");

  ClinicalEntry longRow = textRow("l", "finding", "");
  // The limit is 300 UTF-16 units including the ellipsis. 300 letters pass uncut, while 301 become
  // 299 letters and the ellipsis, which is 300 units again.
  longRow.text = QString(300, u'a');
  EXPECT_EQ(buildSummary(false, {}, {}, {longRow}), QString(300, u'a'));
  longRow.text = QString(301, u'a');
  EXPECT_EQ(buildSummary(false, {}, {}, {longRow}), QString(299, u'a') + u'…');
  // An emoji across units 298-299 is left out whole rather than halved.
  longRow.text = QString(298, u'a') + QString::fromUcs4(U"\U0001F9B7") + QStringLiteral("bb");
  // The text is 298 + 2 + 2 = 302 units, so it must be cut. Keeping 299 units would end on the
  // first half of the emoji, so the cut moves back to 298 and the result is 299 units long.
  const QString cut = buildSummary(false, {}, {}, {longRow});
  EXPECT_EQ(cut, QString(298, u'a') + u'…');
  EXPECT_FALSE(cut.back().isSurrogate());
}

// The id doubles as the title, which lets the handover test name each problem after its role.
ClinicalProblem problem(const char* id, ProblemStatus status) {
  return {.id = QString::fromLatin1(id), .title = QString::fromLatin1(id), .status = status};
}

// The digest is padded with blanks on purpose: the handover is expected to show "digest newer"
// trimmed. The day places the visit within March 2024, and the id is repeated in digest and
// summary so that a mixed-up record is noticed.
VisitRecord signedAt(const char* id, int day, QList<DraftProblem> problems = {}) {
  VisitRecord r;
  r.id = QString::fromLatin1(id);
  r.status = QStringLiteral("signed");
  r.occurredAt = DateTime::utc(2024, 3, day, 9);
  r.digest = QStringLiteral("  digest %1 ").arg(r.id);
  r.summary = QStringLiteral("summary ") + r.id;
  r.outcome = VisitOutcome::done;
  r.signedBy = QStringLiteral("dr");
  r.problems = std::move(problems);
  return r;
}

TEST(VisitTextsTest, TheHandoverWalksSignedVisitsNewestFirstPerProblemInStatusOrder) {
  const QList<ClinicalProblem> problems = {
      problem("resolved", ProblemStatus::resolved), problem("watched", ProblemStatus::monitoring),
      problem("caries", ProblemStatus::active), problem("untouched", ProblemStatus::active)};
  VisitRecord older = signedAt("older", 1);
  VisitRecord newer = signedAt("newer", 20);
  // This record has no rows in the hash. Its only tie to "watched" is the match of its draft
  // problem, which must be enough to list the visit.
  VisitRecord named = signedAt("named", 10, {{.id = QStringLiteral("d1"), .match = QStringLiteral("watched")}});
  VisitRecord draft = signedAt("draft", 25);
  // The draft and the deleted record carry the latest dates, the 25th and 26th, and rows about
  // "caries". If either were let in it would stand first and its decision would show up in the
  // list.
  draft.status = QStringLiteral("draft");
  VisitRecord deleted = signedAt("deleted", 26);
  deleted.deleted = true;

  // Takes the row by value, so it can be wrapped around textRow inside an initializer list.
  auto about = [](ClinicalEntry e, const char* p) {
    e.problemId = QString::fromLatin1(p);
    return e;
  };
  QHash<QString, QList<ClinicalEntry>> rows;
  rows.insert(QStringLiteral("older"),
              {about(textRow("o1", "treatment", "old step", {}, EntrySection::steps), "caries"),
               about(textRow("o2", "call", "old follow-up", {}, EntrySection::followUps), "caries"),
               about(textRow("o3", "decision", "old decision"), "caries")});
  // Deleted inside a signed record, so the rows have to be filtered as well as the records.
  ClinicalEntry gone = about(textRow("n0", "incident", "deleted incident"), "caries");
  gone.deleted = true;
  rows.insert(QStringLiteral("newer"),
              {about(textRow("n1", "treatment", "new step", {}, EntrySection::steps), "caries"),
               about(textRow("n2", "incident", "new incident"), "caries"), gone});
  rows.insert(QStringLiteral("draft"), {about(textRow("x", "decision", "draft decision"), "caries")});
  rows.insert(QStringLiteral("deleted"), {about(textRow("y", "decision", "deleted record"), "caries")});

  // The records are passed out of date order, so newest first has to come from sorting by
  // occurredAt.
  const QList<HandoverProblem> handover = buildHandover(problems, {older, draft, newer, named, deleted}, rows);
  ASSERT_EQ(handover.size(), 4);
  // The status order is active, monitoring, resolved, although the resolved problem was passed
  // first. The two active ones stay in the order they were given.
  EXPECT_EQ(handover[0].problem.id, "caries");
  EXPECT_EQ(handover[1].problem.id, "untouched");
  EXPECT_EQ(handover[2].problem.id, "watched");
  EXPECT_EQ(handover[3].problem.id, "resolved");

  const HandoverProblem& caries = handover[0];
  ASSERT_EQ(caries.visits.size(), 2);
  EXPECT_EQ(caries.visits[0], (HandoverVisit{newer.occurredAt, QStringLiteral("digest newer"), VisitOutcome::done,
                                             QStringLiteral("dr"), QStringLiteral("summary newer")}));
  EXPECT_EQ(caries.visits[1].date, older.occurredAt);
  // Only the newest visit that has a step for the problem gives the next step, so "old step" is
  // superseded.
  EXPECT_EQ(caries.nextStep, "new step");
  // The newer visit has no follow-up, so the search goes on to the older one; the two fields can
  // therefore come from different visits.
  EXPECT_EQ(caries.stillOpen, QList<QString>{"old follow-up"}) << "the newest visit with follow-ups";
  // Decisions and incidents are collected over all the signed visits, newest first, instead of
  // stopping at the first visit that has one.
  EXPECT_EQ(caries.decisions, (QList<QString>{"new incident", "old decision"}));

  // A problem without any signed visit is still listed, with empty fields, so that it is not lost
  // from the handover.
  EXPECT_TRUE(handover[1].visits.isEmpty());
  EXPECT_TRUE(handover[1].nextStep.isEmpty());
  ASSERT_EQ(handover[2].visits.size(), 1) << "named in the record's problems only";
  EXPECT_EQ(handover[2].visits[0].date, named.occurredAt);
  EXPECT_TRUE(handover[2].nextStep.isEmpty());
}

TEST(VisitTextsTest, CareViewsKeepOnlyKeptCareRows) {
  ClinicalEntry expect = textRow("e", "expectation", "swelling for two days", {}, EntrySection::care);
  ClinicalEntry warn = textRow("w", "warning_sign", "call if bleeding", {}, EntrySection::care);
  ClinicalEntry instruction = textRow("i", "instruction", "bite on gauze", {}, EntrySection::care);
  ClinicalEntry unconfirmed = textRow("u", "expectation", "proposed", {}, EntrySection::care);
  unconfirmed.status = QStringLiteral("proposed");
  // Has a care kind but sits in the ordinary entry section, so the section has to be checked along
  // with the kind.
  ClinicalEntry entry = textRow("f", "expectation", "not care");
  const QList<ClinicalEntry> rows = {instruction, expect, unconfirmed, warn, entry};
  QList<QString> ids;
  for (const ClinicalEntry& e : visitCare(rows)) ids.append(e.id);
  // visitCare leaves out instructions and keeps what to expect and the warning signs. sheetLines
  // also includes the instruction, giving i, e, w, and neither takes the proposed row.
  EXPECT_EQ(ids, (QList<QString>{"e", "w"}));
  ids.clear();
  for (const ClinicalEntry& e : sheetLines(rows)) ids.append(e.id);
  EXPECT_EQ(ids, (QList<QString>{"i", "e", "w"}));
}

}  // namespace texts_test
}  // namespace qiv
