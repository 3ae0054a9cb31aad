/*
 * Checks how a visit is boiled down to a short digest and which of several candidate digests is
 * shown. The helpers build one unsigned record, rec-1, with rows tied to it, in English or
 * Persian; the tests copy that visit, change a detail and compare results. An AI digest is held
 * against the basis, a short fingerprint of the visit's content, and is replaced by the template
 * once the two differ. The last test covers neighbouring rules for addenda, record time, visits
 * that count and row keys.
 */
#include "domain/wrapup/visit_digest.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The text is read as UTF-8 because the Persian cases pass non-ASCII literals through here. The
// record id matches draft(), so rows and record belong together.
ClinicalEntry entry(const char* id, const char* kind, const char* text, std::optional<QString> problem = {}) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.recordId = QStringLiteral("rec-1");
  e.kind = QString::fromLatin1(kind);
  e.text = QString::fromUtf8(text);
  e.problemId = std::move(problem);
  return e;
}

VisitRecord draft() {
  VisitRecord r;
  r.id = QStringLiteral("rec-1");
  r.occurredAt = DateTime::utc(2024, 4, 2, 9, 0);
  return r;
}

// A draft with one problem holding a finding on 16 and a finished
// procedure, a decision and a prescription of no problem, and the outcome;
// teeth in the text's own digits.
struct Visit {
  VisitRecord record = draft();
  QList<ClinicalEntry> rows;
  Visit(bool fa) {
    record.problems = {
        {.id = QStringLiteral("p1"), .title = fa ? QStringLiteral("پوسیدگی") : QStringLiteral("Caries")}};
    record.outcome = VisitOutcome::partial;
    ClinicalEntry finding = entry("f", "finding", fa ? "پوسیدگی عمیق" : "deep caries", QStringLiteral("p1"));
    finding.subject.teeth = {16, 17};
    ClinicalEntry done = entry("d", "procedure", fa ? "ترمیم" : "filling", QStringLiteral("p1"));
    done.subject.teeth = {16};
    done.progress = QStringLiteral("done");
    // Filed under steps, this row appears in nextStepOf and not in the digest text. Its tooth is
    // written in the words and subject.teeth stays empty, so no number is added after them.
    ClinicalEntry step = entry("s", "treatment", fa ? "روکش ۱۶" : "crown on 16");
    step.section = EntrySection::steps;
    // Tests edit these rows by position, 0 for the finding and 1 for the procedure, so a new row
    // belongs at the end.
    rows = {finding, done, entry("x", "decision", fa ? "بازدید شش‌ماهه" : "recall in six months"),
            entry("r", "prescription", fa ? "ایبوپروفن ۴۰۰" : "ibuprofen 400 mg"), step};
  }
};

TEST(VisitDigestTest, TheTemplateReadsByProblemInBothLanguages) {
  const Visit en(false);
  // The rows of p1 share one line under its title, and rows without a problem share the next. The
  // padded complaint comes out trimmed.
  EXPECT_EQ(digestTemplate(false, QString(), en.record, en.rows, QStringLiteral(" toothache ")),
            "Complaint: toothache\n"
            "Caries — Found: deep caries 16, 17; Done: filling 16 (done)\n"
            "Decided: recall in six months; Prescribed: ibuprofen 400 mg\n"
            "Outcome: left partly done");
  const Visit fa(true);
  EXPECT_EQ(digestTemplate(true, QString(), fa.record, fa.rows, QStringLiteral("دندان‌درد")),
            "شکایت: دندان‌درد\n"
            "پوسیدگی — یافته: پوسیدگی عمیق ۱۶، ۱۷؛ کار: ترمیم ۱۶ (انجام شد)\n"
            "تصمیم: بازدید شش‌ماهه؛ نسخه: ایبوپروفن ۴۰۰\n"
            "نتیجه: کار نیمه‌کاره ماند");
  EXPECT_EQ(nextStepOf(en.rows, false), "Next step: crown on 16");
  EXPECT_EQ(nextStepOf(fa.rows, true), "قدم بعد: روکش ۱۶");
}

