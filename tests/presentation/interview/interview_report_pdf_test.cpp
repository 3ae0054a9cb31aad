/*
 * Builds interview report states by hand, renders them to PDF and checks the words that come back
 * out of the file. A bare finished interview from one helper is filled with rows from another, and
 * each test adds just the facts, questions or turns its case is about. Nothing goes through a
 * store or a cubit, so a failure points at the document builder or at the reading back. Most
 * checks look for phrases and their order or count; the last test compares whole Persian texts
 * word by word.
 */
#include "presentation/features/interview_report/interview_report_pdf.h"

#include "domain/interview/interview_records.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv {
namespace {

// The category is the same for every row, so rows differ only in id, kind, attribute, text and
// weight. The shared time, 9:30, falls inside the 9:00 to 9:40 interview of reportState().
InterviewItem reportRow(const QString& id, InterviewItemKind kind, const QString& attr, const QString& text,
                        qint64 weight = 1) {
  InterviewItem item;
  item.id = id;
  item.interviewId = QStringLiteral("iv-pdf");
  item.patientId = QStringLiteral("p1");
  item.kind = kind;
  item.category = QStringLiteral("complaint");
  item.attr = attr;
  item.text = text;
  item.weight = weight;
  item.recordedAt = item.createdAt = item.updatedAt = DateTime::utc(2025, 3, 1, 9, 30);
  return item;
}

// An ended interview with no items and no turns, which is the empty case as it stands. The blanks
// around the name are deliberate input: tests look for the name inside the text, not for an exact
// line.
InterviewReportState reportState() {
  InterviewReportState state;
  state.loading = false;
  Interview interview;
  interview.id = QStringLiteral("iv-pdf");
  interview.patientId = QStringLiteral("p1");
  interview.startedAt = DateTime::utc(2025, 3, 1, 9, 0);
  interview.endedAt = DateTime::utc(2025, 3, 1, 9, 40);
  interview.structureState = QStringLiteral("done");
  state.interview = interview;
  state.patientName = QStringLiteral("  Sara Karimi ");
  return state;
}

class InterviewReportPdfTest : public ::testing::Test {
 protected:
  // Each call writes a file of its own (report-1.pdf, then report-2.pdf) in a folder that goes
  // away with the fixture. The open is checked with EXPECT because gtest's ASSERT macros can't be
  // used in a function that returns a value.
  QString printed(const InterviewReportState& state, bool fa) {
    const QString path = dir_.filePath(QStringLiteral("report-%1.pdf").arg(++n_));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(InterviewReportPdf::document(state, fa, std::nullopt, DateTime::utc(2025, 3, 2))->toBytes());
    // Closing flushes what QFile still buffers; read before that, the PDF could be cut short.
    out.close();
    return test::pdfTextOfFile(path);
  }
  QTemporaryDir dir_;
  int n_ = 0;
};

TEST_F(InterviewReportPdfTest, WithoutAnswersItHasNoGlanceAndSaysSoUnderFacts) {
  const QString text = printed(reportState(), false);
  EXPECT_TRUE(text.contains(QStringLiteral("Pre-visit report"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Sara Karimi")));
  EXPECT_FALSE(text.contains(QStringLiteral("At a glance")));
  EXPECT_FALSE(text.contains(QStringLiteral("For today's visit")));
  EXPECT_LT(text.indexOf(QStringLiteral("Facts")), text.indexOf(QStringLiteral("No answers yet.")));
  // The day passed to document(), not the interview's own, which is March 1.
  EXPECT_TRUE(text.contains(QStringLiteral("Sunday, March 2, 2025")));
}

TEST_F(InterviewReportPdfTest, SinceLastTimeStopsAtEightAndANotAskedQuestionShowsOnlyUnderQuestionsToAsk) {
  InterviewReportState state = reportState();
  for (int i = 1; i <= 9; ++i) {
    // Weights fall from 19 for the first fact to 11 for the ninth, so the one left out by the
    // limit of eight is the lightest. Nine facts also keep the numbers to one digit: with a
    // "Change 10", counting "Change 1" would match it too.
    InterviewItem fact = reportRow(QStringLiteral("f%1").arg(i), InterviewItemKind::fact,
                                   QStringLiteral("complaint.main"), QStringLiteral("Change %1").arg(i), 20 - i);
    fact.novelty = QStringLiteral("new");
    state.items.push_back(fact);
  }
  state.items.push_back(reportRow(QStringLiteral("q1"), InterviewItemKind::question, QStringLiteral("pain.when"),
                                  QStringLiteral("Ask when it hurts most")));
  InterviewTurn shown;
  shown.id = QStringLiteral("t1");
  shown.seq = 1;
  // The first owed entry shares its attribute, pain.when, with the question row above, so the two
  // compete for one place. The second has an unknown attribute and an empty text, leaving the
  // report nothing but a fallback label to print.
  shown.kind = TurnKind::readback;
  shown.payload = Json::parse(R"({"phase":"shown","lines":[],"owed_left":[
      {"attr":"pain.when","text":"When does it hurt?"},{"attr":"zzz.nobody_knows","text":""}]})");
  shown.createdAt = DateTime::utc(2025, 3, 1, 9, 20);
  state.turns = {shown};

  const QString text = printed(state, false);
  EXPECT_TRUE(text.contains(QStringLiteral("At a glance"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Since last time")));
  // The two places are told apart by count alone: facts 1 to 8 appear twice, the ninth once.
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(text.count(QStringLiteral("Change %1").arg(i)), 2) << i << ": once at a glance, once under Facts";
  EXPECT_EQ(text.count(QStringLiteral("Change 9")), 1) << "the ninth only under Facts";
  EXPECT_LT(text.indexOf(QStringLiteral("For today's visit")), text.indexOf(QStringLiteral("Questions to ask")));
  EXPECT_TRUE(text.contains(QStringLiteral("Ask when it hurts most")));
  // Its not-asked twin stays out; an attribute no rule knows reads "Other".
  EXPECT_FALSE(text.contains(QStringLiteral("When does it hurt?")));
  EXPECT_TRUE(text.contains(QStringLiteral("Only you can ask")));
  EXPECT_TRUE(text.contains(QStringLiteral("Other — not asked in the interview"))) << text.toStdString();
}

// The fact stays in English on purpose: the report's language changes its own wording, date and
// separators, while recorded text is printed as it was given.
TEST_F(InterviewReportPdfTest, PersianRunsRightToLeftWithPersianSeparatorsAndAJalaliDate) {
  InterviewReportState state = reportState();
  state.items.push_back(reportRow(QStringLiteral("f1"), InterviewItemKind::fact, QStringLiteral("complaint.main"),
                                  QStringLiteral("Toothache on the left")));
  const QString text = printed(state, true);
  EXPECT_TRUE(text.contains(QStringLiteral("Toothache on the left"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("اسفند ۱۴۰۳"))) << "the Jalali date";
  EXPECT_TRUE(text.contains(QStringLiteral("،"))) << "the Persian separator";
  EXPECT_FALSE(text.contains(QStringLiteral(" · ")));
  EXPECT_FALSE(text.contains(QStringLiteral("No answers yet.")));
}

// Reads the file through pdftotextOfFile() and splits it into words instead of using printed(),
// since the check is on exact letters and on order. The expected list therefore follows the page:
// title, patient, facts heading, complaint, date. An empty result means that no text was missing
// or out of turn.
TEST_F(InterviewReportPdfTest, PersianReportReadsBackWordForWord) {
  InterviewReportState state = reportState();
  state.patientName = QStringLiteral("سارا کریمی");
  const QString complaint =
      QStringLiteral("درد تازه در دندان پیش، سایر دندان‌ها بی‌درد");
  state.items.push_back(
      reportRow(QStringLiteral("f1"), InterviewItemKind::fact, QStringLiteral("complaint.main"), complaint));
  const QString path = dir_.filePath(QStringLiteral("fa.pdf"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(InterviewReportPdf::document(state, true, std::nullopt, DateTime::utc(2025, 3, 2))->toBytes());
  out.close();
  // Letter for letter: no presentation forms, no letter lost, Persian yeh and
  // kaf as drawn.
  const QStringList read = test::pdfWords(test::pdftotextOfFile(path, false));
  EXPECT_EQ(test::textsNotReadInOrder(
                read, {QStringLiteral("گزارش پیش از ویزیت"), QStringLiteral("سارا کریمی"),
                       QStringLiteral("واقعیت‌ها"), complaint, QStringLiteral("یکشنبه ۱۲ اسفند ۱۴۰۳")}),
            QStringList())
      << read.join(u' ').toStdString();
}

}  // namespace
}  // namespace qiv