TEST(VisitDigestTest, WithoutRowsTheNarrativeFillsTheBudgetLeft) {
  VisitRecord r = draft();
  r.outcome = VisitOutcome::done;
  const QString text = digestTemplate(false, QString(900, u'n'), r, {}, QStringLiteral("pain"));
  EXPECT_EQ(text.toUcs4().size(), 800);
  EXPECT_TRUE(text.startsWith(u"Complaint: pain\nnnn"));
  EXPECT_TRUE(text.endsWith(QStringLiteral("…\nOutcome: the work was done")));

  const QString tooth = QString::fromUcs4(U"\U0001F9B7");
  // Exactly 800 comes back untouched. One code point more costs two, since the ellipsis needs a
  // place as well: 799 letters and the mark.
  EXPECT_EQ(digestCap(QString(800, u'a')), QString(800, u'a'));
  const QString cut = digestCap(QString(800, u'a') + tooth);
  EXPECT_EQ(cut.toUcs4().size(), 800);
  EXPECT_TRUE(cut.endsWith(u"a…"));
  // Each sign is a surrogate pair, so 801 of them make 1602 UTF-16 units; counting units would cut
  // far too early.
  EXPECT_EQ(digestCap(tooth.repeated(801)), tooth.repeated(799) + QStringLiteral("…")) << "code points, not units";
  EXPECT_TRUE(digestCap(QStringLiteral("x"), 0).isEmpty());
}

TEST(VisitDigestTest, TheDigestIsChosenAmongSignedDentistAiAssistAndTemplate) {
  const Visit v(false);
  VisitNote dentistNote{.id = QStringLiteral("n1"),
                        .recordId = QStringLiteral("rec-1"),
                        .kind = VisitNoteKind::digest,
                        .writtenAt = DateTime::utc(2024, 4, 2, 10, 0),
                        .body = QStringLiteral(" mine ")};
  VisitNote newer = dentistNote;
  newer.id = QStringLiteral("n2");
  newer.body = QStringLiteral("newer");
  newer.writtenAt = DateTime::utc(2024, 4, 2, 11, 0);
  VisitWrapupRun plan{.id = QStringLiteral("run-1"),
                      .recordId = QStringLiteral("rec-1"),
                      .stage = WrapupStage::plan,
                      .status = QStringLiteral("done"),
                      .seq = 2,
                      .contract = QStringLiteral("wrapup.plan/2"),
                      .output = Json{{"digest", " AI digest "}}};
  VisitRecord current = v.record;
  // The basis is taken before this answer is added, yet it still matches afterwards. The stored
  // answer therefore has no part in the basis; if it had, saving it would make the plan's digest
  // stale at once.
  current.answers = current.answers.withChoice({QStringLiteral("digest:basis"), digestBasis(v.record, v.rows), {}});

  VisitRecord signedOne = current;
  signedOne.status = QStringLiteral("signed");
  signedOne.digest = QStringLiteral(" stored ");
  signedOne.digestSource = DigestSource::dentist;
  auto d = visitDigest(false, {}, signedOne, v.rows, {plan});
  EXPECT_EQ(d.text, "stored");
  EXPECT_EQ(d.source, DigestSource::dentist);
  EXPECT_TRUE(d.confirmed);
  EXPECT_EQ(d.nextStep, "Next step: crown on 16");
  signedOne.digest.clear();
  // With its stored text gone, a signed visit falls back to the template, not to the plan's AI
  // text, and still counts as confirmed.
  d = visitDigest(false, {}, signedOne, v.rows, {plan});
  EXPECT_EQ(d.source, DigestSource::template_);
  EXPECT_TRUE(d.confirmed);

  // Dentist notes outrank the AI plan, and the note of 11:00 beats that of 10:00. With the newer
  // one deleted the older steps in, so the source stays dentist.
  EXPECT_EQ(visitDigest(false, {dentistNote, newer}, current, v.rows, {plan}).text, "newer");
  newer.deleted = true;
  EXPECT_EQ(visitDigest(false, {dentistNote, newer}, current, v.rows, {plan}).source, DigestSource::dentist);

  d = visitDigest(false, {}, current, v.rows, {plan});
  EXPECT_EQ(d.text, "AI digest");
  EXPECT_EQ(d.source, DigestSource::ai);
  EXPECT_FALSE(d.stale);

  // A row changed since the plan ran: the basis moved, the AI text is stale.
  QList<ClinicalEntry> changed = v.rows;
  changed[0].certainty = QStringLiteral("likely");
  d = visitDigest(false, {}, current, changed, {plan});
  EXPECT_EQ(d.source, DigestSource::template_);
  EXPECT_TRUE(d.stale);

  // A failed run, or one with a contract that is not accepted, is passed over although its basis
  // matches.
  VisitWrapupRun ignored = plan;
  ignored.status = QStringLiteral("failed");
  EXPECT_EQ(visitDigest(false, {}, current, v.rows, {ignored}).source, DigestSource::template_);
  ignored.status = QStringLiteral("done");
  ignored.contract = QStringLiteral("wrapup.plan/9");
  EXPECT_EQ(visitDigest(false, {}, current, v.rows, {ignored}).source, DigestSource::template_);
}

TEST(VisitDigestTest, TheAssistAccountHoldsUntilARowOrNoteChanges) {
  const Visit v(false);
  const DateTime finished = DateTime::utc(2024, 4, 2, 10, 0);
  const VisitWrapupRun assist{.recordId = QStringLiteral("rec-1"),
                              .stage = WrapupStage::assist,
                              .status = QStringLiteral("partial"),
                              .seq = 1,
                              .output = Json{{"visit_so_far", "So far: caries on 16"}},
                              .finishedAt = finished};
  // Created after the run finished at 10:00, so it is new material: its trimmed words go below the
  // account and do not invalidate it.
  const VisitNote after{.id = QStringLiteral("n"),
                        .recordId = QStringLiteral("rec-1"),
                        .kind = VisitNoteKind::narrative,
                        .writtenAt = DateTime::utc(2024, 4, 2, 10, 5),
                        .body = QStringLiteral(" patient left happy "),
                        .createdAt = DateTime::utc(2024, 4, 2, 10, 5),
                        .updatedAt = DateTime::utc(2024, 4, 2, 10, 5)};
  EXPECT_EQ(assistSoFar({after}, v.record, v.rows, {assist}),
            QStringLiteral("So far: caries on 16\npatient left happy"));
  const auto d = visitDigest(false, {after}, v.record, v.rows, {assist});
  EXPECT_EQ(d.source, DigestSource::ai);

  QList<ClinicalEntry> edited = v.rows;
  edited[0].edited = true;
  edited[0].updatedAt = DateTime::utc(2024, 4, 2, 10, 1);
  EXPECT_FALSE(assistSoFar({}, v.record, edited, {assist}));
  VisitNote touched = after;
  // This note already existed when the run finished, so the account may rest on its old words. A
  // change at 10:01 therefore discards the account.
  touched.createdAt = DateTime::utc(2024, 4, 2, 9, 0);
  touched.updatedAt = DateTime::utc(2024, 4, 2, 10, 1);
  EXPECT_FALSE(assistSoFar({touched}, v.record, v.rows, {assist}));
}

TEST(VisitDigestTest, TheBasisFollowsContentNotOrder) {
  const Visit v(false);
  QList<ClinicalEntry> reversed(v.rows.rbegin(), v.rows.rend());
  const QString basis = digestBasis(v.record, v.rows);
  EXPECT_EQ(basis.size(), 8);
  EXPECT_EQ(digestBasis(v.record, reversed), basis);
  VisitRecord other = v.record;
  other.outcome = VisitOutcome::done;
  EXPECT_NE(digestBasis(other, v.rows), basis);
  // Start again from the unchanged record, or the outcome set above would already make the basis
  // differ.
  other = v.record;
  other.problems[0].status = ProblemStatus::resolved;
  EXPECT_NE(digestBasis(other, v.rows), basis);
  QList<ClinicalEntry> progressed = v.rows;
  progressed[1].progress = QStringLiteral("started");
  EXPECT_NE(digestBasis(v.record, progressed), basis);
}

TEST(VisitDigestTest, AddendaRecordTimeHeldVisitsAndFoundRowKeys) {
  // Both sides are trimmed and joined by one line break; when one is blank, the other stands alone
  // with no stray break.
  EXPECT_EQ(digestWithAddendum(QStringLiteral("Filled 36. \n"), QStringLiteral(" Addendum: sensitive ")),
            "Filled 36.\nAddendum: sensitive");
  EXPECT_EQ(digestWithAddendum(QStringLiteral("  "), QStringLiteral("Addendum: x")), "Addendum: x");
  EXPECT_EQ(digestWithAddendum(QStringLiteral("kept"), QStringLiteral("  ")), "kept");

  VisitRecord r = draft();
  r.appointmentId = QStringLiteral("appt-1");
  const DateTime start = DateTime::utc(2024, 4, 2, 11, 0);
  // An unsigned record follows the appointment's start, 11:00. Without a start, or once signed, it
  // keeps its own 09:00.
  EXPECT_EQ(recordTime(r, start), start);
  EXPECT_EQ(recordTime(r, std::nullopt), r.occurredAt);
  r.status = QStringLiteral("signed");
  EXPECT_EQ(recordTime(r, start), r.occurredAt);

  const DateTime now = DateTime::utc(2024, 4, 2, 12, 0);
  VisitRecord visit = draft();
  visit.appointmentId = QStringLiteral("appt-1");
  EXPECT_FALSE(visitCounts(visit, QStringLiteral("Scheduled"), now, start, QStringLiteral("cancelled")));
  EXPECT_TRUE(visitCounts(visit, QStringLiteral("Scheduled"), now, start, QStringLiteral("scheduled")));
  EXPECT_FALSE(visitCounts(visit, std::nullopt, now, std::nullopt, std::nullopt)) << "appointment gone, unsigned";
  VisitRecord between = draft();
  between.kind = VisitRecordKind::between;
  // A record between visits counts without an appointment, unlike the unsigned visit above, but
  // deletion still rules it out.
  EXPECT_TRUE(visitCounts(between, std::nullopt, now, std::nullopt, std::nullopt));
  between.deleted = true;
  EXPECT_FALSE(visitCounts(between, std::nullopt, now, std::nullopt, std::nullopt));

  // Only the first colon after the prefix splits a test: HbA1c is the name and 7.2:% the whole
  // result. A dx value is not split at all.
  const auto test = foundRowOf(QStringLiteral("test:HbA1c:7.2:%"));
  ASSERT_TRUE(test);
  EXPECT_EQ(test->kind, "test");
  EXPECT_EQ(test->attrs, (QList<EntryAttr>{{"test", "HbA1c"}, {"result", "7.2:%"}}));
  EXPECT_EQ(foundRowOf(QStringLiteral("test:HbA1c"))->attrs, (QList<EntryAttr>{{"test", "HbA1c"}}));
  EXPECT_EQ(foundRowOf(QStringLiteral("dx:pulpitis:acute"))->attrs, (QList<EntryAttr>{{"dx", "pulpitis:acute"}}));
  EXPECT_EQ(foundRowOf(QStringLiteral("site:palate")), (FoundRow{.kind = "finding", .site = "palate"}));
  // An empty value, a prefix that is not handled and a key without a colon each give no row.
  EXPECT_FALSE(foundRowOf(QStringLiteral("dx:")));
  EXPECT_FALSE(foundRowOf(QStringLiteral("proc:x")));
  EXPECT_FALSE(foundRowOf(QStringLiteral("test")));
}

}  // namespace
}  // namespace qiv
